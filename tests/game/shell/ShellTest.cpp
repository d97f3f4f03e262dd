// The shell headless: the shore menu and its layout, every page, the den's
// commands, the loading card with its watchdog, the hunt hand-over and its
// generation checks, the window-close save and the cloud-save restyling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "game/shell/Boot.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckButton.h"
#include "engine/ui/GridContainer.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/UiWindow.h"
#include "game/lab/SharkLab.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/DenCatalog.h"
#include "game/interface/DenPortrait.h"
#include "game/interface/OceanAccountStyle.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanOrnament.h"
#include "game/interface/ShoreBackdrop.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/model/VoyageSave.h"
#include "game/view/GraphicsSettings.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik {
namespace {

using engine::ui::Button;
using engine::ui::Control;
using engine::ui::Label;

// A hunt build that waits for the test: it reports progress, then resumes
// when `release` fires and answers `answer`.
struct Build {
  engine::Signal<> release;
  bool answer = true;
  bool finished = false;
  std::string error = "The coast data could not be read.";
};

engine::Task<bool> waiting_begin(BeachGame& game, Build* build) {
  game.load_progress.emit(0.1, "Reading the tides");
  co_await build->release;
  build->finished = true;
  if (!build->answer) {
    game.load_error = build->error;
    co_return false;
  }
  game.initialized = true;
  co_return true;
}

// Every button named `name` under root, in tree order.
void for_each_button(engine::Node* root, std::string_view name, std::vector<Button*>& out) {
  if (!root) return;
  for (const auto& child : root->children()) {
    if (auto* b = dynamic_cast<Button*>(child.get()); b && child->name() == name) out.push_back(b);
    for_each_button(child.get(), name, out);
  }
}

struct ShellFixture : ::testing::Test {
  // Declared first: the user folder outlasts whatever writes to it.
  engine::testing::ScopedUserFolder user{"tavrik_shell"};
  std::filesystem::path dir;
  engine::ManualClock clock;
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  Boot* boot = nullptr;

