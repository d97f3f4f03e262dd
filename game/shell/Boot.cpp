#include "game/shell/Boot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/core/Log.h"
#include "engine/os/OS.h"
#include "engine/ui/CenterContainer.h"
#include "engine/ui/CheckButton.h"
#include "engine/ui/ColorRect.h"
#include "engine/ui/GridContainer.h"
#include "engine/ui/UiWindow.h"
#include "game/lab/SharkLab.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/DenCatalog.h"
#include "game/interface/DenPortrait.h"
#include "game/interface/ExpeditionJournal.h"
#include "game/interface/GraphicsPanel.h"
#include "game/interface/OceanAccountStyle.h"
#include "game/online/TavrikRoomSession.h"
#include "game/online/TavrikCloudSave.h"
#include "game/interface/OceanOrnament.h"
#include "game/interface/OceanUI.h"
#include "game/interface/OceanUIScale.h"
#include "game/interface/ShoreBackdrop.h"
#include "game/model/VoyageContent.h"
#include "game/model/VoyageSave.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::VBoxContainer;

Boot::HuntFactory Boot::hunt_factory = [] { return std::unique_ptr<engine::Node>(new BeachGame()); };
engine::SceneFactory Boot::lab_factory = [] {
  // The lab leaves by starting a fresh shell from the beginning.
  SharkLab::set_return_scene(Boot::scene_factory());
  return std::unique_ptr<engine::Node>(new SharkLab());
};
std::function<Boot::RoomSessionPorts(engine::Node&)> Boot::room_session_ports;

void Boot::wire_room_session() {
  room_session_ports = [](engine::Node& node) {
    RoomSessionPorts ports;
    auto* session = dynamic_cast<TavrikRoomSession*>(&node);
    if (!session || session->off()) return ports;
    ports.session_started = &session->session_started;
    ports.session_ended = &session->session_ended;
    if (session->panel_port) ports.show_panel = [session] { session->panel_port->show_panel(); };
    return ports;
  };
  // The hooks are taken and called at once, within one step of the session.
  TavrikRoomSession::default_scene_hooks = [](engine::Node* scene) {
    OrvaneSceneHooks hooks;
    if (auto* boot = dynamic_cast<Boot*>(scene)) {
      hooks.capture = [boot] { return boot->orvane_online_capture(); };
      hooks.capture_text = [boot] { return boot->orvane_online_capture_text(); };
      hooks.apply = [boot](const Json& s) { boot->orvane_online_apply(s); };
      hooks.action = [boot](const Json& a, const std::string& id) { boot->orvane_online_action(a, id); };
    } else if (auto* hunt = dynamic_cast<BeachGame*>(scene)) {
      hooks.capture = [hunt] { return hunt->orvane_online_capture(); };
      hooks.capture_text = [hunt] { return hunt->orvane_online_capture_text(); };
      hooks.apply = [hunt](const Json& s) { hunt->orvane_online_apply(s); };
      hooks.action = [hunt](const Json& a, const std::string& id) { hunt->orvane_online_action(a, id); };
    }
    return hooks;
  };
}

Boot::Assembly Boot::assemble(engine::SceneTree& tree) {
  Assembly made;
  wire_room_session();
  made.cloud_save = TavrikCloudSave::attach(&tree);
  made.room_session = TavrikRoomSession::attach(&tree);
  // The shell is the main scene, made from its factory so a reload starts it afresh.
  tree.change_scene(scene_factory());
  return made;
}

namespace {

constexpr const char* HELP_TITLE = "HUNTER\xE2\x80\x99S FIELD NOTES";

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string fmt(const char* pattern, long long a) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a);
  return buf;
}

std::string fmt(const char* pattern, long long a, long long b) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a, b);
  return buf;
}

