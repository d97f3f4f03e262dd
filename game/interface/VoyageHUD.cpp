// The HUD's frame: building the element tree, the layout pass, the readouts
// written by the three refresh operations, the tip and the toast, the
// per-frame rules and the hold-to-boost button. The dialogs are in
// VoyageHUDDialogs.cpp.
#include "game/interface/VoyageHUD.h"

#include <cmath>
#include <optional>

#include "engine/ui/UiWindow.h"
#include "game/interface/HudBoostButton.h"
#include "game/interface/HudCard.h"
#include "game/interface/HudFormat.h"
#include "game/interface/HudLayout.h"
#include "game/interface/HudRoot.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastRows.h"
#include "game/model/SharkController.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::HAlign;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::ProgressBar;
using engine::ui::Rect;
using engine::ui::Side;
using engine::ui::StyleBox;
using engine::ui::VAlign;
using engine::ui::VBoxContainer;

namespace {

// The corner controls that other overlays pin over the hunt: the lobby
// panels' toggles and the cloud-save status button.
constexpr const char* CORNER_CONTROLS[] = {"OnlineToggle", "RoomsToggle", "CloudStatusButton"};

// Where a corner control sits on a full-window parent of `size`, from its
// anchors and offsets, so a resize pass that lays the HUD out first still
// sees it where it is going.
Rect corner_rect(const engine::ui::Control& c, Vec2 size) {
  const double x0 = c.anchor(Side::Left) * size.x + c.offset(Side::Left);
  const double y0 = c.anchor(Side::Top) * size.y + c.offset(Side::Top);
  const double x1 = c.anchor(Side::Right) * size.x + c.offset(Side::Right);
  const double y1 = c.anchor(Side::Bottom) * size.y + c.offset(Side::Bottom);
  const Vec2 min = c.minimum_size();
  return {x0, y0, std::fmax(x1 - x0, min.x), std::fmax(y1 - y0, min.y)};
}

constexpr Color BOOST_EDGE = Color::hex(0x427d91);
constexpr Color FEAST_OFF_BORDER = Color(0.39f, 0.67f, 0.7f, 0.3f);

std::optional<double> num(const Json& o, std::string_view key) {
  const Json* v = engine::find_key(o, key);
  if (!v) return std::nullopt;
  return engine::as_number(*v);
}
double num_or(const Json& o, std::string_view key, double fallback) { return num(o, key).value_or(fallback); }
double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }
// The guardian named by a depths record, or an empty object.
const Json& boss_of(const Json& depths) {
  static const Json none = Json::object();
  const Json* b = engine::find_key(depths, "boss");
  return b && b->is_object() ? *b : none;
}

// A label added to a parent, returned for the caller to keep.
Label* add_label(engine::Node* parent, std::string text, int size, Color tint, LabelWrap wrap = LabelWrap::SingleLine) {
  return parent->add_child(OceanUI::label(std::move(text), size, tint, wrap == LabelWrap::Words));
}

ProgressBar* add_meter(engine::Node* parent, Color tint, Vec2 min_size) {
  auto m = OceanUI::meter(tint);
  m->set_step(0.0);
  m->set_custom_minimum_size(min_size);
  return parent->add_child(std::move(m));
}

template <class T>
T* add_box(engine::Node* parent, int separation, std::string name) {
  auto* b = parent->add_child(std::make_unique<T>(std::move(name)));
  b->add_theme_constant_override("separation", separation);
  b->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  return b;
}

HudCard* floating_card(engine::Node* parent, std::string name) {
  auto* c = parent->add_child(std::make_unique<HudCard>(std::move(name)));
  c->add_theme_stylebox_override("panel", OceanUI::card(VoyageHUD::FLOATING, 10));
  c->set_clamp_to_canvas(false);
  return c;
}

StyleBox circle_look(Color fill) {
  StyleBox b = OceanUI::panel(fill, 49, 0);
  b.border_color = BOOST_EDGE;
  b.set_border_width_all(1);
  return b;
}

void tint_label(Label* l, Color c) {
  if (l && !(l->font_color() == c)) l->add_theme_color_override("font_color", c);
}

void put_text(Label* l, std::string_view text) {
  if (l && l->text() != text) l->set_text(text);
}

void put_tip(engine::ui::Control* c, std::string_view text) {
  if (c && c->tooltip_text() != text) c->set_tooltip_text(std::string(text));
}

