// The shipped data/coast.json: everything the rest of the game leans on, so
// that a later edit of the file cannot break a simulation, the view or the
// story route silently.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "engine/data/Text.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"
#include "game/model/VoyageSites.h"

namespace tavrik {
namespace {

using engine::Vec2;

const CoastData& shipped() {
  static const CoastData world = CoastData::from_path(std::string(TAVRIK_SOURCE_DIR) + "/data/coast.json");
  return world;
}

class ShippedCoast : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(shipped().load_error, ""); }
  const CoastData& w_ = shipped();
};

TEST_F(ShippedCoast, DefaultConstructionLoadsIt) {
  CoastData fresh;
  EXPECT_EQ(fresh.load_error, "");
  EXPECT_EQ(fresh.regions.size(), 12u);
}

TEST_F(ShippedCoast, Scalars) {
  EXPECT_TRUE(w_.has_width());
  EXPECT_DOUBLE_EQ(w_.width_or(0), 6000);
  EXPECT_GT(w_.width_or(0), 5615 + 10);
  EXPECT_DOUBLE_EQ(w_.space_altitude(), 130);
  EXPECT_DOUBLE_EQ(w_.sky_ceiling(), 260);
  EXPECT_DOUBLE_EQ(w_.surface(), -0.6);
  EXPECT_DOUBLE_EQ(w_.shark_model_length(), 8.4);
  for (const char* key : {"width", "space_altitude", "sky_ceiling", "surface", "shark_model_length"})
    EXPECT_TRUE(w_.content.contains(key)) << key;
}

TEST_F(ShippedCoast, RegionsFollowTheSiteTableAndTileTheCoast) {
  const char* ids[] = {"shallows",        "pier",           "reef",
                       "bluewater",       "wreck",          "trench",
                       "saltwind_keys",   "gullhaven_city", "stormbreak_cliffs",
                       "blackwater_rift", "aurora_shelf",   "starfall_frontier"};
  ASSERT_EQ(w_.regions.size(), 12u);
  double previous_end = 0;
  for (size_t i = 0; i < 12; ++i) {
    const RegionRow& r = w_.regions[i];
    EXPECT_EQ(r.id, ids[i]);
    EXPECT_FALSE(r.name.empty());
    EXPECT_DOUBLE_EQ(r.start, previous_end) << r.id;
    EXPECT_GT(r.end, r.start) << r.id;
    previous_end = r.end;
    if (i < 6) {
      EXPECT_LE(r.end, 840) << r.id;
    }
    EXPECT_EQ(r.accent.size(), 6u) << r.id;
    EXPECT_EQ(r.accent.find_first_not_of("0123456789abcdef"), std::string::npos) << r.id;
    EXPECT_FALSE(r.difficulty.empty()) << r.id;
    EXPECT_GE(r.threat_level, 0) << r.id;
    EXPECT_GE(r.food_density, 0.75) << r.id;
    EXPECT_LE(r.food_density, 1.0) << r.id;
    // Every ambient species is a prey fish of the file; every predator a hunter.
    EXPECT_FALSE(r.species.empty()) << r.id;
    for (const std::string& s : r.species) {
      const CoastSpeciesRow* row = w_.find_species(s);
      ASSERT_NE(row, nullptr) << r.id << " " << s;
      EXPECT_FALSE(row->is_hunter()) << r.id << " " << s;
    }
    for (const std::string& s : r.predators) {
      const CoastSpeciesRow* row = w_.find_species(s);
      ASSERT_NE(row, nullptr) << r.id << " " << s;
      EXPECT_TRUE(row->is_hunter()) << r.id << " " << s;
    }
    // The Tidepearl lies in its own region, under water, where a shark can reach it.
    EXPECT_EQ(w_.region_at(r.relic.x), static_cast<int64_t>(i)) << r.id;
    EXPECT_TRUE(w_.point_is_clear(r.relic, 1.0)) << r.id;
  }
  EXPECT_DOUBLE_EQ(previous_end, w_.width_or(0));
  // The start of the coast has no hunters.
  EXPECT_TRUE(w_.regions[0].predators.empty());
}