std::string fmt(const char* pattern, long long a, long long b, long long c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

// A whole number of a real for display, with non-finite and huge values held.
long long whole(double v, bool floor_it = false) {
  if (!std::isfinite(v)) return 0;
  v = floor_it ? std::floor(v) : std::round(v);
  if (v > 9e15) return 9000000000000000LL;
  if (v < -9e15) return -9000000000000000LL;
  return static_cast<long long>(v);
}

long long coins_of(const VoyageSave& profile) { return engine::whole_or(profile.state, "coins", 0); }

Label* add_label(engine::Node* parent, std::string text, int size, Color tint, LabelWrap wrap = LabelWrap::SingleLine) {
  return parent->add_child(OceanUI::label(std::move(text), size, tint, wrap == LabelWrap::Words));
}

template <class F>
void for_each_named(engine::Node* root, std::string_view name, F&& fn) {
  if (!root) return;
  for (const auto& child : root->children()) {
    if (child->name() == name) fn(child.get());
    for_each_named(child.get(), name, fn);
  }
}

// Overrides are written only when they change: each write re-measures the
// branch and would ask for another layout pass.
void set_font(Control* c, int size) {
  if (c && !(c->has_theme_font_size_override("font_size") && c->get_theme_font_size("font_size") == size))
    c->add_theme_font_size_override("font_size", size);
}

void set_separation(Control* c, int value) {
  if (c && c->get_theme_constant("separation") != value) c->add_theme_constant_override("separation", value);
}

void full_rect(Control* c) { c->set_anchors_and_offsets_full_rect(); }

// A button of the den's tab row and the like: fixed height, small font.
void tab_look(Button* b, int font, double height) {
  set_font(b, font);
  b->set_custom_minimum_size({0, height});
}

struct HelpCard {
  const char* icon;
  const char* heading;
  const char* keys;
  const char* body;
};

constexpr HelpCard HELP_CARDS[] = {
    {"dive", "MOVE & BOOST", "WASD / arrows \xC2\xB7 left stick \xC2\xB7 click or drag",
     "Hold Shift, BOOST or the right trigger to surge; letting go recovers energy. Build speed and aim upward to "
     "breach."},
    {"bite", "FEED & GROW", "Auto bite \xC2\xB7 Space \xC2\xB7 controller A",
     "Eating smaller creatures refills hunger and grows your shark. Larger prey need more growth. Health recovery "
     "pauses for eight seconds after a hit."},
    {"stamina", "FEAST MODE", "Chain meals within five seconds",
     "Feeding fills the feast meter. Feast mode lasts eight seconds with free boosting, triple meal score and larger "
     "predators on the menu."},
    {"expedition", "EXPLORE THE COAST", "M \xC2\xB7 Coast map    /    G \xC2\xB7 Field guide",
     "Twelve regions hide guardian fights, Tidepearls and secret sites. Farther shores bring stronger threats, and "
     "breach training opens higher routes."},
    {"crew", "HUNT TOGETHER", "PvE cooperation \xC2\xB7 PvP rivalry",
     "Room hunts share a starter loadout, and the crew keeps swimming while menus are open. Each player earns their "
     "own marks without replacing their solo hunt."},
    {"settings", "KEEP YOUR PROGRESS", "Escape / Start \xC2\xB7 Pause",
     "Solo hunts, marks, upgrades and gameplay preferences sync with your account and keep an offline cache. Graphics "
     "preferences stay on this device."},
};

struct DenSection {
  const char* key;
  const char* heading;
  const char* caption;
  const char* icon;
};

constexpr DenSection DEN_SECTIONS[] = {
    {"forms", "THE ZIDUZ ADE", "Sharks", "shark"},
    {"upgrades", "TRAINING", "Training", "training"},
    {"gear", "GEAR LOCKER", "Gear", "gear"},
    {"difficulty", "CHOOSE YOUR CURRENT", "Difficulty", "stamina"},
    {"expedition", "EXPEDITION", "Expedition", "expedition"},
    {"missions", "CONTRACT BOARD", "Contracts", "contracts"},
    {"settings", "SETTINGS", "Settings", "settings"},
};

struct ToggleRow {
  const char* caption;
  const char* key;
  bool fallback;
};

constexpr ToggleRow SETTING_TOGGLES[] = {
    {"Quick tips", "hints", true},
    {"Auto bite", "auto_bite", true},
    {"Ocean audio", "sound", true},
    {"Gentler effects", "reduced_effects", false},
};

bool setting_of(const VoyageSave& profile, const char* key, bool fallback) {
  const Json* settings = engine::find_key(profile.state, "settings");
  return settings ? engine::bool_or(*settings, key, fallback) : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------
// start-up and lifetime

Boot::Boot() : Control("Boot") {}

Boot::~Boot() = default;

engine::SceneFactory Boot::scene_factory() {
  return [] { return std::unique_ptr<engine::Node>(new Boot()); };
}

void Boot::_enter_tree() {
  Control::_enter_tree();
  // 1. Fill the window; the pointer passes through the shell's own area. A
  // press on a control that only passes it on is still taken by the UI, so
  // the shell ignores the mouse: a press on open water then reaches the hunt
  // (pointer steering), while the controls above still take their own.
  full_rect(this);
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // 2. The window scaling, applied at once so later layouts read the scaled size.
  if (!find_child("OceanUIScale", engine::ChildSearch::Children)) add_child(std::make_unique<OceanUIScale>());
  // 3. The shared theme.
  set_theme(OceanUI::ocean_theme());
  // 4. The close path decides what a window-close request does.
  engine::OS& os = engine::OS::get();
  os.set_auto_accept_quit(false);
  connections_.emplace_back(os.close_requested.connect(this, [this] { _on_close_request(); }));
  connections_.emplace_back(os.focus_lost.connect(this, [this] {
    if (BeachGame* g = game.get(); g && g->initialized) g->notify_focus_lost();
  }));
  connections_.emplace_back(os.application_paused.connect(this, [this] {
    if (BeachGame* g = game.get(); g && g->initialized) g->notify_application_paused();
  }));
  // 5. Resizes run the layout pass at once.
  connections_.emplace_back(resized.connect(this, [this] { _layout_ui(); }));
  // 6. The profile (reads the coast data's keys, then the save file).
  if (!profile) profile = std::make_unique<VoyageSave>();
  // 7. The cloud-save node lives at the root, beside the scene, so a restore's
  // scene reload keeps it (the start-up put it there before the account
  // client could bind one of its own; a shell made without the start-up
  // gets it here). The restyling waits three frames on its own.
  TavrikCloudSave::attach(tree());
  OceanAccountStyle::attach(this);
  // 8. The shore menu.
  _show_menu();
  // 9. The room session's signals, when online play exists.
  _connect_room_session();
}

void Boot::_exit_tree() {
  // A replaced shell takes its hunt with it: the hunt does no further work.
  if (BeachGame* g = game.get()) g->initialized = false;
  connections_.clear();
  room_connected_ = false;
  engine::OS::get().set_auto_accept_quit(true);
  Control::_exit_tree();
}

void Boot::_connect_room_session() {
  room_connected_ = false;
  if (!tree() || !room_session_ports) return;
  engine::Node* session = tree()->root()->find_child(ROOM_SESSION, engine::ChildSearch::Children);
  if (!session) return;
  RoomSessionPorts ports = room_session_ports(*session);
  if (ports.session_started)
    connections_.emplace_back(ports.session_started->connect(this, [this](bool host) { _online_start(host); }));
  if (ports.session_ended) connections_.emplace_back(ports.session_ended->connect(this, [this] { _show_menu(); }));
  room_connected_ = ports.session_started || ports.session_ended;
}

// ---------------------------------------------------------------------------------
// loading a hunt

void Boot::_start(bool resume_voyage) {
  if (loading) return;
  _close_help();
  last_resume = resume_voyage;
  loading = true;
  loading_time = 0.0;
  last_stage = std::string(FIRST_STAGE);
  if (menu) menu->hide();
  _loading_card();
  const uint64_t generation = ++load_generation_;
  start_task(_load(generation, resume_voyage));
}

engine::Task<void> Boot::_load(uint64_t generation, bool resume) {
  engine::SceneTree* t = tree();
  if (!t) co_return;
  // Two rendered frames, so the card is on screen before the synchronous load.
  for (int i = 0; i < 2; ++i) {
    co_await t->next_frame();
    if (generation != load_generation_) co_return;
  }
  std::unique_ptr<engine::Node> scene = hunt_factory ? hunt_factory() : nullptr;
  if (!scene) {
    _load_failure(std::string(SCENE_MISSING_MESSAGE));
    co_return;
  }
  auto* hunt = dynamic_cast<BeachGame*>(scene.get());
  if (!hunt) {
    // Not a hunt: discarded without ever being asked to save.
    scene.reset();
    _load_failure(std::string(NOT_A_HUNT_MESSAGE));
    co_return;
  }
  // The hunt is the scene itself: its ownership passes to the tree.
  add_child(std::unique_ptr<BeachGame>(static_cast<BeachGame*>(scene.release())));
  game = hunt;
  hunt->load_progress.connect(this, [this](double f, const std::string& m) { _progress(f, m); });
  hunt->return_to_shore.connect(this, [this] { _show_menu(); });
  hunt->new_voyage_requested.connect(this, [this] { _restart(); });
  // The build belongs to the hunt: freeing the hunt cancels it.
  hunt->start_task(_await_begin(engine::Handle<Boot>(this), engine::Handle<BeachGame>(hunt), generation, resume));
}

engine::Task<void> Boot::_await_begin(engine::Handle<Boot> boot, engine::Handle<BeachGame> hunt, uint64_t generation,
                                      bool resume) {
  Boot* shell = boot.get();
  BeachGame* g = hunt.get();
  if (!shell || !g || !shell->profile) co_return;
  engine::Task<bool> build =
      shell->begin_seam ? shell->begin_seam(*g, *shell->profile, resume) : g->begin(*shell->profile, resume);
  const bool ok = co_await build;
  // The hunt lives (this task is its own); the shell may have gone.
  if (g = hunt.get(); !g) co_return;
  if (Boot* after = boot.get()) {
    after->_finish_load(generation, g, ok);
  } else {
    g->initialized = false;
  }
}

void Boot::_finish_load(uint64_t generation, BeachGame* hunt, bool ok) {
  if (generation != load_generation_ || game.get() != hunt) {
    // A load that is no longer current changes nothing; its hunt stays inert.
    hunt->initialized = false;
    return;
  }
  if (!ok) {
    _load_failure(hunt->load_error);
    return;
  }
  if (pending_expedition_requested) {
    const std::string target = pending_expedition_target;
    pending_expedition_target.clear();
    pending_expedition_requested = false;
    hunt->track_expedition(target);
  }
  if (!unseen_save_issue_.empty()) {
    hunt->report_save_failure(unseen_save_issue_);
    unseen_save_issue_.clear();
  }
  loading = false;
  _clear_overlay();
}

void Boot::_progress(double fraction, const std::string& message) {
  if (!loading) return;
  loading_time = 0.0;
  last_stage = message;
  if (load_label) load_label->set_text(message);
  double f = std::isfinite(fraction) ? fraction : 0.0;
  if (f < 0.0) f = 0.0;
  else if (f > 1.0) f = 1.0;
  if (load_bar) load_bar->set_value(f * 100.0);
}

void Boot::process(double dt) {
  if (!loading) return;
  // The shell is paused with the tree, so the watchdog does not count then.
  if (tree() && tree()->paused()) return;
  if (std::isfinite(dt) && dt > 0.0) loading_time += dt;
  if (loading_time > WATCHDOG_SECONDS) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "The coast stopped responding while %s. Return to shore and retry; this is not a completed load.",
                  lower(last_stage).c_str());
    _load_failure(buf);
  }
}

