// Starting, resuming, pausing, leaving and the load failure of a hunt.
#include <cmath>
#include <vector>

#include "HuntFixture.h"
#include "engine/data/FileSystem.h"
#include "game/model/CoastalEcosystem.h"

namespace tavrik::test {
namespace {

// begin() steps the tree until the load answers, so the progress reports and the first save have
// both happened by the time it returns 1.
TEST_F(HuntTest, NewVoyageReportsProgressAndSavesItsRun) {
  BeachGame& game = new_hunt();
  std::vector<std::pair<double, std::string>> reports;
  // Connected before begin, because the reports are sent while the load runs and a later slot
  // would miss them.
  game.load_progress.connect([&](double f, const std::string& m) { reports.emplace_back(f, m); });
  ASSERT_EQ(begin(false), 1);
  EXPECT_TRUE(game.initialized);
  // Guards the size() - 2 index below as well as asking for at least one report ahead of the last
  // two.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports[reports.size() - 2], std::make_pair(0.96, std::string("Setting your bearings")));
  EXPECT_EQ(reports.back(), std::make_pair(1.0, std::string("The shallows are alive")));
  // The first save wrote the new run; the start region is visited and earned nothing.
  const engine::Json run = saved_run();
  // The two defaults differ on purpose: if the id were missing on both sides, "" against "x" would
  // still fail.
  EXPECT_EQ(run.value("run_id", ""), game.run_seed.value("run_id", "x"));
  ASSERT_EQ(game.visited.size(), 0u);  // discovery runs from the first step on
  step_seconds(0.1);
  ASSERT_EQ(game.visited, std::vector<std::string>{"shallows"});
  EXPECT_EQ(game.score, 0);
}

// The path lies in the test's own temporary folder, where no such file was written. The answer is
// 0, a load that failed, and not the -1 that the fixture gives when no answer comes within 600
// frames.
TEST_F(HuntTest, MissingCoastFileFailsTheLoadWithTheCoastsReason) {
  BeachGame& game = new_hunt(dir_ + "/no_such_coast.json");
  EXPECT_EQ(begin(false), 0);
  EXPECT_FALSE(game.initialized);
  EXPECT_EQ(game.load_error, CoastData::UNREADABLE_ERROR);
  EXPECT_EQ(game.ocean, nullptr);
  EXPECT_TRUE(game.save_progress());  // nothing to write before the hunt runs
}

// Plays the part of two program starts. Distinct values are written straight into the first hunt
// and saved with no step in between, so no clock runs on before the save; the second hunt must
// then show the same values.
TEST_F(HuntTest, ResumedVoyageContinuesFromTheSavedRun) {
  new_hunt();
  ASSERT_EQ(begin(false), 1);
  BeachGame* first = game_;
  step_seconds(2.0);
  first->score = 4321;
  first->meals = 17;
  first->combo = 3;
  first->combo_chain = 9;
  first->combo_time = 2.5;
  first->frenzy_charge = 42.0;
  first->player->growth = 123.0;
  first->player->hunger = 64.0;
  first->player->frenzy_time = 3.0;
  first->pearls = {"shallows"};
  first->tracked_target = "boss:" + DepthsContent::boss_ids().front();
  // Position, run id and tracked target are copied out here because new_hunt replaces the tree,
  // which destroys the first hunt and leaves `first` dangling.
  const engine::Vec2 at = first->player->position;
  ASSERT_TRUE(first->save_progress());
  const std::string run_id = first->run_seed.value("run_id", "");
  const std::string tracked = first->tracked_target;

  // A new profile reads the file back, as the shell does at the next start.
  new_profile();
  BeachGame& second = new_hunt();
  // The fixture stops stepping once the answer is in, so running values such as combo_time and
  // hunger can still be compared with what was saved.
  ASSERT_EQ(begin(true), 1);
  EXPECT_EQ(second.run_seed.value("run_id", ""), run_id);
  EXPECT_EQ(second.score, 4321);
  EXPECT_EQ(second.meals, 17);
  EXPECT_EQ(second.combo, 3);
  EXPECT_EQ(second.combo_chain, 9);
  EXPECT_DOUBLE_EQ(second.combo_time, 2.5);
  EXPECT_DOUBLE_EQ(second.frenzy_charge, 42.0);
  EXPECT_DOUBLE_EQ(second.player->growth, 123.0);
  EXPECT_DOUBLE_EQ(second.player->hunger, 64.0);
  EXPECT_DOUBLE_EQ(second.player->frenzy_time, 3.0);
  EXPECT_EQ(second.pearls, std::vector<std::string>{"shallows"});
  EXPECT_EQ(second.tracked_target, tracked);
  EXPECT_NEAR(second.player->position.x, at.x, 1e-6);
  EXPECT_NEAR(second.player->position.y, at.y, 1e-6);
}

// Starts from a valid run and spoils single fields, then calls _restore directly. No frame runs
// before the checks, so they see what _restore itself wrote.
TEST_F(HuntTest, RestoreHoldsEveryValueInItsRange) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  engine::Json run = game.run_seed;
  run["health"] = 0;
  run["frenzy_left"] = 30;
  run["combo"] = 9;
  run["combo_peak"] = 0;
  run["combo_chain"] = -4;
  // A number held as text is not converted: the score becomes 0, not 1200.
  run["score"] = "1200";
  // Of these four entries one "pier" survives; the duplicate, the number and the unknown region
  // are dropped.
  run["visited"] = engine::Json::array({"pier", "pier", 7, "atlantis"});
  run["sites"] = engine::Json::array({game.world->sites.front().id});
  // With no sightings in the run, the completed sites count as sighted, so the two lists come out
  // equal.
  run.erase("site_sightings");
  run["position"] = engine::Json::array({-500.0, 900.0});
  game._restore(run);
  EXPECT_DOUBLE_EQ(game.player->health, 1.0);
  EXPECT_DOUBLE_EQ(game.player->frenzy_time, 8.0);
  EXPECT_EQ(game.combo, 5);
  // The peak is held to its own minimum of 1 and is not raised to the combo of 5 restored beside
  // it.
  EXPECT_EQ(game.combo_peak, 1);
  EXPECT_EQ(game.combo_chain, 0);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.visited, std::vector<std::string>{"pier"});
  EXPECT_EQ(game.site_sightings, game.sites);
  // The expected point comes from the same world query with a margin of 1.5, so the test does not
  // depend on the coast's exact outline.
  const engine::Vec2 inside = game.world->character_position({-500.0, 900.0}, 1.5);
  EXPECT_DOUBLE_EQ(game.player->position.x, inside.x);
  EXPECT_DOUBLE_EQ(game.player->position.y, inside.y);

