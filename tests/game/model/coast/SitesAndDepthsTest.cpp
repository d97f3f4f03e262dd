// The story-site table and the guardian and cache tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/model/DepthsContent.h"
#include "game/model/VoyageSites.h"

namespace tavrik {
namespace {

// Pins the fixed site, boss and treasure tables by exact counts, ids and strings, so changing a
// pinned value means changing the expectation here too. The VoyageSites tests go from the table
// itself to whether a shark meets a site's requirements and how that is put into words. The
// DepthsContent tests look rows up by id, then follow each treasure's requires_boss into the boss
// table. A lookup that finds nothing yields an empty row, and edits to a returned row must not
// reach the table. The tests share no mutable state and can run in any order.
TEST(VoyageSites, TableShape) {
  const auto& sites = VoyageSites::SITES();
  ASSERT_EQ(sites.size(), 26u);
  int landmarks = 0, challenges = 0, hidden_kind = 0, hidden_flag = 0;
  for (const SiteRow& s : sites) {
    landmarks += s.kind == "landmark";
    challenges += s.kind == "challenge";
    hidden_kind += s.kind == "hidden";
    hidden_flag += s.hidden;
  }
  // 11 + 7 + 8 = 26, so these three kinds cover the whole table; a row of a fourth kind would
  // break the sums.
  EXPECT_EQ(landmarks, 11);
  EXPECT_EQ(challenges, 7);
  EXPECT_EQ(hidden_kind, 8);
  // One less than the count above because the flag is stored apart from the kind:
  // frontier_orbit_beacon below has the hidden kind with the flag off.
  EXPECT_EQ(hidden_flag, 7);
  EXPECT_EQ(sites.front().id, "shallows_tidebell");
  EXPECT_EQ(sites.back().id, "frontier_observatory");
  const SiteRow beacon = VoyageSites::get_site("frontier_orbit_beacon");
  EXPECT_EQ(beacon.kind, "hidden");
  EXPECT_FALSE(beacon.hidden);
  EXPECT_DOUBLE_EQ(beacon.radius, 10);
  EXPECT_EQ(beacon.reward_shells, 120);
  EXPECT_EQ(VoyageSites::get_site("cliffs_eagles_rest").name, "Eagle\u2019s Rest");
  EXPECT_EQ(VoyageSites::STORY_TITLE, "The Lost Current");
}

TEST(VoyageSites, Ready) {
  const SiteRow vault = VoyageSites::get_site("reef_glowvault");
  // After the site come growth, rank and whether the shark is boosting. Growth 180 with rank 1 is
  // just enough here, and each finite failing call misses a single requirement.
  EXPECT_FALSE(VoyageSites::ready(vault, 180, 0, false));
  EXPECT_TRUE(VoyageSites::ready(vault, 180, 1, false));
  EXPECT_FALSE(VoyageSites::ready(vault, 179, 3, true));
  EXPECT_FALSE(VoyageSites::ready(vault, NAN, 3, true));
  // Infinity would pass a plain "at least 180" comparison, so growth has to be checked for being
  // finite as well.
  EXPECT_FALSE(VoyageSites::ready(vault, INFINITY, 3, true));
  const SiteRow sprint = VoyageSites::get_site("shallows_grass_run");
  EXPECT_FALSE(VoyageSites::ready(sprint, 100, 3, false));
  EXPECT_TRUE(VoyageSites::ready(sprint, 15, 0, true));
  const SiteRow eagle = VoyageSites::get_site("cliffs_eagles_rest");
  EXPECT_TRUE(VoyageSites::ready(eagle, 200, 0, false));
  // A mistyped id leads to an empty row, and even huge growth, rank 3 and a boost must not open
  // it.
  EXPECT_FALSE(VoyageSites::ready(SiteRow{}, 1e9, 3, true));
}

TEST(VoyageSites, RequirementText) {
  const SiteRow deck = VoyageSites::get_site("wreck_deck_run");
  // Parts come in the order rank, food, boost, and the shortfall is 410 - 100 = 310. In the calls
  // below, a part that is already met drops out.
  EXPECT_EQ(VoyageSites::requirement_text(deck, 100, 1),
            "rank 2 shark \u00b7 410 food (310 more) \u00b7 boost through the marker");
  EXPECT_EQ(VoyageSites::requirement_text(deck, 409, 2), "410 food (1 more) \u00b7 boost through the marker");
  // The missing 0.5 is rounded up to 1; rounding down would say "0 more" for a site that is still
  // closed.
  EXPECT_EQ(VoyageSites::requirement_text(deck, 409.5, 2), "410 food (1 more) \u00b7 boost through the marker");
  EXPECT_EQ(VoyageSites::requirement_text(deck, 500, 3), "boost through the marker");
  EXPECT_EQ(VoyageSites::requirement_text(VoyageSites::get_site("shallows_tidebell")), "Swim close to discover");
  EXPECT_EQ(VoyageSites::requirement_text(VoyageSites::get_site("shallows_tideglass_nook")), "30 food (30 more)");
  EXPECT_EQ(VoyageSites::requirement_text(SiteRow{}), "Unknown location");
  // A fractional requirement shows its whole part.
  SiteRow odd = VoyageSites::get_site("shallows_tideglass_nook");
  odd.requirement.growth = 15.5;
  // The shortfall uses the unrounded requirement: 15.5 - 10 = 5.5, rounded up to 6, although the
  // text shows 15.
  EXPECT_EQ(VoyageSites::requirement_text(odd, 10), "15 food (6 more)");
}

TEST(VoyageSites, LookupsHandOutCopies) {
  EXPECT_TRUE(VoyageSites::get_site("nowhere").empty());
  EXPECT_TRUE(VoyageSites::get_site("").empty());
  EXPECT_TRUE(VoyageSites::get_site("nowhere").to_json().empty());
  const auto last = VoyageSites::for_region(11);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0].id, "frontier_upcurrent");
  EXPECT_EQ(last[1].id, "frontier_orbit_beacon");
  EXPECT_EQ(last[2].id, "frontier_observatory");
  // Region numbers past either end give an empty list, not an error.
  EXPECT_TRUE(VoyageSites::for_region(12).empty());
  EXPECT_TRUE(VoyageSites::for_region(-1).empty());