void Boot::_load_failure(const std::string& message) {
  _show_menu();
  _set_save_issue(message);
  engine::ui::VBoxContainer* body = _message("The coast could not open", message);
  auto* row = body->add_child(std::make_unique<HBoxContainer>("FailureActions"));
  Button* retry = OceanUI::accent_button(
      "Try again", [this] { _start(last_resume); }, row);
  retry->set_name("TryAgain");
  retry->set_h_size_flags(engine::ui::SizeExpandFill);
  Button* back = OceanUI::button(
      "Return to shore", [this] { _close_help(); }, row);
  back->set_name("ReturnToShore");
  back->set_h_size_flags(engine::ui::SizeExpandFill);
  _layout_ui();
  back->grab_focus();
}

void Boot::_loading_card() {
  _clear_overlay();
  const Vec2 view = _viewport();
  auto layer = std::make_unique<engine::ui::CanvasLayer>(30, "LoadingLayer");
  load_layer = add_child(std::move(layer));
  auto screen = std::make_unique<Control>("LoadScreen");
  full_rect(screen.get());
  screen->set_mouse_filter(engine::ui::MouseFilter::Stop);
  load_screen = load_layer->add_child(std::move(screen));
  auto* back = load_screen->add_child(std::make_unique<engine::ui::ColorRect>(Color::hex(0x061a29), "LoadBackground"));
  full_rect(back);
  back->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // The ornament sits directly above the opaque background, where it shows.
  OceanOrnament* ornament = OceanUI::ornament(load_screen, "hero", OceanUI::TEAL);
  load_screen->move_child(ornament, 1);
  auto* centre = load_screen->add_child(std::make_unique<engine::ui::CenterContainer>("LoadCentre"));
  full_rect(centre);
  auto* column = centre->add_child(std::make_unique<VBoxContainer>("LoadColumn"));
  column->set_custom_minimum_size({std::min(640.0, std::max(0.0, view.x - 64.0)), 0});
  column->add_theme_constant_override("separation", 12);
  const std::string form = engine::text_or(profile->state, "selected_form", VoyageContent::DEFAULT_FORM);
  DenCatalog::portrait(column, form, std::min(220.0, 0.3 * view.y));
  add_label(column, "INTO THE CURRENT", 29, OceanUI::GOLD);
  load_label = add_label(column, last_stage, 17, OceanUI::PAPER, LabelWrap::Words);
  load_label->set_name("LoadStatus");
  auto bar = OceanUI::meter(OceanUI::TEAL);
  bar->set_name("LoadBar");
  bar->set_min(0);
  bar->set_max(100);
  bar->set_value(0);
  bar->set_custom_minimum_size({110, 10});
  load_bar = column->add_child(std::move(bar));
  add_label(column, "Feed. Grow. Explore beyond the horizon.", 13, OceanUI::MUTED, LabelWrap::Words);
}

void Boot::_clear_overlay() {
  if (load_layer) {
    load_layer->queue_free();
    load_layer = nullptr;
  }
  load_screen = nullptr;
  load_label = nullptr;
  load_bar = nullptr;
}

// ---------------------------------------------------------------------------------
// ending a hunt

bool Boot::_leave_hunt(bool save) {
  BeachGame* g = game.get();
  game.reset();
  if (!g) return true;
  const bool saved = !save || _save_game(*g);
  g->initialized = false;
  g->queue_free();
  return saved;
}

bool Boot::_save_game(BeachGame& hunt) { return save_seam ? save_seam(hunt) : hunt.save_progress(); }

void Boot::_show_menu() {
  ++load_generation_;  // any current load ends here
  loading = false;
  _clear_overlay();
  _close_help();
  _leave_hunt(true);
  _build_menu();
  // A failure that no hunt got to show: the menu shows it when the profile
  // has no newer sentence of its own.
  if (!unseen_save_issue_.empty()) {
    if (profile->last_error.empty()) _set_save_issue(unseen_save_issue_);
    unseen_save_issue_.clear();
  }
}

void Boot::_restart() {
  BeachGame* g = game.get();
  game.reset();
  if (g) {
    g->initialized = false;
    g->queue_free();
  }
  const uint64_t generation = ++load_generation_;
  start_task(_restart_after_frame(generation));
}

engine::Task<void> Boot::_restart_after_frame(uint64_t generation) {
  engine::SceneTree* t = tree();
  if (!t) co_return;
  co_await t->next_frame();
  if (generation != load_generation_) co_return;
  _start(false);
}

void Boot::_online_start(bool host) {
  (void)host;  // the new hunt reads its role from the room session itself
  // The crew hunt's first good write would clear the profile's sentence
  // before anyone read it: keep it until the player is shown it.
  if (!_leave_hunt(true) && profile) unseen_save_issue_ = profile->last_error;
  loading = false;
  ++load_generation_;
  _start(false);
}

// ---------------------------------------------------------------------------------
// scene hooks and platform notifications

Json Boot::orvane_online_capture() {
  BeachGame* g = game.get();
  if (g && g->initialized) return g->orvane_online_capture();
  return Json::object();
}

std::string Boot::orvane_online_capture_text() {
  BeachGame* g = game.get();
  if (g && g->initialized) return g->orvane_online_capture_text();
  return "{}";
}

void Boot::orvane_online_apply(const Json& snapshot) {
  if (BeachGame* g = game.get(); g && g->initialized) g->orvane_online_apply(snapshot);
}

void Boot::orvane_online_action(const Json& action, std::string_view player_id) {
  if (BeachGame* g = game.get(); g && g->initialized) g->orvane_online_action(action, player_id);
}

// ---------------------------------------------------------------------------------
// window close

void Boot::_on_close_request() {
  engine::OS& os = engine::OS::get();
  // The request is answered here; a later close asks again.
  os.dismiss_close_request();
  if (BeachGame* g = game.get()) {
    if (!_save_game(*g)) {
      _show_quit_dialog();
      return;
    }
    g->initialized = false;
  }
  os.request_quit();
  if (tree()) tree()->quit();
}