  ShellFixture() {
    dir = user.path();
    GraphicsSettings::_reset_for_tests();
    engine::OS::get().reset();
    tree = std::make_unique<engine::SceneTree>(&clock);
    window = std::make_unique<engine::ui::UiWindow>(*tree);
    window->set_window_size(1280, 720);
  }
  ~ShellFixture() override {
    window.reset();
    tree.reset();
    engine::Node::flush_orphan_frees();
    engine::OS::get().reset();
    GraphicsSettings::_reset_for_tests();
  }
  void start(const std::function<void(Boot&)>& before = nullptr) {
    auto b = std::make_unique<Boot>();
    if (before) before(*b);
    boot = b.get();
    tree->set_current_scene(std::move(b));
    frame();
  }
  void frame(double dt = 1.0 / 60.0) {
    tree->step_frame(dt);
    window->layout_now();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The hunt's view builds one step a frame: run frames until the load ends.
  void frames_until_loaded(int limit = 120) {
    for (int i = 0; i < limit && boot->loading; ++i) frame();
    frame();
  }
  template <class T = Control>
  T* find(std::string_view name) const {
    return tree->root()->find_child_as<T>(name);
  }
  void press(std::string_view name) {
    auto* b = find<Button>(name);
    ASSERT_NE(b, nullptr) << name;
    ASSERT_FALSE(b->is_disabled()) << name;
    b->press();
    frame();
  }
  std::string heading() const { return boot->_modal_heading ? boot->_modal_heading->text() : ""; }
  std::string den_message() const {
    auto* l = tree->root()->find_child_as<Label>("DenMessage");
    return l ? l->text() : "";
  }
  void give_marks(int64_t coins) {
    boot->profile->state["coins"] = coins;
    ASSERT_TRUE(boot->profile->write());
  }
};

TEST_F(ShellFixture, StartUpBuildsTheMenuWithTheOrnamentAboveTheWater) {
  start();
  EXPECT_NE(boot->find_child("OceanUIScale", engine::ChildSearch::Children), nullptr);
  EXPECT_NE(boot->theme(), nullptr);
  EXPECT_FALSE(engine::OS::get().auto_accept_quit());
  ASSERT_NE(boot->menu, nullptr);
  EXPECT_EQ(boot->menu->name(), "ShoreMenu");
  // Back to front: water, wash, ornament, then the content.
  EXPECT_NE(dynamic_cast<ShoreBackdrop*>(boot->menu->child(0)), nullptr);
  auto* ornament = dynamic_cast<OceanOrnament*>(boot->menu->child(2));
  ASSERT_NE(ornament, nullptr) << "the ornament lies above the opaque water, where it shows";
  EXPECT_EQ(ornament->kind(), "hero");
  // No saved voyage: DIVE IN, focused; no CONTINUE.
  auto* dive = find<Button>("DiveIn");
  ASSERT_NE(dive, nullptr);
  EXPECT_TRUE(dive->has_focus());
  EXPECT_EQ(find("ContinueHunt"), nullptr);
  // The backdrop's uniforms.
  ShoreBackdrop* water = boot->menu_water;
  ASSERT_TRUE(water->has_shader());
  EXPECT_FLOAT_EQ(std::get<float>(*water->shader_parameter("depth")), 0.23f);
  EXPECT_FALSE(std::get<bool>(*water->shader_parameter("gentle")));
  EXPECT_EQ(std::get<int>(*water->shader_parameter("detail_level")), 2);
  EXPECT_EQ(find<Label>("HeroName")->text(), "REEF SPARK");
  EXPECT_EQ(find<Label>("HeroDetail")->text(), "BREAKER RUN  \xC2\xB7  BEST 0");
  EXPECT_NE(find("QuitGame"), nullptr);
  EXPECT_FALSE(boot->room_session_connected()) << "no room session: MULTIPLAYER does nothing";
  // An idle menu settles: no layout pass asks for the next.
  frames(2);
  const uint64_t passes = window->layout_passes();
  frames(5);
  EXPECT_LE(window->layout_passes() - passes, 5u);
  press("OpenMultiplayer");
  EXPECT_EQ(boot->help, nullptr);
}

TEST_F(ShellFixture, LayoutFollowsTheScaledWindow) {
  start();
  boot->_set_save_issue("The save could not be written.");
  struct Case {
    int w, h;
    bool compact, is_short;
  };
  // Window sizes whose base sizes are 1056 x 594, 1040 x 585, 784 x 441 and 768 x 432.
  for (const Case& c : {Case{1056, 594, false, false}, Case{1040, 585, true, false}, Case{784, 441, true, false},
                        Case{768, 432, true, true}}) {
    window->set_window_size(c.w, c.h);
    frames(2);
    ASSERT_EQ(window->canvas_size().x, c.w);
    const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
    EXPECT_EQ(boot->_menu_brand->is_visible(), !c.compact) << at;
    EXPECT_EQ(boot->_menu_tagline->is_visible(), !c.compact) << at;
    EXPECT_EQ(boot->_menu_title->get_theme_font_size("font_size"), c.is_short ? 29 : c.compact ? 37 : 66) << at;
    // Exactly one of the two save-issue forms shows.
    EXPECT_EQ(boot->error_label->is_visible(), !c.is_short) << at;
    EXPECT_EQ(boot->_compact_error->is_visible(), c.is_short) << at;
    EXPECT_EQ(boot->_menu_hero_badge->text(), c.is_short ? "SELECTED FORM" : "SELECTED FORM \xC2\xB7 BASE TRAITS")
        << at;
    EXPECT_DOUBLE_EQ(boot->_menu_links->position().y, c.is_short ? c.h - 55 : c.h - 65) << at;
    // Nothing of the menu leaves the window.
    for (Control* part : {static_cast<Control*>(boot->_menu_header), static_cast<Control*>(boot->_menu_split),
                          static_cast<Control*>(boot->_menu_links)}) {
      const engine::ui::Rect r = part->global_rect();
      EXPECT_LE(r.x + r.w, c.w + 0.5) << at << " " << part->name();
      EXPECT_LE(r.y + r.h, c.h + 0.5) << at << " " << part->name();
    }
  }
  // The smallest base size still lays out without negative sizes.
  window->set_window_size(16, 9);
  frames(2);
  EXPECT_GE(boot->_menu_split->size().y, 0.0);
}

TEST_F(ShellFixture, EveryPageOpensAndCloses) {
  start();
  struct Page {
    const char* button;
    const char* heading;
    bool den;
  };
  for (const Page& p : {Page{"OpenDen", "THE ZIDUZ ADE", true}, Page{"LinkExpedition", "EXPEDITION", true},
                        Page{"LinkContracts", "CONTRACT BOARD", true}, Page{"LinkSettings", "SETTINGS", true},
                        Page{"LinkControls", "HUNTER\xE2\x80\x99S FIELD NOTES", false}}) {
    Control* menu_before = boot->menu;
    press(p.button);
    ASSERT_NE(boot->help, nullptr) << p.button;
    EXPECT_EQ(heading(), p.heading);
    // Escape dismisses: a den page rebuilds the menu, the help page only closes.
    engine::KeyEvent esc;
    esc.key = engine::Key::Escape;
    esc.pressed = true;
    tree->push_input(esc);
    frame();
    EXPECT_EQ(boot->help, nullptr) << p.button;
    EXPECT_EQ(boot->menu != menu_before, p.den) << p.button;
  }
  // Every den section by its tab, and a key outside the table.
  press("OpenDen");
  for (const char* key : {"upgrades", "gear", "difficulty", "expedition", "missions", "settings", "forms"}) {
    press(std::string("Tab_") + key);
    auto* tab = find<Button>(std::string("Tab_") + key);
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->is_disabled()) << "the current section's tab is disabled";
    EXPECT_EQ(boot->_modal_sections->item_text(size_t(boot->_modal_sections->selected())), tab->text());
  }
  boot->_show_den("nowhere");
  frame();
  EXPECT_EQ(heading(), "ZIDUZ ADE");
  EXPECT_EQ(boot->_modal_body->child_count(), 0u);
  // The help page opened from settings just closes.
  boot->_show_den("settings");
  frame();
  press("OpenFieldNotes");
  frame();
  EXPECT_EQ(heading(), "HUNTER\xE2\x80\x99S FIELD NOTES");
  press("CloseDialog");
  EXPECT_EQ(boot->help, nullptr);
}

TEST_F(ShellFixture, PurchaseConfirmsOnceAndRebuildsTheDen) {
  start();
  give_marks(5000);
  boot->_show_den("upgrades");
  frame();
  const int64_t cost = boot->profile->upgrade_status("bite").cost;
  ASSERT_GT(cost, 0);
  press("Action_bite");
  frame();
  EXPECT_EQ(heading(), "CONFIRM PURCHASE");
  EXPECT_EQ(boot->_modal_return_button->text(), "BACK TO TRAINING");
  auto* confirm = find<Button>("ConfirmPurchase");
  ASSERT_NE(confirm, nullptr);
  EXPECT_TRUE(confirm->has_focus());
  // Two quick presses buy once.
  confirm->press();
  confirm->press();
  frames(2);
  EXPECT_EQ(boot->profile->upgrade_status("bite").level, 1);
  EXPECT_EQ(engine::whole_or(boot->profile->state, "coins", 0), 5000 - cost);
  EXPECT_EQ(heading(), "TRAINING");
  EXPECT_FALSE(den_message().empty());
  auto* marks = find<Label>("DialogMarks");
  EXPECT_EQ(marks->text(), std::to_string(5000 - cost) + " MARKS") << "the page was rebuilt from the profile";

  // A price that changed behind the confirmation: shown afresh with a warning, nothing bought.
  press("Action_bite");
  frame();
  ASSERT_NE(find("ConfirmPurchase"), nullptr);
  ASSERT_TRUE(boot->profile->purchase_upgrade("bite").ok);
  const int64_t coins = engine::whole_or(boot->profile->state, "coins", 0);
  press("ConfirmPurchase");
  frame();
  EXPECT_EQ(boot->profile->upgrade_status("bite").level, 2);
  EXPECT_EQ(engine::whole_or(boot->profile->state, "coins", 0), coins);
  EXPECT_NE(find("PriceChanged"), nullptr);
  EXPECT_EQ(heading(), "CONFIRM PURCHASE");
  // Dismissing the confirmation goes back to its section.
  press("CloseDialog");
  EXPECT_EQ(heading(), "TRAINING");

  // A form the player cannot afford: the den with its reason.
  give_marks(0);
  boot->_request_den_action("purchase_form", "cobalt_dash", "forms");
  frame();
  EXPECT_EQ(heading(), "THE ZIDUZ ADE");
  EXPECT_EQ(den_message(), boot->profile->form_status("cobalt_dash").reason);
  // Only the profile's own commands are run by name.
  boot->_den_action("write", "x", "forms");
  frame();
  EXPECT_EQ(den_message(), "Unknown voyage command.");
}

TEST_F(ShellFixture, DifficultyCardsSelectAndShowWholePercents) {
  start();
  boot->_show_den("difficulty");
  frame();
  auto* chosen = find<Button>("Choose_breaker_run");
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->text(), "Selected");
  EXPECT_TRUE(chosen->is_disabled());
  press("Choose_slack_tide");
  frame();
  EXPECT_EQ(boot->profile->state["difficulty"], "slack_tide");
  EXPECT_EQ(find<Button>("Choose_slack_tide")->text(), "Selected");
  EXPECT_EQ(find<Button>("Choose_breaker_run")->text(), "Choose for next hunt");
  const DifficultyRow row = *VoyageContent::difficulty("slack_tide");
  bool found = false;
  std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
    if (auto* l = dynamic_cast<Label*>(n))
      found |=
          l->text() == "Hunger drain \xC2\xB7 " + std::to_string(int(std::lround(row.hunger_multiplier * 100))) + "%";
    for (const auto& c : n->children()) walk(c.get());
  };
  walk(find("Difficulty_slack_tide"));
  EXPECT_TRUE(found);
  // Leaving the den rebuilds the menu with the new difficulty.
  press("CloseDialog");
  EXPECT_EQ(find<Label>("HeroDetail")->text(), "SLACK TIDE  \xC2\xB7  BEST 0");
}

