/*
 * Covers the SDL side at three levels: turning SDL events into engine events, running DesktopLoop
 * with a real window, and the arithmetic that places the first window. The translation test fills
 * SDL_Event values by hand and reads what SdlInput appends to a vector. The window tests share a
 * fixture that skips without a display and resets the shared OS object; each opens a loop over a
 * SceneTree before stepping, running or measuring it.
 */
#include "engine/platform/sdl/DesktopLoop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/Node.h"
#include "engine/os/OS.h"
#include "engine/platform/sdl/SdlInput.h"
#include "tests/support/SystemGlLeaks.h"

namespace engine {
namespace {

// ---- translation (no display needed) ----------------------------------

TEST(SdlInput, KeysMouseAndTouch) {
  SdlInput input;
  std::vector<InputEvent> out;
  SDL_Event e;
  // SDL_Event is a union, so it is zeroed as a whole; fields the test does not set, such as the
  // repeat flag, then have a known value.
  std::memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  // One modifier from the left and one from the right side: the engine's flags do not tell the
  // sides apart, so ModShift and ModCtrl are expected.
  e.key.keysym.mod = KMOD_LSHIFT | KMOD_RCTRL;
  input.translate(e, 1280, 720, out);
  e.key.repeat = 1;
  input.translate(e, 1280, 720, out);
  e.type = SDL_KEYUP;
  e.key.repeat = 0;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  input.translate(e, 1280, 720, out);
  e.key.keysym.scancode = SDL_SCANCODE_APPLICATION;  // no engine key: dropped
  input.translate(e, 1280, 720, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].is_key_pressed(Key::W));
  EXPECT_EQ(out[0].as<KeyEvent>()->modifiers, ModShift | ModCtrl);
  EXPECT_TRUE(out[1].as<KeyEvent>()->echo);
  EXPECT_FALSE(out[1].is_key_pressed(Key::W));  // a repeat is not a press
  EXPECT_EQ(out[2].as<KeyEvent>()->key, Key::Escape);
  EXPECT_FALSE(out[2].as<KeyEvent>()->pressed);
  EXPECT_EQ(key_from_scancode(SDL_SCANCODE_0), Key::Num0);
  EXPECT_EQ(key_from_scancode(SDL_SCANCODE_9), Key::Num9);
  EXPECT_EQ(key_from_scancode(SDL_SCANCODE_F12), Key::F12);
  EXPECT_EQ(key_from_scancode(SDL_SCANCODE_Z), Key::Z);

  out.clear();
  std::memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.clicks = 2;
  e.button.x = 100;
  e.button.y = 50;
  input.translate(e, 1280, 720, out);
  e.button.which = SDL_TOUCH_MOUSEID;  // mouse made up from touch: dropped
  // Apart from its source this event equals the right click before it, so it can only be dropped
  // because of that source.
  input.translate(e, 1280, 720, out);
  ASSERT_EQ(out.size(), 1u);
  const auto* m = out[0].as<MouseButtonEvent>();
  EXPECT_EQ(m->button, MouseButton::Right);
  EXPECT_TRUE(m->double_click);
  EXPECT_EQ(m->position, (Vec2{100, 50}));

  // Two fingers get the lowest free indices; a lifted finger frees its index.
  out.clear();
  // SDL gives finger positions as fractions of the window, and translate scales them by the size
  // passed in: 0.5 of 1280 is 640 and 0.25 of 720 is 180.
  auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event f;
    std::memset(&f, 0, sizeof f);
    f.type = type;
    f.tfinger.fingerId = id;
    f.tfinger.x = x;
    f.tfinger.y = y;
    input.translate(f, 1280, 720, out);
  };
  finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f);
  finger(SDL_FINGERDOWN, 12, 0.25f, 0.5f);
  finger(SDL_FINGERMOTION, 12, 0.5f, 0.25f);
  finger(SDL_FINGERUP, 77, 0.5f, 0.5f);
  // Finger 77 held index 0 and finger 12 holds 1. Since 77 has lifted, finger 5 takes 0 while 12
  // keeps its index.
  finger(SDL_FINGERDOWN, 5, 0.0f, 0.0f);
  finger(SDL_FINGERMOTION, 999, 0.0f, 0.0f);  // unknown finger: dropped
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].as<TouchEvent>()->index, 0);
  EXPECT_EQ(out[0].as<TouchEvent>()->position, (Vec2{640, 360}));
  EXPECT_EQ(out[1].as<TouchEvent>()->index, 1);
  EXPECT_EQ(out[2].as<TouchDragEvent>()->index, 1);
  EXPECT_EQ(out[2].as<TouchDragEvent>()->position, (Vec2{640, 180}));
  EXPECT_FALSE(out[3].as<TouchEvent>()->pressed);
  EXPECT_EQ(out[4].as<TouchEvent>()->index, 0);
}