  run.erase("position");
  game.player->position = {300.0, -20.0};
  game._restore(run);
  EXPECT_DOUBLE_EQ(game.player->position.x, 300.0);  // no position: the shark stays where it was reset
}

// Covers two defences: a step repairs a non-finite velocity or heading, and the snapshot copes
// with a bad value that no step has had the chance to repair.
TEST_F(HuntTest, SnapshotKeepsTheSeedsClocksAndCarriesNoNonFiniteValue) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  step_seconds(1.0);
  game.player->velocity = {std::nan(""), 1.0};
  game.player->heading = std::numeric_limits<double>::infinity();
  step_seconds(0.1);
  EXPECT_TRUE(game.player->velocity.is_finite());
  EXPECT_TRUE(std::isfinite(game.player->heading));
  game.player->growth = std::nan("");  // written behind the step's back
  const engine::Json run = game._run_snapshot();
  // JSON has no notation for NaN or infinity, so the test looks for a null in their place. The
  // search covers the whole text, and a null in any field fails it.
  EXPECT_EQ(engine::dump_json(run).find("null"), std::string::npos) << engine::dump_json(run);
  // These two still read 0 after 1.1 s of play; the running time of the hunt is saved under
  // "elapsed" and the feast's remaining time under "frenzy_left".
  EXPECT_DOUBLE_EQ(run["survival_time"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(run["frenzy_time"].get<double>(), 0.0);
  const engine::Json voyage = game._voyage_data({});
  EXPECT_EQ(engine::dump_json(voyage).find("null"), std::string::npos);
  EXPECT_TRUE(game.save_progress());
}

TEST_F(HuntTest, DialogFreezesTheStepUntilResumed) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  step_seconds(0.5);
  game._open_dialog("pause");
  ASSERT_TRUE(game.paused);
  const double elapsed = game.elapsed;
  const engine::Vec2 at = game.player->position;
  const double hunger = game.player->hunger;
  // 1800 frames, long enough for hunger and the clock to move visibly if the step still ran.
  step_seconds(30.0);
  EXPECT_DOUBLE_EQ(game.elapsed, elapsed);
  EXPECT_EQ(game.player->position, at);
  EXPECT_DOUBLE_EQ(game.player->hunger, hunger);
  EXPECT_TRUE(game.ocean->actors_paused());
  // A dialog opened from the pause dialog keeps the hunt paused; closing resumes it.
  game._open_dialog("map");
  EXPECT_TRUE(game.paused);
  game.hud->close_dialog(true);
  EXPECT_FALSE(game.paused);
  EXPECT_FALSE(game.ocean->actors_paused());
  tree_->step_frame(FRAME);
  EXPECT_NEAR(game.elapsed, elapsed + FRAME, 1e-9);  // one step, not the paused time
}