// A text value of a record, without a copy ("" when missing or not a text).
std::string_view text_at(const Json& obj, std::string_view key) {
  const Json* v = engine::find_key(obj, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

void show_if(engine::ui::Control* c, bool v) {
  if (c && c->is_visible() != v) c->set_visible(v);
}

void set_meter(ProgressBar* m, double max, double value) {
  if (!m) return;
  if (m->max_value() != max) m->set_max(max);
  m->set_value(value);
}

}  // namespace

VoyageHUD::VoyageHUD() : engine::ui::CanvasLayer(LAYER, "VoyageHUD") {
  // The timers and visibility rules keep running while the tree is paused.
  set_process_mode(engine::ProcessMode::Always);
}

VoyageHUD::~VoyageHUD() {
  if (root) root->detach();
}

void VoyageHUD::_enter_tree() {
  if (!built_) build();
}

std::string VoyageHUD::_format_number(int64_t value) { return hud_grouped(value); }

// ---- building ----------------------------------------------------------------

void VoyageHUD::build() {
  built_ = true;
  root = add_child(std::make_unique<HudRoot>(this));
  root->set_theme(OceanUI::ocean_theme());

  if (!indicators) {
    auto ind = std::make_unique<WaterIndicators>();
    ind->set_anchors_and_offsets_full_rect();
    ind->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    indicators = root->add_child(std::move(ind));
  }
  indicators->depths = _depths;

  // Vitals.
  _top = floating_card(root, "Vitals");
  auto* vitals = add_box<VBoxContainer>(_top, 7, "VitalRows");
  auto vital = [&](const char* title, const char* glyph, Color tint, ProgressBar*& bar, Label*& number) {
    auto* row = add_box<HBoxContainer>(vitals, 9, title);
    row->set_tooltip_text(title);
    auto* g = OceanUI::glyph(glyph, tint, row);
    g->set_custom_minimum_size({18, 18});
    g->set_v_size_flags(engine::ui::SizeShrinkCenter);
    bar = add_meter(row, tint, {80, 8});
    bar->set_h_size_flags(engine::ui::SizeExpandFill);
    bar->set_v_size_flags(engine::ui::SizeShrinkCenter);
    bar->set_value(100);
    number = add_label(row, "100", 12, tint);
    number->set_custom_minimum_size({27, 0});
    number->set_horizontal_alignment(HAlign::Right);
  };
  vital("Health", "heart", Color::hex(0x8adea3), health_bar, health_label);
  vital("Hunger", "food", OceanUI::GOLD, hunger_bar, hunger_label);
  vital("Boost energy", "bolt", Color::hex(0x70c4ef), energy_bar, energy_label);

  // Score column.
  _place = add_box<VBoxContainer>(root, 1, "ScoreColumn");
  _place->set_tooltip_text("Hunt points \xC2\xB7 meal combo \xC2\xB7 shark length");
  auto* score_row = add_box<HBoxContainer>(_place, 6, "ScoreRow");
  score_row->set_alignment(engine::ui::BoxContainer::Alignment::Center);
  auto* fin = OceanUI::glyph("shark", OceanUI::GOLD, score_row);
  fin->set_custom_minimum_size({28, 28});
  fin->set_v_size_flags(engine::ui::SizeShrinkCenter);
  score_label = add_label(score_row, "0", 34, OceanUI::GOLD);
  score_label->set_horizontal_alignment(HAlign::Center);
  growth_label = add_label(_place, "", 15, OceanUI::PAPER);
  growth_label->set_horizontal_alignment(HAlign::Center);
  _combo_meter = add_meter(_place, OceanUI::GOLD, {40, 3});
  _combo_meter->set_max(5);
  _combo_meter->set_value(0);
  region_label = add_label(_place, "Sunlit Shallows", 14, OceanUI::PAPER);
  region_label->set_horizontal_alignment(HAlign::Center);
  region_label->set_ellipsis(true);
  region_label->set_custom_minimum_size({1, 0});
  depth_label = add_label(_place, "", 12, OceanUI::MUTED);
  depth_label->set_horizontal_alignment(HAlign::Center);
  depth_label->hide();
  _online_badge = add_label(_place, "", 12, OceanUI::TEAL);
  _online_badge->set_horizontal_alignment(HAlign::Center);
  _online_badge->hide();

  // Feast card.
  _rush_card = floating_card(root, "FeastCard");
  _frenzy_card_style = OceanUI::card(FLOATING, 10);
  _rush_card->add_theme_stylebox_override("panel", _frenzy_card_style);
  auto* feast_col = add_box<VBoxContainer>(_rush_card, 4, "FeastColumn");
  auto* feast_head = add_box<HBoxContainer>(feast_col, 5, "FeastHeader");
  auto* bite_glyph = OceanUI::glyph("bite", OceanUI::GOLD, feast_head);
  bite_glyph->set_custom_minimum_size({20, 20});
  bite_glyph->set_v_size_flags(engine::ui::SizeShrinkCenter);
  frenzy_label = add_label(feast_head, "FEAST MODE", 12, OceanUI::TEAL);
  frenzy_label->set_h_size_flags(engine::ui::SizeExpandFill);
  frenzy_label->set_v_size_flags(engine::ui::SizeShrinkCenter);
  frenzy_caption = add_label(feast_head, "0%", 12, OceanUI::PAPER);
  frenzy_caption->set_v_size_flags(engine::ui::SizeShrinkCenter);
  frenzy_bar = add_meter(feast_col, OceanUI::TEAL, {40, 8});
  _frenzy_fill = OceanUI::panel(OceanUI::TEAL, 5, 0);
  frenzy_bar->add_theme_stylebox_override("fill", _frenzy_fill);
  frenzy_bar->set_value(0);
  currency_label = add_label(feast_col, "+0", 17, OceanUI::GOLD);
  currency_label->set_horizontal_alignment(HAlign::Right);

  // Contract card and the transparent button over it.
  _mission = floating_card(root, "ContractCard");
  auto* mission_col = add_box<VBoxContainer>(_mission, 3, "ContractColumn");
  auto* mission_head = add_box<HBoxContainer>(mission_col, 5, "ContractHeader");
  auto* mg = OceanUI::glyph("mission", OceanUI::TEAL, mission_head);
  mg->set_custom_minimum_size({14, 14});
  mg->set_v_size_flags(engine::ui::SizeShrinkCenter);
  mission_caption = add_label(mission_head, "CONTRACT", 10, OceanUI::TEAL);
  mission_caption->set_h_size_flags(engine::ui::SizeExpandFill);
  mission_caption->set_ellipsis(true);
  mission_caption->set_custom_minimum_size({1, 0});
  status_label = add_label(mission_head, "", 11, OceanUI::MUTED);
  objective_label = add_label(mission_col, "Explore the coast", 16, OceanUI::PAPER);
  objective_label->set_ellipsis(true);
  objective_label->set_custom_minimum_size({1, 0});
  mission_bar = add_meter(mission_col, OceanUI::TEAL, {40, 4});
  _mission_button = OceanUI::button(
      "", [this] { dialog_requested.emit("missions"); }, root);
  _mission_button->set_name("ContractButton");
  _mission_button->set_custom_minimum_size({0, 0});
  const StyleBox clear = OceanUI::panel(Color(0, 0, 0, 0), 10, 0);
  for (const char* look : {"normal", "hover", "pressed"}) _mission_button->add_theme_stylebox_override(look, clear);
  _mission_button->set_tooltip_text("Contracts \xE2\x80\x94 objectives and rewards");
  _mission_button->set_focus_mode(engine::ui::FocusMode::None);

  // Pause and map.
  controls = add_box<HBoxContainer>(root, 9, "Controls");
  pause_button = OceanUI::icon_button(
      "pause", "Pause / menu (Esc)", [this] { dialog_requested.emit("pause"); }, controls);
  pause_button->set_focus_mode(engine::ui::FocusMode::None);
  map_button = OceanUI::icon_button(
      "map", "Coast map (M)", [this] { dialog_requested.emit("map"); }, controls);
  map_button->set_focus_mode(engine::ui::FocusMode::None);

  // Boost column.
  _actions = add_box<VBoxContainer>(root, 3, "BoostColumn");
  boost_button = _actions->add_child(std::make_unique<HudBoostButton>());
  boost_button->set_custom_minimum_size({98, 98});
  boost_button->set_h_size_flags(engine::ui::SizeShrinkCenter);
  boost_button->add_theme_stylebox_override("normal", circle_look(Color::hex(0x102f40)));
  boost_button->add_theme_stylebox_override("hover", circle_look(Color::hex(0x184758)));
  boost_button->add_theme_stylebox_override("pressed", circle_look(Color::hex(0x267687)));
  boost_button->set_tooltip_text("Hold to sprint. Release to recover your blue boost meter.");
  boost_button->hold_changed.connect([this](bool held) { _set_boost(held); });
  _boost_glyph = OceanUI::glyph("boost", OceanUI::PAPER, boost_button);
  _boost_glyph->set_anchors_and_offsets_full_rect();
  auto_label = add_label(_actions, "HOLD TO BOOST", 10, OceanUI::PAPER);
  auto_label->set_horizontal_alignment(HAlign::Center);

  // Manual bite.
  _manual_bite = OceanUI::icon_button(
      "bite", "Manual bite (Space / controller A)", [this] { bite_requested.emit(); }, root);
  _manual_bite->set_name("ManualBite");
  _manual_bite->set_custom_minimum_size({68, 58});
  _manual_bite->set_focus_mode(engine::ui::FocusMode::None);
  _manual_bite->hide();

  // Tip.
  _hint = floating_card(root, "TipCard");
  auto* hint_row = add_box<HBoxContainer>(_hint, 8, "TipRow");
  hint_label = add_label(hint_row, "", 15, OceanUI::PAPER, LabelWrap::Words);
  hint_label->set_h_size_flags(engine::ui::SizeExpandFill);
  hint_label->set_max_lines_visible(2);
  hint_label->set_v_size_flags(engine::ui::SizeShrinkCenter);
  _hint_dismiss = OceanUI::button("\xC3\x97", nullptr, hint_row);
  _hint_dismiss->set_name("TipDismiss");
  _hint_dismiss->set_custom_minimum_size({36, 36});
  _hint_dismiss->add_theme_stylebox_override("normal", OceanUI::panel(Color(0, 0, 0, 0), 3, 0));
  _hint_dismiss->add_theme_stylebox_override("hover", OceanUI::panel(Color(1, 1, 1, 0.08f), 3, 0));
  _hint_dismiss->add_theme_stylebox_override("pressed", OceanUI::panel(Color(1, 1, 1, 0.12f), 3, 0));
  _hint_dismiss->set_v_size_flags(engine::ui::SizeShrinkCenter);
  _hint_dismiss->set_tooltip_text("Hide tips. Re-enable in Pause.");
  _hint_dismiss->set_focus_mode(engine::ui::FocusMode::None);
  _hint_dismiss->pressed.connect([this] {
    _hints_enabled = false;
    _hint->hide();
    setting_changed.emit("hints", false);
  });
  _hint->hide();

  // Toast (above everything, dialogs included).
  _toast_box = floating_card(root, "ToastCard");
  _toast_box->set_z_index(150);
  toast_label = add_label(_toast_box, "", 19, OceanUI::GOLD, LabelWrap::Words);
  toast_label->set_horizontal_alignment(HAlign::Center);
  _toast_box->hide();

  // Guardian card.
  _boss_card = floating_card(root, "GuardianCard");
  auto* boss_col = add_box<VBoxContainer>(_boss_card, 4, "GuardianColumn");
  auto* boss_head = add_box<HBoxContainer>(boss_col, 12, "GuardianHeader");
  _boss_title = add_label(boss_head, "", 17, OceanUI::PAPER);
  _boss_title->set_h_size_flags(engine::ui::SizeExpandFill);
  _boss_title->set_ellipsis(true);
  _boss_title->set_custom_minimum_size({1, 0});
  _boss_phase = add_label(boss_head, "PHASE 1", 11, OceanUI::MUTED);
  _boss_phase->set_v_size_flags(engine::ui::SizeShrinkCenter);
  _boss_health = add_meter(boss_col, OceanUI::DANGER, {40, 7});
  _boss_instruction = add_label(boss_col, "", 12, OceanUI::GOLD, LabelWrap::Words);
  _boss_instruction->set_max_lines_visible(2);
  _boss_instruction->set_horizontal_alignment(HAlign::Center);
  _boss_card->hide();

  // Crew notice.
  _online_notice = floating_card(root, "CrewNotice");
  auto* notice_col = add_box<VBoxContainer>(_online_notice, 5, "CrewNoticeColumn");
  _online_title = add_label(notice_col, "", 22, OceanUI::GOLD, LabelWrap::Words);
  _online_title->set_horizontal_alignment(HAlign::Center);
  _online_detail = add_label(notice_col, "", 14, OceanUI::PAPER, LabelWrap::Words);
  _online_detail->set_horizontal_alignment(HAlign::Center);
  _online_notice->hide();

  _refresh_combo();
  _refresh_mission();
  _schedule_layout();
}

// ---- layout ----------------------------------------------------------------

void VoyageHUD::_schedule_layout() {
  if (root) root->queue_layout();
}

void VoyageHUD::place_card(engine::ui::Control* card, const Rect& r) {
  if (!card) return;
  const Vec2 min = card->minimum_size();
  const double w = std::fmax(r.w, min.x);
  double h = std::fmax(r.h, min.y);
  if (card->has_height_for_width()) h = std::fmax(h, card->minimum_height_for_width(w));
  root->fit_child_in_rect(card, {r.x, r.y, w, h});
}

void VoyageHUD::_layout() {
  if (!root || !root->is_inside_tree()) return;
  const Vec2 size = root->size();
  HudFrameInputs in;
  in.width = size.x;
  in.height = size.y;
  in.manual_bite = _manual_bite->is_visible();
  in.guardian = _boss_card->is_visible();
  in.guardian_reported = !boss_of(_depths).empty();
  // They live outside the hunt's scene, beside it at the root; hidden ones
  // count too (the toggle comes back when the lobby card closes).
  std::vector<Rect> corners;
  for (const auto& top : tree()->root()->children()) {
    if (top.get() == tree()->current_scene()) continue;
    for (const char* name : CORNER_CONTROLS)
      if (auto* c = top->find_child_as<engine::ui::Control>(name)) corners.push_back(corner_rect(*c, size));
  }
  const HudFrameLayout l = HudLayout::frame(in, corners);

  if (score_label->font_size() != l.score_font) score_label->add_theme_font_size_override("font_size", l.score_font);
  show_if(_place, l.score_visible);
  if (_boss_instruction->font_size() != l.guardian_font)
    _boss_instruction->add_theme_font_size_override("font_size", l.guardian_font);

  place_card(_top, l.vitals);
  place_card(_place, l.score);
  place_card(_rush_card, l.feast);
  place_card(_actions, l.boost);
  place_card(_manual_bite, l.bite);
  place_card(controls, l.controls);
  place_card(_mission, l.contract);
  // The button covers exactly the card, as the card grew.
  root->fit_child_in_rect(_mission_button, _mission->rect());
  place_card(_hint, l.tip);
  place_card(_boss_card, l.guardian);
  place_card(_online_notice, l.notice);
  place_card(_toast_box, l.toast);
  // The guardian card, the toast and the tip share the band between the top
  // instruments and the bottom row: grown to their text they may meet (on a
  // short screen, or under a two-line instruction), and then move apart
  // within the band. The toast and the tip count while hidden, since their
  // timers show them again without a layout pass.
  {
    Rect guardian = _boss_card->rect(), toast = _toast_box->rect(), tip = _hint->rect();
    std::vector<Rect*> band{&toast, &tip};
    if (_boss_card->is_visible()) band.insert(band.begin(), &guardian);
    double ceiling = 0.0;
    const engine::ui::Control* tops[] = {_top, _place, _rush_card};
    for (const engine::ui::Control* top : tops)
      for (const Rect* card : band)
        if (top->is_visible() && top->rect().x < card->x + card->w && card->x < top->rect().end().x)
          ceiling = std::fmax(ceiling, top->rect().end().y + HudLayout::GAP);
    const double floor = std::fmin(_mission->rect().y, controls->rect().y) - HudLayout::GAP;
    HudLayout::stack_in_band(band, ceiling, floor);
    if (guardian != _boss_card->rect()) root->fit_child_in_rect(_boss_card, guardian);
    if (toast != _toast_box->rect()) root->fit_child_in_rect(_toast_box, toast);
    if (tip != _hint->rect()) root->fit_child_in_rect(_hint, tip);
  }

  if (modal && _dialog_panel) {
    const HudDialogLayout d = HudLayout::dialog(size.x, size.y);
    apply_dialog_style(d.compact);
    if (_dialog_body) {
      const Vec2 cur = _dialog_body->custom_minimum_size();
      if (cur.x != d.body_min_width) _dialog_body->set_custom_minimum_size({d.body_min_width, cur.y});
    }
    for (auto* g : _guide_grids)
      if (g && g->columns() != d.grid_columns) g->set_columns(d.grid_columns);
    root->fit_child_in_rect(modal, root->local_rect());
    modal->fit_child_in_rect(_dialog_panel, d.panel);
  }
}

void VoyageHUD::apply_dialog_style(bool compact) {
  const int want = compact ? 1 : 0;
  if (_dialog_compact == want || !_dialog_panel) return;
  _dialog_compact = want;
  _dialog_panel->add_theme_stylebox_override("panel", OceanUI::card(Color::hex(0x082532), compact ? 12 : 18));
  if (_dialog_column) _dialog_column->add_theme_constant_override("separation", compact ? 8 : 12);
  if (_dialog_heading) _dialog_heading->add_theme_font_size_override("font_size", compact ? 22 : 27);
  if (_dialog_emblem) {
    const double side = compact ? 44 : 56;
    _dialog_emblem->set_custom_minimum_size({side, side});
  }
}

// ---- boost -----------------------------------------------------------------

void VoyageHUD::_set_boost(bool held) {
  if (held == _boost_held) return;
  _boost_held = held;
  boost_changed.emit(held);
}

void VoyageHUD::notify_focus_lost() {
  if (boost_button) boost_button->release();
  _set_boost(false);
}

void VoyageHUD::notify_application_paused() { notify_focus_lost(); }

// ---- per frame ---------------------------------------------------------------

void VoyageHUD::process(double dt) {
  if (!built_) return;
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  toast_time = std::fmax(0.0, toast_time - dt);
  _hint_time = std::fmax(0.0, _hint_time - dt);
  update_visibility();
  if (_boost_held && boost_button) {
    boost_button->poll_mouse();
    // A hold that no pointer owns any more (the button was hidden or left
    // the window's capture) ends too.
    if (!boost_button->held()) _set_boost(false);
  }
}

void VoyageHUD::update_visibility() {
  const bool dialog = modal != nullptr;
  show_if(_toast_box, toast_time > 0.0 && !dialog);
  const bool respawning = _online && _respawn_time > 0.0;
  show_if(_hint, _hints_enabled && _hint_time > 0.0 && !dialog && !respawning);
  apply_fades();
  const bool guardian = !boss_of(_depths).empty() && !dialog;
  if (guardian != _boss_card->is_visible()) {
    _boss_card->set_visible(guardian);
    _schedule_layout();
  }
  const double protection = std::fmax(0.0, num_or(_voyage, "spawn_protection", 0.0));
  show_if(_online_notice, _online && (_respawn_time > 0.0 || protection > 0.0) && !dialog);
}

void VoyageHUD::apply_fades() {
  const float ta = float(std::fmin(1.0, 2.0 * toast_time));
  if (ta != toast_alpha_) {
    toast_alpha_ = ta;
    _toast_box->set_opacity(ta);
    tint_label(toast_label, OceanUI::GOLD.with_alpha(ta));
  }
  const float ha = float(std::fmin(1.0, 2.0 * _hint_time));
  if (ha != hint_alpha_) {
    hint_alpha_ = ha;
    _hint->set_opacity(ha);
    tint_label(hint_label, OceanUI::PAPER.with_alpha(ha));
    for (const char* c : {"font_color", "font_hover_color", "font_pressed_color"})
      _hint_dismiss->add_theme_color_override(c, OceanUI::PAPER.with_alpha(ha));
  }
}

// ---- toast -----------------------------------------------------------------

void VoyageHUD::toast(std::string_view message, double duration) {
  if (!built_) return;
  put_text(toast_label, message);
  toast_time = std::isfinite(duration) && duration > 0.0 ? duration : 0.0;
  update_visibility();
}

// ---- tip -------------------------------------------------------------------

void VoyageHUD::_refresh_hint() {
  if (!built_) return;
  const bool respawning = _online && _respawn_time > 0.0;
  if (!_hints_enabled || modal || respawning) {
    _hint->hide();
    return;
  }
  const std::string_view custom = text_at(_voyage, "hint");
  std::string_view key, message;
  if (!custom.empty()) {
    _text.assign("custom:").append(custom);
    key = _text;
    message = custom;
  } else if (_health < 30) {
    key = "health";
    message = "LOW HEALTH \xE2\x80\xA2 Escape attacks, then feed to recover.";
  } else if (_hunger < 25) {
    key = "hunger";
    message = "HUNGRY \xE2\x80\xA2 Find a school and feed.";
  } else if (_frenzy_time > 0) {
    key = "rush";
    message = "FEAST MODE \xE2\x80\xA2 Boost freely. Eat bigger prey!";
  } else if (_medium == "land") {
    key = "land";
    message = "Steer and boost to wriggle back into water.";
  } else if (_medium == "air" || _medium == "space") {
    key = "air";
    message = "Breach faster to jump higher. Steer your landing.";
  } else if (_threat_tier >= 3) {
    key = "wild_coast";
    message = "Threats grow beyond the old coast. Upgrade at the shore.";
  } else if (_energy < 20) {
    key = "energy";
    message = "Release Boost to recharge.";
  } else if (_meals < 5 || _distance < 15) {
    key = "move";
    message = "Move: WASD / stick / drag \xE2\x80\xA2 Boost: Shift / trigger";
  } else {
    key = "combo";
    message = "Keep eating to chain a combo.";
  }
  if (!_seen_hints.contains(key) && _hint_time <= 0.0) {
    _seen_hints.emplace(key);
    put_text(hint_label, message);
    _hint_time = key == "move" ? 6.0 : 4.5;
  }
  update_visibility();
}

// ---- readouts --------------------------------------------------------------

void VoyageHUD::refresh(const SharkController& player, const RegionRow* region, int64_t score, int combo,
                        const std::string& objective, const std::string& next_food, double body_length) {
  if (!built_) return;
  _health = engine::clampd(finite_or(player.health, 100.0), 0.0, 100.0);
  _hunger = engine::clampd(finite_or(player.hunger, 100.0), 0.0, 100.0);
  _energy = engine::clampd(finite_or(player.energy, 100.0), 0.0, 100.0);
  _frenzy_time = std::fmax(0.0, finite_or(player.frenzy_time, 0.0));
  _distance = finite_or(player.distance_swum, 0.0);
  _meals = hud_trunc(finite_or(player.growth, 0.0));
  _combo = combo;
  _body_length = finite_or(body_length, 0.0);

  set_meter(health_bar, 100.0, _health);
  put_text(health_label, hud_int(hud_ceil(_health)));
  set_meter(hunger_bar, hunger_bar->max_value(), _hunger);
  put_text(hunger_label, hud_int(hud_ceil(_hunger)));
  tint_label(hunger_label, _hunger < 25 ? OceanUI::DANGER : OceanUI::GOLD);
  set_meter(energy_bar, 100.0, _energy);
  put_text(energy_label, hud_int(hud_ceil(_energy)));

  _medium = player.medium.empty() ? "water" : player.medium;
  _stranding = finite_or(player.stranding, 0.0);
  _air_time = finite_or(player.air_time, 0.0);
  const int64_t threat = region ? engine::clampi(region->threat_level, 0, 1000000) : 0;
  _threat_tier = threat + 1;
  _threat_label.clear();
  if (region)
    for (char c : region->difficulty) _threat_label.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);

  const double y = finite_or(player.position.y, 0.0);
  const std::string_view name = region && !region->name.empty() ? std::string_view(region->name) : "Open Coast";
  _text.assign(name)
      .append(" \xC2\xB7 ")
      .append(y > 0.0 ? "+" : "")
      .append(hud_int(hud_trunc(std::fabs(y))))
      .append("m");
  put_text(region_label, _text);

  _refresh_environment();
  put_text(score_label, _format_number(score));
  _refresh_combo();
  _last_objective = objective;
  _next_food = next_food;

  std::string_view caption = "HOLD TO BOOST";
  if (_medium == "land") caption = "WRIGGLE";
  else if (_medium == "air" || _medium == "space") caption = "AIR STEER";
  else if (_frenzy_time > 0.0) caption = "FREE BOOST";
  else if (_energy < 6.0) caption = "RECHARGING";
  put_text(auto_label, caption);
  if (_boost_glyph->amount() != _energy / 100.0) _boost_glyph->set_amount(_energy / 100.0);
  if (_boost_glyph->active() != (_frenzy_time > 0.0)) _boost_glyph->set_active(_frenzy_time > 0.0);
  put_tip(boost_button, _frenzy_time > 0.0 ? "Free boost during FEAST MODE"
                                           : "Hold to sprint. Release to recover your blue boost meter.");

  _refresh_mission();
  _refresh_hint();
  _refresh_frenzy();
}

