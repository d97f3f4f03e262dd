// Pointer and finger steering, and the HUD's own buttons, through the
// window's real input dispatch: the hunt runs with its HUD under a UI window,
// so a press reaches the hunt only when no HUD control takes it.
#include <cmath>

#include "HuntFixture.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/HudBoostButton.h"

namespace tavrik::test {
namespace {

using engine::Vec2;

class PointerSteering : public HuntTest {
 protected:
  void SetUp() override {
    HuntTest::SetUp();
    BeachGame& game = new_hunt();
    window_ = std::make_unique<engine::ui::UiWindow>(*tree_);
    window_->set_window_size(1280, 720);
    ASSERT_EQ(begin(), 1) << game.load_error;
    game._change_setting("auto_bite", false);
    step_seconds(0.1);
    window_->layout_now();
  }
  void TearDown() override {
    if (tree_) {
      tree_->set_current_scene(nullptr);
      tree_->step_frame(0.0);
    }
    window_.reset();
    HuntTest::TearDown();
  }

  // Screen (window) points, as the platform sends them.
  Vec2 screen_of(const engine::ui::Control& c) const {
    return window_->canvas_to_window().apply(c.global_rect().center());
  }
  // The water point the hunt aims the shark at for a screen point.
  Vec2 water_under(Vec2 screen) const {
    return game_->world->character_position(game_->ocean->screen_to_water(screen), 1.0);
  }
  // The screen point of open water `dx` canvas units beside the shark's
  // screen centre; nothing of the HUD lies under it.
  Vec2 open_water(double dx) const {
    const Vec2 c = window_->canvas_size() * 0.5;
    const Vec2 p = window_->canvas_to_window().apply({c.x + dx, c.y});
    EXPECT_EQ(window_->hit_test(window_->window_to_canvas(p)), nullptr) << "a control covers the water";
    return p;
  }

  void mouse(Vec2 at, bool down) {
    engine::MouseButtonEvent e;
    e.button = engine::MouseButton::Left;
    e.pressed = down;
    e.position = at;
    tree_->push_input(e);
  }
  void move(Vec2 at, bool left_held) {
    engine::MouseMotionEvent e;
    e.position = at;
    e.button_mask = left_held ? 1u : 0u;
    tree_->push_input(e);
  }
  void touch(int finger, Vec2 at, bool down) {
    engine::TouchEvent e;
    e.index = finger;
    e.pressed = down;
    e.position = at;
    tree_->push_input(e);
  }
  void drag(int finger, Vec2 at) {
    engine::TouchDragEvent e;
    e.index = finger;
    e.position = at;
    tree_->push_input(e);
  }
  static bool near(Vec2 a, Vec2 b) { return (a - b).length() < 1e-6; }

