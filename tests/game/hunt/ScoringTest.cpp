// Meals, the combo chain, feast mode and discovery along the coast.
#include <cmath>

#include "HuntFixture.h"

namespace tavrik::test {
namespace {

class ScoringTest : public HuntTest {
 protected:
  void SetUp() override {
    HuntTest::SetUp();
    new_hunt();
    ASSERT_EQ(begin(false), 1);
    game_->player->growth = 0.0;
  }
  static std::vector<FishRecord> fish(int count, const std::string& species = "sardine", bool last_completes = false) {
    std::vector<FishRecord> out(static_cast<size_t>(count));
    for (FishRecord& f : out) {
      f.species = species;
      f.school_completed = false;
    }
    if (last_completes && count > 0) out.back().school_completed = true;
    return out;
  }
  // Moves the shark to a water point near `at` and steps once.
  void place(engine::Vec2 at) {
    game_->player->reset(game_->world->character_position(at, 1.0));
    tree_->step_frame(FRAME);
  }
};

TEST_F(ScoringTest, SixFishFromAFreshChainScoreOnceThenTwice) {
  BeachGame& g = *game_;
  const int64_t points = g.world->find_species("sardine")->points;
  g._eat(fish(6), g.player->mouth_position());
  EXPECT_EQ(g.score, points * (1 + 1 + 1 + 2 + 2 + 2));
  EXPECT_EQ(g.meals, 6);
  EXPECT_EQ(g.combo, 2);
  EXPECT_EQ(g.combo_peak, 2);
  EXPECT_DOUBLE_EQ(g.combo_time, 5.0);
  EXPECT_DOUBLE_EQ(g.frenzy_charge, 12.0);
  EXPECT_EQ(g.seen, std::vector<std::string>{"sardine"});
  // The chain lapses five seconds after the last meal (no bites meanwhile).
  g._change_setting("auto_bite", false);
  step_seconds(5.1);
  EXPECT_EQ(g.combo, 1);
  EXPECT_EQ(g.combo_chain, 0);
  EXPECT_EQ(g.combo_peak, 2);
}

TEST_F(ScoringTest, OneBiteTakesAtMostSixFish) {
  BeachGame& g = *game_;
  const engine::Vec2 mouth = g.player->mouth_position();
  const int64_t school = g.ecosystem->_new_school("sardine", mouth, 10);
  ASSERT_GT(school, 0);
  for (FishRecord& f : g.ecosystem->fish) {
    if (f.school == school) f.pos = g.player->mouth_position();
  }
  g.player->bite_time = 0.0;
  tree_->step_frame(FRAME);  // auto bite is on by default
  EXPECT_EQ(g.meals, 6);
}

TEST_F(ScoringTest, FeastStartsAtFullChargeTriplesScoreAndEndsAfterEightSeconds) {
  BeachGame& g = *game_;
  const int64_t points = g.world->find_species("sardine")->points;
  g.frenzy_charge = 90.0;
  g._eat(fish(5), g.player->mouth_position());
  // The filling bite scores at the plain factor (x1 x1 x1 x2 x2 of a fresh chain).
  EXPECT_EQ(g.score, points * 7);
  EXPECT_DOUBLE_EQ(g.player->frenzy_time, 8.0);
  EXPECT_DOUBLE_EQ(g.frenzy_charge, 0.0);
  EXPECT_EQ(g.rushes, 1);
  // The next bite is tripled (sixth meal of the chain: x2) and gathers no charge.
  g._eat(fish(1), g.player->mouth_position());
  EXPECT_EQ(g.score, points * 7 + points * 2 * 3);
  EXPECT_DOUBLE_EQ(g.frenzy_charge, 0.0);
  // The last fish of a school at combo x5 during the feast: 100 x 5 x 3 on top.
  g.combo_chain = 15;
  const int64_t before = g.score;
  g._eat(fish(1, "sardine", true), g.player->mouth_position());
  EXPECT_EQ(g.score - before, points * 5 * 3 + 1500);
  g.player->hunger = 100.0;
  step_seconds(8.1);
  EXPECT_DOUBLE_EQ(g.player->frenzy_time, 0.0);
  g._eat(fish(6), g.player->mouth_position());
  EXPECT_DOUBLE_EQ(g.frenzy_charge, 12.0);
  // A resumed hunt continues its feast: the run keeps the time left and the charge.
  g.player->frenzy_time = 3.5;
  const engine::Json run = g._run_snapshot();
  EXPECT_DOUBLE_EQ(run["frenzy_left"].get<double>(), 3.5);
  EXPECT_DOUBLE_EQ(run["frenzy_charge"].get<double>(), 12.0);
  EXPECT_EQ(run["frenzies"].get<int64_t>(), 1);
}

TEST_F(ScoringTest, RegionsPayOnceAndNotTheFirst) {
  BeachGame& g = *game_;
  tree_->step_frame(FRAME);
  ASSERT_EQ(g.visited, std::vector<std::string>{"shallows"});
  EXPECT_EQ(g.score, 0);
  place({200.0, -12.0});
  EXPECT_EQ(g.visited, (std::vector<std::string>{"shallows", "pier"}));
  EXPECT_EQ(g.score, 200);
  place({40.0, -12.0});
  place({200.0, -12.0});
  EXPECT_EQ(g.score, 200);
  // The region was saved at once.
  EXPECT_EQ(saved_run()["visited"], engine::Json::array({"shallows", "pier"}));
}

TEST_F(ScoringTest, TidepearlNeedsReachAndAClearLine) {
  BeachGame& g = *game_;
  const RegionRow& shallows = g.world->regions.front();
  g.player->health = 90.0;
  place(shallows.relic + engine::Vec2{0.0, 0.0});
  ASSERT_EQ(g.pearls, std::vector<std::string>{shallows.id});
  EXPECT_GE(g.score, 500);
  EXPECT_GE(g.player->health, 100.0 - 1e-9);
  const int64_t after = g.score;
  place(shallows.relic);
  EXPECT_EQ(g.pearls.size(), 1u);
  EXPECT_LT(g.score - after, 500);
}

TEST_F(ScoringTest, OpenSitesAreSightedFromTwentyHiddenOnesFromNine) {
  BeachGame& g = *game_;
  const SiteRow tidebell = g.world->get_site("shallows_tidebell");
  const SiteRow nook = g.world->get_site("shallows_tideglass_nook");
  ASSERT_FALSE(tidebell.empty());
  ASSERT_FALSE(nook.empty());
  tree_->step_frame(FRAME);
  // The start lies 14 units from the Tidebell: sighted, not completed.
  EXPECT_TRUE(std::count(g.site_sightings.begin(), g.site_sightings.end(), tidebell.id));
  EXPECT_TRUE(g.sites.empty());
  place(tidebell.position);
  ASSERT_EQ(g.sites, std::vector<std::string>{tidebell.id});
  EXPECT_GE(g.score, tidebell.reward_score);
  // The hidden nook is not sighted from 12 units, and its growth requirement holds it closed.
  place(nook.position + engine::Vec2{-12.0, 2.0});
  EXPECT_FALSE(std::count(g.site_sightings.begin(), g.site_sightings.end(), nook.id));
  place(nook.position);
  EXPECT_TRUE(std::count(g.site_sightings.begin(), g.site_sightings.end(), nook.id));
  EXPECT_FALSE(std::count(g.sites.begin(), g.sites.end(), nook.id));
}

TEST_F(ScoringTest, ChatFeedsViewerSchoolsOnlyWhileTheHuntRuns) {
  BeachGame& g = *game_;
  EXPECT_TRUE(g.receive_twitch_chat("reef_fan"));
  g._open_dialog("schools");
  EXPECT_FALSE(g.receive_twitch_chat("reef_fan"));
}

}  // namespace
}  // namespace tavrik::test