void VoyageHUD::refresh_voyage(const Json& data) {
  if (!built_) return;
  // Kept in place: the readout arrives many times a second with the same shape.
  if (data.is_object()) engine::assign_json(_voyage, data);
  else _voyage = Json::object();
  _refresh_online();

  if (const Json* m = engine::find_key(_voyage, "medium"); m && m->is_string()) _medium = m->get<std::string>();
  if (auto v = num(_voyage, "stranding")) _stranding = *v;
  if (auto v = num(_voyage, "air_time")) _air_time = *v;
  if (auto v = num(_voyage, "threat_tier")) _threat_tier = std::max<int64_t>(1, hud_trunc(*v));
  _refresh_environment();

  if (const Json* m = engine::find_key(_voyage, "missions"); m && m->is_array()) engine::assign_json(_missions, *m);

  if (const Json* s = engine::find_key(_voyage, "settings"); s && s->is_object()) {
    _hints_enabled = engine::bool_or(*s, "hints", true);
    const bool show_bite = !engine::bool_or(*s, "auto_bite", true);
    if (show_bite != _manual_bite->is_visible()) {
      _manual_bite->set_visible(show_bite);
      _schedule_layout();
    }
  } else if (const Json* h = engine::find_key(_voyage, "hints"); h && h->is_boolean()) {
    _hints_enabled = h->get<bool>();
  }

  if (auto hunger = num(_voyage, "hunger")) {
    const double max = std::fmax(0.0, num_or(_voyage, "max_hunger", 100.0));
    _hunger = engine::clampd(*hunger, 0.0, max);
    set_meter(hunger_bar, max, _hunger);
    put_text(hunger_label, hud_int(hud_ceil(_hunger)));
  }

  if (auto t = num(_voyage, "frenzy_time")) _frenzy_time = std::fmax(0.0, *t);
  else if (auto l = num(_voyage, "frenzy_left")) _frenzy_time = std::fmax(0.0, *l);

  const double earned = num(_voyage, "earned").value_or(num_or(_voyage, "currency_earned", 0.0));
  const double coins = num(_voyage, "coins").value_or(num_or(_voyage, "wallet", 0.0));
  put_text(currency_label, "\xE2\x97\x86 +" + hud_int(hud_trunc(earned)));
  _text.assign(hud_int(hud_trunc(coins))).append(" shore marks in your account");
  put_tip(currency_label, _text);

  _refresh_combo();
  _refresh_mission();
  _refresh_hint();
  _refresh_frenzy();
}

