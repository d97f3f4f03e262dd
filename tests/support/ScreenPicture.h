#pragma once
// What the GL screen tests share: a drawn picture read back (pixel access,
// the share of a region that passes a test or lies near a colour, the spread
// of brightness, saving as PNG under the build tree), and UiScreen, the
// window, canvas and font that draw a UI tree once. Suites that draw 3D
// scenes without a window open their context with SuiteGl.h and read their
// pictures through Picture::of.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/Image.h"
#include "engine/ui/Font.h"
#include "engine/ui/UiTypes.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik_test {

// RGBA rows from the top, as the canvas reads them back and the renderer
// captures them.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;

  static Picture of(const engine::Image& img) { return {img.width, img.height, img.rgba}; }

  engine::ui::Color at(int x, int y) const {
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f, 1.0f};
  }
  // Share of the pixels of r (clipped to the picture) for which test is true;
  // none when r misses the picture.
  template <typename Test>
  double share(const engine::ui::Rect& r, Test&& test) const {
    int n = 0, hit = 0;
    for (int y = std::max(0, int(r.y)); y < std::min(h, int(r.y + r.h)); ++y)
      for (int x = std::max(0, int(r.x)); x < std::min(w, int(r.x + r.w)); ++x) {
        ++n;
        hit += test(at(x, y)) ? 1 : 0;
      }
    return n ? double(hit) / n : 0.0;
  }
  // Share of the pixels of r within tol of c in every channel.
  double share_near(const engine::ui::Rect& r, engine::ui::Color c, float tol = 0.08f) const {
    return share(r, [&](engine::ui::Color p) {
      return std::fabs(p.r - c.r) <= tol && std::fabs(p.g - c.g) <= tol && std::fabs(p.b - c.b) <= tol;
    });
  }
  // Share of the pixels of r whose channels add up to more than `above`.
  double share_bright(const engine::ui::Rect& r, float above) const {
    return share(r, [&](engine::ui::Color p) { return (p.r + p.g + p.b) > above; });
  }
  // Spread of brightness in r, every other pixel and row (a flat fill has none).
  double brightness_spread(const engine::ui::Rect& r) const {
    double lo = 1e9, hi = -1e9;
    for (int y = std::max(0, int(r.y)); y < std::min(h, int(r.y + r.h)); y += 2)
      for (int x = std::max(0, int(r.x)); x < std::min(w, int(r.x + r.w)); x += 2) {
        const engine::ui::Color p = at(x, y);
        const double b = (p.r + p.g + p.b) / 3.0;
        lo = std::min(lo, b);
        hi = std::max(hi, b);
      }
    return hi - lo;
  }
  // Writes the picture as dir/name, making dir; false when it cannot.
  bool save_png(const std::string& dir, const std::string& name, std::string* error = nullptr) const {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    engine::Image img;
    img.width = w;
    img.height = h;
    img.rgba = px;
    return img.save_png(dir + "/" + name, error);
  }
};

// The build tree's folder for a suite's pictures: <build>/screenshots/<suite>
// (the folder itself when suite is empty).
inline std::string screenshot_dir(const std::string& suite) {
  const std::string root = std::string(TAVRIK_BUILD_DIR) + "/screenshots";
  return suite.empty() ? root : root + "/" + suite;
}

// A window over `tree` with a GL canvas and the default font, for drawing a
// UI window once and reading the picture back. Each step can fail on its own
// (no window, no canvas, no font) so a suite reports each as it always has;
// the default font is forgotten again when the screen goes.
class UiScreen {
 public:
  UiScreen(engine::SceneTree& tree, int width, int height) : loop_(tree, options(width, height)) {}
  ~UiScreen() {
    if (font_) engine::ui::Font::set_default(nullptr);
  }
  UiScreen(const UiScreen&) = delete;
  UiScreen& operator=(const UiScreen&) = delete;

  // Opens the window; the GL driver it loads stays for the leak check's names.
  // The reason is in loop().last_error() when it fails.
  bool open() {
    if (!loop_.open()) return false;
    pin_loaded_libraries();
    return true;
  }
  bool init_canvas(std::string* error) { return canvas_.init(error); }
  // Loads the default font into the canvas and makes it every label's default.
  bool load_font(std::string* error) {
    font_ = engine::ui::FreeTypeFont::load_default(error);
    canvas_.set_font(font_);
    engine::ui::Font::set_default(font_);
    return font_ != nullptr;
  }

  // One frame of `window` over a clear of `background`, read back.
  Picture draw(engine::ui::UiWindow& window, engine::ui::Color background, int* draw_calls = nullptr) {
    Picture pic;
    loop_.set_draw_hook([&](int w, int h) {
      glClearColor(background.r, background.g, background.b, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      int ww = 0, wh = 0;
      loop_.window_size(ww, wh);
      window.set_window_size(ww, wh);
      const double sx = ww > 0 ? double(w) / ww : 1.0;
      canvas_.begin_frame(w, h, engine::ui::Transform2D::scaling(sx) * window.canvas_to_window());
      window.draw(canvas_);
      canvas_.end_frame();
      pic.w = w;
      pic.h = h;
      pic.px = canvas_.read_pixels();
      if (draw_calls) *draw_calls = canvas_.draw_calls();
    });
    loop_.step(1.0 / 60.0);
    loop_.set_draw_hook(nullptr);
    return pic;
  }

  engine::DesktopLoop& loop() { return loop_; }
  engine::ui::GlCanvas& canvas() { return canvas_; }

 private:
  static engine::DesktopLoop::Options options(int width, int height) {
    engine::DesktopLoop::Options o;
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.fit_display = false;  // the window stands for a screen of exactly that size
    return o;
  }

  engine::DesktopLoop loop_;
  engine::ui::GlCanvas canvas_;
  std::shared_ptr<engine::ui::FreeTypeFont> font_;
};

}  // namespace tavrik_test
