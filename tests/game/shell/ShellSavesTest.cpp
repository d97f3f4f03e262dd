// The shell as the program assembles it (Boot::assemble), headless, with the
// profile's writes made to fail: a settings switch whose write fails, a save
// that fails as a room starts, and a room's end whose crew banking fails.
// Every failure must reach the player.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "game/shell/Boot.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "engine/os/OS.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckButton.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiWindow.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/ShoreBackdrop.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/VoyageSave.h"
#include "game/online/TavrikRoomSession.h"
#include "game/view/GraphicsSettings.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik {
namespace {

using engine::FaultyFileSystem;
using engine::ui::Button;
using engine::ui::Label;

// The game's room session, told that it is in a room as the only player and
// its host, so the shell's room start and end and the crew hunt run as they
// ship without a relay.
class RoomInHand final : public TavrikRoomSession {
 public:
  bool in_room = false;
  bool is_active() const override { return in_room; }
  bool is_host() const override { return in_room; }
  std::string local_player_id() const override { return in_room ? "1" : ""; }
  std::string get_room_mode() const override { return "pve"; }
  engine::Json get_players() const override {
    return in_room ? engine::Json::array({{{"id", "1"}, {"name", "Host"}}}) : engine::Json::array();
  }
  void send_action(const engine::Json&) override {}
  void leave_room() override {}
};

struct AssembledShell : ::testing::Test {
  engine::testing::ScopedUserFolder user{"tavrik_shell_saves"};
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  RoomInHand* room = nullptr;
  FaultyFileSystem faulty;
  std::unique_ptr<engine::ScopedFileSystem> faults;