void Boot::_show_quit_dialog() {
  if (!quit_dialog) {
    auto dialog = std::make_unique<engine::ui::ModalDialog>("QuitDialog");
    dialog->add_theme_stylebox_override("panel", OceanUI::card(OceanUI::DEEP, 20));
    auto* column = dialog->add_child(std::make_unique<VBoxContainer>("QuitColumn"));
    add_label(column, "This voyage could not be saved", 22, OceanUI::GOLD, LabelWrap::Words);
    Label* text = add_label(column,
                            "Closing now will lose progress since the last successful save. Stay in the water to "
                            "keep playing, or close without saving.",
                            15, OceanUI::MUTED, LabelWrap::Words);
    text->set_v_size_flags(engine::ui::SizeExpandFill);
    auto* row = column->add_child(std::make_unique<HBoxContainer>("QuitActions"));
    row->set_alignment(engine::ui::BoxContainer::Alignment::End);
    Button* confirm = OceanUI::button(
        "Close without saving",
        [this] {
          if (BeachGame* g = game.get()) g->initialized = false;
          engine::OS::get().request_quit();
          if (tree()) tree()->quit();
        },
        row);
    confirm->set_name("CloseWithoutSaving");
    Button* cancel = OceanUI::accent_button(
        "Keep playing",
        [this] {
          if (quit_dialog) quit_dialog->close();
        },
        row);
    cancel->set_name("KeepPlaying");
    auto layer = std::make_unique<engine::ui::CanvasLayer>(100, "QuitLayer");
    auto* added_layer = add_child(std::move(layer));
    quit_dialog = added_layer->add_child(std::move(dialog));
  }
  // A fixed-size dialog never grows past a small logical canvas.
  const Vec2 view = _viewport();
  quit_dialog->set_custom_minimum_size({std::min(QUIT_DIALOG_WIDTH, std::max(0.0, view.x - 16.0)),
                                        std::min(QUIT_DIALOG_HEIGHT, std::max(0.0, view.y - 16.0))});
  quit_dialog->set_size(quit_dialog->custom_minimum_size());
  quit_dialog->popup_centered();
  if (auto* keep = quit_dialog->find_child_as<Button>("KeepPlaying")) keep->grab_focus();
}

// ---------------------------------------------------------------------------------
// the shore menu

Vec2 Boot::_viewport() const {
  if (engine::ui::UiWindow* w = ui_window()) {
    const Vec2 s = w->canvas_size();
    if (s.x > 0 && s.y > 0) return s;
  }
  return size().x > 0 && size().y > 0 ? size() : Vec2{1280, 720};
}

double Boot::_page_width() const { return std::min(1160.0, _viewport().x - 32.0); }

void Boot::_set_save_issue(const std::string& message) {
  _menu_error_message = message;
  if (error_label) error_label->set_text(message);
  if (_compact_error) _compact_error->set_tooltip_text(message);
  _layout_ui();
}

void Boot::_show_save_issue() { _message("SAVE ISSUE", _menu_error_message); }

