// The HUD's dialogs: the frame (opening, closing, the shared pieces) and the
// pause, controls, contracts, expedition, field guide, coast map, viewer
// schools and hunt-complete dialogs. Each is built once at opening from the
// values given and the HUD's own copies of the last records.
#include <cmath>
#include <memory>

#include "engine/ui/CheckButton.h"
#include "engine/ui/ColorRect.h"
#include "engine/ui/OptionButton.h"
#include "engine/ui/TextureRect.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/CoastChart.h"
#include "game/interface/ExpeditionJournal.h"
#include "game/interface/GraphicsPanel.h"
#include "game/interface/HudBoostButton.h"
#include "game/interface/HudCard.h"
#include "game/interface/HudFormat.h"
#include "game/interface/HudLayout.h"
#include "game/interface/HudPicture.h"
#include "game/interface/HudRoot.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/interface/VoyageHUD.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/WildLifeContent.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::GridContainer;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::PanelContainer;
using engine::ui::Side;
using engine::ui::StyleBox;
using engine::ui::VBoxContainer;

namespace {

// The id is what the code compares and stores in _wildlife_filter; the label is only shown in the
// picker.
struct Filter {
  const char* id;
  const char* label;
};
// The order here is the order of the picker's items, and the selection handler uses the picked
// index to look up this table again. "all" is not a creature group: populate_wildlife_guide tests
// for it by name to skip filtering.
constexpr Filter WILDLIFE_FILTERS[] = {{"all", "All"},     {"people", "People"}, {"marine", "Marine"},
                                       {"birds", "Birds"}, {"boats", "Boats"},   {"orbit", "Orbit"}};

// An empty result keeps a missing key apart from a stored 0, so callers can chain fallbacks. With
// "coins": 0 and "wallet": 90, the contracts dialog shows 0 and does not move on to the wallet.
std::optional<double> num(const Json& o, std::string_view key) {
  const Json* v = engine::find_key(o, key);
  if (!v) return std::nullopt;
  return engine::as_number(*v);
}
double num_or(const Json& o, std::string_view key, double fallback) { return num(o, key).value_or(fallback); }

// The parent owns the new label. The returned pointer is only borrowed, for setting a name or size
// flags, and is good for as long as the parent's tree lives.
Label* add_label(engine::Node* parent, std::string text, int size, engine::ui::Color tint,
                 LabelWrap wrap = LabelWrap::SingleLine) {
  return parent->add_child(OceanUI::label(std::move(text), size, tint, wrap == LabelWrap::Words));
}

// T is a box container whose constructor takes the node name. The new box belongs to parent, so
// callers may keep the pointer only while that parent lives.
template <class T>
T* add_box(engine::Node* parent, int separation, std::string name) {
  auto* b = parent->add_child(std::make_unique<T>(std::move(name)));
  b->add_theme_constant_override("separation", separation);
  return b;
}

GridContainer* add_grid(engine::Node* parent, int columns, int across, int down, std::string name = "GridContainer") {
  auto* g = parent->add_child(std::make_unique<GridContainer>(std::move(name)));
  g->set_columns(columns);
  g->add_theme_constant_override("h_separation", across);
  g->add_theme_constant_override("v_separation", down);
  return g;
}

// Sets the horizontal flags only. Siblings that are all stretched in one row share its spare
// width; vertical flags are set separately where a control should stay centred.
void stretch(engine::ui::Control* c) { c->set_h_size_flags(engine::ui::SizeExpandFill); }

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// "first_feast" -> "First Feast".
std::string words_of(std::string_view id) {
  // Letters after the first in a word are lowered as well, so "BIG_catch" gives "Big Catch". Any
  // first character ends the start state, even a digit: "3d_map" gives "3d Map". Each underscore
  // becomes one space, so doubled or leading ones stay visible as spaces.
  std::string out;
  bool start = true;
  for (char c : id) {
    if (c == '_') {
      out.push_back(' ');
      start = true;
      continue;
    }
    if (start && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (!start && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    out.push_back(c);
    start = false;
  }
  return out;
}

// An empty title counts as missing, then an empty name does too, so the result is blank only if
// the fallback itself is.
std::string title_of(const Json& row, const char* fallback) {
  std::string t = engine::text_or(row, "title", "");
  if (t.empty()) t = engine::text_or(row, "name", "");
  return t.empty() ? fallback : t;
}

// Glyph names differ from the group ids, so a new group needs a line here; until then it is drawn
// with the shark glyph.
const char* group_glyph(std::string_view group) {
  if (group == "people") return "crew";
  if (group == "marine") return "food";
  if (group == "birds") return "bird";
  if (group == "boats") return "boat";
  if (group == "orbit") return "orbit";
  return "shark";
}

// The text must both parse and be exactly six characters long. A three-digit form or one with a
// leading "#" gets the fallback even if the parser accepts it.
engine::ui::Color color_or(std::string_view hex, engine::ui::Color fallback) {
  bool ok = false;
  const engine::ui::Color c = engine::ui::Color::from_text(hex, &ok);
  return ok && hex.size() == 6 ? c : fallback;
}

}  // namespace

// ---- shared pieces -----------------------------------------------------------

PanelContainer* VoyageHUD::standard_card(engine::Node* parent) {
  // Every card starts out with the same name; callers that need to tell cards apart rename them
  // after this returns.
  auto* c = parent->add_child(std::make_unique<PanelContainer>("Card"));
  c->add_theme_stylebox_override("panel", OceanUI::card());
  c->set_mouse_filter(engine::ui::MouseFilter::Pass);
  c->set_clamp_to_canvas(false);
  return c;
}

void VoyageHUD::_section(engine::Node* parent, const std::string& glyph, const std::string& title) {
  OceanUI::section_heading(glyph, title, parent);
}

// The card is stretched, so several metrics placed in one HBoxContainer divide its width between
// them. The glyph and the value share the tint while the caption stays muted.
void VoyageHUD::_metric(engine::Node* parent, const std::string& glyph, const std::string& value,
                        const std::string& caption, Color tint) {
  auto* card = standard_card(parent);
  stretch(card);
  auto* row = add_box<HBoxContainer>(card, 10, "Metric");
  auto* g = OceanUI::glyph(glyph, tint, row);
  g->set_custom_minimum_size({26, 30});
  g->set_v_size_flags(engine::ui::SizeShrinkCenter);
  auto* col = add_box<VBoxContainer>(row, 1, "MetricText");
  stretch(col);
  add_label(col, value, 24, tint)->set_name("MetricValue");
  add_label(col, caption, 10, OceanUI::MUTED, LabelWrap::Words)->set_name("MetricCaption");
}

// Only the text is stretched, so a long message wraps in the width left over beside the fixed-size
// glyph.
void VoyageHUD::_note(engine::Node* parent, const std::string& glyph, const std::string& message, Color tint) {
  auto* row = add_box<HBoxContainer>(parent, 9, "Note");
  auto* g = OceanUI::glyph(glyph, tint, row);
  g->set_custom_minimum_size({20, 24});
  g->set_v_size_flags(engine::ui::SizeShrinkCenter);
  auto* l = add_label(row, message, 14, tint, LabelWrap::Words);
  l->set_name("NoteText");
  stretch(l);
}

// ---- the frame -----------------------------------------------------------------

VBoxContainer* VoyageHUD::_dialog(const std::string& title, const std::string& glyph, const std::string& subtitle) {
  // Clears any earlier dialog and its pointers before the members below are filled again. Passing
  // false keeps resumed from firing, so going from one dialog to another does not resume the hunt.
  close_dialog(false);
  // Before the HUD is built there is no dialog to return, so each show method has to test the
  // result before adding content. The earlier dialog is already closed by this point.
  if (!built_) return nullptr;
  // The frame is put together while detached and handed to root once header, body and footer are
  // all in place.
  auto m = std::make_unique<engine::ui::Control>("HuntDialog");
  m->set_anchors_and_offsets_full_rect();
  m->set_z_index(100);
  // The full-size control takes the mouse input so that it does not reach the HUD behind. The
  // shade ignores the mouse and leaves that job to this control.
  m->set_mouse_filter(engine::ui::MouseFilter::Stop);
  auto* shade = m->add_child(std::make_unique<engine::ui::ColorRect>(DIALOG_SHADE, "Shade"));
  shade->set_anchors_and_offsets_full_rect();
  shade->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  _dialog_panel = m->add_child(std::make_unique<PanelContainer>("DialogPanel"));
  _dialog_panel->add_theme_stylebox_override("panel", OceanUI::card(Color::hex(0x082532), 18));
  _dialog_column = add_box<VBoxContainer>(_dialog_panel, 12, "DialogColumn");

  auto* header = add_box<HBoxContainer>(_dialog_column, 12, "DialogHeader");
  _dialog_emblem = OceanUI::illustration(glyph, OceanUI::GOLD, header, 56);
  auto* heading = add_box<VBoxContainer>(header, 1, "DialogHeading");
  stretch(heading);
  heading->set_v_size_flags(engine::ui::SizeShrinkCenter);
  _dialog_subtitle = add_label(heading, subtitle, 10, OceanUI::TEAL);
  _dialog_heading = add_label(heading, title, 27, OceanUI::PAPER, LabelWrap::Words);
  _dialog_heading->set_name("DialogTitle");
  _dialog_close = OceanUI::icon_button(
      "close", "Return to hunt (Esc / Start)", [this] { close_dialog(true); }, header);
  _dialog_close->set_name("DialogClose");
  _dialog_close->set_v_size_flags(engine::ui::SizeShrinkCenter);

  auto* rule = _dialog_column->add_child(std::make_unique<engine::ui::ColorRect>(Color::hex(0x315767), "Rule"));
  rule->set_custom_minimum_size({0, 1});
  rule->set_mouse_filter(engine::ui::MouseFilter::Ignore);

  // Only the body lies inside the scroll area. The header and footer are its siblings in the
  // column, so the title and the buttons stay in view however long the content is.
  _dialog_scroll = _dialog_column->add_child(std::make_unique<engine::ui::ScrollContainer>("DialogScroll"));
  _dialog_scroll->set_v_size_flags(engine::ui::SizeExpandFill);
  // Moving focus by keyboard or controller scrolls the focused control into view, which matters
  // for buttons far down a long body.
  _dialog_scroll->set_follow_focus(true);
  _dialog_body = add_box<VBoxContainer>(_dialog_scroll, 12, "DialogBody");
  stretch(_dialog_body);

  // The footer is kept as a member because show_death adds its own buttons to it.
  _dialog_footer = add_box<VBoxContainer>(_dialog_column, 8, "DialogFooter");
  _dialog_return = OceanUI::action_button(
      "dive", _online ? "RETURN TO HUNT" : "RESUME HUNT", [this] { close_dialog(true); }, _dialog_footer, true);
  _dialog_return->set_name("DialogReturn");

  // Ownership passes to root here. From now on modal and the other _dialog pointers are borrowed,
  // and close_dialog has to null them.
  modal = root->add_child(std::move(m));
  if (auto* w = root->ui_window()) w->push_modal(modal);
  // Focus is taken once the dialog is in the tree and pushed as modal, so keyboard and controller
  // users start on the return button. show_death hides that button and moves the focus itself.
  _dialog_return->grab_focus();
  _layout();
  update_visibility();
  _refresh_hint();
  // The body is still empty apart from its spacing; the calling show method fills it after this
  // returns.
  return _dialog_body;
}

// May be called with no dialog open: the pointers are cleared again and, if resume is true,
// resumed still fires. Both the close and the return button pass true.
void VoyageHUD::close_dialog(bool resume) {
  if (modal) {
    // Freed at the end of the frame: this may run inside one of its buttons.
    modal->queue_free();
    // Cleared at once although the nodes live until the end of the frame, so a new dialog can be
    // opened in the same call without mixing with the old one.
    modal = nullptr;
  }
  // All of these point into the tree that was just released. A new member that points at a dialog
  // control has to be reset here too, or it would dangle after the frame ends.
  _dialog_panel = nullptr;
  _dialog_column = nullptr;
  _dialog_heading = _dialog_subtitle = nullptr;
  _dialog_emblem = nullptr;
  _dialog_close = _dialog_return = nullptr;
  _dialog_scroll = nullptr;
  _dialog_body = _dialog_footer = nullptr;
  _dialog_compact = -1;
  // Holds bare pointers to grids inside the dialog, so it is emptied along with them.
  _guide_grids.clear();
  _chart = nullptr;
  _region_picker = _wildlife_picker = nullptr;
  _wildlife_grid = nullptr;
  _wildlife_count = nullptr;
  // _dialog starts by calling this method, so boost is let go on opening as well as on closing. A
  // boost held down as a dialog appears therefore does not carry on behind it.
  if (boost_button) boost_button->release();
  _set_boost(false);
  // The hint, visibility and layout work is skipped until the HUD has been built.
  if (built_) {
    _refresh_hint();
    update_visibility();
    _schedule_layout();
  }
  // Fired last, so a handler that opens another dialog finds the members already cleared and does
  // not have its new pointers wiped by the rest of this method.
  if (resume) resumed.emit();
}

// The token is announced before the dialog closes, so listeners know the tracked target by the
// time resumed fires. The token may belong to a control in the closing dialog; it stays valid
// because those nodes are freed only at the end of the frame.
void VoyageHUD::_track_expedition(const std::string& token) {
  track_requested.emit(token);
  close_dialog(true);
}

// ---- pause -------------------------------------------------------------------

void VoyageHUD::show_pause(const Json& settings, const std::string& save_message) {
  const bool crew = _online;
  // A missing mode reads as "pve". The mode affects the title only when online: an offline hunt is
  // headed HUNT PAUSED whatever the mode says.
  const bool pvp = engine::text_or(_voyage, "mode", "pve") == "pvp";
  VBoxContainer* body = _dialog(crew ? (pvp ? "PvP HUNT" : "PvE HUNT") : "HUNT PAUSED", "pause",
                                crew ? "THE HUNT CONTINUES ONLINE" : "TAKE A BREATHER");
  if (!body) return;
  _note(body, crew ? "crew" : "shark", save_message, crew ? OceanUI::GOLD : OceanUI::MUTED);

  auto* shortcuts = add_grid(body, 2, 10, 8, "Shortcuts");
  // The kind is the word sent through dialog_requested and can differ from the caption:
  // "Contracts" sends "missions".
  struct Shortcut {
    const char* glyph;
    const char* text;
    const char* kind;
  };
  static constexpr Shortcut SHORTCUTS[] = {
      {"expedition", "Expedition", "expedition"}, {"map", "Coast map", "map"},
      {"mission", "Contracts", "missions"},       {"food", "Field guide", "guide"},
      {"help", "Controls", "controls"},           {"crew", "Viewer schools", "schools"}};
  for (const Shortcut& s : SHORTCUTS) {
    // The button outlives this loop, so its callback keeps its own copy of the kind.
    const std::string kind = s.kind;
    // A shortcut only asks for a dialog. The listener of dialog_requested opens it, as it can
    // supply the world data and lists that the show methods take.
    Button* b = OceanUI::action_button(
        s.glyph, s.text, [this, kind] { dialog_requested.emit(kind); }, shortcuts);
    stretch(b);
  }

  _section(body, "settings", "HUNT OPTIONS");
  auto* options = add_grid(body, 2, 10, 4, "HuntOptions");
  struct Option {
    const char* key;
    const char* label;
    bool fallback;
  };
  // The fallback is used when the settings lack the key. The first three options then read as on,
  // and gentler effects as off.
  static constexpr Option OPTIONS[] = {{"sound", "Sound", true},
                                       {"auto_bite", "Auto bite", true},
                                       {"hints", "Quick tips", true},
                                       {"reduced_effects", "Gentler effects", false}};
  // Anything but an object, such as null, is treated as an empty object, so every switch shows its
  // fallback.
  const Json s = settings.is_object() ? settings : Json::object();
  for (const Option& o : OPTIONS) {
    auto* sw = options->add_child(std::make_unique<engine::ui::CheckButton>(o.label, std::string("Option_") + o.key));
    sw->set_custom_minimum_size({0, 48});
    sw->add_theme_font_size_override("font_size", 16);
    stretch(sw);
    // Set without a signal, so showing the stored state is not reported as a change by the user.
    sw->set_pressed_no_signal(engine::bool_or(s, o.key, o.fallback));
    const std::string key = o.key;
    sw->toggled.connect([this, key](bool on) {
      // Quick tips are also switched in the HUD's own flag at once. The other options leave here
      // only through setting_changed.
      if (key == "hints") _hints_enabled = on;
      setting_changed.emit(key, on);
    });
  }

  auto* graphics = body->add_child(std::make_unique<GraphicsPanel>());
  // The panel's changes are passed on as they come; this dialog keeps no copy of the preferences.
  graphics->changed.connect([this](const GraphicsPreferences& p) { graphics_changed.emit(p); });

  // The query is optional, so it is tested before the call, and it is asked only online. The
  // answer is taken once at opening, so the note and the button text do not follow a later change
  // of host.
  const bool hosting = crew && room_host_query && room_host_query();
  if (hosting) _note(body, "crew", "As host, leaving ends this hunt for everyone.", OceanUI::GOLD);
  // Only the wording depends on the case. All three texts sit on the same button, which emits
  // menu_requested and leaves saving or ending the hunt to the listener.
  const char* exit_text = hosting ? "End hunt & return to shore"
                          : crew  ? "Leave hunt & return to shore"
                                  : "Save & return to shore";
  OceanUI::action_button(
      "exit", exit_text, [this] { menu_requested.emit(); }, body)
      ->set_name("ExitButton");
}

// ---- controls ------------------------------------------------------------------

void VoyageHUD::show_controls() {
  // The dot is written as UTF-8 bytes in hex escapes. The space after it matters: a hex escape
  // takes in every hex digit that follows, so "FEED" placed directly behind it would be read as
  // part of the number.
  VBoxContainer* body = _dialog("LEARN THE HUNT", "help", "MOVE \xC2\xB7 FEED \xC2\xB7 SURVIVE");
  if (!body) return;
  auto* grid = add_grid(body, HudLayout::grid_columns(root->size().x), 10, 10, "ControlCards");
  // The column count comes from the HUD's width at this moment. The grid is also noted in
  // _guide_grids, which close_dialog empties.
  _guide_grids.push_back(grid);
  // The last two fields are named for the text colour: gold holds the input or trigger line, paper
  // the explanation below it.
  struct Card {
    const char* glyph;
    const char* title;
    const char* gold;
    const char* paper;
  };
  static constexpr Card CARDS[] = {
      {"shark", "STEER", "WASD / arrows \xC2\xB7 left stick \xC2\xB7 mouse / drag",
       "Swim toward your pointer or drag through the water."},
      {"bite", "FEED", "Auto bite \xC2\xB7 Space / controller A",
       "Bring edible prey to your mouth. Food fills hunger and grows your shark."},
      {"boost", "BURST", "Hold Shift / Boost / right trigger",
       "Line up prey or escape a hunter. Release to refill blue energy."},
      {"heart", "SURVIVE", "Dodge the warning lanes",
       "After a hit, healing pauses for eight seconds. Keep hunger filled and leave an escape route."},
      {"food", "FEAST MODE", "Fill the meter by chaining meals",
       "Eight seconds of free boost and triple meal points. Finish whole schools for a bonus."},
      {"jump", "BREACH", "Boost upward through the surface",
       "Entry speed and breach training add height. Steer your landing back toward water."},
      {"gem", "PROGRESS", "Explore \xC2\xB7 complete contracts \xC2\xB7 collect pearls",
       "Shore marks buy permanent choices at the Ziduz Ade. Link your ORVANE account for cloud saves."},
  };
  for (const Card& c : CARDS) {
    auto* card = standard_card(grid);
    stretch(card);
    auto* col = add_box<VBoxContainer>(card, 7, "ControlCard");
    _section(col, c.glyph, c.title);
    add_label(col, c.gold, 14, OceanUI::GOLD, LabelWrap::Words);
    add_label(col, c.paper, 15, OceanUI::PAPER, LabelWrap::Words);
  }
  _note(body, "pause",
        "Esc / Start: menu \xC2\xB7 M: map \xC2\xB7 G: field guide. Online hunts keep running while menus are open.",
        OceanUI::MUTED);
}

// ---- contracts -----------------------------------------------------------------

void VoyageHUD::show_missions(const std::vector<MissionStatusRow>& missions, int64_t coins) {
  // An empty list means no news, not no contracts: the stored rows stay and are shown below. New
  // rows are stored and the HUD's tracker refreshed before _dialog, so both happen even if no
  // dialog can be built.
  if (!missions.empty()) {
    Json rows = Json::array();
    for (const auto& m : missions) rows.push_back(m.to_json());
    _missions = std::move(rows);
    _refresh_mission();
  }
  VBoxContainer* body = _dialog("CONTRACTS", "mission", "EVERY HUNT COUNTS");
  if (!body) return;
  // "coins" wins over "wallet" whenever it is present, and with neither the balance is 0.
  const double held = num(_voyage, "coins").value_or(num_or(_voyage, "wallet", 0.0));
  // A negative argument asks for the HUD's own record. With coins = -1 and a voyage holding only
  // "wallet": 250, the dialog shows 250; an argument of 0 is a real balance and is shown as 0.
  const int64_t balance = coins >= 0 ? coins : hud_trunc(held);
  // Only object rows are counted, by the same test the card loop uses, so the total matches the
  // number of cards drawn.
  int64_t banked = 0, rows = 0;
  for (const Json& r : _missions) {
    if (!r.is_object()) continue;
    ++rows;
    if (engine::bool_or(r, "claimed", false)) ++banked;
  }
  auto* metrics = add_box<HBoxContainer>(body, 12, "Metrics");
  _metric(metrics, "coins", _format_number(balance), "SHORE MARKS", OceanUI::GOLD);
  _metric(metrics, "mission", hud_int(banked) + " / " + hud_int(rows), "CONTRACTS BANKED", OceanUI::TEAL);
  _note(body, "gem", "Rewards bank automatically when completed.", OceanUI::MUTED);
  // Without any contract rows the last objective text fills the space, so the dialog is not left
  // empty.
  if (rows == 0) add_label(body, _last_objective, 20, OceanUI::PAPER, LabelWrap::Words)->set_name("Objective");

  for (const Json& r : _missions) {
    if (!r.is_object()) continue;
    const bool claimed = engine::bool_or(r, "claimed", false);
    // A row that does not mention "active" counts as active, so plain records are not shown as UP
    // NEXT.
    const bool active = engine::bool_or(r, "active", true);
    // The older key "goal" is read when "target" is missing. The floor of 1 gives the bar a usable
    // range: a goal of 0 becomes 1, and fmax also turns a NaN into 1.
    const double target = std::fmax(1.0, num(r, "target").value_or(num_or(r, "goal", 1.0)));
    // Clamped so that overshoot does not show: 12 meals against a target of 10 reads 10 / 10, and
    // negative progress reads as 0.
    const double current = engine::clampd(num(r, "current").value_or(num_or(r, "progress", 0.0)), 0.0, target);
    const bool done_flag = engine::bool_or(r, "completed", engine::bool_or(r, "complete", false));
    // Either the count or the completed flag is enough, but the contract must be active and not
    // yet claimed. A waiting contract with full progress therefore still shows UP NEXT.
    const bool ready = (current >= target || done_flag) && active && !claimed;
    // The metric, or "type" when it is empty, only chooses the picture. Unknown values keep the
    // mission glyph.
    std::string metric = engine::text_or(r, "metric", "");
    if (metric.empty()) metric = engine::text_or(r, "type", "");
    const char* glyph = "mission";
    if (metric == "meals" || metric == "eaten" || metric == "food") glyph = "food";
    else if (metric == "areas" || metric == "regions" || metric == "distance") glyph = "map";

    auto* card = standard_card(body);
    card->set_name("ContractRow");
    auto* row = add_box<HBoxContainer>(card, 12, "ContractRowContent");
    OceanUI::illustration(glyph, claimed ? OceanUI::TEAL : OceanUI::GOLD, row, 54);
    auto* col = add_box<VBoxContainer>(row, 6, "ContractText");
    stretch(col);
    auto* badges = add_box<HBoxContainer>(col, 8, "Badges");
    // The order of tests matters: a claimed row says BANKED even if it is also inactive or
    // complete.
    const char* state = claimed ? "BANKED" : ready ? "COMPLETE" : active ? "ACTIVE" : "UP NEXT";
    OceanUI::badge(badges, state, claimed ? OceanUI::TEAL : OceanUI::GOLD);
    OceanUI::badge(badges, "+" + hud_int(hud_trunc(num_or(r, "reward", 0.0))) + " MARKS", OceanUI::GOLD);
    add_label(col, title_of(r, "Coastal mission"), 21, OceanUI::PAPER, LabelWrap::Words)->set_name("ContractTitle");
    const std::string about = engine::text_or(r, "description", "");
    if (!about.empty()) add_label(col, about, 15, OceanUI::MUTED, LabelWrap::Words);
    auto* progress = add_box<HBoxContainer>(col, 10, "Progress");
    auto bar = OceanUI::meter(claimed ? OceanUI::TEAL : OceanUI::GOLD);
    bar->set_step(0.0);
    bar->set_max(target);
    // A claimed contract shows full whatever progress was stored: 3 of 10 with claimed set is
    // drawn as 10 / 10, both in the bar and in the count below.
    bar->set_value(claimed ? target : current);
    bar->set_v_size_flags(engine::ui::SizeShrinkCenter);
    stretch(progress->add_child(std::move(bar)));
    add_label(progress, hud_int(hud_trunc(claimed ? target : current)) + " / " + hud_int(hud_trunc(target)), 13,
              OceanUI::PAPER)
        ->set_name("ContractCount");
  }
}

// ---- expedition ----------------------------------------------------------------

void VoyageHUD::show_expedition(const Json& data) {
  // Empty or non-object data leaves the depths from the last update in place. New data is stored
  // before the dialog is built, because the journal below reads _depths.
  if (data.is_object() && !data.empty()) set_depths(data);
  VBoxContainer* body = _dialog("EXPEDITION", "expedition", "CHART YOUR NEXT DISCOVERY");
  if (!body) return;
  // The journal gets a callback, so choosing a target there runs _track_expedition, which also
  // closes this dialog.
  ExpeditionJournal::build(body, _depths, [this](const std::string& token) { _track_expedition(token); });
}

// ---- coast map -----------------------------------------------------------------

void VoyageHUD::show_map(const CoastData& world, Vec2 at, const std::vector<std::string>& visited,
                         const std::vector<std::string>& pearls, const std::vector<std::string>& discovered_sites,
                         const std::vector<std::string>& completed_sites) {
  VBoxContainer* body = _dialog("COAST MAP", "map", "FIND YOUR NEXT HUNT");
  if (!body) return;
  auto* chart = body->add_child(std::make_unique<CoastChart>());
  chart->configure(world, at, visited, pearls);
  chart->set_custom_minimum_size({0, HudLayout::chart_height(root->size().y)});
  chart->configure_sites(discovered_sites, completed_sites);
  // The depths come from the HUD's stored record, while everything else on the chart comes from
  // the arguments.
  chart->configure_depths(_depths);
  _chart = chart;

  auto* views = add_box<HBoxContainer>(body, 12, "ChartViews");
  // The callbacks hold a bare chart pointer. That works because the buttons and the chart hang in
  // the same dialog tree and are released together; moving the buttons elsewhere would break it.
  stretch(OceanUI::action_button(
      "compass", "Nearby", [chart] { chart->set_overview(false); }, views));
  stretch(OceanUI::action_button(
      "map", "Whole coast", [chart] { chart->set_overview(true); }, views));

  auto* nav = add_box<HBoxContainer>(body, 12, "ChartNavigation");
  OceanUI::action_button(
      "expedition", "Expedition", [this] { dialog_requested.emit("expedition"); }, nav)
      ->set_name("MapExpedition");
  auto* picker = nav->add_child(std::make_unique<engine::ui::OptionButton>("RegionPicker"));
  stretch(picker);
  picker->add_theme_font_size_override("font_size", 14);
  picker->set_custom_minimum_size({0, 48});
  // Item 0 is only a prompt, so each region sits one place later in the picker than in
  // world.regions.
  picker->add_item("Go to region\xE2\x80\xA6", 0);
  for (size_t i = 0; i < world.regions.size(); ++i) {
    const auto& region = world.regions[i];
    // An unvisited region hides its name but keeps its number, for example "3. Uncharted". It can
    // still be picked and the chart will move to it.
    bool seen = false;
    for (const auto& id : visited) seen = seen || id == region.id;
    picker->add_item(hud_int(int64_t(i) + 1) + ". " + (seen ? region.name : std::string("Uncharted")), int(i) + 1);
  }
  picker->select(0);
  // Takes the prompt's place off again: picking item 3 focuses region 2, counted from zero, and
  // picking the prompt does nothing. The handler is connected after select(0), so that first
  // selection does not reach it.
  picker->item_selected.connect([chart](int index) {
    if (index > 0) chart->focus_region(index - 1);
  });
  _region_picker = picker;
  _note(body, "map", "Drag to pan \xC2\xB7 Scroll to zoom \xC2\xB7 Green line: sea level", OceanUI::MUTED);
}

// ---- field guide ---------------------------------------------------------------

void VoyageHUD::show_guide(const CoastData& world, double growth, const std::vector<std::string>& seen,
                           const std::string& category) {
  // Copies what the guide needs out of the world into a list the HUD keeps. Switching tabs later
  // calls open_guide alone, without the world, and relies on this list.
  guide_reef_.clear();
  guide_reef_.reserve(world.species.size());
  // NaN or infinity becomes 0, so the comparisons, differences and bars further on work with a
  // finite number.
  const double g = std::isfinite(growth) ? growth : 0.0;
  for (const auto& s : world.species) {
    ReefEntry e;
    e.key = s.id;
    e.name = s.name;
    e.hint = s.hint;
    e.required = s.required;
    e.length = s.length;
    e.food = s.food;
    // Edibility is settled here, for the growth at opening; the reef cards read this flag and do
    // not ask the world again.
    e.edible = world.can_eat(s.id, g);
    guide_reef_.push_back(std::move(e));
  }
  open_guide(g, seen, category);
}

// Works from its arguments, guide_reef_ and the stored filter, so the tab buttons can call it
// again. Any category other than "wildlife" opens the reef page. Coming in from outside goes
// through show_guide, which fills the list first.
void VoyageHUD::open_guide(double growth, const std::vector<std::string>& seen, const std::string& category) {
  const bool wildlife = category == "wildlife";
  VBoxContainer* body = _dialog("FIELD GUIDE", "food", "KNOW YOUR PREY");
  if (!body) return;
  auto* tabs = add_box<HBoxContainer>(body, 12, "GuideTabs");
  // The group makes the two tabs exclusive, so at most one appears pressed.
  auto group = std::make_shared<engine::ui::ButtonGroup>();
  StyleBox pressed_look = OceanUI::panel(Color::hex(0x245663), 8, 13);
  pressed_look.set_content_margin(Side::Left, 49);
  pressed_look.set_content_margin(Side::Right, 17);
  // The tab callbacks run long after this call returns, so they capture this copy and not the
  // caller's reference.
  const std::vector<std::string> seen_copy = seen;
  auto tab = [&](const char* glyph, const char* text, const char* cat) {
    const std::string target = cat;
    // No action is passed here; the click handler is connected below, once the name, group and
    // pressed state are set.
    Button* b = OceanUI::action_button(glyph, text, nullptr, tabs);
    stretch(b);
    b->set_name(std::string("GuideTab_") + cat);
    b->set_button_group(group);
    b->add_theme_stylebox_override("pressed", pressed_look);
    b->set_pressed_no_signal(target == (wildlife ? "wildlife" : "reef"));
    b->pressed.connect([this, growth, seen_copy, target, wildlife] {
      // A click on the tab already open is ignored, as rebuilding the dialog would only throw away
      // the scroll position.
      if (target == (wildlife ? "wildlife" : "reef")) return;
      // This replaces the dialog that holds the very button being clicked. It works because
      // close_dialog defers the freeing, so the button, this callback and its captured list last
      // until the end of the frame.
      open_guide(growth, seen_copy, target);
    });
  };
  tab("food", "Reef schools", "reef");
  tab("shark", "Rire ravav", "wildlife");

  const double width = root->size().x;
  if (wildlife) {
    _note(body, "jump",
          "Breach for birds and shore prey. Larger prey need growth; armored targets take repeated bites.",
          OceanUI::MUTED);
    auto* tools = add_box<HBoxContainer>(body, 12, "WildlifeTools");
    auto* picker = tools->add_child(std::make_unique<engine::ui::OptionButton>("WildlifeCategory"));
    picker->set_custom_minimum_size({180, 42});
    stretch(picker);
    picker->add_theme_font_size_override("font_size", 16);
    picker->set_tooltip_text("Filter the field guide by creature group");
    // The filter is a HUD member, so the last choice returns when the guide is opened again. If it
    // matches no entry, the picker shows the first item, "All".
    int selected = 0;
    for (size_t i = 0; i < std::size(WILDLIFE_FILTERS); ++i) {
      picker->add_item(WILDLIFE_FILTERS[i].label, int(i));
      if (_wildlife_filter == WILDLIFE_FILTERS[i].id) selected = int(i);
    }
    picker->select(selected);
    _wildlife_count = add_label(tools, "", 13, OceanUI::MUTED);
    _wildlife_count->set_name("WildlifeCount");
    _wildlife_count->set_v_size_flags(engine::ui::SizeShrinkCenter);
    _wildlife_grid = add_grid(body, HudLayout::grid_columns(width), 10, 10, "WildlifeEntries");
    _guide_grids.push_back(_wildlife_grid);
    _wildlife_picker = picker;
    // A new choice stores its id and refills the grid alone; the dialog, tabs and picker stay as
    // they are.
    picker->item_selected.connect([this, growth](int index) {
      if (index < 0 || size_t(index) >= std::size(WILDLIFE_FILTERS)) return;
      _wildlife_filter = WILDLIFE_FILTERS[index].id;
      populate_wildlife_guide(growth);
    });
    // The first fill has to come after _wildlife_grid and _wildlife_count are set, since the
    // method works through those members.
    populate_wildlife_guide(growth);
    return;
  }
  fill_reef_guide(body, growth, seen_copy);
}

// Draws one card per entry of guide_reef_, in that order. The growth passed in should be the one
// the list was made with, because the edible flag comes from the list while the amounts still to
// grow are worked out here.
void VoyageHUD::fill_reef_guide(VBoxContainer* body, double growth, const std::vector<std::string>& seen) {
  const double width = root->size().x;
  // Narrow screens put the picture to the left of the text; wider ones place it in the column
  // under the name.
  const bool compact = width < HudLayout::TWO_COLUMN_WIDTH;
  _note(body, "food", hud_int(hud_trunc(growth)) + " food eaten \xC2\xB7 Growth unlocks prey; no marks spent.",
        OceanUI::MUTED);
  auto* grid = add_grid(body, HudLayout::grid_columns(width), 10, 10, "ReefEntries");
  _guide_grids.push_back(grid);
  for (const ReefEntry& e : guide_reef_) {
    auto* card = standard_card(grid);
    card->set_name("reef_id:" + e.key);
    stretch(card);
    // In the wide layout the text column hangs directly in the card; in the compact one a row is
    // put between them to hold picture and text side by side.
    engine::Node* holder = card;
    if (compact) holder = add_box<HBoxContainer>(card, 12, "ReefRow");
    // The picture is made once and moved into one of two places further down, both decided by the
    // same compact flag. After the move the pointer is empty, so it must not be used again.
    auto picture = std::make_unique<engine::ui::TextureRect>("GuidePicture");
    picture->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    picture->set_custom_minimum_size(compact ? Vec2{122, 94} : Vec2{150, 104});
    picture->set_image(HudPicture::load(HudPicture::guide_path(e.key)));
    if (compact) {
      picture->set_v_size_flags(engine::ui::SizeShrinkCenter);
      holder->add_child(std::move(picture));
    }
    auto* col = add_box<VBoxContainer>(holder, 6, "ReefColumn");
    stretch(col);
    auto* top = add_box<HBoxContainer>(col, 8, "ReefTop");
    auto* name = add_label(top, e.name, 20, OceanUI::PAPER, LabelWrap::Words);
    stretch(name);
    bool was_seen = false;
    for (const auto& k : seen) was_seen = was_seen || k == e.key;
    OceanUI::badge(top, was_seen ? "SEEN" : "UNSEEN", was_seen ? OceanUI::TEAL : OceanUI::MUTED);
    if (!compact) col->add_child(std::move(picture));
    auto* tags = add_box<HBoxContainer>(col, 6, "ReefTags");
    // The missing growth is rounded up so the badge never promises too little: needing 40 with
    // 32.5 eaten leaves 7.5 and shows GROW +8.
    if (e.edible) OceanUI::badge(tags, "EDIBLE NOW", OceanUI::TEAL);
    else OceanUI::badge(tags, "GROW +" + hud_int(hud_ceil(e.required - growth)), OceanUI::GOLD);
    auto* facts = add_label(tags, hud_fixed(e.length, 1) + "m \xC2\xB7 +" + hud_int(hud_trunc(e.food)) + " food", 13,
                            OceanUI::MUTED);
    facts->set_v_size_flags(engine::ui::SizeShrinkCenter);
    if (!e.edible) {
      auto bar = OceanUI::meter(OceanUI::GOLD);
      bar->set_step(0.0);
      bar->set_custom_minimum_size({40, 5});
      // The range is at least 1, so a tiny or zero requirement cannot give an empty range. With 40
      // required and 30 eaten the bar is three quarters full.
      bar->set_max(std::fmax(1.0, e.required));
      bar->set_value(std::fmax(0.0, growth));
      bar->set_name("GrowthBar");
      col->add_child(std::move(bar));
    }
    if (!e.hint.empty()) add_label(col, e.hint, 14, OceanUI::MUTED, LabelWrap::Words);
  }
}

// Empties and refills the wildlife grid, at opening and after each filter choice. Without an open
// wildlife page the grid pointer is null and nothing happens.
void VoyageHUD::populate_wildlife_guide(double growth) {
  if (!_wildlife_grid) return;
  // The children are gathered first, so the list is not walked while its nodes are being released.
  // Releasing is deferred, as in close_dialog.
  std::vector<engine::Node*> old;
  for (const auto& c : _wildlife_grid->children()) old.push_back(c.get());
  for (engine::Node* n : old) n->queue_free();
  int shown = 0;
  for (const auto& kind_row : WildLifeContent::SPECIES) {
    const std::string_view kind = kind_row.id;
    const std::string_view group = WildLifeContent::category(kind);
    // The filter compares the group from WildLifeContent::category with the stored id, so the ids
    // in WILDLIFE_FILTERS must match those group names exactly.
    if (_wildlife_filter != "all" && group != _wildlife_filter) continue;
    const SpeciesRow row = WildLifeContent::get_species(kind);
    ++shown;
    auto* card = standard_card(_wildlife_grid);
    card->set_name("wildlife_id:" + std::string(kind));
    stretch(card);
    auto* col = add_box<VBoxContainer>(card, 5, "WildlifeColumn");
    stretch(col);
    auto* header = add_box<HBoxContainer>(col, 9, "WildlifeHeader");
    OceanUI::illustration(group_glyph(group), color_or(row.color, Color::hex(0xabc8c8)), header, 50);
    auto* name = add_label(header, std::string(row.name), 19, OceanUI::PAPER, LabelWrap::Words);
    stretch(name);
    name->set_v_size_flags(engine::ui::SizeShrinkCenter);
    // Here a plain comparison decides, unlike the reef page, which uses the world's answer.
    // Reaching the requirement exactly is enough: growth 50 against 50 is edible.
    const bool edible = growth >= row.required;
    auto* status = add_box<HBoxContainer>(col, 6, "WildlifeStatus");
    if (edible) OceanUI::badge(status, "EDIBLE NOW", OceanUI::TEAL);
    else OceanUI::badge(status, "GROW +" + hud_int(hud_ceil(row.required - growth)), OceanUI::GOLD);
    add_label(status, "+" + hud_int(hud_trunc(row.food)) + " food", 13, OceanUI::PAPER)
        ->set_v_size_flags(engine::ui::SizeShrinkCenter);
    if (!edible) {
      auto bar = OceanUI::meter(OceanUI::GOLD);
      bar->set_step(0.0);
      bar->set_custom_minimum_size({40, 5});
      bar->set_max(std::fmax(1.0, row.required));
      bar->set_value(std::fmax(0.0, growth));
      col->add_child(std::move(bar));
    }
    add_label(col,
              upper(habitat_text(row.habitat)) + " \xC2\xB7 " + hud_int(hud_trunc(row.required)) + " growth required",
              11, OceanUI::MUTED, LabelWrap::Words);
    const std::string_view attack = attack_text(row.attack);
    // The danger row is made only if it will hold a badge, so harmless species get no empty gap in
    // their card.
    if (!attack.empty() || row.health > 1.0) {
      auto* danger = add_box<HBoxContainer>(col, 6, "WildlifeDanger");
      if (!attack.empty()) {
        // Any attack not named here is shown as CHARGES, so a new attack kind needs its own line
        // if that word does not fit.
        const char* word = attack == "harpoon" ? "HARPOONS"
                           : attack == "ink"   ? "INK SHOTS"
                           : attack == "orb"   ? "ORB SHOTS"
                                               : "CHARGES";
        OceanUI::badge(danger, word, OceanUI::DANGER);
      }
      // Health of exactly 1 earns no badge; anything above it counts as armored.
      if (row.health > 1.0) OceanUI::badge(danger, "ARMORED", OceanUI::GOLD);
    }
  }
  // The first number counts the cards that passed the filter, the second the whole species table,
  // so the total stays the same whatever is chosen.
  if (_wildlife_count)
    _wildlife_count->set_text(hud_int(shown) + " / " + hud_int(int64_t(WildLifeContent::SPECIES_COUNT)) + " ENTRIES");
}

// ---- viewer schools ------------------------------------------------------------

void VoyageHUD::show_schools(const CoastalEcosystem& ecosystem) {
  VBoxContainer* body = _dialog("VIEWER SCHOOLS", "crew", "LOCAL PREVIEW");
  if (!body) return;
  OceanUI::badge(body, "NOT CONNECTED TO TWITCH", OceanUI::GOLD);
  add_label(body,
            "The school simulation is ready for an authorized chat connection, but this build does not connect to a "
            "Twitch channel. No real viewers are being read. The optional preview introduces clearly named sample "
            "schools.",
            19, OceanUI::PAPER, LabelWrap::Words);
  add_label(body,
            "An accepted chat event adds one fish to that viewer's school. Its species stays the same until every "
            "fish is eaten. The next event then starts a new generation. The shark and other hunters can eat school "
            "members.",
            19, OceanUI::PAPER, LabelWrap::Words);
  auto* sw =
      body->add_child(std::make_unique<engine::ui::CheckButton>("Enable local viewer-school preview", "PreviewSwitch"));
  sw->set_custom_minimum_size({0, 48});
  // Shows the current state without firing toggled, so opening the dialog does not itself switch
  // the preview.
  sw->set_pressed_no_signal(ecosystem.preview_enabled);
  // The switch only reports the wish; the ecosystem passed in is not changed here, and the list
  // below keeps the values from opening.
  sw->toggled.connect([this](bool on) { preview_changed.emit(on); });
  add_label(body, ecosystem.last_school_event, 17, OceanUI::PAPER, LabelWrap::Words)->set_name("LastSchoolEvent");
  for (const auto& v : ecosystem.viewers) {
    // A viewer without a display name is listed by key, so the line still says whose school it is.
    const std::string& name = v.name.empty() ? v.key : v.name;
    add_label(body, name + " \xC2\xB7 " + hud_int(v.alive) + " fish \xC2\xB7 generation " + hud_int(v.generation), 17,
              OceanUI::PAPER)
        ->set_name("ViewerSchool");
  }
}

// ---- hunt complete -------------------------------------------------------------

std::string VoyageHUD::mission_title_for(const std::string& id) const {
  // The first row with this id decides. If it has neither title nor name the search stops there,
  // and the id itself is turned into words: "first_feast" becomes "First Feast".
  for (const Json& row : _missions) {
    if (!row.is_object() || engine::text_or(row, "id", "") != id) continue;
    std::string t = engine::text_or(row, "title", "");
    if (t.empty()) t = engine::text_or(row, "name", "");
    if (!t.empty()) return t;
    break;
  }
  return words_of(id);
}

// Reports the finished hunt from the arguments and details, falling back on the HUD's voyage
// record for the marks. Missing details never stop the dialog; each part has a default or is left
// out.
void VoyageHUD::show_death(int64_t score, int eaten, int areas, const Json& details) {
  VBoxContainer* body = _dialog("HUNT COMPLETE", "shark", "BACK TO THE SHORE");
  if (!body) return;
  const Json d = details.is_object() ? details : Json::object();
  // There is no hunt to go back to, so both of the frame's ways of resuming are hidden and
  // replaced by the two footer buttons added at the end.
  _dialog_close->hide();
  _dialog_return->hide();

  // A missing total reads as 6, and the allowed range is 0 to 1000000.
  const int64_t total = engine::whole_or(d, "total_areas", 6, 0, 1000000);
  auto* metrics = add_box<HBoxContainer>(body, 8, "Metrics");
  _metric(metrics, "shark", _format_number(score), "HUNT POINTS", OceanUI::GOLD);
  _metric(metrics, "food", hud_int(eaten), "MEALS EATEN", OceanUI::TEAL);
  _metric(metrics, "map", hud_int(areas) + " / " + hud_int(total), "AREAS EXPLORED", OceanUI::PAPER);

  const double voyage_earned = num(_voyage, "earned").value_or(0.0);
  // The details win over the voyage record, and "earned" over "currency_earned". With only
  // "currency_earned": 40 in the details and 25 in the voyage, 40 is shown.
  const double earned = num(d, "earned").value_or(num(d, "currency_earned").value_or(voyage_earned));
  const double coins = num(d, "coins").value_or(num(_voyage, "coins").value_or(0.0));
  auto* marks = standard_card(body);
  auto* marks_row = add_box<HBoxContainer>(marks, 12, "Marks");
  OceanUI::illustration("gem", OceanUI::GOLD, marks_row, 56);
  auto* marks_col = add_box<VBoxContainer>(marks_row, 2, "MarksText");
  stretch(marks_col);
  add_label(marks_col, "+" + hud_int(hud_trunc(earned)) + " SHORE MARKS", 25, OceanUI::GOLD, LabelWrap::Words)
      ->set_name("MarksEarned");
  add_label(marks_col, hud_int(hud_trunc(coins)) + " in your account", 14, OceanUI::MUTED)->set_name("MarksHeld");

  std::string cause = "The coast ended this hunt.";
  // A text cause wins even when it is empty, and then no note is drawn at all. "last_damage" is
  // read only if the cause is missing or not a string, and the general sentence stays if neither
  // is text.
  if (const Json* c = engine::find_key(d, "cause"); c && c->is_string()) cause = c->get<std::string>();
  else if (const Json* l = engine::find_key(d, "last_damage"); l && l->is_string()) cause = l->get<std::string>();
  if (!cause.empty()) _note(body, "heart", cause, OceanUI::DANGER);

  // Entries may be whole records or bare ids. A record carries its own title; an id is looked up
  // among the HUD's stored contracts by mission_title_for.
  if (const Json* m = engine::find_key(d, "missions"); m && m->is_array() && !m->empty()) {
    _section(body, "mission", "CONTRACTS COMPLETED");
    for (const Json& e : *m) {
      if (e.is_object()) _note(body, "mission", title_of(e, "Coastal mission"), OceanUI::TEAL);
      else if (e.is_string()) _note(body, "mission", mission_title_for(e.get<std::string>()), OceanUI::TEAL);
    }
  }
  if (const Json* u = engine::find_key(d, "new_unlocks"); u && u->is_array() && !u->empty()) {
    _section(body, "den", "NEW AT THE SHORE");
    for (const Json& e : *u) {
      if (e.is_object()) {
        // Unlocks look at the name before the title, the reverse of title_of, so that helper
        // cannot simply be swapped in here.
        std::string n = engine::text_or(e, "name", "");
        if (n.empty()) n = engine::text_or(e, "title", "");
        _note(body, "den", n.empty() ? "New choice" : n, OceanUI::PAPER);
      } else if (e.is_string()) {
        _note(body, "den", words_of(e.get<std::string>()), OceanUI::PAPER);
      }
    }
  }
  // Only an explicit false brings up the save error. A missing or non-boolean value takes the
  // other branch with the note that progress is kept.
  const Json* saved = engine::find_key(d, "saved");
  if (saved && saved->is_boolean() && !saved->get<bool>()) {
    std::string error = engine::text_or(d, "save_error", "");
    if (error.empty())
      error = "Your latest rewards could not be saved. Keep this game open and try saving from the shore.";
    add_label(body, error, 18, OceanUI::DANGER, LabelWrap::Words)->set_name("SaveError");
  } else {
    _note(body, "coins", "Earned marks and permanent progress are kept. Change your shark and gear at the shore.",
          OceanUI::MUTED);
  }
  std::string tip = engine::text_or(d, "tip", "");
  if (tip.empty()) tip = "Keep an escape route. Boost in short bursts and chain meals to trigger FEAST MODE.";
  _note(body, "help", tip, OceanUI::PAPER);

  // These go into the footer, outside the scroll area, so both choices are visible without
  // scrolling past the results.
  auto* actions = add_box<HBoxContainer>(_dialog_footer, 12, "DeathActions");
  // Neither button closes the dialog itself; each only emits its signal and leaves the next step
  // to the listener.
  Button* again = OceanUI::action_button(
      "restart", "NEW HUNT", [this] { restart_requested.emit(); }, actions, true);
  again->set_name("NewHunt");
  stretch(again);
  Button* shore = OceanUI::action_button(
      "den", "ZIDUZ ADE", [this] { menu_requested.emit(); }, actions);
  shore->set_name("ZiduzAde");
  shore->set_tooltip_text("Return to shore and change your shark or gear");
  stretch(shore);
  // The frame gave focus to the return button, which is now hidden, so it is moved to NEW HUNT for
  // keyboard and controller users.
  again->grab_focus();
}

}  // namespace tavrik
