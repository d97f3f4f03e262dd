#pragma once
// The in-hunt HUD: a layer built in code (vital bars, region line, score,
// combo, boost button, contract card, tip, feast card, marks line, online
// badge, respawn notice, guardian card, toasts) with its dialogs. The hunt
// drives it only through the operations and signals below; the HUD keeps
// copies of everything it is handed.
//
// The element fields are public so that tests and the screenshot harness can
// read what the HUD shows; only the HUD writes them.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/GridContainer.h"
#include "engine/ui/Label.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollContainer.h"
#include "engine/ui/StyleBox.h"
#include "game/model/MissionStatusRow.h"
#include "game/view/GraphicsSettings.h"

namespace engine::ui {
class OptionButton;
}

namespace tavrik {

class CoastChart;
class CoastData;
class CoastalEcosystem;
class HudBoostButton;
class HudCard;
class HudRoot;
class OceanHUDGlyph;
class SharkController;
class WaterIndicators;
struct RegionRow;

class VoyageHUD : public engine::ui::CanvasLayer {
 public:
  using Color = engine::ui::Color;
  static constexpr int LAYER = 3;
  static constexpr Color FEAST_RED = Color::hex(0x9d2438);
  static constexpr Color FEAST_GOLD = Color::hex(0xffe39b);
  static constexpr Color FLOATING = Color(0.018f, 0.075f, 0.12f, 0.68f);
  static constexpr Color DIALOG_SHADE = Color(0.01f, 0.035f, 0.055f, 0.84f);
  static constexpr const char* DEFAULT_OBJECTIVE = "Follow the silver school into the shallows.";

  VoyageHUD();
  ~VoyageHUD() override;

  // The on-field overlay, made when the HUD enters the tree.
  WaterIndicators* indicators = nullptr;

  void toast(std::string_view message, double duration = 3.0);
  // region: nullptr reads as the fallback region ("Open Coast").
  void refresh(const SharkController& player, const RegionRow* region, int64_t score, int combo,
               const std::string& objective, const std::string& next_food, double body_length);
  void refresh_voyage(const engine::Json& data);
  // As refresh_voyage, taking the readout's contents and handing back the last
  // one in exchange: a caller that rewrites its readout in place each time
  // (always the same keys) gives the HUD nothing to copy.
  void take_voyage(engine::Json& data);
  void set_depths(const engine::Json& data);
  void close_dialog(bool resume = true);
  void show_pause(const engine::Json& settings, const std::string& save_message);
  void show_map(const CoastData& world, engine::Vec2 at, const std::vector<std::string>& visited,
                const std::vector<std::string>& pearls, const std::vector<std::string>& discovered_sites = {},
                const std::vector<std::string>& completed_sites = {});
  void show_guide(const CoastData& world, double growth, const std::vector<std::string>& seen,
                  const std::string& category = "reef");
  void show_controls();
  void show_expedition(const engine::Json& data = engine::Json::object());
  void show_missions(const std::vector<MissionStatusRow>& missions = {}, int64_t coins = -1);
  void show_schools(const CoastalEcosystem& ecosystem);
  void show_death(int64_t score, int eaten, int areas, const engine::Json& details = engine::Json::object());
  bool has_dialog() const { return modal != nullptr; }

  // The application lost the focus or went to the background: the boost
  // hold ends (the hunt forwards the platform's notifications).
  void notify_focus_lost();
  void notify_application_paused();
  // Answers whether this player hosts the crew's room; unset means not
  // hosting. The hunt may set it from its room session.
  std::function<bool()> room_host_query;

  // ---- signals
  engine::Signal<std::string> dialog_requested;  // a DialogKind
  engine::Signal<> resumed;
  engine::Signal<> menu_requested;
  engine::Signal<> restart_requested;
  engine::Signal<> bite_requested;
  engine::Signal<bool> boost_changed;
  engine::Signal<std::string, bool> setting_changed;
  engine::Signal<GraphicsPreferences> graphics_changed;
  engine::Signal<bool> preview_changed;
  engine::Signal<std::string> track_requested;  // a RouteToken, "" to clear

  // ---- frame elements
  HudRoot* root = nullptr;
  HudCard* _top = nullptr;
  engine::ui::ProgressBar *health_bar = nullptr, *hunger_bar = nullptr, *energy_bar = nullptr;
  engine::ui::Label *health_label = nullptr, *hunger_label = nullptr, *energy_label = nullptr;
  engine::ui::VBoxContainer* _place = nullptr;
  engine::ui::Label *score_label = nullptr, *growth_label = nullptr, *region_label = nullptr, *depth_label = nullptr,
                    *_online_badge = nullptr;
  engine::ui::ProgressBar* _combo_meter = nullptr;
  HudCard* _rush_card = nullptr;
  engine::ui::StyleBox _frenzy_card_style;
  engine::ui::StyleBox _frenzy_fill;
  engine::ui::Label *frenzy_label = nullptr, *frenzy_caption = nullptr, *currency_label = nullptr;
  engine::ui::ProgressBar* frenzy_bar = nullptr;
  HudCard* _mission = nullptr;
  engine::ui::Label *mission_caption = nullptr, *status_label = nullptr, *objective_label = nullptr;
  engine::ui::ProgressBar* mission_bar = nullptr;
  engine::ui::Button* _mission_button = nullptr;
  engine::ui::HBoxContainer* controls = nullptr;
  engine::ui::Button *pause_button = nullptr, *map_button = nullptr;
  engine::ui::VBoxContainer* _actions = nullptr;
  HudBoostButton* boost_button = nullptr;
  OceanHUDGlyph* _boost_glyph = nullptr;
  engine::ui::Label* auto_label = nullptr;
  engine::ui::Button* _manual_bite = nullptr;
  HudCard* _hint = nullptr;
  engine::ui::Label* hint_label = nullptr;
  engine::ui::Button* _hint_dismiss = nullptr;
  HudCard* _toast_box = nullptr;
  engine::ui::Label* toast_label = nullptr;
  HudCard* _boss_card = nullptr;
  engine::ui::Label *_boss_title = nullptr, *_boss_phase = nullptr, *_boss_instruction = nullptr;
  engine::ui::ProgressBar* _boss_health = nullptr;
  HudCard* _online_notice = nullptr;
  engine::ui::Label *_online_title = nullptr, *_online_detail = nullptr;