void Boot::_build_menu() {
  if (menu) {
    Control* old = menu;
    menu = nullptr;
    old->queue_free();
  }
  help = nullptr;
  _menu_buttons.clear();
  _menu_link_buttons.clear();
  _menu_error_message = profile->last_error;

  auto root = std::make_unique<Control>("ShoreMenu");
  full_rect(root.get());
  root->set_mouse_filter(engine::ui::MouseFilter::Pass);
  menu = add_child(std::move(root));

  // 1. The water backdrop.
  auto water = std::make_unique<ShoreBackdrop>("MenuWater");
  full_rect(water.get());
  menu_water = menu->add_child(std::move(water));
  menu_water->set_shader_parameter("depth", 0.23f);
  menu_water->set_shader_parameter("travel", glm::vec2(140.0f, -28.0f));
  menu_water->set_shader_parameter("view_span", glm::vec2(80.0f, 45.0f));
  menu_water->set_shader_parameter("gentle", setting_of(*profile, "reduced_effects", false));
  menu_water->set_shader_parameter("detail_level", GraphicsSettings::profile().water_detail);
  // 2. The wash.
  auto* wash =
      menu->add_child(std::make_unique<engine::ui::ColorRect>(Color(0.008f, 0.035f, 0.065f, 0.46f), "MenuWash"));
  full_rect(wash);
  wash->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // 3. The hero ornament, above the backdrop and the wash (a first child would
  // be drawn beneath the opaque water and never show).
  OceanOrnament* ornament = OceanUI::ornament(menu, "hero", OceanUI::TEAL);
  menu->move_child(ornament, 2);

  // 4. The header row.
  _menu_header = menu->add_child(std::make_unique<HBoxContainer>("MenuHeader"));
  _menu_brand = add_label(_menu_header, "ORVANE  /  COASTAL ARCADE", 12, OceanUI::TEAL);
  _menu_brand->set_h_size_flags(engine::ui::SizeExpandFill);
  _menu_brand->set_vertical_alignment(engine::ui::VAlign::Center);
  _menu_brand->set_v_size_flags(engine::ui::SizeShrinkCenter);
  auto* header_spring = _menu_header->add_child(std::make_unique<Control>("HeaderSpring"));
  header_spring->set_h_size_flags(engine::ui::SizeExpandFill);
  header_spring->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  Label* marks = OceanUI::badge(_menu_header, fmt("%lld SHORE MARKS", coins_of(*profile)), OceanUI::GOLD);
  marks->set_name("MenuMarks");
  if (auto* box = dynamic_cast<Control*>(marks->parent())) box->set_v_size_flags(engine::ui::SizeShrinkCenter);

  // 5. The two-column row.
  _menu_split = menu->add_child(std::make_unique<HBoxContainer>("MenuSplit"));
  _menu_split->add_theme_constant_override("separation", 26);
  _menu_split->minimum_size_changed.connect(this, [this] { _schedule_layout(); });
  _menu_left = _menu_split->add_child(std::make_unique<VBoxContainer>("MenuLeft"));
  _menu_left->add_theme_constant_override("separation", 9);
  _menu_title = add_label(_menu_left, "TAVRIKON", 66, OceanUI::PAPER);
  _menu_subtitle = add_label(_menu_left, "TIDE HUNGER", 22, OceanUI::GOLD);
  _menu_tagline = add_label(_menu_left, "THE COAST IS YOUR HUNTING GROUND", 11, OceanUI::MUTED);
  auto spacer = std::make_unique<Control>("MenuSpacer");
  spacer->set_custom_minimum_size({0, 8});
  spacer->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  _menu_spacer = _menu_left->add_child(std::move(spacer));

  if (profile->has_voyage()) {
    auto* row = _menu_left->add_child(std::make_unique<HBoxContainer>("ContinueRow"));
    row->add_theme_constant_override("separation", 6);
    Button* cont = OceanUI::action_button(
        "dive", "CONTINUE", [this] { _start(true); }, row, true);
    cont->set_name("ContinueHunt");
    cont->set_h_size_flags(engine::ui::SizeExpandFill);
    Button* fresh = OceanUI::icon_button(
        "restart", "Start a new hunt", [this] { _confirm_new(); }, row);
    fresh->set_name("NewHunt");
    _menu_first_button = cont;
    _menu_buttons.push_back(cont);
    _menu_buttons.push_back(fresh);
  } else {
    Button* dive = OceanUI::action_button(
        "dive", "DIVE IN", [this] { _confirm_new(); }, _menu_left, true);
    dive->set_name("DiveIn");
    _menu_first_button = dive;
    _menu_buttons.push_back(dive);
  }
  Button* den = OceanUI::action_button(
      "den", "ZIDUZ ADE", [this] { _show_den("forms"); }, _menu_left);
  den->set_name("OpenDen");
  _menu_buttons.push_back(den);
  Button* crew = OceanUI::action_button(
      "crew", "MULTIPLAYER", [this] { _show_multiplayer(); }, _menu_left);
  crew->set_name("OpenMultiplayer");
  _menu_buttons.push_back(crew);
  error_label = add_label(_menu_left, _menu_error_message, 13, OceanUI::DANGER, LabelWrap::Words);
  error_label->set_name("SaveIssueLine");

  // The hero column: the selected form.
  _menu_hero = _menu_split->add_child(std::make_unique<VBoxContainer>("MenuHero"));
  _menu_hero->set_h_size_flags(engine::ui::SizeExpandFill);
  _menu_hero->add_theme_constant_override("separation", 5);
  const std::string form_id = engine::text_or(profile->state, "selected_form", VoyageContent::DEFAULT_FORM);
  std::optional<FormRow> form = VoyageContent::form(form_id);
  if (!form) form = VoyageContent::form(VoyageContent::DEFAULT_FORM);
  DenPortrait* portrait = DenCatalog::portrait(_menu_hero, form_id, 0.0);
  portrait->set_name("HeroPortrait");
  portrait->set_v_size_flags(engine::ui::SizeExpandFill);
  _menu_hero_badge = OceanUI::badge(_menu_hero, "SELECTED FORM \xC2\xB7 BASE TRAITS", OceanUI::TEAL);
  _menu_hero_name = add_label(_menu_hero, form ? upper(form->name) : "", 31, OceanUI::PAPER, LabelWrap::Words);
  _menu_hero_name->set_name("HeroName");
  _menu_hero_traits = DenCatalog::chips(_menu_hero, form ? form->to_json()["stats"] : Json::object(), 3);
  const std::string difficulty_id = engine::text_or(profile->state, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  std::optional<DifficultyRow> difficulty = VoyageContent::difficulty(difficulty_id);
  char detail[256];
  std::snprintf(detail, sizeof detail, "%s  \xC2\xB7  BEST %lld",
                upper(difficulty ? difficulty->name : difficulty_id).c_str(),
                static_cast<long long>(engine::whole_or(profile->state, "best_score", 0)));
  _menu_hero_detail = add_label(_menu_hero, detail, 12, OceanUI::MUTED, LabelWrap::Words);
  _menu_hero_detail->set_name("HeroDetail");

  // 6. The compact save-issue button.
  auto issue = std::make_unique<Button>("Save issue", "SaveIssue");
  issue->add_theme_font_size_override("font_size", 13);
  issue->add_theme_color_override("font_color", OceanUI::DANGER);
  issue->add_theme_stylebox_override("normal", OceanUI::card(Color::hex(0x291e28), 7));
  issue->set_custom_minimum_size({104, 32});
  issue->set_tooltip_text(_menu_error_message);
  issue->set_cursor_shape(engine::ui::CursorShape::PointingHand);
  _compact_error = menu->add_child(std::move(issue));
  _compact_error->pressed.connect(this, [this] { _show_save_issue(); });

  // 7. The links row.
  _menu_links = menu->add_child(std::make_unique<HBoxContainer>("MenuLinks"));
  _menu_links->add_theme_constant_override("separation", 8);
  struct Link {
    const char* icon;
    const char* text;
    const char* name;
    std::function<void()> action;
  };
  const Link links[] = {
      {"expedition", "Expedition", "LinkExpedition", [this] { _show_den("expedition"); }},
      {"contracts", "Contracts", "LinkContracts", [this] { _show_den("missions"); }},
      {"settings", "Settings", "LinkSettings", [this] { _show_den("settings"); }},
      {"help", "Controls", "LinkControls", [this] { _show_help(); }},
  };
  for (const Link& l : links) {
    Button* b = OceanUI::action_button(l.icon, l.text, l.action, _menu_links);
    b->set_name(l.name);
    b->set_h_size_flags(engine::ui::SizeExpandFill);
    set_font(b, 14);
    _menu_link_buttons.push_back(b);
  }
  engine::OS& os = engine::OS::get();
  if (!os.has_feature("web") && !os.has_feature("android")) {
    Button* quit = OceanUI::icon_button(
        "exit", "Quit game",
        [this] {
          engine::OS::get().request_quit();
          if (tree()) tree()->quit();
        },
        _menu_links);
    quit->set_name("QuitGame");
  }

  _layout_ui();
  if (_menu_first_button) _menu_first_button->grab_focus();
}

void Boot::_schedule_layout() {
  if (_layout_queued || !tree()) return;
  _layout_queued = true;
  tree()->call_deferred(this, [this] {
    _layout_queued = false;
    _layout_ui();
  });
}

void Boot::_layout_ui() {
  const Vec2 view = _viewport();
  const double w = view.x, h = view.y;
  const bool is_short = h < 440;
  const bool compact = w < 850 || h < 590;
  const double margin = compact ? 18 : 34;
  const bool has_issue = !_menu_error_message.empty();

  if (_menu_header && menu) {
    _menu_header->set_position({158, 16});
    _menu_header->set_size({std::max(120.0, w - 158 - margin - 210), 34});
    _menu_brand->set_visible(!compact);
    const double split_y = is_short ? 63 : compact ? 68 : 92;
    const double split_h = is_short ? h - 125 : compact ? h - 148 : h - 190;
    _menu_split->set_position({margin, split_y});
    _menu_split->set_size({w - 2 * margin, std::max(0.0, split_h)});
    _menu_left->set_custom_minimum_size({compact ? 245.0 : std::min(410.0, 0.37 * w), 0});
    set_separation(_menu_left, is_short ? 4 : compact ? 6 : 9);
    _menu_spacer->set_custom_minimum_size({0, is_short ? 0.0 : 8.0});
    for (Button* b : _menu_buttons) {
      const bool first = b->name() == "DiveIn" || b->name() == "ContinueHunt";
      const double height = is_short ? 40 : compact ? 46 : first ? 57 : 52;
      const bool icon_only = b->name() == "NewHunt";
      b->set_custom_minimum_size({icon_only ? height : 0.0, height});
      set_font(b, is_short ? 15 : compact ? 16 : 20);
    }
    set_font(_menu_title, is_short ? 29 : compact ? 37 : 66);
    set_font(_menu_subtitle, is_short ? 14 : compact ? 16 : 22);
    _menu_tagline->set_visible(!compact);
    set_font(_menu_hero_name, compact ? 20 : 31);
    _menu_hero_traits->set_visible(!is_short);
    _menu_hero_detail->set_visible(!is_short);
    _menu_hero_badge->set_text(is_short ? "SELECTED FORM" : "SELECTED FORM \xC2\xB7 BASE TRAITS");
    error_label->set_text(_menu_error_message);
    error_label->set_visible(!is_short && has_issue);
    _compact_error->set_visible(is_short && has_issue);
    _compact_error->set_tooltip_text(_menu_error_message);
    _compact_error->set_position({w - 328, 16});
    _compact_error->set_size({104, 32});
    _menu_links->set_position({margin, is_short ? h - 55 : h - 65});
    _menu_links->set_size({w - 2 * margin, 46});
    for (Button* b : _menu_link_buttons) {
      b->set_custom_minimum_size({0, is_short ? 42.0 : 52.0});
      set_font(b, is_short ? 12 : 14);
    }
    if (auto* quit = _menu_links->find_child_as<Button>("QuitGame", engine::ChildSearch::Children))
      quit->set_custom_minimum_size({is_short ? 42.0 : 52.0, is_short ? 42.0 : 52.0});
  }

  if (_modal_panel) {
    const double width = std::min(_modal_wide ? 1160.0 : 800.0, w - 32);
    const double card_h = is_short ? h - 70 : h - 86;
    _modal_panel->set_position({(w - width) / 2, is_short ? 62.0 : 70.0});
    _modal_panel->set_size({width, std::max(0.0, card_h)});
    _modal_panel->set_custom_minimum_size({width, std::max(0.0, card_h)});
    if (_modal_body) _modal_body->set_custom_minimum_size({std::max(200.0, width - 54), 0});
    if (_modal_heading) set_font(_modal_heading, compact ? 20 : 25);
    if (_modal_return_button) {
      _modal_return_button->set_visible(!is_short);
      set_font(_modal_return_button, compact ? 15 : 20);
      _modal_return_button->set_custom_minimum_size({0, compact ? 44.0 : 52.0});
    }
    set_separation(_modal_chrome, compact ? 8 : 12);
    if (_modal_tabs) _modal_tabs->set_visible(!compact);
    if (_modal_sections) _modal_sections->set_visible(compact);
    for_each_named(_modal_body, "CatalogGrid", [&](engine::Node* n) {
      if (auto* g = dynamic_cast<engine::ui::GridContainer*>(n)) g->set_columns(DenCatalog::columns_for(width));
    });
    for_each_named(_modal_body, "FormPortrait", [&](engine::Node* n) {
      if (auto* p = dynamic_cast<Control*>(n)) p->set_custom_minimum_size({0, compact ? 116.0 : 154.0});
    });
  }
}

void Boot::input(const engine::InputEvent& event) {
  if (!help) return;
  const bool cancel = event.is_key_pressed(engine::Key::Escape) || [&] {
    const auto* pad = event.as<engine::PadButtonEvent>();
    return pad && pad->pressed && pad->button == engine::PadButton::B;
  }();
  if (!cancel) return;
  _dismiss_dialog();
  if (tree()) tree()->set_input_as_handled();
}

// ---------------------------------------------------------------------------------
// the dialog frame

engine::ui::VBoxContainer* Boot::_message(const std::string& title, const std::string& text) {
  _close_help();
  _modal_wide = false;
  _modal_back = nullptr;
  auto dialog = std::make_unique<Control>("ShoreDialog");
  full_rect(dialog.get());
  dialog->set_mouse_filter(engine::ui::MouseFilter::Pass);
  help = menu ? menu->add_child(std::move(dialog)) : add_child(std::move(dialog));
  auto* shade =
      help->add_child(std::make_unique<engine::ui::ColorRect>(Color(0.005f, 0.02f, 0.04f, 0.9f), "DialogShade"));
  full_rect(shade);
  shade->set_mouse_filter(engine::ui::MouseFilter::Stop);

  auto panel = std::make_unique<engine::ui::PanelContainer>("DialogCard");
  panel->add_theme_stylebox_override("panel", OceanUI::card(Color::hex(0x071c2a), 20));
  _modal_panel = help->add_child(std::move(panel));
  _modal_panel->minimum_size_changed.connect(this, [this] { _schedule_layout(); });

  _modal_chrome = _modal_panel->add_child(std::make_unique<VBoxContainer>("DialogColumn"));
  _modal_chrome->add_theme_constant_override("separation", 12);
  auto* header = _modal_chrome->add_child(std::make_unique<HBoxContainer>("DialogHeader"));
  _modal_heading = add_label(header, title, 25, OceanUI::GOLD, LabelWrap::Words);
  _modal_heading->set_name("DialogHeading");
  _modal_heading->set_h_size_flags(engine::ui::SizeExpandFill);
  Label* marks = OceanUI::badge(header, fmt("%lld MARKS", coins_of(*profile)), OceanUI::GOLD);
  marks->set_name("DialogMarks");
  if (auto* box = dynamic_cast<Control*>(marks->parent())) box->set_v_size_flags(engine::ui::SizeShrinkCenter);
  Button* close = OceanUI::icon_button(
      "close", "Back", [this] { _dismiss_dialog(); }, header);
  close->set_name("CloseDialog");
  close->set_custom_minimum_size({44, 40});
  close->set_v_size_flags(engine::ui::SizeShrinkCenter);

  auto scroll = std::make_unique<engine::ui::ScrollContainer>("DialogScroll");
  scroll->set_follow_focus(true);
  scroll->set_v_size_flags(engine::ui::SizeExpandFill);
  _modal_scroll = _modal_chrome->add_child(std::move(scroll));
  _modal_body = _modal_scroll->add_child(std::make_unique<VBoxContainer>("DialogBody"));
  _modal_body->set_h_size_flags(engine::ui::SizeExpandFill);
  _modal_body->add_theme_constant_override("separation", 14);
  if (!text.empty()) add_label(_modal_body, text, 14, OceanUI::MUTED, LabelWrap::Words)->set_name("DialogText");
  _modal_return_button = OceanUI::action_button(
      "back", "RETURN TO SHORE", [this] { _dismiss_dialog(); }, _modal_chrome);
  _modal_return_button->set_name("DialogBack");
  _layout_ui();
  close->grab_focus();
  return _modal_body;
}

void Boot::_dismiss_dialog() {
  if (_modal_back) {
    std::function<void()> back = _modal_back;
    back();
  } else {
    _close_help();
  }
}

void Boot::_close_help() {
  if (help) {
    Control* dialog = help;
    help = nullptr;
    dialog->queue_free();
  }
  _modal_panel = nullptr;
  _modal_chrome = nullptr;
  _modal_body = nullptr;
  _modal_scroll = nullptr;
  _modal_return_button = nullptr;
  _modal_heading = nullptr;
  _modal_tabs = nullptr;
  _modal_sections = nullptr;
  _modal_back = nullptr;
}

void Boot::_confirm_new() {
  if (!profile->has_voyage()) {
    _start(false);
    return;
  }
  VBoxContainer* body = _message("Start a new voyage?",
                                 "Your current hunt ends when the new coast opens. Banked Shore marks, contracts, "
                                 "upgrades and discoveries stay with your account. Your new selection and difficulty "
                                 "apply to the next hunt.");
  auto* row = body->add_child(std::make_unique<HBoxContainer>("NewVoyageActions"));
  Button* start = OceanUI::accent_button(
      "Start in the shallows", [this] { _start(false); }, row);
  start->set_name("StartFresh");
  start->set_h_size_flags(engine::ui::SizeExpandFill);
  Button* keep = OceanUI::button(
      "Keep my current voyage", [this] { _close_help(); }, row);
  keep->set_name("KeepVoyage");
  keep->set_h_size_flags(engine::ui::SizeExpandFill);
  keep->grab_focus();
}

void Boot::_show_multiplayer() {
  _close_help();
  if (!tree() || !room_session_ports) return;
  engine::Node* session = tree()->root()->find_child(ROOM_SESSION, engine::ChildSearch::Children);
  if (!session) return;
  RoomSessionPorts ports = room_session_ports(*session);
  if (ports.show_panel) ports.show_panel();
}

// ---------------------------------------------------------------------------------
// the shore pages

void Boot::_show_help() {
  _message(HELP_TITLE, "The essentials, one current at a time.");
  _modal_wide = true;
  engine::ui::GridContainer* grid = DenCatalog::grid(_modal_body, _page_width());
  for (const HelpCard& c : HELP_CARDS) {
    VBoxContainer* card = DenCatalog::card(grid, OceanUI::TEAL);
    OceanUI::section_heading(c.icon, c.heading, card);
    add_label(card, c.keys, 14, OceanUI::GOLD, LabelWrap::Words);
    add_label(card, c.body, 14, OceanUI::MUTED, LabelWrap::Words);
  }
  _layout_ui();
}

void Boot::_show_den(const std::string& tab, const std::string& message) {
  const DenSection* section = nullptr;
  for (const DenSection& s : DEN_SECTIONS)
    if (tab == s.key) section = &s;
  const char* note = "";
  if (tab == "settings") note = "Graphics apply immediately on this device. Gentler effects stays independent.";
  else if (tab == "forms" || tab == "upgrades" || tab == "gear")
    note = "For your next new solo hunt. Continue keeps its saved loadout.";
  VBoxContainer* body = _message(section ? section->heading : "ZIDUZ ADE", note);
  _modal_wide = true;
  _modal_back = [this] {
    _close_help();
    _show_menu();
  };

  auto tabs = std::make_unique<engine::ui::FlowContainer>("DenTabs");
  tabs->add_theme_constant_override("h_separation", 6);
  tabs->add_theme_constant_override("v_separation", 6);
  _modal_tabs = _modal_chrome->add_child(std::move(tabs));
  _modal_chrome->move_child(_modal_tabs, 1);
  auto picker = std::make_unique<engine::ui::OptionButton>("DenSection");
  picker->set_custom_minimum_size({0, 38});
  picker->add_theme_font_size_override("font_size", 15);
  _modal_sections = _modal_chrome->add_child(std::move(picker));
  _modal_chrome->move_child(_modal_sections, 2);
  int index = 0;
  for (const DenSection& s : DEN_SECTIONS) {
    _modal_sections->add_item(s.caption, index);
    const bool current = section == &s;
    if (current) _modal_sections->select(index);
    const std::string key = s.key;
    Button* b = OceanUI::action_button(
        s.icon, s.caption, [this, key] { _show_den(key); }, _modal_tabs, current);
    b->set_name("Tab_" + key);
    b->set_disabled(current);
    tab_look(b, 13, 40);
    ++index;
  }
  _modal_sections->item_selected.connect(this, [this](int i) {
    if (i >= 0 && size_t(i) < std::size(DEN_SECTIONS)) {
      const std::string key = DEN_SECTIONS[i].key;
      tree()->call_deferred(this, [this, key] { _show_den(key); });
    }
  });

  if (!message.empty()) OceanUI::badge(body, message, OceanUI::GOLD)->set_name("DenMessage");

  const double width = _page_width();
  auto action = [this](const std::string& m, const std::string& k, const std::string& t) {
    // Rebuilding the page frees the card whose button is pressing: do it after the press.
    tree()->call_deferred(this, [this, m, k, t] { _request_den_action(m, k, t); });
  };
  if (tab == "forms") {
    DenCatalog::forms(body, *profile, action, width);
  } else if (tab == "upgrades") {
    DenCatalog::upgrades(body, *profile, action, width);
  } else if (tab == "gear") {
    OceanUI::badge(body, "ONE EQUIPPED PERK \xC2\xB7 GUARDIAN TROPHIES ARE EARNED", OceanUI::TEAL);
    DenCatalog::gear(body, *profile, action, width);
  } else if (tab == "difficulty") {
    _build_difficulties(body, width);
  } else if (tab == "expedition") {
    Json data = profile->expedition_status().to_json();
    data["menu_mode"] = true;
    std::string tracked;
    if (pending_expedition_requested) {
      tracked = pending_expedition_target;
    } else if (const Json* run = engine::find_key(profile->state, "run")) {
      tracked = engine::text_or(*run, "tracked_target", "");
    }
    data["tracked"] = tracked;
    ExpeditionJournal::build(body, data, [this](const std::string& id) {
      tree()->call_deferred(this, [this, id] { _track_from_shore(id); });
    });
  } else if (tab == "missions") {
    _build_contracts(body, width);
  } else if (tab == "settings") {
    _build_settings(body);
  }
  _layout_ui();
}

void Boot::_build_difficulties(engine::Node* parent, double width) {
  engine::ui::GridContainer* grid = DenCatalog::grid(parent, width);
  const std::string current = engine::text_or(profile->state, "difficulty", VoyageContent::DEFAULT_DIFFICULTY);
  for (const DifficultyRow& d : VoyageContent::difficulties()) {
    Color tint = OceanUI::DANGER;
    const char* icon = "bite";
    const char* badge = "EXPERT";
    if (d.id == "slack_tide") {
      tint = OceanUI::TEAL;
      icon = "stamina";
      badge = "RELAXED";
    } else if (d.id == "breaker_run") {
      tint = OceanUI::GOLD;
      badge = "RECOMMENDED";
    }
    VBoxContainer* card = DenCatalog::card(grid, tint);
    card->parent()->set_name("Difficulty_" + d.id);
    OceanUI::illustration(icon, tint, card, 86);
    add_label(card, d.name, 23, OceanUI::PAPER, LabelWrap::Words);
    OceanUI::badge(card, badge, tint);
    add_label(card, d.description, 14, OceanUI::MUTED, LabelWrap::Words);
    const std::pair<const char*, double> rows[] = {{"Hunger drain", d.hunger_multiplier},
                                                   {"Damage taken", d.damage_multiplier},
                                                   {"Mark rewards", d.reward_multiplier}};
    for (const auto& [label, value] : rows) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s \xC2\xB7 %lld%%", label, whole(value * 100.0));
      OceanUI::badge(card, buf, tint);
    }
    const bool selected = d.id == current;
    const std::string id = d.id;
    Button* b = OceanUI::action_button(
        "dive", selected ? "Selected" : "Choose for next hunt",
        [this, id] { tree()->call_deferred(this, [this, id] { _den_action("set_difficulty", id, "difficulty"); }); },
        card, !selected);
    b->set_name("Choose_" + d.id);
    b->set_disabled(selected);
  }
}