TEST_F(ShellFixture, SettingsTogglesWriteTheProfile) {
  start();
  boot->_show_den("settings");
  frame();
  auto* autobite = find<engine::ui::CheckButton>("Toggle_auto_bite");
  auto* gentle = find<engine::ui::CheckButton>("Toggle_reduced_effects");
  ASSERT_NE(autobite, nullptr);
  EXPECT_TRUE(autobite->is_pressed());
  EXPECT_FALSE(gentle->is_pressed());
  autobite->press();
  gentle->press();
  frame();
  VoyageSave reread;
  EXPECT_FALSE(reread.state["settings"]["auto_bite"].get<bool>());
  EXPECT_TRUE(reread.state["settings"]["reduced_effects"].get<bool>());
  EXPECT_TRUE(std::get<bool>(*boot->menu_water->shader_parameter("gentle")));
  // A preset press reaches the backdrop's detail.
  press("PresetLow");
  EXPECT_EQ(std::get<int>(*boot->menu_water->shader_parameter("detail_level")), 0);
}

TEST_F(ShellFixture, LoadingCardProgressAndWatchdog) {
  Build build;
  start(
      [&](Boot& b) { b.begin_seam = [&build](BeachGame& g, VoyageSave&, bool) { return waiting_begin(g, &build); }; });
  press("DiveIn");
  auto* layer = find<engine::ui::CanvasLayer>("LoadingLayer");
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer(), 30);
  EXPECT_FALSE(boot->menu->is_visible());
  EXPECT_EQ(boot->load_label->text(), "Opening the coast");
  // A second DIVE IN while loading does nothing.
  const uint64_t generation = boot->load_generation();
  boot->_start(false);
  EXPECT_EQ(boot->load_generation(), generation);
  frames(2);
  ASSERT_NE(boot->game.get(), nullptr);
  EXPECT_EQ(boot->load_label->text(), "Reading the tides");
  EXPECT_TRUE(boot->orvane_online_capture().empty()) << "a loading hunt yields no snapshot";
  boot->_progress(-0.5, "Bringing in sardines");
  EXPECT_DOUBLE_EQ(boot->load_bar->value(), 0.0);
  boot->_progress(2.0, "Opening the reef");
  EXPECT_DOUBLE_EQ(boot->load_bar->value(), 100.0);
  // Reports 59 s apart never trip it; the clock is the frame time.
  for (int i = 0; i < 3; ++i) {
    frame(59.0);
    ASSERT_TRUE(boot->loading);
    boot->_progress(0.5, "Opening the reef");
  }
  // Paused time does not count.
  tree->set_paused(true);
  frame(120.0);
  EXPECT_TRUE(boot->loading);
  tree->set_paused(false);
  frame(61.0);
  EXPECT_FALSE(boot->loading);
  EXPECT_EQ(boot->game.get(), nullptr);
  EXPECT_EQ(heading(), "The coast could not open");
  const std::string expected =
      "The coast stopped responding while opening the reef. Return to shore and retry; this is not a completed load.";
  EXPECT_EQ(boot->_menu_error_message, expected);
  EXPECT_EQ(boot->error_label->text(), expected);
  EXPECT_TRUE(find<Button>("ReturnToShore")->has_focus());
  // The abandoned build never resumes: it died with its hunt.
  frame();
  build.release.emit();
  EXPECT_FALSE(build.finished);
}