void VoyageHUD::_refresh_environment() {
  if (!depth_label) return;
  const bool dry = _stranding >= 4.0 && _medium != "water";
  std::string_view caption;
  if (dry) caption = "RETURN TO WATER";
  else if (_medium == "space") caption = "LOW ORBIT";
  else if (_medium == "land") caption = "ON LAND";
  else if (_medium == "air") caption = _text.assign("AIRBORNE \xC2\xB7 ").append(hud_fixed(_air_time, 1)).append("s");
  if (caption.empty() && _threat_tier >= 2)
    caption = _threat_label.empty() ? std::string_view(_text.assign("THREAT ").append(hud_int(_threat_tier)))
                                    : std::string_view(_threat_label);
  put_text(depth_label, caption);
  show_if(depth_label, !caption.empty());
  Color tint = OceanUI::TEAL;
  if (dry || _threat_tier >= 5) tint = OceanUI::DANGER;
  else if (_threat_tier >= 3) tint = OceanUI::GOLD;
  tint_label(depth_label, tint);
}

void VoyageHUD::_refresh_combo() {
  if (!growth_label) return;
  if (_combo > 1) {
    put_text(growth_label, "\xC3\x97" + hud_int(_combo) + " COMBO");
    tint_label(growth_label, OceanUI::GOLD);
  } else {
    put_text(growth_label, hud_fixed(_body_length, 1) + "m");
    tint_label(growth_label, OceanUI::MUTED);
  }
  _combo_meter->set_value(std::fmax(0.0, num_or(_voyage, "combo_left", 0.0)));
  // Kept in place (the column does not jump), only invisible.
  const bool shown = _combo > 1;
  auto fill = OceanUI::panel(OceanUI::GOLD.with_alpha(shown ? 1.0f : 0.0f), 2, 0);
  auto back = OceanUI::panel(Color::hex(0x163542).with_alpha(shown ? 1.0f : 0.0f), 2, 0);
  const StyleBox* cur = _combo_meter->theme_stylebox_override("fill");
  if (!cur || !(*cur == fill)) {
    _combo_meter->add_theme_stylebox_override("fill", fill);
    _combo_meter->add_theme_stylebox_override("background", back);
  }
}