void Boot::_build_contracts(engine::Node* parent, double width) {
  engine::ui::GridContainer* grid = DenCatalog::grid(parent, width);
  for (const MissionStatusRow& row : profile->mission_status()) {
    const bool active = row.active;
    VBoxContainer* card = DenCatalog::card(grid, active ? OceanUI::GOLD : OceanUI::TEAL);
    card->parent()->set_name("Contract_" + row.id);
    OceanUI::section_heading("contracts", row.title.empty() ? "Contract" : row.title, card);
    OceanUI::badge(card,
                   row.claimed ? "COMPLETE"
                   : active    ? "ACTIVE CONTRACT"
                               : "NEXT IN CHAIN",
                   active ? OceanUI::GOLD : OceanUI::MUTED);
    add_label(card, row.description, 14, OceanUI::MUTED, LabelWrap::Words);
    auto bar = OceanUI::meter(active ? OceanUI::GOLD : OceanUI::TEAL);
    bar->set_min(0);
    bar->set_max(std::max<double>(1.0, double(row.target)));
    bar->set_value(std::isfinite(row.progress) ? row.progress : 0.0);
    bar->set_custom_minimum_size({110, 7});
    card->add_child(std::move(bar));
    OceanUI::badge(card,
                   fmt("%lld / %lld  \xC2\xB7  %lld MARKS", whole(row.progress, true),
                       static_cast<long long>(row.target), static_cast<long long>(row.reward)),
                   OceanUI::GOLD)
        ->set_name("ContractProgress");
  }
}