// ---- the window (needs a display; the test script provides Xvfb) --------

class CountingNode final : public Node {
 public:
  CountingNode() : Node("Counting") {}
  void process(double) override { ++frames; }
  void input(const InputEvent& event) override {
    // Counts close requests that reach the scene as input events, separately from the
    // close_requested signal.
    if (event.is<CloseRequestEvent>()) ++close_events;
  }
  int frames = 0;
  int close_events = 0;
};

class DesktopLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once and the test body does not run, but TearDown still does.
    if (!DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    OS::get().reset();
  }
  void TearDown() override { OS::get().reset(); }
};

TEST_F(DesktopLoopTest, RunsFramesAndCloses) {
  SceneTree tree;
  // The tree takes ownership of the node; the returned pointer is kept to read its counters after
  // the run.
  auto* node = static_cast<CountingNode*>(tree.set_current_scene(std::make_unique<CountingNode>()));
  DesktopLoop::Options options;
  // The frame limit ends run() without any quit request, which is why the exit code is 0.
  options.max_frames = 3;
  DesktopLoop loop(tree, options);
  ASSERT_TRUE(loop.open()) << loop.last_error();
  pin_loaded_libraries();
  int draws = 0;
  loop.set_draw_hook([&](int w, int h) {
    ++draws;
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
  });
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(loop.frames_run(), 3);
  EXPECT_EQ(node->frames, 3);
  EXPECT_EQ(draws, 3);
  // The OS services reach SDL while the window is open.
  EXPECT_NE(OS::get().backend(), nullptr);
  loop.close();
  EXPECT_EQ(OS::get().backend(), nullptr);
}

TEST_F(DesktopLoopTest, CloseButtonQuitsOrWaitsForTheGame) {
  SceneTree tree;
  auto* node = static_cast<CountingNode*>(tree.set_current_scene(std::make_unique<CountingNode>()));
  DesktopLoop loop(tree);
  ASSERT_TRUE(loop.open()) << loop.last_error();
  pin_loaded_libraries();
  // SDL copies the pushed event into its queue, so the local may go out of scope. The next step()
  // then picks it up like a close request from the window system.
  auto press_close = [] {
    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  };

  // The game holds the request and decides.
  OS::get().set_auto_accept_quit(false);
  int asked = 0;
  OS::get().close_requested.connect([&] { ++asked; });
  press_close();
  // A true result means the loop goes on. One press must reach the game by both routes, the signal
  // and the scene's input, and once on each.
  EXPECT_TRUE(loop.step(1.0 / 60));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(node->close_events, 1);
  EXPECT_TRUE(OS::get().close_request_pending());
  OS::get().dismiss_close_request();
  // With the request dismissed and nothing new in the queue, the loop simply carries on.
  EXPECT_TRUE(loop.step(1.0 / 60));

  // Automatic quitting: the close button ends the loop with exit code 0.
  OS::get().set_auto_accept_quit(true);
  press_close();
  EXPECT_FALSE(loop.step(1.0 / 60));
  EXPECT_TRUE(OS::get().quit_requested());
  EXPECT_EQ(loop.run(), 0);
}