void VoyageHUD::_refresh_frenzy() {
  if (!frenzy_bar) return;
  const bool active = _frenzy_time > 0.0 || engine::bool_or(_voyage, "frenzy_active", false);
  put_text(frenzy_label, active ? "FEAST MODE!" : "FEAST MODE");
  tint_label(frenzy_label, active ? FEAST_GOLD : OceanUI::TEAL);
  if (active) {
    set_meter(frenzy_bar, 8.0, _frenzy_time);
    put_text(frenzy_caption, hud_fixed(_frenzy_time, 1) + "s");
    tint_label(frenzy_caption, FEAST_GOLD);
  } else {
    const double max = std::fmax(1.0, num_or(_voyage, "max_frenzy", 100.0));
    const double charge = num(_voyage, "frenzy").value_or(num_or(_voyage, "frenzy_charge", 0.0));
    set_meter(frenzy_bar, max, charge);
    put_text(frenzy_caption, hud_int(hud_trunc(100.0 * frenzy_bar->value() / frenzy_bar->max_value())) + "%");
    tint_label(frenzy_caption, OceanUI::PAPER);
  }
  if (active == _feast_active) return;
  _feast_active = active;
  if (active) {
    _frenzy_fill.bg_color = FEAST_GOLD;
    _frenzy_card_style.bg_color = FEAST_RED.darkened(0.58f).with_alpha(0.93f);
    _frenzy_card_style.border_color = FEAST_GOLD;
  } else {
    _frenzy_fill.bg_color = OceanUI::TEAL;
    _frenzy_card_style.bg_color = FLOATING;
    _frenzy_card_style.border_color = FEAST_OFF_BORDER;
  }
  frenzy_bar->add_theme_stylebox_override("fill", _frenzy_fill);
  _rush_card->add_theme_stylebox_override("panel", _frenzy_card_style);
}

