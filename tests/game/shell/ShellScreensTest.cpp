// The shell end to end on the real GL back end (Xvfb in CI), driven only by
// injected input: the shore menu appears, every page opens and closes, a den
// purchase spends marks, DIVE IN shows the loading card rising through the
// view's build and reaches the hunt, the shark swims (by keys and by holding
// the mouse on the water) and eats, Escape pauses,
// the pause dialog's exit brings the menu back, a second dive resumes the
// voyage and a window close saves it and quits. Screenshots at 1280 x 720 and
// 640 x 360 go to the build tree (and to $TAVRIK_SHOT_DIR when set) and are
// checked by pixel statistics; every visible text must fit its line and stay
// inside the window, and the menu's texts must not overlap.

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "game/shell/Boot.h"
#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "engine/os/OS.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/Renderer.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/FreeTypeFont.h"
#include "engine/ui/gl/GlCanvas.h"
#include "engine/ui/OptionButton.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/OceanUI.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"
#include "game/view/GraphicsSettings.h"
#include "game/view/OceanView.h"
#include "tests/game/shell/ShellWindow.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik {
namespace {

using engine::Vec2;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::Rect;

using tavrik_test::Picture;

// Into the build tree's screenshots/shell, and into $TAVRIK_SHOT_DIR as well
// when it names a folder.
void save(const Picture& pic, const std::string& name) {
  std::vector<std::string> dirs{tavrik_test::screenshot_dir("shell")};
  if (const char* extra = std::getenv("TAVRIK_SHOT_DIR"); extra && *extra) dirs.emplace_back(extra);
  for (const std::string& dir : dirs) pic.save_png(dir, name);
}

// Every visible label's text fits its line and lies inside the canvas (texts
// in a scroll area are checked across only); menu labels do not overlap.
void check_texts(engine::Node* root, Vec2 canvas, const std::string& where, bool check_overlap) {
  std::vector<engine::ui::Label*> labels;
  std::function<void(engine::Node*, bool)> walk = [&](engine::Node* n, bool scrolled) {
    auto* c = dynamic_cast<Control*>(n);
    if (c && !c->is_visible()) return;
    if (auto* l = dynamic_cast<engine::ui::Label*>(n); l && !l->text().empty()) {
      const Rect r = l->global_rect();
      if (!l->autowrap()) {
        EXPECT_LE(l->minimum_size().x, r.w + 1.0) << where << ": \"" << l->text() << "\" is cut";
      }
      EXPECT_GE(r.x, -0.5) << where << ": " << l->text();
      EXPECT_LE(r.x + r.w, canvas.x + 0.5) << where << ": \"" << l->text() << "\" leaves the window";
      if (!scrolled) {
        EXPECT_GE(r.y, -0.5) << where << ": " << l->text();
        EXPECT_LE(r.y + r.h, canvas.y + 0.5) << where << ": \"" << l->text() << "\" leaves the window";
        labels.push_back(l);
      }
    }
    const bool inner = scrolled || dynamic_cast<engine::ui::ScrollContainer*>(n) != nullptr;
    for (const auto& ch : n->children()) walk(ch.get(), inner);
  };
  walk(root, false);
  if (!check_overlap) return;
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      const Rect a = labels[i]->global_rect().grown(-1), b = labels[j]->global_rect().grown(-1);
      EXPECT_FALSE(a.intersects(b)) << where << ": \"" << labels[i]->text() << "\" overlaps \"" << labels[j]->text()
                                    << "\"";
    }
}

// The window's parts are reset in TearDown, before the user folder they
// write to is removed.
struct Shell : ::testing::Test, ShellWindow {
  engine::testing::ScopedUserFolder user{"tavrik_shell_shots"};
  std::filesystem::path dir;
  std::set<engine::Key> held;