TEST_F(ShippedCoast, Species) {
  const engine::Json& rows = w_.content["species"];
  ASSERT_TRUE(rows.contains("reef_shark"));
  EXPECT_LE(w_.species.size() - 1, 9u);
  for (const char* id : {"sardine", "anchovy", "clownfish", "tang", "mackerel", "parrotfish"}) {
    const CoastSpeciesRow* row = w_.find_species(id);
    ASSERT_NE(row, nullptr) << id;
    EXPECT_FALSE(row->is_hunter()) << id;
  }
  EXPECT_DOUBLE_EQ(w_.find_species("sardine")->required, 0);
  EXPECT_DOUBLE_EQ(w_.find_species("anchovy")->required, 0);
  EXPECT_TRUE(w_.find_species("reef_shark")->is_hunter());
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    for (const char* key : {"name", "length", "mesh_length", "required", "food", "points", "speed", "hint"})
      EXPECT_TRUE(it.value().contains(key)) << it.key() << " " << key;
    const CoastSpeciesRow* row = w_.find_species(it.key());
    EXPECT_DOUBLE_EQ(row->mesh_length, 1.0) << it.key();
    EXPECT_GT(row->length, 0) << it.key();
    EXPECT_GT(row->food, 0) << it.key();
    EXPECT_GT(row->points, 0) << it.key();
    EXPECT_GT(row->speed, 0) << it.key();
    EXPECT_GE(engine::text::length(row->hint), 30u) << it.key();
    // Only hunters carry damage.
    EXPECT_EQ(it.value().contains("damage"), it.key() == "reef_shark") << it.key();
    if (row->is_hunter()) {
      EXPECT_GT(*row->damage, 0) << it.key();
    }
  }
}

TEST_F(ShippedCoast, GrowthLadderUnlocksLargerPreyStepByStep) {
  std::vector<const CoastSpeciesRow*> ladder;
  for (const CoastSpeciesRow& s : w_.species) ladder.push_back(&s);
  std::stable_sort(ladder.begin(), ladder.end(), [](auto* a, auto* b) { return a->required < b->required; });
  for (size_t i = 1; i < ladder.size(); ++i) {
    // Larger prey never needs less growth, and no rung is out of reach of the last.
    EXPECT_GE(ladder[i]->length, ladder[i - 1]->length - 0.1) << ladder[i]->id;
    EXPECT_LE(ladder[i]->required - ladder[i - 1]->required, 300) << ladder[i]->id;
    if (ladder[i]->required > ladder[i - 1]->required) {
      EXPECT_GE(ladder[i]->food, ladder[i - 1]->food) << ladder[i]->id;
    }
  }
  // next_meal walks the same ladder to the end.
  double growth = 0;
  int rungs = 0;
  while (w_.next_meal(growth) != CoastData::ALL_IN_REACH_TEXT && rungs < 20) {
    double next = 1e18;
    for (const CoastSpeciesRow& s : w_.species)
      if (s.required > growth) next = std::min(next, s.required);
    growth = next;
    ++rungs;
  }
  EXPECT_GE(rungs, 5);
  EXPECT_LT(rungs, 20);
  // The hunter is a former predator: edible once the shark has grown.
  EXPECT_FALSE(w_.can_eat("reef_shark", 0));
  EXPECT_TRUE(w_.can_eat("reef_shark", 1200));
}

TEST_F(ShippedCoast, SitesGuardiansAndCachesLieInTheirRegions) {
  for (const SiteRow& s : w_.sites) {
    EXPECT_EQ(w_.region_at(s.position.x), s.region) << s.id;
    EXPECT_EQ(w_.regions[static_cast<size_t>(s.region)].id, s.region_id) << s.id;
  }
  for (const BossRow& b : DepthsContent::BOSSES()) EXPECT_EQ(w_.region_at(b.position.x), b.region) << b.id;
  for (const TreasureRow& t : DepthsContent::TREASURES()) EXPECT_EQ(w_.region_at(t.position.x), t.region) << t.id;
}

