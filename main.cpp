// Entry point of the desktop game: opens the window and runs the shell `Boot`
// as the main scene, drawing the 3D scene first and the interface over it.
//
//   tavrikon              play
//   tavrikon --frames N   quit after N frames (automated checks)
#include <epoxy/gl.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string_view>

#include "Boot.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/desktop/OpenALDevice.h"
#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"

int main(int argc, char** argv) {
  engine::DesktopLoop::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      long long frames = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), frames);
      if (ec != std::errc() || end != value.data() + value.size() || frames < 1) {
        std::fprintf(stderr, "--frames needs a whole number of at least 1.\n");
        return 2;
      }
      options.max_frames = frames;
    } else {
      std::fprintf(stderr, "Unknown option %s (use --frames N to quit after N frames).\n", argv[i]);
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

  // The shell is the main scene, made from its factory so a reload starts it afresh.
  tree.change_scene(tavrik::Boot::scene_factory());

  loop.set_draw_hook([&](int width, int height) {
    int ww = 0, wh = 0;
    loop.window_size(ww, wh);
    window.set_window_size(ww, wh);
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