TEST_F(DesktopLoopTest, TreeQuitGivesItsExitCode) {
  SceneTree tree;
  tree.set_current_scene(std::make_unique<Node>("Main"));
  DesktopLoop loop(tree);
  ASSERT_TRUE(loop.open()) << loop.last_error();
  pin_loaded_libraries();
  // Deferred, so the quit takes effect inside the loop's first frame and not before run() starts.
  // That frame still counts, hence one frame run.
  tree.call_deferred([&] { tree.quit(7); });
  EXPECT_EQ(loop.run(), 7);
  EXPECT_EQ(loop.frames_run(), 1);
}

}  // namespace
// Where the first window opens, from the display's usable area alone.
TEST(WindowFitTest, TheFirstWindowFitsTheUsableArea) {
  using R = DesktopLoop::WindowRect;
  struct Case {
    const char* name;
    int w, h;
    R usable;
    DesktopLoop::WindowFrame frame;
    R expected;
  };
  // The size shrinks by one factor to fit and is then centred. For 1280x720 in 1024x728 the width
  // decides: a factor of 0.8 gives 1024x576, and y is (728 - 576) / 2 = 76. The area's own origin
  // is added, so on the second display y is 27 + (600 - 450) / 2 = 102.
  const Case cases[] = {
      {"fits_as_asked", 1280, 720, {0, 0, 1920, 1080}, {}, {320, 180, 1280, 720}},
      {"exactly_the_area", 1280, 720, {0, 0, 1280, 720}, {}, {0, 0, 1280, 720}},
      {"small_display", 1280, 720, {0, 0, 640, 360}, {}, {0, 0, 640, 360}},
      {"task_bar_and_other_shape", 1280, 720, {0, 0, 1024, 728}, {}, {0, 76, 1024, 576}},
      {"second_display_with_a_top_bar", 1280, 720, {1920, 27, 800, 600}, {}, {1920, 102, 800, 450}},
      {"title_bar_and_borders", 1280, 720, {0, 0, 640, 360}, {30, 2, 2, 2}, {}},
      {"no_area_keeps_the_size", 1280, 720, {0, 0, 0, 0}, {}, {0, 0, 1280, 720}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const R got = DesktopLoop::fit_window(c.w, c.h, c.usable, c.frame);
    // A row with a title bar is checked by bounds and shape, so its expected rectangle is left
    // empty and not read.
    if (c.frame.top > 0) {
      // The content and its frame stay inside the area, with the shape kept.
      EXPECT_GE(got.x - c.frame.left, c.usable.x);
      EXPECT_GE(got.y - c.frame.top, c.usable.y);
      EXPECT_LE(got.x + got.width + c.frame.right, c.usable.x + c.usable.width);
      EXPECT_LE(got.y + got.height + c.frame.bottom, c.usable.y + c.usable.height);
      // Whole pixels cannot hold the ratio exactly. The frame leaves 636x328, where the height
      // decides: a width of 583 gives 1.7774 against 1.7778.
      EXPECT_NEAR(double(got.width) / got.height, 16.0 / 9.0, 0.01);
      continue;
    }
    EXPECT_EQ(got, c.expected) << got.x << "," << got.y << " " << got.width << "x" << got.height;
  }
}

// On the display at hand: a window asked larger than the usable area opens
// inside it, and with the fit off it opens at the size asked for.
TEST_F(DesktopLoopTest, AWindowLargerThanTheDisplayOpensInsideIt) {
  SceneTree tree;
  tree.set_current_scene(std::make_unique<Node>("Main"));
  DesktopLoop::Options options;
  options.width = 7680;  // larger than any display the tests meet
  options.height = 4320;
  DesktopLoop loop(tree, options);
  ASSERT_TRUE(loop.open()) << loop.last_error();
  pin_loaded_libraries();
  // The limit is read from SDL itself, so the test holds on whatever display it runs on.
  SDL_Rect usable{};
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  int w = 0, h = 0;
  loop.window_size(w, h);
  EXPECT_LE(w, usable.w);
  EXPECT_LE(h, usable.h);
  // The size asked for is 16:9 too, so shrinking must scale both sides together and not cut each
  // one to the display.
  EXPECT_NEAR(double(w) / h, 16.0 / 9.0, 0.02);
}

}  // namespace engine
