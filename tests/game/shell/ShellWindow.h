#pragma once
// The shell in a real window on the GL back end, for the screen tests (Xvfb
// in CI): the scene tree, its UI window, the desktop loop, the renderer and a
// GL canvas with the default font, drawn each frame with the UI over the 3D
// scene, the picture read back into `last` when `capture` is set.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/view/GraphicsSettings.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik {

struct ShellWindow {
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  std::unique_ptr<engine::DesktopLoop> loop;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::unique_ptr<engine::ui::GlCanvas> canvas;
  std::shared_ptr<engine::ui::FreeTypeFont> font;
  tavrik_test::Picture last;
  bool capture = true;  // read the picture back after each frame

  // Before a test: the settings and the OS layer as a fresh program has them.
  static void reset_program_state() {
    pin_loaded_libraries();
    GraphicsSettings::_reset_for_tests();
    engine::OS::get().reset();
  }

  // Opens a w x h window with no scene yet; false (with a test failure) when
  // the window or the canvas cannot be made.
  bool open_window(int w, int h) {
    tree = std::make_unique<engine::SceneTree>();
    window = std::make_unique<engine::ui::UiWindow>(*tree);
    engine::DesktopLoop::Options o;
    o.width = w;
    o.height = h;
    o.vsync = false;
    o.fit_display = false;  // the window stands for a screen of exactly that size
    loop = std::make_unique<engine::DesktopLoop>(*tree, o);
    if (!loop->open()) {
      ADD_FAILURE() << loop->last_error();
      return false;
    }
    pin_loaded_libraries();
    int ww = 0, wh = 0;
    loop->window_size(ww, wh);
    window->set_window_size(ww, wh);
    renderer = std::make_unique<engine::GlRenderer>();
    if (renderer->init()) engine::set_active_renderer(renderer.get());
    canvas = std::make_unique<engine::ui::GlCanvas>();
    std::string error;
    if (!canvas->init(&error)) {
      ADD_FAILURE() << error;
      return false;
    }
    font = engine::ui::FreeTypeFont::load_default(&error);
    EXPECT_TRUE(font) << error;
    canvas->set_font(font);
    engine::ui::Font::set_default(font);
    loop->set_draw_hook([this](int pw, int ph) {
      int ww = 0, wh = 0;
      loop->window_size(ww, wh);
      window->set_window_size(ww, wh);
      renderer->render(tree->root(), pw, ph);
      if (window->layout_pending()) window->layout_now();
      canvas->begin_frame(
          pw, ph, engine::ui::Transform2D::scaling(ww > 0 ? double(pw) / ww : 1.0) * window->canvas_to_window());
      window->draw(*canvas);
      canvas->end_frame();
      if (!capture) return;
      last.w = pw;
      last.h = ph;
      last.px = canvas->read_pixels();
    });
    return true;
  }

  // Frames of 1/60 s (one physics step each); false once the program quits.
  bool frames(int n) {
    for (int i = 0; i < n; ++i)
      if (!loop->step(1.0 / 60.0)) return false;
    return true;
  }

  // After a test: the scene freed while the window still stands, then
  // everything in the reverse order of its making.
  void close_window() {
    if (tree) {
      tree->set_current_scene(nullptr);
      tree->step_frame(0.0);
    }
    engine::ui::Font::set_default(nullptr);
    engine::set_active_renderer(nullptr);
    if (renderer) renderer->shutdown();
    canvas.reset();
    renderer.reset();
    loop.reset();
    window.reset();
    tree.reset();
    engine::OS::get().reset();
    GraphicsSettings::_reset_for_tests();
  }
};

}  // namespace tavrik