TEST_F(ShellFixture, HandOverToTheHuntAndBackToShore) {
  start();
  boot->_track_from_shore("boss:reef_warden");
  frame();
  EXPECT_TRUE(boot->pending_expedition_requested);
  press("CloseDialog");
  press("DiveIn");
  frames_until_loaded();
  BeachGame* hunt = boot->game.get();
  ASSERT_NE(hunt, nullptr);
  EXPECT_TRUE(hunt->initialized);
  EXPECT_FALSE(boot->loading);
  EXPECT_EQ(find("LoadingLayer"), nullptr);
  EXPECT_FALSE(boot->menu->is_visible());
  EXPECT_FALSE(boot->pending_expedition_requested) << "the route went to the hunt";
  EXPECT_EQ(hunt->parent(), boot);
  // Back to shore: the hunt is marked uninitialised and freed, the menu rebuilt.
  engine::Handle<BeachGame> handle(hunt);
  hunt->return_to_shore.emit();
  EXPECT_FALSE(hunt->initialized);
  frame();
  EXPECT_FALSE(handle.is_valid());
  EXPECT_TRUE(boot->menu->is_visible());

  // A new voyage after a death: freed without a save, a new load one frame later.
  // The hunt saved its run, so the menu now offers to continue it.
  press(find<Button>("ContinueHunt") ? "ContinueHunt" : "DiveIn");
  frames_until_loaded();
  hunt = boot->game.get();
  ASSERT_NE(hunt, nullptr);
  int saves = 0;
  boot->save_seam = [&saves](BeachGame&) {
    ++saves;
    return true;
  };
  hunt->new_voyage_requested.emit();
  EXPECT_FALSE(hunt->initialized);
  EXPECT_EQ(boot->game.get(), nullptr);
  frames(2);
  frames_until_loaded();
  EXPECT_EQ(saves, 0);
  ASSERT_NE(boot->game.get(), nullptr);
  EXPECT_TRUE(boot->game->initialized);
  // A room start replaces the hunt (saved first) by a fresh crew load.
  boot->_online_start(true);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(boot->loading);
  frames_until_loaded();
  EXPECT_TRUE(boot->game->initialized);
}

