// The shell end to end on the real GL back end (Xvfb in CI): the shore menu
// appears, every page opens and closes through injected clicks, DIVE IN shows
// the loading card and reaches the hunt. Screenshots at 1280 x 720 and
// 640 x 360 go to the build tree (and to $TAVRIK_SHOT_DIR when set) and are
// checked by pixel statistics; every visible text must fit its line and stay
// inside the window, and the menu's texts must not overlap.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Boot.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/OceanUI.h"
#include "game/view/GraphicsSettings.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik {
namespace {

using engine::Vec2;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::Rect;

// One frame read back from the canvas: rows of w pixels with four bytes each, red first. The draw
// hook of Shell refills it every frame.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Color at(int x, int y) const {
    // The pixel index is y * w + x, times 4 bytes: with w = 1280, pixel (2, 1) starts at byte
    // 5128. There is no bounds check, so callers clip first. Alpha is reported as 1 whatever the
    // fourth byte holds.
    const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f};
  }
  // The part of r, from 0 to 1, whose red, green and blue each lie within tol of c; 0.08 is about
  // 20 of 255 steps. The rect is clipped to the picture, and one that lies wholly outside gives 0
  // instead of a division by zero.
  double share_near(const Rect& r, Color c, float tol = 0.08f) const {
    int n = 0, hit = 0;
    for (int y = std::max(0, int(r.y)); y < std::min(h, int(r.y + r.h)); ++y)
      for (int x = std::max(0, int(r.x)); x < std::min(w, int(r.x + r.w)); ++x) {
        ++n;
        const Color p = at(x, y);
        hit += std::fabs(p.r - c.r) <= tol && std::fabs(p.g - c.g) <= tol && std::fabs(p.b - c.b) <= tol;
      }
    return n ? double(hit) / n : 0.0;
  }
  // Spread of brightness in r (a flat fill has none).
  double brightness_spread(const Rect& r) const {
    // The limits start the wrong way round, so the first sample sets both. If no pixel is sampled
    // the result is hugely negative and fails a "greater than" check. Steps of two in both
    // directions look at about a quarter of the pixels.
    double lo = 1e9, hi = -1e9;
    for (int y = std::max(0, int(r.y)); y < std::min(h, int(r.y + r.h)); y += 2)
      for (int x = std::max(0, int(r.x)); x < std::min(w, int(r.x + r.w)); x += 2) {
        const Color p = at(x, y);
        const double b = (p.r + p.g + p.b) / 3.0;
        lo = std::min(lo, b);
        hi = std::max(hi, b);
      }
    return hi - lo;
  }
  void save(const std::string& name) const {
    std::vector<std::string> dirs{std::string(TAVRIK_BUILD_DIR) + "/screenshots/shell"};
    // An empty variable counts as unset; otherwise the picture is written to both places.
    if (const char* extra = std::getenv("TAVRIK_SHOT_DIR"); extra && *extra) dirs.emplace_back(extra);
    for (const std::string& dir : dirs) {
      std::filesystem::create_directories(dir);
      engine::Image img;
      img.width = w;
      img.height = h;
      img.rgba = px;
      img.save_png(dir + "/" + name);
    }
  }
};