  // ---- dialog frame (all none while no dialog is open)
  engine::ui::Control* modal = nullptr;
  engine::ui::PanelContainer* _dialog_panel = nullptr;
  engine::ui::VBoxContainer* _dialog_column = nullptr;
  engine::ui::Label* _dialog_heading = nullptr;  // the title
  engine::ui::Label* _dialog_subtitle = nullptr;
  OceanHUDGlyph* _dialog_emblem = nullptr;
  engine::ui::Button *_dialog_close = nullptr, *_dialog_return = nullptr;
  engine::ui::ScrollContainer* _dialog_scroll = nullptr;
  engine::ui::VBoxContainer* _dialog_body = nullptr;
  engine::ui::VBoxContainer* _dialog_footer = nullptr;
  int _dialog_compact = -1;
  std::vector<engine::ui::GridContainer*> _guide_grids;
  // Controls of the open dialog that tests and callers look up.
  CoastChart* _chart = nullptr;
  engine::ui::OptionButton* _region_picker = nullptr;
  engine::ui::OptionButton* _wildlife_picker = nullptr;
  engine::ui::GridContainer* _wildlife_grid = nullptr;
  engine::ui::Label* _wildlife_count = nullptr;

  // ---- state
  bool _boost_held = false;
  double _health = 100.0, _hunger = 100.0, _energy = 100.0;
  double _frenzy_time = 0.0, _distance = 0.0;
  int64_t _meals = 0;
  int64_t _combo = 1;
  double _body_length = 0.0;
  std::string _medium = "water";
  double _stranding = 0.0, _air_time = 0.0;
  int64_t _threat_tier = 1;
  std::string _threat_label;
  std::string _last_objective = DEFAULT_OBJECTIVE;
  std::string _next_food;
  engine::Json _voyage = engine::Json::object();
  engine::Json _missions = engine::Json::array();
  engine::Json _depths = engine::Json::object();
  bool _hints_enabled = true;
  bool _feast_active = false;
  bool _online = false;
  double _respawn_time = 0.0;
  double toast_time = 0.0;
  double _hint_time = 0.0;
  std::set<std::string, std::less<>> _seen_hints;
  // Scratch for the texts a refresh composes, so that composing one reuses
  // the same buffer.
  std::string _text;
  std::string _wildlife_filter = "all";

  // A reef species as the field guide shows it, copied when the guide opens
  // so its tabs can reopen it without holding the coast world.
  struct ReefEntry {
    std::string key, name, hint;
    double required = 0.0, length = 0.0, food = 0.0;
    bool edible = false;
  };

  // ---- internal steps (public for the tests)
  void _layout();
  void _schedule_layout();
  void _set_boost(bool held);
  void _refresh_hint();
  void _refresh_environment();
  void _refresh_combo();
  void _refresh_frenzy();
  void _refresh_mission();
  void _refresh_online();
  // Everything the readout in _voyage sets, after refresh_voyage or take_voyage.
  void _read_voyage();
  engine::ui::VBoxContainer* _dialog(const std::string& title, const std::string& glyph = "shark",
                                     const std::string& subtitle = "THE RIRE RAVAV");
  void _track_expedition(const std::string& token);
  static std::string _format_number(int64_t value);
  bool is_built() const { return built_; }

  void process(double dt) override;

 protected:
  void _enter_tree() override;

 private:
  friend class HudRoot;
  void build();
  void apply_dialog_style(bool compact);
  void place_card(engine::ui::Control* card, const engine::ui::Rect& r);
  void update_visibility();
  void apply_fades();
  void open_guide(double growth, const std::vector<std::string>& seen, const std::string& category);
  void populate_wildlife_guide(double growth);
  void fill_reef_guide(engine::ui::VBoxContainer* body, double growth, const std::vector<std::string>& seen);
  std::string mission_title_for(const std::string& id) const;
  // Standard shared pieces of the dialogs.
  engine::ui::PanelContainer* standard_card(engine::Node* parent);
  void _metric(engine::Node* parent, const std::string& glyph, const std::string& value, const std::string& caption,
               Color tint);
  void _note(engine::Node* parent, const std::string& glyph, const std::string& message, Color tint);
  void _section(engine::Node* parent, const std::string& glyph, const std::string& title);

  bool built_ = false;
  std::vector<ReefEntry> guide_reef_;
  float toast_alpha_ = -1.0f, hint_alpha_ = -1.0f;
};

}  // namespace tavrik
