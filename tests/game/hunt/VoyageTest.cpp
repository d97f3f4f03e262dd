// A whole voyage without a display, many times faster than real time: a
// steering policy chases the nearest food until the shark is full of years,
// then lets it starve; the run is banked at the end.
#include "HuntFixture.h"

namespace tavrik::test {
namespace {

TEST_F(HuntTest, WholeVoyageFromFirstMealToTheFinalBanking) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  const std::string run_id = game.run_seed.value("run_id", "");
  const double feeding = 240.0;  // seconds of chasing food
  int frames = 0;
  while (!game.dead && frames < 60 * 60 * 30) {
    if (frames < feeding * 60.0) {
      if (const FishRecord* food = game.ecosystem->nearest_food(*game.player)) game.player->point_at(food->pos);
    } else if (frames == int(feeding * 60.0)) {
      game._change_setting("auto_bite", false);  // stop eating: hunger takes over
      game.player->point_at({20.0, -6.0});
    }
    tree_->step_frame(FRAME);
    ++frames;
  }
  EXPECT_GT(game.meals, 20);
  EXPECT_GT(game.score, 0);
  EXPECT_GE(game.combo_peak, 2);
  EXPECT_FALSE(game.seen.empty());
  ASSERT_TRUE(game.dead) << "alive after " << frames / 60 << " s, hunger " << game.player->hunger;
  // Starving ends it, unless the coast's wildlife got there first.
  if (game.player->hunger <= 0.0) {
    EXPECT_EQ(game.death_cause, "Hunger exhausted");
  } else {
    EXPECT_FALSE(game.death_cause.empty());
  }
  EXPECT_TRUE(game.last_death_details.value("saved", false));
  const engine::Json file = saved_file();
  EXPECT_TRUE(file["run"].empty());
  EXPECT_EQ(file["last_result"].value("run_id", ""), run_id);
  EXPECT_EQ(file["last_result"].value("meals", 0), game.meals);
}

}  // namespace
}  // namespace tavrik::test