  auto all = VoyageSites::list();
  all[0].name = "Changed";
  SiteRow got = VoyageSites::get_site("pier_keeper_knot");
  got.requirement.growth = 999;
  EXPECT_EQ(VoyageSites::list()[0].name, "The Tidebell");
  EXPECT_DOUBLE_EQ(VoyageSites::get_site("pier_keeper_knot").requirement.growth, 0);
}

TEST(VoyageSites, DictionaryForm) {
  const engine::Json j = VoyageSites::get_site("pier_piling_slalom").to_json();
  EXPECT_EQ(j["id"], "pier_piling_slalom");
  EXPECT_EQ(j["position"], engine::Json::array({186.0, -19.0}));
  // The row's requirement field is written under the key "requires", so code reading the JSON must
  // use that name.
  EXPECT_EQ(j["requires"]["growth"], 55.0);
  EXPECT_EQ(j["requires"]["boost"], true);
  EXPECT_EQ(j["reward_score"], 220);
}

TEST(DepthsContent, Lookups) {
  BossRow baron = DepthsContent::boss("barnacle_baron");
  EXPECT_EQ(baron.gear, "baron_shell");
  EXPECT_EQ(baron.kind, "crab");
  baron.gear = "changed";
  EXPECT_EQ(DepthsContent::BOSSES()[0].gear, "baron_shell");
  EXPECT_TRUE(DepthsContent::boss("").empty());
  EXPECT_TRUE(DepthsContent::boss("kraken").empty());
  // baron_shell does exist in the data, but as a boss's gear; the treasure lookup must not match
  // it.
  EXPECT_TRUE(DepthsContent::treasure("baron_shell").empty());
  EXPECT_TRUE(DepthsContent::treasure("baron_shell").to_json().empty());
  EXPECT_EQ(DepthsContent::boss_ids(),
            (std::vector<std::string>{"barnacle_baron", "ironjaw_dredger", "lantern_leviathan"}));
  EXPECT_EQ(DepthsContent::treasure_ids(),
            (std::vector<std::string>{"tidebell_chart", "baron_seal", "lantern_prism", "current_chronicle",
                                      "dredger_coil", "midnight_crown"}));
  const engine::Json j = DepthsContent::boss("lantern_leviathan").to_json();
  EXPECT_EQ(j["speed"], 14.5);
  EXPECT_EQ(j["position"], engine::Json::array({775.0, -68.0}));
}

TEST(DepthsContent, CachesAndTheirGuardians) {
  int free_caches = 0;
  for (const TreasureRow& t : DepthsContent::TREASURES()) {
    if (t.requires_boss.empty()) {
      ++free_caches;
      continue;
    }
    const BossRow guardian = DepthsContent::boss(t.requires_boss);
    // Stops at a treasure that names an unknown boss, since comparing region and colour with an
    // empty row would only add misleading failures.
    ASSERT_FALSE(guardian.empty()) << t.id;
    EXPECT_EQ(guardian.region, t.region) << t.id;
    EXPECT_EQ(guardian.color, t.color) << t.id;
  }
  EXPECT_EQ(free_caches, 3);
  EXPECT_TRUE(DepthsContent::treasure("tidebell_chart").requires_boss.empty());
  EXPECT_TRUE(DepthsContent::treasure("lantern_prism").requires_boss.empty());
  EXPECT_TRUE(DepthsContent::treasure("current_chronicle").requires_boss.empty());
  for (const BossRow& b : DepthsContent::BOSSES()) EXPECT_LT(b.position.x, 840) << b.id;
  for (const TreasureRow& t : DepthsContent::TREASURES()) EXPECT_LT(t.position.x, 840) << t.id;
}

}  // namespace
}  // namespace tavrik