void VoyageHUD::_refresh_mission() {
  if (!mission_caption) return;
  int64_t rows = 0, completed = 0;
  bool all_claimed = true;
  const Json* active = nullptr;
  for (const Json& row : _missions) {
    if (!row.is_object()) continue;
    ++rows;
    if (engine::bool_or(row, "claimed", false)) {
      ++completed;
      continue;
    }
    all_claimed = false;
    if (!active && engine::bool_or(row, "active", true)) active = &row;
  }
  if (!active) {
    put_text(mission_caption, rows == 0 ? "COASTAL HUNT" : "CONTRACTS");
    put_text(objective_label, rows > 0 && all_claimed ? "All contracts complete" : "Explore the coast");
    show_if(mission_bar, false);
    put_text(status_label, "OPEN  \xE2\x80\xBA");
    return;
  }
  const double current = num(*active, "current").value_or(num_or(*active, "progress", 0.0));
  const double target = std::fmax(1.0, num(*active, "target").value_or(num_or(*active, "goal", 1.0)));
  const bool ready = current >= target;
  put_text(mission_caption, ready ? "COMPLETE  +" + hud_int(hud_trunc(num_or(*active, "reward", 0.0)))
                                  : "CONTRACT " + hud_int(completed + 1) + " / " + hud_int(rows));
  std::string_view title = text_at(*active, "title");
  if (title.empty()) title = text_at(*active, "name");
  if (title.empty()) title = "Coastal mission";
  put_text(objective_label, title);
  show_if(mission_bar, true);
  set_meter(mission_bar, target, current);
  put_text(status_label, ready ? "\xE2\x9C\x93" : hud_int(hud_trunc(current)) + " / " + hud_int(hud_trunc(target)));
  std::string_view about = text_at(*active, "description");
  if (about.empty()) about = _next_food;
  _text.assign(about).append(" \xE2\x80\x94 open contracts");
  put_tip(_mission_button, _text);
}

