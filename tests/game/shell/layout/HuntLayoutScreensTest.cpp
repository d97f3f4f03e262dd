// Pictures of the hunt screen on the real GL back end (Xvfb in CI) at every
// size of the table, with the HUD, the first toast, the first tip, the
// cloud-save button and a lobby overlay's toggle showing, then with a
// guardian's card, with the pause dialog and with the lobby card open. They
// are for people to look at, written to TAVRIK_SHOT_DIR=<folder>; without
// it (and without a display) the test skips, since the headless layout test
// already checks the same placed rectangles at every size. What the pictures
// show is checked by those rectangles, not by pixels.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game/shell/Boot.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/view/GraphicsSettings.h"
#include "tests/game/shell/ShellWindow.h"
#include "tests/game/shell/layout/HuntScreen.h"
#include "tests/support/ScopedUserFolder.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik::layouttest {
namespace {

using tavrik_test::Picture;

void save(const Picture& pic, const std::string& name) { pic.save_png(std::getenv("TAVRIK_SHOT_DIR"), name); }

struct Screens : ::testing::TestWithParam<std::tuple<WindowSize, Panel>>, ShellWindow {
  engine::testing::ScopedUserFolder user{"tavrik_hunt_layout_shots"};

  void SetUp() override {
    if (!std::getenv("TAVRIK_SHOT_DIR")) GTEST_SKIP() << "set TAVRIK_SHOT_DIR=<folder> to write the pictures";
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    reset_program_state();
  }
  void TearDown() override { close_window(); }
  bool open(int w, int h) { return open_window(w, h); }
  void check(const std::string& name) {
    VoyageHUD& hud = *boot()->game->hud;
    for (const std::string& o : overlaps(screen_controls(*tree, hud))) ADD_FAILURE() << name << ": " << o;
    for (const std::string& t : unfit_texts(*tree, window->canvas_rect())) ADD_FAILURE() << name << ": " << t;
  }
  Boot* boot() const { return dynamic_cast<Boot*>(tree->current_scene()); }
};

TEST_P(Screens, HuntWithItsCornerControlsDialogAndLobbyCard) {
  const auto [size, panel] = GetParam();
  if (!open(size.w, size.h)) return;
  const std::string tag = std::string(size.tag) + "_" + panel_tag(panel);
  const LobbyOverlay lobby = start_up(*tree, panel);
  ASSERT_TRUE(lobby.open);
  Control* toggle = lobby.toggle;
  frames(5);
  Boot* b = boot();
  ASSERT_NE(b, nullptr);
  // Other windows on the display take the focus now and then, which would
  // hold the hunt behind its pause dialog.
  engine::OS::get().focus_lost.disconnect_all();
  walk_hunt_screens(
      *tree, *b, [this](int n) { frames(n); }, lobby.open,
      [&](const char* stage, VoyageHUD&) {
        if (std::string(stage) == "hunt") {
          EXPECT_TRUE(shown(toggle));
        }
        save(last, std::string(stage) + "_" + tag + ".png");
        check(std::string(stage) + "_" + tag);
      });
}

INSTANTIATE_TEST_SUITE_P(Sizes, Screens,
                         ::testing::Combine(::testing::ValuesIn(WINDOW_SIZES),
                                            ::testing::Values(Panel::Game, Panel::Package)),
                         [](const auto& info) {
                           const WindowSize s = std::get<0>(info.param);
                           return std::string("w") + std::to_string(s.w) + "h" + std::to_string(s.h) + "_" +
                                  panel_tag(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tavrik::layouttest