  AssembledShell() {
    GraphicsSettings::_reset_for_tests();
    engine::OS::get().reset();
    tree = std::make_unique<engine::SceneTree>(&clock);
    window = std::make_unique<engine::ui::UiWindow>(*tree);
    window->set_window_size(1280, 720);
  }
  ~AssembledShell() override {
    faults.reset();
    window.reset();
    tree.reset();
    engine::Node::flush_orphan_frees();
    engine::OS::get().reset();
    GraphicsSettings::_reset_for_tests();
  }
  // The program's start-up; with a room, the room session stands in its place.
  void start(bool with_room = false) {
    if (with_room) room = tree->root()->add_child(std::make_unique<RoomInHand>());
    Boot::assemble(*tree);
    frames(2);
    ASSERT_NE(boot(), nullptr);
  }
  Boot* boot() const { return dynamic_cast<Boot*>(tree->current_scene()); }
  void frame() {
    tree->step_frame(1.0 / 60.0);
    window->layout_now();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void frames_until_loaded() {
    for (int i = 0; i < 200 && boot()->loading; ++i) frame();
    frame();
  }
  // Every write of the save file fails from now on (until writes_work).
  void writes_fail() {
    faulty.fail(FaultyFileSystem::Op::Rename, std::filesystem::path(VoyageSave::file_path()).filename().string());
    faults = std::make_unique<engine::ScopedFileSystem>(faulty);
  }
  void writes_work() {
    faults.reset();
    faulty.clear_faults();
  }
  template <class T = engine::ui::Control>
  T* find(std::string_view name) const {
    return tree->root()->find_child_as<T>(name);
  }
  std::string menu_issue() const {
    auto* line = find<Label>("SaveIssueLine");
    return line && line->is_visible_in_tree() ? line->text() : "";
  }
  BeachGame* dive() {
    boot()->_confirm_new();
    frames_until_loaded();
    BeachGame* g = boot()->game.get();
    EXPECT_TRUE(g && g->initialized);
    return g;
  }
};

TEST_F(AssembledShell, ASettingsSwitchWhoseWriteFailsIsPutBackAndSaysSo) {
  start();
  Boot* b = boot();
  b->_show_den("settings");
  frame();
  auto* gentle = find<engine::ui::CheckButton>("Toggle_reduced_effects");
  auto* failure = find<Label>("SettingFailure");
  ASSERT_NE(gentle, nullptr);
  ASSERT_NE(failure, nullptr);
  EXPECT_FALSE(failure->is_visible_in_tree());
  writes_fail();
  gentle->press();
  frame();
  EXPECT_FALSE(gentle->is_pressed()) << "the switch reads as the profile does";
  EXPECT_FALSE(std::get<bool>(*b->menu_water->shader_parameter("gentle"))) << "the backdrop stays as it was";
  EXPECT_TRUE(failure->is_visible_in_tree());
  EXPECT_FALSE(failure->text().empty());
  EXPECT_EQ(failure->text(), b->profile->last_error);
  writes_work();
  gentle->press();
  frame();
  EXPECT_TRUE(gentle->is_pressed());
  EXPECT_TRUE(std::get<bool>(*b->menu_water->shader_parameter("gentle")));
  EXPECT_FALSE(failure->is_visible_in_tree()) << "a good write clears the failure";
  VoyageSave reread;
  EXPECT_TRUE(reread.state["settings"]["reduced_effects"].get<bool>());
}

// The room start's save fails; the crew hunt's first good write clears the
// profile's sentence, so the new hunt itself shows the failure.
TEST_F(AssembledShell, ASaveThatFailsAsARoomStartsIsShownInTheNewHunt) {
  start(true);
  Boot* b = boot();
  BeachGame* solo = dive();
  ASSERT_NE(solo, nullptr);
  writes_fail();
  room->in_room = true;
  room->session_started.emit(true);
  const std::string sentence = b->profile->last_error;
  ASSERT_FALSE(sentence.empty()) << "the solo hunt's save failed";
  writes_work();
  frames_until_loaded();
  BeachGame* crew = b->game.get();
  ASSERT_NE(crew, nullptr);
  ASSERT_NE(crew, solo);
  EXPECT_TRUE(crew->online_session);
  ASSERT_NE(crew->hud, nullptr);
  EXPECT_EQ(crew->hud->toast_label->text(), std::string(BeachGame::SAVE_FAILED_TOAST) + sentence);
  EXPECT_GT(crew->hud->toast_time, 3.0);
}

// A room start whose save failed and whose crew load is abandoned: the menu
// shows the failure.
TEST_F(AssembledShell, ASaveThatFailsAsARoomStartsIsOnTheMenuWhenNoHuntShowsIt) {
  start(true);
  Boot* b = boot();
  ASSERT_NE(dive(), nullptr);
  writes_fail();
  room->in_room = true;
  room->session_started.emit(true);
  const std::string sentence = b->profile->last_error;
  ASSERT_FALSE(sentence.empty());
  writes_work();
  // A write that succeeds meanwhile clears the profile's sentence.
  ASSERT_TRUE(b->profile->set_setting("hints", true).ok);
  ASSERT_TRUE(b->profile->last_error.empty());
  room->in_room = false;
  room->session_ended.emit();
  frame();
  EXPECT_EQ(menu_issue(), sentence);
}

// A room's end banks the crew hunt as the shell leaves it; when that write
// fails, the rebuilt menu shows the profile's sentence.
TEST_F(AssembledShell, ARoomEndWhoseCrewBankingFailsShowsItOnTheMenu) {
  start(true);
  Boot* b = boot();
  room->in_room = true;
  room->session_started.emit(true);
  frames_until_loaded();
  BeachGame* crew = b->game.get();
  ASSERT_NE(crew, nullptr);
  ASSERT_TRUE(crew->online_session);
  frames(30);
  const int64_t banks = crew->crew_banks;
  writes_fail();
  room->in_room = false;
  room->session_ended.emit();
  EXPECT_EQ(crew->crew_banks, banks + 1) << "the room's end banked the crew hunt";
  writes_work();
  frame();
  EXPECT_EQ(b->game.get(), nullptr);
  ASSERT_FALSE(b->profile->last_error.empty());
  EXPECT_EQ(menu_issue(), b->profile->last_error);
}

}  // namespace
}  // namespace tavrik
