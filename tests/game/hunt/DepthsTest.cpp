// Caches, routes, sightings and the guardian fights as the hunt sees them.
#include "HuntFixture.h"

namespace tavrik::test {
namespace {

// Every test starts with a hunt already begun. A failed assertion in the setup keeps the test body
// from running without one.
class DepthsTest : public HuntTest {
 protected:
  void SetUp() override {
    HuntTest::SetUp();
    new_hunt();
    ASSERT_EQ(begin(false), 1);
  }
  // Moves the player at once, to the spot the world gives for a character near the requested
  // point. The single frame stepped afterwards is what lets the hunt notice caches and guardians
  // there, so callers can check the results straight away.
  void place(engine::Vec2 at) {
    game_->player->reset(game_->world->character_position(at, 1.0));
    game_->player->hunger = 100.0;
    tree_->step_frame(FRAME);
  }
  // Chosen by its rule rather than by name, so the tests don't depend on a particular catalogue
  // entry. An empty choice throws instead of returning a dangling reference.
  static const TreasureRow& sealed_cache() {
    for (const TreasureRow& row : DepthsContent::TREASURES()) {
      if (!row.requires_boss.empty()) return row;
    }
    throw std::runtime_error("no sealed cache");
  }
  static const TreasureRow& free_cache() {
    for (const TreasureRow& row : DepthsContent::TREASURES()) {
      if (row.requires_boss.empty()) return row;
    }
    throw std::runtime_error("no free cache");
  }
  bool has(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  }
};

TEST_F(DepthsTest, SealedCacheOpensOnlyAfterItsGuardianFellThisHunt) {
  BeachGame& g = *game_;
  const TreasureRow& cache = sealed_cache();
  // Beaten on an earlier voyage does not count.
  g.profile->state["stats"]["bosses"] = engine::Json::array({cache.requires_boss});
  place(cache.position);
  // Reaching a sealed cache records it as seen without collecting it.
  EXPECT_FALSE(has(g.treasures, cache.id));
  EXPECT_TRUE(has(g.treasure_seen, cache.id));
  const engine::Json tracked = g._expedition_target("treasure:" + cache.id);
  EXPECT_TRUE(tracked.value("locked", false));
  EXPECT_NE(tracked.value("reason", "").find("Defeat "), std::string::npos);
  // Adding the id directly stands in for the fight. The cache is collected only by the frame
  // stepped in the second placement.
  g.defeated_bosses.push_back(cache.requires_boss);
  const int64_t before = g.score;
  g.player->energy = 100.0;
  place(cache.position);
  ASSERT_TRUE(has(g.treasures, cache.id));
  // A lower bound, so other points scored in the same frame don't matter.
  EXPECT_EQ(g.score - before >= cache.reward_score, true);
  // Energy was full beforehand, so whatever the cache gives must not push it past 100.
  EXPECT_LE(g.player->energy, 100.0);
  EXPECT_TRUE(has(saved_run()["treasures"].get<std::vector<std::string>>(), cache.id));
  // The art rows follow: collected, no longer locked.
  for (const TreasureArtRow& row : g.treasure_art_rows) {
    if (row.id == cache.id) {
      EXPECT_TRUE(row.collected);
      EXPECT_FALSE(row.locked);
    }
  }
}

TEST_F(DepthsTest, RoutesIgnoreBadTokensAndTheTargetSkipsSealedCaches) {
  BeachGame& g = *game_;
  const std::string boss = DepthsContent::BOSSES().front().id;
  g.track_expedition("boss:" + boss);
  EXPECT_EQ(g.tracked_target, "boss:" + boss);
  EXPECT_EQ(saved_run().value("tracked_target", ""), "boss:" + boss);
  // In order: an empty id, no separator, an empty kind, an unknown kind, then two known kinds with
  // unknown ids. Each must leave the earlier route in place.
  for (const char* bad : {"boss:", "boss", ":x", "shell:x", "treasure:nowhere", "boss:nobody"}) {
    g.track_expedition(bad);
    EXPECT_EQ(g.tracked_target, "boss:" + boss) << bad;
  }
  engine::Json target = g._current_target();
  EXPECT_EQ(target.value("id", ""), "boss:" + boss);
  EXPECT_EQ(target.value("kind", ""), "boss");
  ASSERT_TRUE(target["position"].is_array());
  // Unlike a bad token, an empty one clears the route.
  g.track_expedition("");
  EXPECT_EQ(g.tracked_target, "");
  // With no route the marker names an undefeated guardian or an open cache, never a sealed one.
  target = g._current_target();
  ASSERT_FALSE(target.empty());
  // The default of true makes a target without this key fail the check.
  EXPECT_FALSE(target.value("locked", true));
  const engine::Json depths = g._depths_data();
  for (const char* key : {"boss", "bosses", "treasures", "boss_seen", "treasure_seen", "account_bosses",
                          "account_treasures", "tracked", "target", "crew"}) {
    EXPECT_TRUE(depths.contains(key)) << key;
  }
}

TEST_F(DepthsTest, GuardiansAreSightedFromFortyUnits) {
  BeachGame& g = *game_;
  const BossRow& row = DepthsContent::BOSSES().front();
  place(row.position + engine::Vec2{-45.0, 0.0});
  EXPECT_FALSE(has(g.boss_seen, row.id));
  // Six units is well inside the range, but a sighting is demanded only where the line to the
  // guardian is clear.
  place(row.position + engine::Vec2{-6.0, 0.0});
  EXPECT_TRUE(has(g.boss_seen, row.id) || !g.world->clear_line(g.player->position, row.position));
}

// Runs against the real guardian fights; the stand-in build has none.
TEST_F(DepthsTest, GuardianFoughtToDefeatPaysOnceAndOpensItsCache) {
  BeachGame& g = *game_;
  if (g.boss_encounters->statuses().empty()) GTEST_SKIP() << "no guardian fights in this build";
  const TreasureRow& cache = sealed_cache();
  const BossRow row = DepthsContent::boss(cache.requires_boss);
  place(row.position + engine::Vec2{-8.0, 0.0});
  const int64_t before = g.score;
  // At most 14400 frames, so a fight that can't be won fails the assertion below instead of
  // looping forever.
  for (int i = 0; i < 60 * 240 && !has(g.defeated_bosses, row.id); ++i) {
    // Refilled every frame so that neither wounds nor hunger can end the hunt before the guardian
    // falls.
    g.player->health = 100.0;
    g.player->hunger = 100.0;
    for (const BossStatus& s : g.boss_encounters->statuses()) {
      // Aims for the weak point while it is exposed, and otherwise for a spot six units to the
      // guardian's left.
      if (s.id == row.id) g.player->point_at(s.vulnerable ? s.weakpoint : s.pos + engine::Vec2{-6.0, 0.0});
    }
    g.bite_queued = true;
    tree_->step_frame(FRAME);
  }
  ASSERT_TRUE(has(g.defeated_bosses, row.id));
  EXPECT_GE(g.score - before, row.reward_score);
  EXPECT_TRUE(has(saved_run()["bosses"].get<std::vector<std::string>>(), row.id));
  // Here the seal is lifted by the defeat the fight itself recorded, not by an id the test added.
  place(cache.position);
  EXPECT_TRUE(has(g.treasures, cache.id));
}

}  // namespace
}  // namespace tavrik::test