void VoyageHUD::_refresh_online() {
  if (!_online_badge) return;
  _online = engine::bool_or(_voyage, "online", false);
  _respawn_time = std::fmax(0.0, num_or(_voyage, "respawn", 0.0));
  show_if(_online_badge, _online);
  if (!_online) {
    show_if(_online_notice, false);
    return;
  }
  if (engine::text_or(_voyage, "mode", "pve") == "pvp") {
    put_text(_online_badge, "PvP \xC2\xB7 " + hud_int(hud_trunc(num_or(_voyage, "pvp_kills", 0.0))) + " K / " +
                                hud_int(hud_trunc(num_or(_voyage, "pvp_deaths", 0.0))) + " D");
    tint_label(_online_badge, OceanUI::DANGER);
  } else {
    put_text(_online_badge, "PvE \xC2\xB7 Shared hunt");
    tint_label(_online_badge, OceanUI::TEAL);
  }
  const double protection = std::fmax(0.0, num_or(_voyage, "spawn_protection", 0.0));
  if (_respawn_time > 0.0) {
    put_text(_online_title, "RESPAWN IN " + hud_fixed(_respawn_time, 1) + "s");
    put_text(_online_detail, "A fresh shark is joining the hunt.");
    _hint->hide();
  } else if (protection > 0.0) {
    put_text(_online_title, "SPAWN PROTECTION \xC2\xB7 " + hud_fixed(protection, 1) + "s");
    put_text(_online_detail, "Find food and choose your route.");
  }
  show_if(_online_notice, (_respawn_time > 0.0 || protection > 0.0) && !modal);
}