// The shell fills the window but lets the pointer through: a press on open
// water during a hunt reaches the hunt's pointer steering, while the corner
// controls of the cloud save and the lobby panel take only their own presses.
TEST_F(ShellFixture, PressOnOpenWaterReachesTheHuntPastTheShellAndItsOverlays) {
  start();
  auto* lobby = tree->root()->add_child(std::make_unique<TavrikLobbyPanel>());
  frame();
  press("DiveIn");
  frames_until_loaded();
  BeachGame* hunt = boot->game.get();
  ASSERT_NE(hunt, nullptr);
  ASSERT_TRUE(hunt->initialized);
  auto mouse = [this](engine::Vec2 window_point, bool down) {
    engine::MouseButtonEvent e;
    e.button = engine::MouseButton::Left;
    e.pressed = down;
    e.position = window_point;
    tree->push_input(e);
  };
  auto centre_of = [this](const Control* c) { return window->canvas_to_window().apply(c->global_rect().center()); };

  for (const engine::Vec2 p : {engine::Vec2{160, 420}, engine::Vec2{640, 300}, engine::Vec2{1000, 420}}) {
    EXPECT_EQ(window->hit_test(window->window_to_canvas(p)), nullptr) << p.x << "," << p.y;
    mouse(p, true);
    EXPECT_FALSE(tree->is_input_handled()) << p.x << "," << p.y;
    EXPECT_TRUE(hunt->pointer_held) << p.x << "," << p.y;
    EXPECT_TRUE(hunt->player->has_point_target());
    mouse(p, false);
    EXPECT_FALSE(hunt->pointer_held);
    hunt->player->stop_input();
  }

  // The corner buttons keep their presses and do not aim the shark.
  auto* cloud = find("CloudStatusButton");
  ASSERT_NE(cloud, nullptr);
  ASSERT_NE(lobby->toggle, nullptr);
  for (Control* c : {cloud, static_cast<Control*>(lobby->toggle)}) {
    mouse(centre_of(c), true);
    EXPECT_TRUE(tree->is_input_handled()) << c->name();
    mouse(centre_of(c), false);
    EXPECT_FALSE(hunt->pointer_held) << c->name();
    EXPECT_FALSE(hunt->player->has_point_target()) << c->name();
    // The cloud-save dialog it opened closes again.
    if (auto* d = find("CloudSaveDialog"); d && d->is_visible()) press("CloudAction_later");
  }
  // The lobby card, open over the hunt, takes the presses over the water;
  // closed again, the water steers again.
  frame();
  EXPECT_TRUE(lobby->is_open());
  mouse({160, 420}, true);
  mouse({160, 420}, false);
  EXPECT_FALSE(hunt->player->has_point_target());
  lobby->hide_panel();
  frame();
  ASSERT_FALSE(lobby->is_open());
  mouse({160, 420}, true);
  EXPECT_TRUE(hunt->pointer_held);
  mouse({160, 420}, false);
}

// The arrows and the left stick steer the shark: with nothing focused in a
// hunt they must not move the focus onto a corner control over the game (the
// next Space, Enter or A would press it instead of biting).
TEST_F(ShellFixture, ArrowsAndStickInAHuntReachTheHuntNotTheCornerButtons) {
  start();
  tree->root()->add_child(std::make_unique<TavrikLobbyPanel>());
  frame();
  press("DiveIn");
  frames_until_loaded();
  ASSERT_NE(boot->game.get(), nullptr);
  ASSERT_TRUE(boot->game->initialized);
  window->set_focus(nullptr);
  for (const engine::Key key : {engine::Key::Left, engine::Key::Right, engine::Key::Up, engine::Key::Down}) {
    engine::KeyEvent e;
    e.key = key;
    e.pressed = true;
    tree->push_input(e);
    EXPECT_FALSE(tree->is_input_handled()) << int(key);
    EXPECT_EQ(window->focus_owner(), nullptr) << int(key);
    e.pressed = false;
    tree->push_input(e);
  }
  for (const double value : {0.0, -0.9, 0.0, 0.9}) {
    engine::PadAxisEvent a;
    a.axis = engine::PadAxis::LeftX;
    a.value = value;
    tree->push_input(a);
    EXPECT_FALSE(tree->is_input_handled()) << value;
    EXPECT_EQ(window->focus_owner(), nullptr) << value;
  }
}

TEST_F(ShellFixture, StaleLoadsChangeNothing) {
  Build build;
  start(
      [&](Boot& b) { b.begin_seam = [&build](BeachGame& g, VoyageSave&, bool) { return waiting_begin(g, &build); }; });
  // A return to shore during the two frames: no hunt of that load ever shows up.
  press("DiveIn");
  boot->_show_menu();
  frames(4);
  EXPECT_EQ(boot->game.get(), nullptr);
  EXPECT_FALSE(boot->loading);
  // A restart overtaken by a return to shore starts nothing.
  boot->_restart();
  boot->_show_menu();
  frames(3);
  EXPECT_FALSE(boot->loading);
  EXPECT_EQ(boot->game.get(), nullptr);
  // A build that ends after a newer load began leaves its hunt inert.
  press("DiveIn");
  frames(2);
  BeachGame* first = boot->game.get();
  ASSERT_NE(first, nullptr);
  const engine::Handle<BeachGame> first_handle(first);
  build.answer = true;
  boot->_online_start(false);  // the first hunt is detached and freed at the frame's end
  build.release.emit();        // ...but its build answers before that
  EXPECT_FALSE(first->initialized);
  frames(3);
  ASSERT_NE(boot->game.get(), nullptr);
  EXPECT_FALSE(first_handle.is_valid());
  build.release.emit();
  EXPECT_TRUE(boot->game->initialized);
  EXPECT_FALSE(boot->loading);
}