void Boot::_build_settings(VBoxContainer* body) {
  auto* panel = body->add_child(std::make_unique<GraphicsPanel>());
  panel->changed.connect(this, [this](const GraphicsPreferences& s) { _apply_menu_graphics(s); });
  OceanUI::section_heading("settings", "HUNT PREFERENCES", body);
  auto* grid = body->add_child(std::make_unique<engine::ui::GridContainer>("SettingToggles"));
  grid->set_columns(2);
  grid->set_h_size_flags(engine::ui::SizeExpandFill);
  grid->add_theme_constant_override("h_separation", 12);
  grid->add_theme_constant_override("v_separation", 12);
  // A write that fails is shown under the switches; the profile has already
  // put the setting back, so the switch follows it.
  Label* failure = add_label(body, "", 14, OceanUI::DANGER, LabelWrap::Words);
  failure->set_name("SettingFailure");
  failure->hide();
  for (const ToggleRow& t : SETTING_TOGGLES) {
    auto toggle = std::make_unique<engine::ui::CheckButton>(t.caption, std::string("Toggle_") + t.key);
    toggle->set_h_size_flags(engine::ui::SizeExpandFill);
    toggle->set_pressed_no_signal(setting_of(*profile, t.key, t.fallback));
    auto* added = grid->add_child(std::move(toggle));
    const ToggleRow row = t;
    added->toggled.connect(this, [this, row, added, failure](bool on) {
      const ActionResult result = profile->set_setting(row.key, on);
      failure->set_text(result.ok ? std::string() : result.message);
      failure->set_visible(!result.ok);
      if (!result.ok) {
        added->set_pressed_no_signal(setting_of(*profile, row.key, row.fallback));
        return;
      }
      if (std::string_view(row.key) == "reduced_effects" && menu_water) menu_water->set_shader_parameter("gentle", on);
    });
  }
  OceanUI::action_button(
      "help", "Controls & field notes", [this] { tree()->call_deferred(this, [this] { _show_help(); }); }, body)
      ->set_name("OpenFieldNotes");
}