// Every visible label's text fits its line and lies inside the canvas (texts
// in a scroll area are checked across only); menu labels do not overlap.
void check_texts(engine::Node* root, Vec2 canvas, const std::string& where, bool check_overlap) {
  std::vector<engine::ui::Label*> labels;
  // A std::function, because the lambda calls itself. A hidden control ends the walk for its whole
  // subtree, while nodes that are no controls are passed through to their children.
  std::function<void(engine::Node*, bool)> walk = [&](engine::Node* n, bool scrolled) {
    auto* c = dynamic_cast<Control*>(n);
    if (c && !c->is_visible()) return;
    if (auto* l = dynamic_cast<engine::ui::Label*>(n); l && !l->text().empty()) {
      const Rect r = l->global_rect();
      // Wrapping labels are left out here, as they break a long text into lines. For the others
      // the width the text needs may exceed the label by one unit at most, to allow for rounding.
      if (!l->autowrap()) {
        EXPECT_LE(l->minimum_size().x, r.w + 1.0) << where << ": \"" << l->text() << "\" is cut";
      }
      EXPECT_GE(r.x, -0.5) << where << ": " << l->text();
      EXPECT_LE(r.x + r.w, canvas.x + 0.5) << where << ": \"" << l->text() << "\" leaves the window";
      // Content of a scroll area may rightly lie above or below the window, so such labels skip
      // the vertical check and are not collected for the overlap check either.
      if (!scrolled) {
        EXPECT_GE(r.y, -0.5) << where << ": " << l->text();
        EXPECT_LE(r.y + r.h, canvas.y + 0.5) << where << ": \"" << l->text() << "\" leaves the window";
        labels.push_back(l);
      }
    }
    // Once a scroll container has been passed, everything below it counts as scrolled, however
    // deep it is nested.
    const bool inner = scrolled || dynamic_cast<engine::ui::ScrollContainer*>(n) != nullptr;
    for (const auto& ch : n->children()) walk(ch.get(), inner);
  };
  walk(root, false);
  if (!check_overlap) return;
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      // Shrinking both rects first lets neighbours touch or share an edge without being reported.
      // Starting j at i + 1 compares each pair once.
      const Rect a = labels[i]->global_rect().grown(-1), b = labels[j]->global_rect().grown(-1);
      EXPECT_FALSE(a.intersects(b)) << where << ": \"" << labels[i]->text() << "\" overlaps \"" << labels[j]->text()
                                    << "\"";
    }
}

// Fixture that runs the real shell in a window. SetUp prepares a private user directory, open()
// builds the engine objects and loads the Boot scene, and the helpers feed input and step frames.
// Tests read the result from `last`.
struct Shell : ::testing::Test {
  std::filesystem::path dir;
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  std::unique_ptr<engine::DesktopLoop> loop;
  std::unique_ptr<engine::GlRenderer> renderer;
  std::unique_ptr<engine::ui::GlCanvas> canvas;
  std::shared_ptr<engine::ui::FreeTypeFont> font;
  Picture last;

