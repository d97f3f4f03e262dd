// Death by each cause, the final banking and a banking that fails.
#include "HuntFixture.h"
#include "engine/data/FileSystem.h"
#include "game/interface/HudCard.h"

namespace tavrik::test {
namespace {

struct CauseCase {
  const char* name;
  double hunger;
  const char* last_damage;
  const char* latest_hit;
  const char* expected;
};

class DeathTest : public HuntTest, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(DeathTest, CauseOfDeathAndFinalBanking) {
  const CauseCase& c = GetParam();
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  step_seconds(0.5);
  const std::string run_id = game.run_seed.value("run_id", "");
  game.death_cause = c.latest_hit;
  game.player->hunger = c.hunger;
  game.player->last_damage = c.last_damage;
  game.player->health = 0.0;
  tree_->step_frame(FRAME);
  ASSERT_TRUE(game.dead);
  EXPECT_TRUE(game.paused);
  EXPECT_EQ(game.death_cause, c.expected);
  const engine::Json& details = game.last_death_details;
  EXPECT_EQ(details.value("cause", "?"), c.expected);
  EXPECT_TRUE(details.value("saved", false));
  EXPECT_EQ(details.value("total_areas", 0), int64_t(game.world->regions.size()));
  EXPECT_EQ(details.value("tip", ""), BeachGame::DEATH_TIP);
  // The banking closed the run: no saved run is left, the result is recorded.
  const engine::Json file = saved_file();
  EXPECT_TRUE(file["run"].empty());
  EXPECT_EQ(file["last_result"].value("run_id", ""), run_id);
  // Nothing is written after death, and the step stands still.
  EXPECT_TRUE(game.save_progress());
  const double elapsed = game.elapsed;
  step_seconds(1.0);
  EXPECT_DOUBLE_EQ(game.elapsed, elapsed);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, DeathTest,
    ::testing::Values(CauseCase{"hunger_beats_a_guardian_hit", 0.0, "", "Barnacle Baron", "Hunger exhausted"},
                      CauseCase{"stranded", 40.0, "Stranded ashore", "Moray rush", "Stranded ashore"},
                      CauseCase{"latest_hit", 40.0, "", "Moray rush", "Moray rush"},
                      CauseCase{"none_recorded", 40.0, "", "", ""}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.name); });

TEST_F(HuntTest, FailedFinalBankingIsNotReportedAsSavedAndIsRetried) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  step_seconds(0.5);
  game.score = 777;
  const std::string run_id = game.run_seed.value("run_id", "");
  engine::FaultyFileSystem faulty;
  {
    engine::ScopedFileSystem scope(faulty);
    faulty.fail(engine::FaultyFileSystem::Op::Rename);
    game.player->health = 0.0;
    tree_->step_frame(FRAME);
    ASSERT_TRUE(game.dead);
    const engine::Json& details = game.last_death_details;
    EXPECT_FALSE(details.value("saved", true));
    EXPECT_FALSE(details.value("save_error", "").empty());
    EXPECT_EQ(details.value("save_error", ""), profile_->last_error);
    EXPECT_EQ(details.value("earned", -1), 0);
    // The dialog claims nothing that did not happen.
    EXPECT_EQ(details.value("tip", ""), BeachGame::UNSAVED_DEATH_TIP);
    EXPECT_TRUE(game.final_bank_pending);
    // The shell's window close asks before quitting while the result is unbanked.
    EXPECT_FALSE(game.save_progress());
    EXPECT_EQ(saved_run().value("run_id", ""), run_id);  // the saved run is untouched
  }
  EXPECT_TRUE(game.save_progress());
  EXPECT_FALSE(game.final_bank_pending);
  const engine::Json file = saved_file();
  EXPECT_TRUE(file["run"].empty());
  EXPECT_EQ(file["last_result"].value("run_id", ""), run_id);
  EXPECT_EQ(file["last_result"].value("score", 0), 777);
  // Banked once: a later save writes nothing more.
  EXPECT_TRUE(game.save_progress());
}

TEST_F(HuntTest, RestartAndLeaveAfterDeath) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  int restarts = 0, left = 0;
  game.new_voyage_requested.connect([&] { ++restarts; });
  game.return_to_shore.connect([&] { ++left; });
  game.player->health = 0.0;
  tree_->step_frame(FRAME);
  ASSERT_TRUE(game.dead);
  game._open_dialog("pause");  // nothing opens after death
  game.hud->restart_requested.emit();
  EXPECT_EQ(restarts, 1);
  game.hud->menu_requested.emit();
  EXPECT_EQ(left, 1);
}

// A save that fails as a dialog opens raises its toast under the dialog,
// where its time runs out unseen: closing the dialog shows it again while the
// voyage is still unsaved. Other toasts that ran out meanwhile stay gone.
TEST_F(HuntTest, AFailedSaveIsShownAgainWhenTheDialogCloses) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  step_seconds(0.5);
  VoyageHUD& hud = *game.hud;
  // A good save: a toast that expires under the dialog does not come back.
  hud.toast("Discovered \xC2\xB7 Somewhere", 1.0);
  game._open_dialog("map");
  step_seconds(2.0);
  hud.close_dialog(true);
  step_seconds(0.1);
  EXPECT_DOUBLE_EQ(hud.toast_time, 0.0);
  EXPECT_FALSE(game.paused);

  engine::FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  faulty.fail(engine::FaultyFileSystem::Op::Rename);
  game._open_dialog("map");
  EXPECT_FALSE(game.last_save_ok);
  const std::string shown = std::string(BeachGame::SAVE_FAILED_TOAST) + profile_->last_error;
  EXPECT_EQ(hud.toast_label->text(), shown);
  step_seconds(BeachGame::SAVE_FAILED_SECONDS + 1.0);
  EXPECT_DOUBLE_EQ(hud.toast_time, 0.0) << "the toast ran out under the dialog";
  hud.close_dialog(true);
  EXPECT_EQ(hud.toast_label->text(), shown);
  EXPECT_GT(hud.toast_time, BeachGame::SAVE_FAILED_SECONDS - 0.5);
  step_seconds(0.1);
  EXPECT_TRUE(hud._toast_box->is_visible());
}

}  // namespace
}  // namespace tavrik::test