TEST_F(ShippedCoast, SeabedLiesBelowEverythingUnderWater) {
  for (const SiteRow& s : w_.sites) {
    if (s.position.y > w_.surface()) continue;
    EXPECT_LT(w_.character_floor_at(s.position.x), s.position.y - 1.0) << s.id;
    EXPECT_TRUE(w_.point_is_clear(s.position, 0.5)) << s.id;
  }
  for (const BossRow& b : DepthsContent::BOSSES()) {
    // The guardian's home settles where the table puts it.
    const double r = 0.66 * b.radius;
    EXPECT_TRUE(w_.point_is_clear(b.position, r)) << b.id;
    EXPECT_EQ(w_.move_circle(b.position, b.position, r), b.position) << b.id;
    // The arena is open water across, at the height of home.
    EXPECT_TRUE(w_.clear_line(b.position - Vec2(b.arena, 0), b.position + Vec2(b.arena, 0))) << b.id;
  }
  for (const TreasureRow& t : DepthsContent::TREASURES()) {
    EXPECT_LT(w_.character_floor_at(t.position.x), t.position.y - 1.0) << t.id;
    EXPECT_TRUE(w_.point_is_clear(t.position, 0.5)) << t.id;
  }
  // Deepest in the rift, and never below -380.
  double lowest = 0;
  for (const Vec2& p : w_.floor_points) lowest = std::min(lowest, p.y);
  EXPECT_GE(lowest, -380);
  EXPECT_LE(lowest, -300);
  EXPECT_EQ(w_.region_at(3740), 9);
  EXPECT_LE(w_.floor_at(3740), -316 - 5);
}

TEST_F(ShippedCoast, LandformsCarryTheSitesAboveTheSea) {
  std::set<std::string> kinds;
  for (const LandformRow& land : w_.landforms) {
    kinds.insert(land.kind);
    ASSERT_GE(land.points.size(), 2u);
    // Far enough from both ends that the nearest-water search stays on the coast.
    EXPECT_GT(land.points.front().x - 10, 0) << land.kind;
    EXPECT_LT(land.points.back().x + 10, w_.width_or(0)) << land.kind;
    for (size_t i = 1; i < land.points.size(); ++i) EXPECT_GT(land.points[i].x, land.points[i - 1].x);
    // Each landform begins and ends under water.
    EXPECT_LT(land.points.front().y, w_.surface()) << land.kind;
    EXPECT_LT(land.points.back().y, w_.surface()) << land.kind;
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"beach", "city", "cliff", "ice", "volcanic"}));
  // The guardians, caches and the first six regions keep open water.
  for (const LandformRow& land : w_.landforms) EXPECT_GT(land.points.front().x, 840);

  struct Expect {
    const char* site;
    const char* kind;
  };
  for (const Expect& e :
       {Expect{"keys_palm_key", "beach"}, Expect{"city_promenade", "city"}, Expect{"cliffs_eagles_rest", "cliff"},
        Expect{"aurora_lookout", "ice"}, Expect{"frontier_observatory", "volcanic"}}) {
    const SiteRow s = w_.get_site(e.site);
    EXPECT_EQ(w_.surface_kind_at(s.position.x), e.kind) << e.site;
    const double ground = w_.character_floor_at(s.position.x);
    EXPECT_LT(ground, s.position.y) << e.site;
    // A shark resting on the ground there (radius 0.8 x visual scale 0.56) touches the site.
    EXPECT_LE(s.position.y - (ground + 0.8 * 0.56 + 0.1), s.radius) << e.site;
  }
  // Every site above the sea stands over land, except the beacon in orbit.
  for (const SiteRow& s : w_.sites) {
    if (s.position.y <= w_.surface() || s.position.y >= w_.space_altitude()) continue;
    EXPECT_NE(w_.surface_kind_at(s.position.x), "water") << s.id;
  }
  EXPECT_EQ(w_.biome_at(w_.get_site("frontier_orbit_beacon").position), "low_orbit");
}

TEST_F(ShippedCoast, StartIsOpenWater) {
  const Vec2 start{24, -9};
  EXPECT_TRUE(w_.in_water(start, 1.5));
  EXPECT_TRUE(w_.point_is_clear(start, 1.5));
  EXPECT_EQ(w_.character_position(start, 1.5), start);
  EXPECT_EQ(w_.biome_at(start), "shallows");
  EXPECT_EQ(w_.surface_kind_at(start.x), "water");
}