TEST_F(ShellFixture, FailedBuildShowsItsReasonAndKeepsTheRoute) {
  Build build;
  build.answer = false;
  start(
      [&](Boot& b) { b.begin_seam = [&build](BeachGame& g, VoyageSave&, bool) { return waiting_begin(g, &build); }; });
  boot->_track_from_shore("");
  frame();
  press("CloseDialog");
  press("DiveIn");
  frames(2);
  build.release.emit();
  frame();
  EXPECT_EQ(heading(), "The coast could not open");
  EXPECT_EQ(boot->_menu_error_message, build.error);
  EXPECT_TRUE(boot->pending_expedition_requested) << "a failed load leaves the route pending";
  EXPECT_EQ(boot->game.get(), nullptr);
  // "Try again" repeats a new voyage.
  build.answer = true;
  press("TryAgain");
  frames(2);
  build.release.emit();
  EXPECT_TRUE(boot->game->initialized);
  EXPECT_FALSE(boot->pending_expedition_requested);

  // A hunt scene that cannot be made, and one that is not a hunt.
  const Boot::HuntFactory saved = Boot::hunt_factory;
  for (bool missing : {true, false}) {
    Boot::hunt_factory = [missing]() -> std::unique_ptr<engine::Node> {
      if (missing) return nullptr;
      return std::make_unique<engine::Node>("NotAHunt");
    };
    boot->_show_menu();
    press("DiveIn");
    frames(3);
    EXPECT_EQ(boot->_menu_error_message,
              missing ? std::string(Boot::SCENE_MISSING_MESSAGE) : std::string(Boot::NOT_A_HUNT_MESSAGE));
    EXPECT_EQ(find("NotAHunt"), nullptr);
  }
  Boot::hunt_factory = saved;
}

TEST_F(ShellFixture, WindowCloseSavesAndAsksWhenTheSaveFails) {
  start();
  // No hunt: close at once.
  engine::OS::get().request_window_close();
  EXPECT_TRUE(engine::OS::get().quit_requested());
  engine::OS::get().reset();
  window.reset();
  tree.reset();
  tree = std::make_unique<engine::SceneTree>(&clock);
  window = std::make_unique<engine::ui::UiWindow>(*tree);
  window->set_window_size(320, 180);
  bool save_ok = false;
  start([&](Boot& b) { b.save_seam = [&save_ok](BeachGame&) { return save_ok; }; });
  press("DiveIn");
  frames_until_loaded();
  ASSERT_TRUE(boot->game->initialized);
  engine::OS::get().request_window_close();
  frame();
  EXPECT_FALSE(engine::OS::get().quit_requested());
  ASSERT_NE(boot->quit_dialog, nullptr);
  EXPECT_TRUE(boot->quit_dialog->is_visible());
  // Clamped to the small canvas.
  const engine::ui::Rect r = boot->quit_dialog->global_rect();
  EXPECT_LE(r.w, 320.0);
  EXPECT_LE(r.h, 180.0);
  EXPECT_GE(r.x, 0.0);
  EXPECT_GE(r.y, 0.0);
  press("KeepPlaying");
  EXPECT_FALSE(boot->quit_dialog->is_visible());
  EXPECT_TRUE(boot->game->initialized);
  // A second request shows the same dialog; confirming quits.
  engine::ui::ModalDialog* first = boot->quit_dialog;
  engine::OS::get().request_window_close();
  frame();
  EXPECT_EQ(boot->quit_dialog, first);
  EXPECT_TRUE(first->is_visible());
  press("CloseWithoutSaving");
  EXPECT_TRUE(engine::OS::get().quit_requested());
  EXPECT_FALSE(boot->game->initialized);
}

TEST_F(ShellFixture, HooksAndNotificationsReachOnlyAnInitializedHunt) {
  start();
  EXPECT_TRUE(boot->orvane_online_capture().empty());
  boot->orvane_online_apply(engine::Json::object());  // no hunt: dropped
  press("DiveIn");
  frames_until_loaded();
  ASSERT_TRUE(boot->game->initialized);
  EXPECT_TRUE(boot->orvane_online_capture().is_object());
  engine::OS::get().focus_lost.emit();
  engine::OS::get().application_paused.emit();
}

