// Entry point of the desktop game: opens the window and runs the shell `Boot`
// as the main scene, drawing the 3D scene first and the interface over it.
//
//   tavrikon              play
//   tavrikon --frames N   quit after N frames (automated checks)
//   tavrikon --timing     print start-up moments to stderr: the empty window,
//                         the first drawn shore menu, then (after pressing the
//                         menu's first button by itself) each load stage and
//                         the first drawn hunt frame
#include <epoxy/gl.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "game/shell/Boot.h"
#include "game/hunt/BeachGame.h"
#include "game/online/TavrikLobbySession.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/desktop/OpenALDevice.h"
#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// The moments that --timing prints, in seconds since the program started.
class StartupTiming {
 public:
  explicit StartupTiming(SteadyClock::time_point start) : start_(start) {}

  double since_start() const { return seconds(start_); }
  void print(const char* what) const { std::fprintf(stderr, "timing: %-26s %7.3f s\n", what, since_start()); }

  // After each drawn frame: the first menu, the dive, the load's stages, the
  // first hunt frame.
  void before_draw() { draw_start_ = SteadyClock::now(); }
  void after_frame(engine::SceneTree& tree, engine::ui::UiWindow& window) {
    auto* boot = dynamic_cast<tavrik::Boot*>(tree.current_scene());
    if (!boot || done_) return;
    if (!menu_seen_) {
      if (!boot->menu || !boot->menu->is_visible_in_tree() || !boot->_menu_first_button) return;
      menu_seen_ = true;
      print("shore menu drawn");
      // Press the menu's first button (DIVE IN, or CONTINUE for a saved
      // voyage) where a player would click it.
      const engine::Vec2 at = window.canvas_to_window().apply(boot->_menu_first_button->global_rect().center());
      engine::MouseMotionEvent move;
      move.position = at;
      tree.push_input(move);
      engine::MouseButtonEvent press;
      press.button = engine::MouseButton::Left;
      press.pressed = true;
      press.position = at;
      tree.push_input(press);
      press.pressed = false;
      tree.push_input(press);
      dive_ = SteadyClock::now();
      last_frame_ = dive_;
      std::fprintf(stderr, "timing: %-26s %7.3f s\n", "first menu button pressed", since_start());
      return;
    }
    const double step = seconds(last_frame_);
    last_frame_ = SteadyClock::now();
    if (boot->loading) {
      if (boot->last_stage != stage_) {
        stage_ = boot->last_stage;
        std::fprintf(stderr, "timing:   +%6.3f s (frame %6.3f s, drawing %6.3f s)  %s\n", seconds(dive_), step,
                     seconds(draw_start_), stage_.c_str());
      }
      return;
    }
    tavrik::BeachGame* hunt = boot->game.get();
    if (!hunt || !hunt->initialized) return;
    done_ = true;
    std::fprintf(stderr, "timing: %-26s %7.3f s (%.3f s after the press; last frame %.3f s, drawing %.3f s)\n",
                 "first hunt frame drawn", since_start(), seconds(dive_), step, seconds(draw_start_));
  }

 private:
  static double seconds(SteadyClock::time_point from) {
    return std::chrono::duration<double>(SteadyClock::now() - from).count();
  }
  SteadyClock::time_point start_, dive_, last_frame_, draw_start_;
  bool menu_seen_ = false, done_ = false;
  std::string stage_;
};

}  // namespace

int main(int argc, char** argv) {
  const SteadyClock::time_point started = SteadyClock::now();
  engine::DesktopLoop::Options options;
  bool timing = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--timing") {
      timing = true;
    } else if (arg == "--frames" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      long long frames = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frames);
      if (ec != std::errc() || end != value.data() + value.size() || frames < 1) {
        std::fprintf(stderr, "--frames needs a whole number of at least 1.\n");
        return 2;
      }
      options.max_frames = frames;
    } else {
      std::fprintf(stderr, "Unknown option %s (use --frames N to quit after N frames, --timing to time start-up).\n",
                   argv[i]);
      return 2;
    }
  }

  engine::SceneTree tree;
  engine::ui::UiWindow window(tree);
  engine::DesktopLoop loop(tree, options);
  if (!loop.open()) {
    std::fprintf(stderr, "%s\n", loop.last_error().c_str());
    return 1;
  }
  StartupTiming timer(started);
  if (timing) {
    // One cleared frame before anything of the game exists: the baseline.
    loop.step(0.0);
    timer.print("empty window drawn");
  }
  int win_w = 0, win_h = 0;
  loop.window_size(win_w, win_h);
  window.set_window_size(win_w, win_h);

  // The 3D renderer draws the whole tree each frame through its current camera.
  engine::GlRenderer renderer;
  const bool have_3d = renderer.init();
  if (have_3d) {
    engine::set_active_renderer(&renderer);
  } else {
    std::fprintf(stderr, "%s\n", renderer.last_error().c_str());
  }
  // The interface draws over it on the GL canvas.
  engine::ui::GlCanvas canvas;
  std::string error;
  const bool have_ui = canvas.init(&error);
  if (!have_ui) std::fprintf(stderr, "%s\n", error.c_str());
  std::shared_ptr<engine::ui::FreeTypeFont> font = engine::ui::FreeTypeFont::load_default(&error);
  if (font) {
    canvas.set_font(font);
    engine::ui::Font::set_default(font);
  } else {
    std::fprintf(stderr, "%s\n", error.c_str());
  }

  // Sound through OpenAL when a device opens; silent otherwise.
  engine::install_openal_device();

  // A local website stand-in is trusted through its own CA when one is named.
  tavrik::TavrikLobbySession::use_website_ca_from_environment();
  // The cloud-save node and the room session live at the root for the whole
  // run; the shell is the main scene.
  tavrik::Boot::assemble(tree);

  loop.set_draw_hook([&](int width, int height) {
    int ww = 0, wh = 0;
    loop.window_size(ww, wh);
    window.set_window_size(ww, wh);
    if (timing) timer.before_draw();
    if (have_3d) {
      renderer.render(tree.root(), width, height);
    } else {
      glClearColor(0.02f, 0.09f, 0.16f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (!have_ui) return;
    if (window.layout_pending()) window.layout_now();
    const double sx = ww > 0 ? double(width) / ww : 1.0;
    canvas.begin_frame(width, height, engine::ui::Transform2D::scaling(sx) * window.canvas_to_window());
    window.draw(canvas);
    canvas.end_frame();
    if (timing) {
      // The frame counts as drawn once the GL work is done, not just queued.
      glFinish();
      timer.after_frame(tree, window);
    }
  });
  const int code = loop.run();
  // The scene goes before the GL objects it may hold.
  tree.set_current_scene(nullptr);
  tree.step_frame(0.0);
  engine::ui::Font::set_default(nullptr);
  engine::install_audio_device(nullptr);
  engine::set_active_renderer(nullptr);
  renderer.shutdown();
  return code;
}