void VoyageHUD::set_depths(const Json& data) {
  if (data.is_object()) engine::assign_json(_depths, data);
  else _depths = Json::object();
  if (indicators) engine::assign_json(indicators->depths, _depths);
  if (!built_) return;
  const Json& boss = boss_of(_depths);
  const bool visible = !boss.empty() && !modal;
  if (visible != _boss_card->is_visible()) {
    _boss_card->set_visible(visible);
    _schedule_layout();
  }
  if (boss.empty()) return;
  const std::string_view name = text_at(boss, "name");
  put_text(_boss_title, name.empty() ? "Coast guardian" : name);
  const double max = std::fmax(1.0, num_or(boss, "max_health", 100.0));
  set_meter(_boss_health, max, engine::clampd(num_or(boss, "health", max), 0.0, max));
  const std::string_view instruction = text_at(boss, "instruction");
  put_text(_boss_instruction, instruction.empty() ? "WATCH ITS MOVES" : instruction);
  tint_label(_boss_instruction, engine::bool_or(boss, "vulnerable", false) ? OceanUI::TEAL : OceanUI::GOLD);
  put_text(_boss_phase, "PHASE " + hud_int(std::max<int64_t>(1, hud_trunc(num_or(boss, "phase", 1.0)))));
}

}  // namespace tavrik