TEST_F(ShellFixture, CloudSaveNodeIsRestyledOnceThreeFramesAfterStart) {
  // A first start attaches the game's own cloud-save node.
  start();
  frames(4);
  // With it: the status button is pinned with one cloud icon, once per run.
  // The shell attached the game's own cloud-save node; a plain one of the
  // same name takes its place, so the shell keeps it and styles it.
  tree->set_current_scene(nullptr);
  if (engine::Node* attached = tree->root()->find_child(OceanAccountStyle::NODE, engine::ChildSearch::Children))
    attached->queue_free();
  frame();
  auto node = std::make_unique<Control>(std::string(OceanAccountStyle::NODE));
  auto* status = node->add_child(std::make_unique<Button>("Cloud save", "Status"));
  auto* other = node->add_child(std::make_unique<Button>("Later", "Other"));
  auto* cloud = tree->root()->add_child(std::move(node));
  start();
  frames(1);
  EXPECT_FALSE(OceanAccountStyle::is_styled(cloud)) << "waits three frames";
  frames(3);
  EXPECT_TRUE(OceanAccountStyle::is_styled(cloud));
  EXPECT_NE(cloud->theme(), nullptr);
  EXPECT_DOUBLE_EQ(status->custom_minimum_size().x, 190.0);
  EXPECT_DOUBLE_EQ(status->custom_minimum_size().y, 46.0);
  EXPECT_DOUBLE_EQ(other->custom_minimum_size().y, 46.0);
  EXPECT_DOUBLE_EQ(status->offset(engine::ui::Side::Left), -204);
  EXPECT_DOUBLE_EQ(status->offset(engine::ui::Side::Bottom), 58);
  EXPECT_DOUBLE_EQ(status->anchor(engine::ui::Side::Left), 1.0);
  auto count_icons = [&] {
    int n = 0;
    for (const auto& c : status->children()) n += dynamic_cast<OceanHUDGlyph*>(c.get()) != nullptr;
    return n;
  };
  EXPECT_EQ(count_icons(), 1);
  EXPECT_EQ(other->child_count(), 0u);
  // A scene restart styles nothing a second time.
  tree->change_scene(Boot::scene_factory());
  frames(6);
  EXPECT_EQ(count_icons(), 1);
}

TEST(DenCatalogTest, ChipsColumnsAndPortraitPaths) {
  EXPECT_EQ(DenCatalog::columns_for(1051), 3);
  EXPECT_EQ(DenCatalog::columns_for(1050), 2);
  EXPECT_EQ(DenCatalog::columns_for(721), 2);
  EXPECT_EQ(DenCatalog::columns_for(720), 1);
  engine::Node parent;
  engine::Json stats = {{"speed_multiplier", 1.15},
                        {"turn_multiplier", 1.12},
                        {"size_multiplier", 0.94},
                        {"bite_cooldown_multiplier", 1.06}};
  auto texts = [](engine::ui::FlowContainer* row) {
    std::vector<std::string> out;
    for (const auto& badge : row->children())
      for (const auto& l : badge->children())
        if (auto* label = dynamic_cast<Label*>(l.get()))
          out.push_back(label->text() + "|" + label->font_color().to_text());
    return out;
  };
  const std::string teal = OceanUI::TEAL.to_text(), danger = OceanUI::DANGER.to_text(),
                    muted = OceanUI::MUTED.to_text();
  EXPECT_EQ(texts(DenCatalog::chips(&parent, stats, 0)),
            (std::vector<std::string>{"Cruise +15%|" + teal, "Bite interval +6%|" + danger, "Turning +12%|" + teal,
                                      "Body size -6%|" + muted}));
  EXPECT_EQ(texts(DenCatalog::chips(&parent, stats, 3)).size(), 3u);
  EXPECT_EQ(texts(DenCatalog::chips(&parent, {{"speed_multiplier", 1.0}, {"starting_growth", 0}}, 0)),
            (std::vector<std::string>{"Balanced starting form|" + teal}));
  EXPECT_EQ(DenCatalog::chip_text("starting_growth", 45), "Start growth +45");
  EXPECT_EQ(DenCatalog::chip_text("damage_multiplier", 0.88), "Damage taken -12%");
  // Only ids of the form table become picture paths.
  EXPECT_EQ(DenPortrait::portrait_path("cobalt_dash"), "art/assets/ui/forms/cobalt_dash.png");
  for (const char* id : {"../../etc/passwd", "reef_spark/../x", "", "unknown_form"})
    EXPECT_EQ(DenPortrait::portrait_path(id), "") << id;
  EXPECT_TRUE(DenPortrait::tint_for("unknown_form").is_equal_approx(DenPortrait::tint_for("reef_spark")));
}

TEST_F(ShellFixture, PortraitRemovedBeforeItsLoadLoadsNothing) {
  start();
  frames(3);  // the menu's own portrait has loaded
  const size_t cached = DenPortrait::cache().size();
  auto holder = std::make_unique<Control>("Holder");
  auto* p = holder->add_child(std::make_unique<DenPortrait>("cobalt_dash"));
  auto* h = tree->root()->add_child(std::move(holder));
  engine::NodePtr kept = tree->root()->remove_child(h);  // out of the tree, still alive
  frames(3);
  EXPECT_EQ(DenPortrait::cache().size(), cached);
  EXPECT_FALSE(p->load_finished());
}

}  // namespace
}  // namespace tavrik