TEST_F(ShippedCoast, UpcurrentCarriesABreachToTheOrbitBeacon) {
  const SiteRow up = w_.get_site("frontier_upcurrent");
  const SiteRow beacon = w_.get_site("frontier_orbit_beacon");
  const Vec2 impulse = w_.launch_impulse_at(up.position);
  ASSERT_NE(impulse, Vec2(0, 0));
  const LaunchCurrentRow* current = nullptr;
  for (const LaunchCurrentRow& c : w_.launch_currents)
    if (c.impulse == impulse) current = &c;
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(w_.in_water(current->position, 0.0));
  EXPECT_EQ(w_.region_at(current->position.x), 11);
  // The breach takes impulse.y x (0.75 + 0.25 x jump multiplier), the multiplier
  // held within 0.35..2.5, and flies under gravity 11.5 (5 from y = 130).
  for (double jump : {0.35, 1.0, 1.3}) {
    Vec2 p = current->position;
    Vec2 v{impulse.x, std::min(135.0, impulse.y * (0.75 + 0.25 * jump))};
    double closest = 1e18;
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < 60 * 12 && (v.y > 0 || p.y > 0); ++i) {
      v.y = std::max(-58.0, v.y - (p.y >= 130 ? 5.0 : 11.5) * dt);
      v.x *= std::exp(-0.035 * dt);
      p += v * dt;
      p.y = std::min(p.y, w_.sky_ceiling() - 1);
      closest = std::min(closest, p.distance_to(beacon.position));
    }
    EXPECT_LT(closest, beacon.radius) << jump;
  }
}

TEST_F(ShippedCoast, ObstaclesLeaveTheRouteOpen) {
  EXPECT_FALSE(w_.obstacles.empty());
  for (const engine::Rect2& r : w_.obstacles) {
    EXPECT_GE(r.width, 0);
    EXPECT_GE(r.height, 0);
    EXPECT_LT(r.top(), w_.surface());
  }
  // A fish can cross the first six regions along mid-water.
  EXPECT_TRUE(w_.clear_line({24, -9}, {400, -12}));
}

TEST(ShippedSiteTexts, HintsDescriptionsAndObjectives) {
  const auto& sites = VoyageSites::SITES();
  for (size_t i = 0; i < sites.size(); ++i) {
    const SiteRow& s = sites[i];
    const size_t hint = engine::text::length(s.hint);
    const size_t description = engine::text::length(s.description);
    EXPECT_GE(hint, 47u) << s.id;
    EXPECT_LE(hint, 101u) << s.id;
    EXPECT_GE(description, 48u) << s.id;
    EXPECT_LE(description, 193u) << s.id;
    EXPECT_FALSE(s.objective.empty()) << s.id;
    EXPECT_EQ(std::count(s.hint.begin(), s.hint.end(), '.'), 1) << s.id;  // one sentence
    if (i >= 18) {
      EXPECT_EQ(s.objective, s.hint) << s.id;
      continue;
    }
    const SiteRequires& r = s.requirement;
    if (r.growth > 0) {
      EXPECT_NE(s.objective.find(std::to_string(static_cast<int>(r.growth)) + " food"), std::string::npos) << s.id;
    }
    if (r.rank > 0) {
      EXPECT_NE(s.objective.find("rank " + std::to_string(r.rank)), std::string::npos) << s.id;
    }
    if (r.boost) {
      EXPECT_NE(s.objective.find("boost"), std::string::npos) << s.id;
    }
    // Hidden sites of the first six regions carry a quoted route fragment.
    if (s.hidden) {
      EXPECT_NE(s.description.find("\u201c"), std::string::npos) << s.id;
      EXPECT_NE(s.description.find("\u201d"), std::string::npos) << s.id;
    }
  }
  EXPECT_NE(VoyageSites::get_site("trench_midnight_archive").description.find("chart"), std::string::npos);
}

}  // namespace
}  // namespace tavrik