  void SetUp() override {
    // Without a display the test is skipped, but gtest still calls TearDown, which is why that
    // checks tree and renderer for null.
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    pin_loaded_libraries();
    // The process id in the name keeps test processes that run at the same time apart; the removal
    // clears what an earlier process with the same id may have left.
    dir = std::filesystem::temp_directory_path() / ("tavrik_shell_shots_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ::setenv("TAVRIK_USER_DIR", dir.c_str(), 1);
    // These two hold state for the whole process, so they are reset before and after each test.
    // The user directory is set first, so that anything read from here on finds the test's own.
    GraphicsSettings::_reset_for_tests();
    engine::OS::get().reset();
  }
  void TearDown() override {
    if (tree) {
      // The scene is let go while the renderer, canvas and window still exist, so its nodes can be
      // torn down with everything they may use in place.
      tree->set_current_scene(nullptr);
      tree->step_frame(0.0);
    }
    // The global font and renderer are cleared before their objects go, so nothing is left
    // pointing at freed memory.
    engine::ui::Font::set_default(nullptr);
    engine::set_active_renderer(nullptr);
    if (renderer) renderer->shutdown();
    // Order matters from here: canvas and renderer own GL objects and go before the loop that
    // opened the window, and loop and window were built on a reference to the tree, so the tree
    // goes last.
    canvas.reset();
    renderer.reset();
    loop.reset();
    window.reset();
    tree.reset();
    engine::OS::get().reset();
    GraphicsSettings::_reset_for_tests();
    ::unsetenv("TAVRIK_USER_DIR");
    std::filesystem::remove_all(dir);
  }
  // Returns false after recording a failure, as ASSERT cannot be used in a function that returns a
  // value; callers leave the test at once.
  bool open(int w, int h) {
    tree = std::make_unique<engine::SceneTree>();
    window = std::make_unique<engine::ui::UiWindow>(*tree);
    engine::DesktopLoop::Options o;
    o.width = w;
    o.height = h;
    o.vsync = false;
    loop = std::make_unique<engine::DesktopLoop>(*tree, o);
    if (!loop->open()) {
      ADD_FAILURE() << loop->last_error();
      return false;
    }
    pin_loaded_libraries();
    int ww = 0, wh = 0;
    // Asks for the size the window really got, which a window system may choose differently from
    // the one requested.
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
    // Draws one frame: the scene first, then the interface over it, then the pixels are copied to
    // `last`. A pending layout is settled before drawing. The extra scaling turns window units
    // into pixels: 2560 pixels on a window 1280 wide give a factor of 2.
    loop->set_draw_hook([this](int pw, int ph) {
      int ww = 0, wh = 0;
      loop->window_size(ww, wh);
      window->set_window_size(ww, wh);
      renderer->render(tree->root(), pw, ph);
      if (window->layout_pending()) window->layout_now();
      canvas->begin_frame(pw, ph, engine::ui::Transform2D::scaling(ww > 0 ? double(pw) / ww : 1.0) *
                                      window->canvas_to_window());
      window->draw(*canvas);
      canvas->end_frame();
      last.w = pw;
      last.h = ph;
      last.px = canvas->read_pixels();
    });
    tree->change_scene(Boot::scene_factory());
    frames(2);
    return true;
  }
  void frames(int n) {
    // A fixed step of 1/60 s makes the run independent of the machine's speed: 60 frames are one
    // second of game time.
    for (int i = 0; i < n; ++i) loop->step(1.0 / 60.0);
  }
  Boot* boot() const { return dynamic_cast<Boot*>(tree->current_scene()); }
  Vec2 canvas_size() const { return window->canvas_size(); }
  // The picture's pixels per canvas unit, and a canvas rect in picture pixels.
  Rect to_pixels(const Rect& r) const {
    const engine::ui::Transform2D t = window->canvas_to_window();
    const Vec2 a = t.apply(r.position()), b = t.apply(r.end());
    int ww = 0, wh = 0;
    loop->window_size(ww, wh);
    const double s = ww > 0 ? double(last.w) / ww : 1.0;
    return {a.x * s, a.y * s, (b.x - a.x) * s, (b.y - a.y) * s};
  }
  // Clicks the middle of c with a motion, a press and a release, as a mouse would, in window
  // coordinates. With after = 0 no frame is stepped, so the caller sees the state straight after
  // the input. A null control fails here but does not stop the caller.
  void click(Control* c, int after = 2) {
    ASSERT_NE(c, nullptr);
    const Vec2 p = window->canvas_to_window().apply(c->global_rect().center());
    engine::MouseMotionEvent move;
    move.position = p;
    tree->push_input(move);
    engine::MouseButtonEvent down;
    down.button = engine::MouseButton::Left;
    down.pressed = true;
    down.position = p;
    tree->push_input(down);
    engine::MouseButtonEvent up = down;
    up.pressed = false;
    tree->push_input(up);
    frames(after);
  }
  void escape() {
    engine::KeyEvent k;
    k.key = engine::Key::Escape;
    k.pressed = true;
    tree->push_input(k);
    k.pressed = false;
    tree->push_input(k);
    frames(2);
  }
  template <class T = Control>
  T* find(std::string_view name) const {
    return tree->root()->find_child_as<T>(name);
  }
};

// Goes through menu, dialogs, den and hand-over in this order; the hunt comes last because it
// hides the menu that the earlier parts click on. size_tag keeps the pictures of the two window
// sizes apart.
void walk_pages(Shell& s, const std::string& size_tag) {
  Boot* b = s.boot();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->menu, nullptr);
  s.frames(2);
  const std::string menu_name = "menu_" + size_tag + ".png";
  s.last.save(menu_name);
  check_texts(b->menu, s.canvas_size(), menu_name, true);
  // The water backdrop moves under the wash; the first button is gold.
  EXPECT_GT(s.last.brightness_spread(s.to_pixels({0, 0, s.canvas_size().x, s.canvas_size().y})), 0.05) << menu_name;
  auto* dive = s.find("DiveIn");
  ASSERT_NE(dive, nullptr);
  // Shrunk to stay clear of the button's edges. The label covers part of the gold, so 40 percent
  // is enough.
  const Rect dr = s.to_pixels(dive->global_rect().grown(-6));
  EXPECT_GT(s.last.share_near(dr, OceanUI::GOLD, 0.12f), 0.4) << menu_name;