  void SetUp() override {
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    dir = user.path();
    reset_program_state();
  }
  void TearDown() override { close_window(); }
  // The window with the program's start-up (the cloud save, the room
  // session with its lobby panel, the shell), two frames in.
  bool open(int w, int h) {
    if (!open_window(w, h)) return false;
    Boot::assemble(*tree);
    frames(2);
    return true;
  }
  // Runs one walk on a fresh program at 1280 x 720, then at 640 x 360.
  void at_both_sizes(void (*walk)(Shell&, const std::string&)) {
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{640, 360}}) {
      if (!open(w, h)) return;
      walk(*this, std::to_string(w) + "x" + std::to_string(h));
      close_window();
      reset_program_state();
    }
  }
  // Presses or releases a key, sending only changes, as a keyboard would.
  void hold(engine::Key key, bool down) {
    if (held.count(key) == size_t(down)) return;
    if (down) held.insert(key);
    else held.erase(key);
    engine::KeyEvent k;
    k.key = key;
    k.pressed = down;
    tree->push_input(k);
  }
  void release_keys() {
    for (engine::Key k : std::set<engine::Key>(held)) hold(k, false);
  }
  // Wheels the scroll area that holds c until c's centre shows in it.
  void scroll_into_view(Control* c) {
    engine::ui::ScrollContainer* scroll = nullptr;
    for (engine::Node* n = c->parent(); n && !scroll; n = n->parent())
      scroll = dynamic_cast<engine::ui::ScrollContainer*>(n);
    if (!scroll) return;
    for (int i = 0; i < 200 && !scroll->global_rect().grown(-4).has_point(c->global_rect().center()); ++i) {
      engine::MouseWheelEvent w;
      w.position = window->canvas_to_window().apply(scroll->global_rect().center());
      w.delta = {0, c->global_rect().center().y > scroll->global_rect().center().y ? -3.0 : 3.0};
      tree->push_input(w);
      frames(1);
    }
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
  void click(Control* c, int after = 2) {
    ASSERT_NE(c, nullptr);
    scroll_into_view(c);
    click_at(c->global_rect().center(), after);
  }
  // A click at a point of the canvas, as the pointer would make it.
  void click_at(Vec2 canvas_point, int after = 2) {
    const Vec2 p = window->canvas_to_window().apply(canvas_point);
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

std::string heading_of(const Boot& b) { return b._modal_heading ? b._modal_heading->text() : std::string(); }

// Opens a den section the way the player can on this window: its tab on wide
// windows, the section picker on compact ones.
void open_den_section(Shell& s, const std::string& key, const std::string& caption) {
  if (auto* tab = s.find("Tab_" + key); tab && tab->is_visible_in_tree()) {
    s.click(tab);
    return;
  }
  auto* picker = s.find<engine::ui::OptionButton>("DenSection");
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->is_visible_in_tree()) << "neither the tab row nor the picker shows";
  s.click(picker);
  ASSERT_TRUE(picker->is_popup_open());
  const Rect list = picker->popup()->list_rect();
  int index = -1;
  for (size_t i = 0; i < picker->item_count(); ++i)
    if (picker->item_text(i) == caption) index = int(i);
  ASSERT_GE(index, 0) << caption;
  const double row = list.h / double(picker->item_count());
  s.click_at({list.x + list.w * 0.5, list.y + row * (index + 0.5)});
}

// The share of the bar's box that its teal fill covers.
double bar_fill(Shell& s) {
  Boot* b = s.boot();
  const Rect bar = s.to_pixels(b->load_bar->global_rect());
  return s.last.share_near({bar.x + 2, bar.y + bar.h * 0.5 - 1, bar.w - 4, 2}, OceanUI::TEAL, 0.2f);
}

// Waits for the load that runs now, recording what the loading card shows on
// every frame and every progress report the hunt sends.
struct LoadWatch {
  std::vector<double> bar_values;                       // the card's bar, once a frame
  std::vector<std::string> card_texts;                  // the card's status line, once a frame
  std::vector<std::pair<double, std::string>> reports;  // reports seen after the hunt exists
  double early_fill = -1.0, mid_fill = -1.0;
};

void watch_load(Shell& s, LoadWatch& w, const std::string& shot_tag) {
  Boot* b = s.boot();
  bool connected = false;
  for (int i = 0; i < 240 && b->loading; ++i) {
    if (!connected && b->game.get()) {
      connected = true;
      b->game->load_progress.connect([&w](double f, const std::string& m) { w.reports.emplace_back(f, m); });
    }
    s.frames(1);
    if (!b->loading || !b->load_bar) break;
    w.bar_values.push_back(b->load_bar->value());
    w.card_texts.push_back(b->load_label->text());
    if (w.early_fill < 0.0) {
      w.early_fill = bar_fill(s);
      if (!shot_tag.empty()) {
        const std::string name = "loading_" + shot_tag + ".png";
        save(s.last, name);
        check_texts(b->load_screen, s.canvas_size(), name, true);
        // The card covers the window (the corner below the lobby toggle, which lies above it).
        EXPECT_GT(s.last.share_near({0, 80, 40, 40}, Color::hex(0x061a29), 0.05f), 0.8) << name;
        EXPECT_GT(s.to_pixels(b->load_bar->global_rect()).w, 100.0) << name;
      }
    }
    if (w.mid_fill < 0.0 && b->load_label->text().rfind("Bringing in ", 0) == 0) {
      w.mid_fill = bar_fill(s);
      if (!shot_tag.empty()) {
        const std::string name = "loading_mid_" + shot_tag + ".png";
        save(s.last, name);
        check_texts(b->load_screen, s.canvas_size(), name, true);
      }
    }
  }
}

void check_load(const LoadWatch& w, const std::string& where) {
  // The bar never falls, and shows the view's steps as k/19 before the
  // hunt's own 96 %.
  ASSERT_FALSE(w.bar_values.empty()) << where;
  std::set<int> steps;
  for (size_t i = 0; i < w.bar_values.size(); ++i) {
    const double v = w.bar_values[i];
    if (i > 0) {
      EXPECT_GE(v, w.bar_values[i - 1]) << where << ": the bar fell at frame " << i;
    }
    const double k = v / 100.0 * OceanView::BUILD_STEPS;
    if (std::fabs(k - std::round(k)) < 1e-6 && k >= 1.0) {
      steps.insert(int(std::round(k)));
    } else {
      EXPECT_TRUE(v == 0.0 || std::fabs(v - 96.0) < 1e-6) << where << ": bar at " << v;
    }
  }
  EXPECT_GE(steps.size(), 15u) << where << ": the card showed too few of the view's steps";
  EXPECT_GE(steps.empty() ? 0 : *steps.rbegin(), 18) << where;
  auto shown = [&](const std::string& prefix) {
    for (const std::string& t : w.card_texts)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(shown("Opening ")) << where;
  EXPECT_TRUE(shown("Bringing in ")) << where;
  EXPECT_TRUE(shown("Setting your bearings")) << where;
  EXPECT_GT(w.mid_fill, w.early_fill + 0.15) << where << ": the rendered bar did not grow";
  ASSERT_FALSE(w.reports.empty()) << where;
  EXPECT_EQ(w.reports.back().second, "The shallows are alive") << where;
  EXPECT_DOUBLE_EQ(w.reports.back().first, 1.0) << where;
}

// Steers toward the nearest fish the shark may eat (or along the coast when
// none is near) until it has eaten or the time runs out.
void hunt_until_fed(Shell& s, BeachGame& g, double seconds) {
  s.capture = false;
  for (int i = 0; i < int(seconds * 60.0) && g.meals == 0 && !g.dead; ++i) {
    const SharkController& shark = *g.player;
    const FishRecord* fish = g.ecosystem->nearest_food(shark, 400.0);
    const Vec2 to = fish ? fish->pos - shark.position : Vec2{1.0, 0.0};
    s.hold(engine::Key::D, to.x > 0.4);
    s.hold(engine::Key::A, to.x < -0.4);
    s.hold(engine::Key::W, to.y > 0.4);
    s.hold(engine::Key::S, to.y < -0.4);
    s.frames(1);
  }
  s.release_keys();
  s.capture = true;
}

void journey(Shell& s, const std::string& size_tag) {
  Boot* b = s.boot();
  ASSERT_NE(b, nullptr);
  // Other tests' windows on the same display take the focus now and then, and
  // a hunt that loses the focus pauses itself; the play-through is about input,
  // so the focus notification is not passed on here (its rule has its own test).
  engine::OS::get().focus_lost.disconnect_all();
  ASSERT_NE(b->menu, nullptr);
  s.frames(2);
  const std::string menu_name = "menu_" + size_tag + ".png";
  save(s.last, menu_name);
  check_texts(b->menu, s.canvas_size(), menu_name, true);
  // The water backdrop moves under the wash; the first button is gold.
  EXPECT_GT(s.last.brightness_spread(s.to_pixels({0, 0, s.canvas_size().x, s.canvas_size().y})), 0.05) << menu_name;
  auto* dive = s.find("DiveIn");
  ASSERT_NE(dive, nullptr);
  const Rect dr = s.to_pixels(dive->global_rect().grown(-6));
  EXPECT_GT(s.last.share_near(dr, OceanUI::GOLD, 0.12f), 0.4) << menu_name;
  EXPECT_EQ(s.find<engine::ui::Label>("MenuMarks")->text(), "5000 SHORE MARKS") << "the marks on disk are shown";

  struct Page {
    const char* open;
    const char* shot;
    bool by_escape;
  };
  const Page pages[] = {
      {"OpenDen", "den_forms", false},    {"LinkExpedition", "expedition", true}, {"LinkContracts", "contracts", false},
      {"LinkSettings", "settings", true}, {"LinkControls", "help", false},
  };
  for (const Page& p : pages) {
    s.click(s.find(p.open));
    ASSERT_NE(b->help, nullptr) << p.open;
    s.frames(2);
    const std::string name = std::string(p.shot) + "_" + size_tag + ".png";
    save(s.last, name);
    check_texts(b->help, s.canvas_size(), name, false);
    // The dialog card covers the menu with its dark fill.
    const Rect card = s.to_pixels(b->_modal_panel->global_rect());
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

  // The den's other sections, through its tabs (or the picker on compact
  // windows), and a training purchase that spends marks.
  s.click(s.find("OpenDen"));
  const struct {
    const char* key;
    const char* caption;
    const char* heading;
  } sections[] = {{"gear", "Gear", "GEAR LOCKER"},
                  {"difficulty", "Difficulty", "CHOOSE YOUR CURRENT"},
                  {"upgrades", "Training", "TRAINING"}};
  for (const auto& sec : sections) {
    open_den_section(s, sec.key, sec.caption);
    ASSERT_EQ(heading_of(*b), sec.heading) << size_tag;
    s.frames(1);
    const std::string name = std::string("den_") + sec.key + "_" + size_tag + ".png";
    save(s.last, name);
    check_texts(b->help, s.canvas_size(), name, false);
  }
  const int64_t cost = b->profile->upgrade_status("bite").cost;
  ASSERT_GT(cost, 0);
  ASSERT_LT(cost, 5000);
  s.click(s.find("Action_bite"));
  ASSERT_EQ(heading_of(*b), "CONFIRM PURCHASE");
  {
    const std::string name = "confirm_" + size_tag + ".png";
    s.frames(1);
    save(s.last, name);
    check_texts(b->help, s.canvas_size(), name, false);
  }
  s.click(s.find("ConfirmPurchase"));
  EXPECT_EQ(heading_of(*b), "TRAINING") << "the den reopens after the purchase";
  EXPECT_EQ(b->profile->upgrade_status("bite").level, 1);
  const int64_t coins_left = 5000 - cost;
  EXPECT_EQ(s.find<engine::ui::Label>("DialogMarks")->text(), std::to_string(coins_left) + " MARKS");
  s.click(s.find("CloseDialog"));
  EXPECT_EQ(b->help, nullptr);
  EXPECT_EQ(s.find<engine::ui::Label>("MenuMarks")->text(), std::to_string(coins_left) + " SHORE MARKS")
      << "the rebuilt menu shows the spent marks";

  // DIVE IN: the loading card rises through the view's build, then the hunt.
  s.click(s.find("DiveIn"), 0);
  ASSERT_TRUE(b->loading) << "DIVE IN starts a load";
  ASSERT_NE(b->load_screen, nullptr);
  LoadWatch first;
  watch_load(s, first, size_tag);
  check_load(first, "first dive " + size_tag);
  BeachGame* g = b->game.get();
  ASSERT_NE(g, nullptr) << "the hunt was handed over";
  EXPECT_TRUE(g->initialized);
  EXPECT_FALSE(b->loading);
  EXPECT_EQ(b->load_screen, nullptr);
  EXPECT_FALSE(b->menu->is_visible());

  // The shark swims: a second of D and W moves it along the coast.
  const double x0 = g->player->position.x;
  s.capture = false;
  s.hold(engine::Key::D, true);
  s.hold(engine::Key::W, true);
  s.frames(60);
  s.release_keys();
  s.capture = true;
  EXPECT_GT(g->player->position.x, x0 + 1.0) << "holding D swims toward +x";

  // Holding the mouse on open water behind the shark turns it and swims it there.
  {
    const double x1 = g->player->position.x;
    const Vec2 at = s.window->canvas_to_window().apply({s.canvas_size().x * 0.125, s.canvas_size().y * 0.58});
    engine::MouseMotionEvent move;
    move.position = at;
    s.tree->push_input(move);
    engine::MouseButtonEvent down;
    down.button = engine::MouseButton::Left;
    down.pressed = true;
    down.position = at;
    s.tree->push_input(down);
    EXPECT_TRUE(g->pointer_held) << "a press on open water reaches the hunt";
    s.capture = false;
    s.frames(60);
    s.capture = true;
    EXPECT_LT(g->player->forward.x, 0.0) << "the shark turned toward the pointer";
    EXPECT_LT(g->player->position.x, x1 - 1.0) << "holding the mouse behind the shark swims toward it";
    engine::MouseButtonEvent up = down;
    up.pressed = false;
    s.tree->push_input(up);
    EXPECT_FALSE(g->pointer_held);
    g->player->stop_input();
  }

  // ... and eats (auto bite is on by default).
  hunt_until_fed(s, *g, 30.0);
  ASSERT_GT(g->meals, 0) << "the shark ate nothing in 30 s of steering at fish"
                         << (g->paused ? " (the hunt was paused)" : "");
  s.frames(12);  // a HUD refresh shows the meal
  {
    const std::string name = "hunt_" + size_tag + ".png";
    save(s.last, name);
    EXPECT_GT(s.last.brightness_spread({0, 0, double(s.last.w), double(s.last.h)}), 0.3) << name;
    check_texts(g->hud, s.canvas_size(), name, false);
  }

  // Escape pauses; the pause dialog's exit saves and brings the menu back.
  s.escape();
  EXPECT_TRUE(g->paused);
  const auto* title = s.find<engine::ui::Label>("DialogTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "HUNT PAUSED");
  EXPECT_TRUE(title->is_visible_in_tree());
  {
    const std::string name = "pause_" + size_tag + ".png";
    s.frames(1);
    save(s.last, name);
    check_texts(g->hud, s.canvas_size(), name, false);
  }
  const int64_t meals = g->meals, score = g->score;
  auto* exit = s.find("ExitButton");
  ASSERT_NE(exit, nullptr);
  s.click(exit);
  EXPECT_EQ(b->game.get(), nullptr) << "the hunt is gone";
  ASSERT_NE(b->menu, nullptr);
  EXPECT_TRUE(b->menu->is_visible_in_tree());
  ASSERT_NE(s.find("ContinueHunt"), nullptr) << "the saved voyage can be continued";
  EXPECT_EQ(engine::whole_or(b->profile->state["run"], "meals", -1), meals);

  // A second dive continues the voyage; a window close saves it and quits.
  s.click(s.find("ContinueHunt"), 0);
  ASSERT_TRUE(b->loading);
  LoadWatch second;
  watch_load(s, second, "");
  g = b->game.get();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->initialized);
  EXPECT_EQ(g->meals, meals) << "the voyage resumed";
  EXPECT_EQ(g->score, score);
  hunt_until_fed(s, *g, 0.5);
  SDL_Event close{};
  close.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&close), 1) << SDL_GetError();
  EXPECT_FALSE(s.frames(1)) << "the close request quits";
  EXPECT_TRUE(engine::OS::get().quit_requested());

  std::ifstream in(VoyageSave::file_path());
  ASSERT_TRUE(in) << VoyageSave::file_path();
  std::stringstream text;
  text << in.rdbuf();
  const engine::Json file = engine::Json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(file.is_object());
  EXPECT_EQ(engine::whole_or(file, "coins", -1), coins_left) << "the purchase is on disk";
  ASSERT_TRUE(file.contains("run") && file["run"].is_object());
  EXPECT_GE(engine::whole_or(file["run"], "meals", -1), meals) << "the run on disk holds its meals";
  EXPECT_GE(engine::whole_or(file["run"], "score", -1), score);
  EXPECT_GT(engine::whole_or(file["run"], "score", -1), 0);
}

// A profile with marks to spend, on disk before the shell reads it.
void give_marks_on_disk(int64_t coins) {
  VoyageSave p;
  p.state["coins"] = coins;
  ASSERT_TRUE(p.write()) << p.last_error;
}

TEST_F(Shell, PlayThroughAt1280x720) {
  give_marks_on_disk(5000);
  if (!open(1280, 720)) return;
  journey(*this, "1280x720");
}

TEST_F(Shell, PlayThroughAt640x360) {
  give_marks_on_disk(5000);
  if (!open(640, 360)) return;
  EXPECT_EQ(canvas_size().x, 640);
  journey(*this, "640x360");
}

// The shore's Expedition page at this window: the last row's Track button is
// reached by the wheel, pressing it keeps the page where it was, and its
// Tracking button then shows whole inside the page.
void expedition_track(Shell& s, const std::string& size_tag) {
  Boot* b = s.boot();
  ASSERT_NE(b, nullptr);
  s.click(s.find("LinkExpedition"));
  ASSERT_EQ(heading_of(*b), "EXPEDITION");
  std::vector<Control*> tracks;
  std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
    for (const auto& c : n->children()) {
      if (c->name() == "Track") tracks.push_back(static_cast<Control*>(c.get()));
      walk(c.get());
    }
  };
  walk(b->_modal_body);
  ASSERT_GE(tracks.size(), 2u);
  s.click(tracks.back());
  EXPECT_EQ(s.find<engine::ui::Label>("DenMessage")->text(), "Route marked. Dive in or continue to follow it.");
  s.frames(2);
  engine::ui::ScrollContainer* scroll = b->_modal_scroll;
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->scroll(), 0.0) << size_tag << ": the page went back to its top";
  tracks.clear();
  walk(b->_modal_body);
  ASSERT_FALSE(tracks.empty());
  Control* tracking = tracks.back();
  EXPECT_EQ(static_cast<engine::ui::Button*>(tracking)->text(), "Tracking");
  s.scroll_into_view(tracking);
  s.frames(1);
  const Rect view = scroll->global_rect().grown(0.5);
  const Rect r = tracking->global_rect();
  EXPECT_TRUE(view.has_point(r.position()) && view.has_point(r.end()))
      << size_tag << ": the Tracking button is cut off at " << r.y + r.h << " of " << view.y + view.h;
  const std::string name = "expedition_tracking_" + size_tag + ".png";
  save(s.last, name);
  check_texts(b->help, s.canvas_size(), name, false);
}

