// The hold-to-boost button with the mouse, with fingers, on focus loss and
// when a dialog opens, driven through the window's input dispatch.
#include "tests/game/interface/hud/HudFixture.h"

namespace tavrik::hudtest {
namespace {

using engine::MouseButton;
using engine::MouseButtonEvent;
using engine::MouseMotionEvent;
using engine::TouchEvent;

struct Boost : HudFixture {
  engine::Vec2 centre() {
    frame();
    return hud->boost_button->global_rect().center();
  }
  void mouse(engine::Vec2 at, bool down) {
    MouseButtonEvent e;
    e.button = MouseButton::Left;
    e.pressed = down;
    e.position = at;
    tree.push_input(e);
  }
  void move(engine::Vec2 at, bool left_held) {
    MouseMotionEvent e;
    e.position = at;
    e.button_mask = left_held ? 1u : 0u;
    tree.push_input(e);
  }
  void touch(int finger, engine::Vec2 at, bool down) {
    TouchEvent e;
    e.index = finger;
    e.pressed = down;
    e.position = at;
    tree.push_input(e);
  }
};

TEST_F(Boost, MouseHoldDragOffAndReleaseElsewhereEndsIt) {
  const engine::Vec2 c = centre();
  mouse(c, true);
  EXPECT_EQ(take(), std::vector<std::string>{"boost:on"});
  EXPECT_TRUE(hud->boost_button->is_pressed()) << "pressed look while held";
  move({300, 300}, true);
  frame();
  EXPECT_TRUE(hud->_boost_held) << "still held while the button is down";
  mouse({300, 300}, false);
  frame();
  EXPECT_EQ(take(), std::vector<std::string>{"boost:off"});
  EXPECT_FALSE(hud->boost_button->is_pressed());
  // Ending a hold that is not held emits nothing.
  hud->close_dialog(false);
  hud->notify_focus_lost();
  EXPECT_TRUE(take().empty());
}

TEST_F(Boost, PerFrameCheckEndsAMouseHoldWhoseButtonIsUp) {
  const engine::Vec2 c = centre();
  mouse(c, true);
  take();
  // The release was lost (outside the window); the next motion says the button is up.
  move(c + engine::Vec2(4, 0), false);
  EXPECT_TRUE(hud->_boost_held);
  frame();
  EXPECT_EQ(take(), std::vector<std::string>{"boost:off"});
}

TEST_F(Boost, FingerHoldBelongsToTheFingerThatPressed) {
  const engine::Vec2 c = centre();
  touch(0, c, true);
  EXPECT_EQ(take(), std::vector<std::string>{"boost:on"});
  // No mouse is down, yet a finger hold is not ended by the mouse check.
  wait(0.5);
  EXPECT_TRUE(hud->_boost_held);
  // A second finger on the button neither restarts nor ends the hold.
  touch(1, c, true);
  touch(1, c, false);
  frame();
  EXPECT_TRUE(hud->_boost_held);
  EXPECT_EQ(hud->boost_button->finger(), 0);
  EXPECT_TRUE(take().empty());
  // The owning finger lifts far away: the window's capture still brings it here.
  touch(0, {40, 40}, false);
  EXPECT_EQ(take(), std::vector<std::string>{"boost:off"});
  frame();
  EXPECT_FALSE(hud->boost_button->held());
}

TEST_F(Boost, FocusLossAndDialogsEndTheHold) {
  const engine::Vec2 c = centre();
  touch(3, c, true);
  hud->notify_focus_lost();
  EXPECT_EQ(take(), (std::vector<std::string>{"boost:on", "boost:off"}));
  EXPECT_FALSE(hud->boost_button->held()) << "the finger no longer owns a hold";
  touch(3, c, false);
  EXPECT_TRUE(take().empty());

  mouse(c, true);
  hud->show_pause(engine::Json::object(), "saved");
  EXPECT_EQ(take(), (std::vector<std::string>{"boost:on", "boost:off"}));
  mouse(c, false);
  EXPECT_TRUE(take().empty());
  hud->close_dialog();
  EXPECT_EQ(take(), std::vector<std::string>{"resumed"});

  touch(2, c, true);
  hud->notify_application_paused();
  EXPECT_EQ(take(), (std::vector<std::string>{"boost:on", "boost:off"}));
}

TEST_F(Boost, ManualBiteAndIconButtonsEmitTheirRequests) {
  hud->refresh_voyage(engine::Json{{"settings", engine::Json{{"auto_bite", false}}}});
  frame();
  ASSERT_TRUE(hud->_manual_bite->is_visible());
  const engine::Vec2 b = hud->_manual_bite->global_rect().center();
  mouse(b, true);
  mouse(b, false);
  hud->pause_button->press();
  hud->map_button->press();
  hud->_mission_button->press();
  EXPECT_EQ(take(), (std::vector<std::string>{"bite", "dialog:pause", "dialog:map", "dialog:missions"}));
  hud->refresh_voyage(engine::Json{{"settings", engine::Json::object()}});
  EXPECT_FALSE(hud->_manual_bite->is_visible());
}

}  // namespace
}  // namespace tavrik::hudtest