void Boot::_apply_menu_graphics(const GraphicsPreferences& settings) {
  if (menu_water) menu_water->set_shader_parameter("detail_level", GraphicsSettings::profile(settings).water_detail);
}

void Boot::_request_den_action(const std::string& method, const std::string& key, const std::string& tab) {
  if (method.rfind("purchase_", 0) != 0) {
    _den_action(method, key, tab);
    return;
  }
  Json status;
  if (method == "purchase_form") status = profile->form_status(key).to_json();
  else if (method == "purchase_upgrade") status = profile->upgrade_status(key).to_json();
  else if (method == "purchase_gear") status = profile->gear_status(key).to_json();
  else {
    _den_action(method, key, tab);  // the profile refuses what its table lacks
    return;
  }
  if (!engine::bool_or(status, "available", false)) {
    _show_den(tab, engine::text_or(status, "reason", "This item is not available."));
    return;
  }
  const long long cost = engine::whole_or(status, "cost", 0);
  const bool upgrade = method == "purchase_upgrade";
  const long long level = upgrade ? engine::whole_or(status, "level", 0) : -1;
  VBoxContainer* body = _message("CONFIRM PURCHASE", "Available for your next new solo hunt.");
  _modal_back = [this, tab] { _show_den(tab); };
  const char* back = upgrade ? "TRAINING" : method == "purchase_gear" ? "GEAR" : "SHARKS";
  _modal_return_button->set_text(std::string("BACK TO ") + back);
  VBoxContainer* card = DenCatalog::card(body, OceanUI::GOLD);
  card->parent()->set_name("PurchaseCard");
  if (method == "purchase_form") {
    DenCatalog::portrait(card, key, _viewport().x < 850 || _viewport().y < 590 ? 116.0 : 154.0);
  } else {
    OceanUI::illustration(key, OceanUI::GOLD, card, 76);
  }
  add_label(card, engine::text_or(status, "name", key), 26, OceanUI::PAPER, LabelWrap::Words);
  add_label(card, engine::text_or(status, "description", ""), 15, OceanUI::MUTED, LabelWrap::Words);
  if (upgrade) OceanUI::badge(card, fmt("LEVEL %lld \xE2\x86\x92 %lld", level, level + 1), OceanUI::TEAL);
  OceanUI::badge(card, fmt("%lld SHORE MARKS  \xC2\xB7  %lld REMAINING", cost, coins_of(*profile) - cost),
                 OceanUI::GOLD);
  Button* confirm = OceanUI::action_button("coins", fmt("CONFIRM \xC2\xB7 %lld MARKS", cost), nullptr, card, true);
  confirm->set_name("ConfirmPurchase");
  engine::Handle<Button> handle(confirm);
  confirm->pressed.connect(
      this, [this, method, key, tab, cost, level, handle] { _commit_purchase(method, key, tab, cost, level, handle); });
  _layout_ui();
  confirm->grab_focus();
}

void Boot::_commit_purchase(const std::string& method, const std::string& key, const std::string& tab, int64_t cost,
                            int64_t level, engine::Handle<Button> confirm) {
  Button* button = confirm.get();
  if (!button || button->is_disabled()) return;
  button->set_disabled(true);  // a second press buys nothing
  Json status;
  if (method == "purchase_form") status = profile->form_status(key).to_json();
  else if (method == "purchase_upgrade") status = profile->upgrade_status(key).to_json();
  else if (method == "purchase_gear") status = profile->gear_status(key).to_json();
  const int64_t now_cost = engine::whole_or(status, "cost", 0);
  const int64_t now_level = engine::whole_or(status, "level", -1);
  const int64_t shown_level = method == "purchase_upgrade" ? level : -1;
  const int64_t compare_level = method == "purchase_upgrade" ? now_level : -1;
  // Whatever happens next rebuilds the dialog that holds the button: after the press.
  tree()->call_deferred(this, [=, this] {
    if (now_cost != cost || compare_level != shown_level) {
      _request_den_action(method, key, tab);
      if (_modal_body)
        add_label(_modal_body, "Your account changed. Review the updated price before confirming.", 14, OceanUI::GOLD,
                  LabelWrap::Words)
            ->set_name("PriceChanged");
      return;
    }
    _den_action(method, key, tab);
  });
}

void Boot::_den_action(const std::string& method, const std::string& key, const std::string& tab) {
  // Only the profile's own command table is ever reached by name.
  const ActionResult result = profile->call_command(method, key);
  _show_den(tab, result.message.empty() ? "Saved" : result.message);
}

void Boot::_track_from_shore(const std::string& id) {
  pending_expedition_target = id;
  pending_expedition_requested = true;
  // The page is rebuilt from the profile; the player stays where they were
  // on it. The new page's extent is known after a layout pass.
  const double scroll = _modal_scroll ? _modal_scroll->scroll() : 0.0;
  _show_den("expedition", id.empty() ? "Route cleared." : "Route marked. Dive in or continue to follow it.");
  if (engine::ui::UiWindow* window = ui_window(); window && _modal_scroll) {
    window->layout_now();
    _modal_scroll->set_scroll(scroll);
  }
}

void Boot::_open_lab() {
  if (loading || !tree()) return;
  std::unique_ptr<engine::Node> lab = lab_factory ? lab_factory() : nullptr;
  if (!lab) {
    _set_save_issue(std::string(LAB_FAILED_MESSAGE));
    return;
  }
  tree()->change_scene(std::move(lab));
}

}  // namespace tavrik