TEST_F(Shell, ExpeditionTrackAt1280x720And640x360) { at_both_sizes(expedition_track); }

// An SDL key event for Space, as the window system sends it.
void push_space(bool down, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = SDL_SCANCODE_SPACE;
  e.key.keysym.sym = SDLK_SPACE;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Space is the bite key and the hunt-complete dialog's NEW HUNT has the
// focus: Space held (repeating) or hammered through a death leaves the
// results up; once the key has rested, one press starts the new hunt. The
// final banking fails here, so the dialog says the result is unsaved.
void space_through_a_death(Shell& s, const std::string& size_tag) {
  Boot* b = s.boot();
  ASSERT_NE(b, nullptr);
  engine::OS::get().focus_lost.disconnect_all();
  s.click(b->_menu_first_button, 0);  // DIVE IN, or CONTINUE after an earlier size
  LoadWatch load;
  watch_load(s, load, "");
  BeachGame* g = b->game.get();
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->initialized);
  engine::FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  faulty.fail(engine::FaultyFileSystem::Op::Rename, std::filesystem::path(VoyageSave::file_path()).filename().string());
  push_space(true);
  s.frames(3);
  g->player->health = 0.0;
  s.frames(2);
  ASSERT_TRUE(g->dead);
  Control* again = g->hud->find_child_as<Control>("NewHunt");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->has_focus());
  const engine::Handle<BeachGame> hunt(g);
  for (int i = 0; i < 30; ++i) {
    push_space(true, true);
    s.frames(2);
  }
  EXPECT_TRUE(hunt.is_valid() && b->game.get() == g && !b->loading) << size_tag << ": a held Space started a hunt";
  push_space(false);
  for (int i = 0; i < 10; ++i) {
    push_space(true);
    s.frames(3);
    push_space(false);
    s.frames(3);
  }
  EXPECT_TRUE(hunt.is_valid() && b->game.get() == g && !b->loading) << size_tag << ": a hammered Space started a hunt";
  const std::string name = "death_unsaved_" + size_tag + ".png";
  save(s.last, name);
  check_texts(g->hud, s.canvas_size(), name, false);
  std::vector<std::string> texts;
  std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
    if (auto* l = dynamic_cast<engine::ui::Label*>(n)) texts.push_back(l->text());
    for (const auto& c : n->children()) walk(c.get());
  };
  walk(g->hud);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(BeachGame::DEATH_TIP)), 0) << name;
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(BeachGame::UNSAVED_DEATH_TIP)), 1) << name;
  // The key rests; one press starts the new hunt.
  s.frames(40);
  push_space(true);
  s.frames(2);
  push_space(false);
  s.frames(2);
  EXPECT_TRUE(b->loading || (b->game.get() && b->game.get() != g)) << size_tag << ": a rested Space did nothing";
}