  std::unique_ptr<engine::ui::UiWindow> window_;
};

TEST_F(PointerSteering, HoldingTheMouseOnOpenWaterTurnsAndMovesTheShark) {
  BeachGame& game = *game_;
  SharkController& shark = *game.player;
  const Vec2 left = open_water(-480), right = open_water(420);
  ASSERT_LT(water_under(left).x, shark.position.x - 2.0) << "the point lies behind the shark";
  ASSERT_GT(shark.forward.x, 0.0) << "the shark starts facing +x";

  move(left, false);
  mouse(left, true);
  EXPECT_FALSE(tree_->is_input_handled()) << "the UI took a press on open water";
  EXPECT_TRUE(game.pointer_held);
  EXPECT_TRUE(shark.has_point_target());
  EXPECT_TRUE(near(shark.target, water_under(left)));

  const double x0 = shark.position.x;
  step_seconds(1.0);
  EXPECT_LT(shark.forward.x, 0.0) << "the shark turned toward the pointer";
  EXPECT_LT(shark.position.x, x0 - 1.0) << "and swam toward it";
  // The held pointer re-aims every step (the camera moves under it), before
  // the view follows the shark: the target trails the last camera by a step.
  EXPECT_LT((shark.target - water_under(left)).length(), 1.0);

  // Moving the held pointer moves the target with it.
  move(right, true);
  EXPECT_TRUE(near(shark.target, water_under(right)));
  const double x1 = shark.position.x;
  step_seconds(1.5);
  EXPECT_GT(shark.forward.x, 0.0);
  EXPECT_GT(shark.position.x, x1 + 0.5);

  mouse(right, false);
  EXPECT_FALSE(game.pointer_held);
  // A move with the button up no longer aims.
  const Vec2 aimed = shark.target;
  move(left, false);
  EXPECT_TRUE(near(shark.target, aimed));
}

TEST_F(PointerSteering, AFingerDraggedOnTheWaterSteersAndOnlyThatFinger) {
  BeachGame& game = *game_;
  SharkController& shark = *game.player;
  const Vec2 left = open_water(-480), right = open_water(420), other = open_water(200);

  touch(2, left, true);
  EXPECT_FALSE(tree_->is_input_handled());
  EXPECT_EQ(game.touch_id, 2);
  EXPECT_TRUE(near(shark.target, water_under(left)));
  const double x0 = shark.position.x;
  step_seconds(1.0);
  EXPECT_LT(shark.forward.x, 0.0);
  EXPECT_LT(shark.position.x, x0 - 1.0);

  drag(2, right);
  EXPECT_TRUE(near(shark.target, water_under(right)));
  // A second finger neither takes over nor aims.
  touch(5, other, true);
  drag(5, other);
  EXPECT_EQ(game.touch_id, 2);
  EXPECT_TRUE(near(shark.target, water_under(right)));
  const double x1 = shark.position.x;
  step_seconds(1.5);
  EXPECT_GT(shark.forward.x, 0.0);
  EXPECT_GT(shark.position.x, x1 + 0.5);

  touch(5, other, false);
  EXPECT_EQ(game.touch_id, 2);
  touch(2, right, false);
  EXPECT_EQ(game.touch_id, -1);
}

// The hold ends on every release, also one that a HUD control takes: a
// press on the water released over the BOOST or map button stops steering.
TEST_F(PointerSteering, AHoldReleasedOverAHudButtonEnds) {
  BeachGame& game = *game_;
  VoyageHUD& hud = *game.hud;
  for (const engine::ui::Control* c : {static_cast<const engine::ui::Control*>(hud.boost_button),
                                       static_cast<const engine::ui::Control*>(hud.map_button)}) {
    const Vec2 water = open_water(-480), button = screen_of(*c);
    mouse(water, true);
    ASSERT_TRUE(game.pointer_held);
    move(button, true);
    mouse(button, false);
    EXPECT_FALSE(game.pointer_held) << c->name();
    step_seconds(0.1);
    EXPECT_FALSE(game.pointer_held) << c->name();
    EXPECT_FALSE(game.paused) << "a release alone presses nothing";
    EXPECT_FALSE(game.boost_held);
  }
}

TEST_F(PointerSteering, PressingHudButtonsDoesNotSteer) {
  BeachGame& game = *game_;
  SharkController& shark = *game.player;
  VoyageHUD& hud = *game.hud;
  ASSERT_NE(hud.boost_button, nullptr);
  ASSERT_NE(hud.map_button, nullptr);
  ASSERT_NE(hud.pause_button, nullptr);

  // BOOST, by mouse and by finger: the button holds the boost, the shark is not aimed.
  const Vec2 boost = screen_of(*hud.boost_button);
  mouse(boost, true);
  EXPECT_TRUE(tree_->is_input_handled());
  EXPECT_TRUE(game.boost_held);
  EXPECT_FALSE(game.pointer_held);
  EXPECT_FALSE(shark.has_point_target());
  step_seconds(0.2);
  EXPECT_FALSE(shark.has_point_target()) << "a held button press does not aim the shark";
  mouse(boost, false);
  EXPECT_FALSE(game.boost_held);
  touch(0, boost, true);
  EXPECT_TRUE(game.boost_held);
  EXPECT_EQ(game.touch_id, -1);
  touch(0, boost, false);
  EXPECT_FALSE(game.boost_held);

  // The map and pause buttons open their dialogs and do not steer either.
  for (engine::ui::Button* b : {hud.map_button, hud.pause_button}) {
    const Vec2 at = screen_of(*b);
    mouse(at, true);
    EXPECT_TRUE(tree_->is_input_handled()) << b->name();
    mouse(at, false);
    EXPECT_FALSE(game.pointer_held) << b->name();
    EXPECT_FALSE(shark.has_point_target()) << b->name();
    EXPECT_TRUE(game.paused) << b->name() << " opens its dialog";
    hud.close_dialog(true);
    EXPECT_FALSE(game.paused);
  }
}

TEST_F(PointerSteering, AManualBitePressDuringTheCooldownBitesOnceWhenTheCooldownAllows) {
  BeachGame& game = *game_;
  SharkController& shark = *game.player;
  auto* button = game.hud->find_child_as<engine::ui::Control>("ManualBite");
  ASSERT_NE(button, nullptr);
  step_seconds(0.2);
  window_->layout_now();
  ASSERT_TRUE(button->is_visible_in_tree()) << "shown while auto bite is off";
  const Vec2 at = screen_of(*button);

  struct Case {
    const char* why;
    double cooldown_left;  // the bite timer when the button is pressed
  };
  for (const Case& c : {Case{"a press while the shark can bite", 0.0}, Case{"a press during the cooldown", 0.25},
                        Case{"a press at the start of a fresh cooldown", 0.29}}) {
    shark.bite_time = c.cooldown_left;
    double last = shark.bite_time;
    int bites = 0;
    mouse(at, true);
    mouse(at, false);
    EXPECT_FALSE(game.pointer_held) << c.why << ": the button took the press";
    int first_bite_step = -1;
    for (int step = 0; step < 90; ++step) {  // 1.5 s: several cooldowns
      tree_->step_frame(FRAME);
      if (shark.bite_time > last + 1e-9) {
        bites += 1;
        if (first_bite_step < 0) first_bite_step = step;
      }
      last = shark.bite_time;
    }
    EXPECT_EQ(bites, 1) << c.why << ": one press, one bite";
    EXPECT_LE(first_bite_step, int(std::ceil(c.cooldown_left * 60.0)) + 1)
        << c.why << ": as soon as the cooldown allows";
  }
}

}  // namespace
}  // namespace tavrik::test