  struct Page {
    const char* open;
    const char* shot;
    bool by_escape;
  };
  const Page pages[] = {
      {"OpenDen", "den_forms", false},       {"LinkExpedition", "expedition", true},
      {"LinkContracts", "contracts", false}, {"LinkSettings", "settings", true},
      {"LinkControls", "help", false},
  };
  // Each round starts from the bare menu and must end there, since the next link is clicked on the
  // menu itself. by_escape spreads both ways of closing over the pages.
  for (const Page& p : pages) {
    s.click(s.find(p.open));
    ASSERT_NE(b->help, nullptr) << p.open;
    s.frames(2);
    const std::string name = std::string(p.shot) + "_" + size_tag + ".png";
    s.last.save(name);
    check_texts(b->help, s.canvas_size(), name, false);
    // The dialog card covers the menu with its dark fill.
    const Rect card = s.to_pixels(b->_modal_panel->global_rect());
    // Looks at a patch of 30 by 10 pixels near the card's left edge at half height. Either of two
    // dark fills will do, and a single matching pixel makes the sum greater than 0.
    EXPECT_GT(s.last.share_near({card.x + 30, card.y + card.h * 0.5, 30, 10}, Color::hex(0x071c2a), 0.06f) +
                  s.last.share_near({card.x + 30, card.y + card.h * 0.5, 30, 10}, Color::hex(0x0c2838), 0.06f),
              0.0)
        << name;
    if (p.by_escape) {
      s.escape();
    } else if (auto* back = s.find("DialogBack"); back && back->is_visible_in_tree()) {
      s.click(back);
    } else {
      s.click(s.find("CloseDialog"));
    }
    EXPECT_EQ(b->help, nullptr) << p.open << " closes";
    ASSERT_NE(b->menu, nullptr);
  }
  // The den's other sections, through its tabs (or the picker on compact windows).
  s.click(s.find("OpenDen"));
  for (const char* tab : {"upgrades", "gear", "difficulty"}) {
    // Switches the section by calling the shell directly, with the dialog left open; b->help is
    // read anew for each check.
    b->_show_den(tab);
    s.frames(2);
    const std::string name = std::string("den_") + tab + "_" + size_tag + ".png";
    s.last.save(name);
    check_texts(b->help, s.canvas_size(), name, false);
  }
  s.click(s.find("CloseDialog"));
  EXPECT_EQ(b->help, nullptr);

  // DIVE IN: the loading card, then the hunt.
  s.click(s.find("DiveIn"), 0);
  ASSERT_TRUE(b->loading) << "DIVE IN starts a load";
  ASSERT_NE(b->load_screen, nullptr);
  {
    s.frames(1);  // the card is on screen before the hunt scene loads
    ASSERT_NE(b->load_screen, nullptr);
    const std::string name = "loading_" + size_tag + ".png";
    s.last.save(name);
    check_texts(b->load_screen, s.canvas_size(), name, true);
    const Rect bar = s.to_pixels(b->load_bar->global_rect());
    // The patch in the window's corner shows that the card's backdrop covers the whole window and
    // not just the middle.
    EXPECT_GT(s.last.share_near({0, 0, 40, 40}, Color::hex(0x061a29), 0.05f), 0.8) << name;
    EXPECT_GT(bar.w, 100.0);
  }
  // The view builds one step a frame, then the HUD arrives.
  for (int i = 0; i < 120 && b->loading; ++i) s.frames(1);
  ASSERT_NE(b->game.get(), nullptr) << "the hunt was handed over";
  EXPECT_TRUE(b->game->initialized);
  EXPECT_FALSE(b->loading);
  EXPECT_EQ(b->load_screen, nullptr);
  // The menu is kept in the tree but hidden, so the pointer stays valid during the hunt.
  EXPECT_FALSE(b->menu->is_visible());
  // A second of the hunt: the coast, the shark and the HUD over them.
  s.frames(60);
  const std::string name = "hunt_" + size_tag + ".png";
  s.last.save(name);
  EXPECT_GT(s.last.brightness_spread({0, 0, double(s.last.w), double(s.last.h)}), 0.3) << name;
}

TEST_F(Shell, MenuPagesAndHandOverAt1280x720) {
  if (!open(1280, 720)) return;
  walk_pages(*this, "1280x720");
}

TEST_F(Shell, MenuPagesAndHandOverAt640x360) {
  if (!open(640, 360)) return;
  // At this size one canvas unit across equals one window unit, so the small window is laid out at
  // its true width and not as a shrunken large one.
  EXPECT_EQ(canvas_size().x, 640);
  walk_pages(*this, "640x360");
}

}  // namespace
}  // namespace tavrik