TEST_F(Shell, SpaceThroughADeathAt1280x720And640x360) { at_both_sizes(space_through_a_death); }

// The Settings page after a switch whose write failed: the switch is back
// off and the page says why.
void settings_write_fails(Shell& s, const std::string& size_tag) {
  Boot* b = s.boot();
  ASSERT_NE(b, nullptr);
  s.click(s.find("LinkSettings"));
  ASSERT_EQ(heading_of(*b), "SETTINGS");
  engine::FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  faulty.fail(engine::FaultyFileSystem::Op::Rename, std::filesystem::path(VoyageSave::file_path()).filename().string());
  auto* gentle = s.find<engine::ui::Button>("Toggle_reduced_effects");
  ASSERT_NE(gentle, nullptr);
  s.click(gentle);
  EXPECT_FALSE(gentle->is_pressed()) << size_tag;
  auto* failure = s.find<engine::ui::Label>("SettingFailure");
  ASSERT_NE(failure, nullptr);
  ASSERT_TRUE(failure->is_visible_in_tree()) << size_tag;
  s.scroll_into_view(failure);
  s.frames(1);
  const std::string name = "settings_write_failed_" + size_tag + ".png";
  save(s.last, name);
  check_texts(b->help, s.canvas_size(), name, false);
}

TEST_F(Shell, SettingsWriteFailsAt1280x720And640x360) { at_both_sizes(settings_write_fails); }

}  // namespace
}  // namespace tavrik