namespace tavrik {
namespace {

// A stand-in room session at the root, reached through the shell's ports.
struct FakeRoom : engine::Node {
  FakeRoom() : Node(std::string(Boot::ROOM_SESSION)) {}
  engine::Signal<bool> session_started;
  engine::Signal<> session_ended;
  int panels = 0;
};

TEST_F(ShellFixture, RoomSessionStartsAndEndsCrewHunts) {
  auto* room = tree->root()->add_child(std::make_unique<FakeRoom>());
  const auto saved = Boot::room_session_ports;
  Boot::room_session_ports = [](engine::Node& n) {
    auto& r = static_cast<FakeRoom&>(n);
    Boot::RoomSessionPorts p;
    p.session_started = &r.session_started;
    p.session_ended = &r.session_ended;
    p.show_panel = [&r] { ++r.panels; };
    return p;
  };
  start();
  EXPECT_TRUE(boot->room_session_connected());
  press("OpenMultiplayer");
  EXPECT_EQ(room->panels, 1);
  room->session_started.emit(true);
  EXPECT_TRUE(boot->loading);
  frames(3);
  ASSERT_NE(boot->game.get(), nullptr);
  room->session_ended.emit();
  EXPECT_EQ(boot->game.get(), nullptr);
  EXPECT_TRUE(boot->menu->is_visible());
  Boot::room_session_ports = saved;
}

TEST_F(ShellFixture, LabOpenerFailsWithItsSentence) {
  start();
  const engine::SceneFactory saved = Boot::lab_factory;
  Boot::lab_factory = [] { return std::unique_ptr<engine::Node>(); };
  boot->_open_lab();
  EXPECT_EQ(boot->_menu_error_message, Boot::LAB_FAILED_MESSAGE);
  EXPECT_EQ(boot->error_label->text(), Boot::LAB_FAILED_MESSAGE);
  EXPECT_EQ(tree->current_scene(), boot);
  Boot::lab_factory = saved;
}

TEST_F(ShellFixture, LabOpensAndLeavesBackToAFreshShell) {
  start();
  boot->_open_lab();
  frame();
  auto* lab = dynamic_cast<SharkLab*>(tree->current_scene());
  ASSERT_NE(lab, nullptr);
  lab->leave();
  frame();
  boot = dynamic_cast<Boot*>(tree->current_scene());
  ASSERT_NE(boot, nullptr) << "the lab returns to the shell";
  frames(2);
  EXPECT_NE(find<engine::ui::Button>("DiveIn"), nullptr);
}

// The expedition page keeps its scroll position across the rebuild after a
// Track press, and every row's button can be scrolled into the page.
TEST_F(ShellFixture, ExpeditionPageKeepsItsScrollAndShowsTheLastRow) {
  for (const engine::Vec2 size : {engine::Vec2{1280, 720}, engine::Vec2{640, 360}}) {
    SCOPED_TRACE(size.x);
    window->set_window_size(int(size.x), int(size.y));
    start();
    boot->_show_den("expedition");
    frames(2);
    engine::ui::ScrollContainer* scroll = boot->_modal_scroll;
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->max_scroll(), 0.0);
    std::vector<Button*> tracks;
    for_each_button(boot->_modal_body, "Track", tracks);
    ASSERT_GE(tracks.size(), 2u);
    // The last row: scrolled to the page's end, its button shows whole.
    const std::string last_card = tracks.back()->parent()->parent()->parent()->name();
    scroll->set_scroll(scroll->max_scroll());
    frame();
    const auto inside = [&](Control* c) {
      const engine::ui::Rect view = boot->_modal_scroll->global_rect().grown(0.5);
      const engine::ui::Rect r = c->global_rect();
      return view.has_point(r.position()) && view.has_point(r.end());
    };
    EXPECT_TRUE(inside(tracks.back())) << last_card;
    const double at = scroll->scroll();
    tracks.back()->press();
    frames(2);
    EXPECT_EQ(den_message(), "Route marked. Dive in or continue to follow it.");
    ASSERT_NE(boot->_modal_scroll, nullptr);
    EXPECT_NEAR(boot->_modal_scroll->scroll(), std::min(at, boot->_modal_scroll->max_scroll()), 0.5)
        << "the rebuilt page stays where the player was";
    std::vector<Button*> after;
    for_each_button(boot->_modal_body, "Track", after);
    ASSERT_EQ(after.size(), tracks.size());
    EXPECT_EQ(after.back()->text(), "Tracking");
    boot->_modal_scroll->set_scroll(boot->_modal_scroll->max_scroll());
    frame();
    EXPECT_TRUE(inside(after.back())) << "the Tracking button of " << last_card << " is reachable";
    auto* clear = find<Button>("ClearRoute");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(inside(clear));
    tree->set_current_scene(nullptr);
    frame();
  }
}

}  // namespace
}  // namespace tavrik