TEST_F(HuntTest, EscapeTogglesThePauseAndNothingAfterDeath) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  // Sends the key down and up without stepping a frame, so the checks after it show that keys act
  // on the event itself.
  auto press = [&](engine::Key key) {
    tree_->push_input(engine::KeyEvent{key, true, false, 0});
    tree_->push_input(engine::KeyEvent{key, false, false, 0});
  };
  press(engine::Key::Escape);
  EXPECT_TRUE(game.paused);
  press(engine::Key::M);  // ignored while paused
  press(engine::Key::Escape);
  EXPECT_FALSE(game.paused);
  press(engine::Key::G);
  EXPECT_TRUE(game.paused);
  game.hud->close_dialog(true);
  // The first pad's Start works like Escape, on a new press only.
  tree_->push_input(engine::PadButtonEvent{0, engine::PadButton::Start, true});
  tree_->step_frame(FRAME);
  EXPECT_TRUE(game.paused);
  // Start is still held in this second frame; if holding it counted as a press, the hunt would
  // resume here.
  tree_->step_frame(FRAME);
  EXPECT_TRUE(game.paused);
  tree_->push_input(engine::PadButtonEvent{0, engine::PadButton::Start, false});
  // A frame passes with Start up, so that the next press counts as a new one.
  tree_->step_frame(FRAME);
  tree_->push_input(engine::PadButtonEvent{0, engine::PadButton::Start, true});
  tree_->step_frame(FRAME);
  EXPECT_FALSE(game.paused);

  game.player->health = 0.0;
  // Death is noticed by the step, not by the write to health, so a frame must run before `dead` is
  // set.
  tree_->step_frame(FRAME);
  ASSERT_TRUE(game.dead);
  game.notify_focus_lost();
  press(engine::Key::Escape);
  EXPECT_TRUE(game.dead);
  EXPECT_TRUE(game.paused);
}

TEST_F(HuntTest, AutosaveEveryTenSeconds) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  // Keep the shark still in the start region, away from sites and pearls.
  step_seconds(9.5);
  // 570 frames in, the file still holds the save made by begin. The default of -1 keeps a missing
  // key from passing as 0.
  EXPECT_NEAR(saved_run().value("elapsed", -1.0), 0.0, 1e-9);
  step_seconds(0.6);
  // 606 frames have run, 10.1 s, but the file holds the moment of the autosave. The tolerance of
  // 0.02 is a little more than one frame.
  EXPECT_NEAR(saved_run().value("elapsed", -1.0), 10.0, 0.02);
  // The clock starts again at the autosave, so about 0.1 s is on it now.
  EXPECT_LT(game.autosave_clock, 0.6);
}

TEST_F(HuntTest, LeavingSavesFirstAndStaysWhenTheSaveFails) {
  BeachGame& game = new_hunt();
  ASSERT_EQ(begin(false), 1);
  int left = 0;
  game.return_to_shore.connect([&] { ++left; });
  engine::FaultyFileSystem faulty;
  {
    // The faulty file system is in force for this block; when it closes, the same _leave call can
    // save and so leaves.
    engine::ScopedFileSystem scope(faulty);
    // Failing the rename is enough to make the save fail, and the signal to leave must then not be
    // sent.
    faulty.fail(engine::FaultyFileSystem::Op::Rename);
    game._open_dialog("pause");
    game._leave();
    EXPECT_EQ(left, 0);
    EXPECT_TRUE(game.hud->has_dialog());
  }
  game._leave();
  EXPECT_EQ(left, 1);
}

}  // namespace
}  // namespace tavrik::test
