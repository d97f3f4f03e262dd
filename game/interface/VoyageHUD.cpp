// The HUD's frame: building the element tree and the input it wires (the
// hold-to-boost button, the focus notices). The layout pass is in
// VoyageHUDLayout.cpp, the readouts, the tip, the toast and the per-frame
// rules in VoyageHUDRefresh.cpp, the dialogs in VoyageHUDDialogs.cpp.
#include "game/interface/VoyageHUD.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/ui/Control.h"
#include "game/interface/HudBoostButton.h"
#include "game/interface/HudCard.h"
#include "game/interface/HudFormat.h"
#include "game/interface/HudRoot.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/interface/WaterIndicators.h"

namespace tavrik {

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::HAlign;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::ProgressBar;
using engine::ui::StyleBox;
using engine::ui::VBoxContainer;

namespace {

// Border colour shared by the boost button's three looks.
constexpr Color BOOST_EDGE = Color::hex(0x427d91);

// A label added to a parent, returned for the caller to keep.
Label* add_label(engine::Node* parent, std::string text, int size, Color tint, LabelWrap wrap = LabelWrap::SingleLine) {
  // The parent takes ownership through the unique_ptr; the pointer handed back, here and in the
  // helpers below, is only borrowed.
  return parent->add_child(OceanUI::label(std::move(text), size, tint, wrap == LabelWrap::Words));
}

ProgressBar* add_meter(engine::Node* parent, Color tint, Vec2 min_size) {
  auto m = OceanUI::meter(tint);
  m->set_step(0.0);
  m->set_custom_minimum_size(min_size);
  return parent->add_child(std::move(m));
}

// Builds a row or column, depending on T, that ignores the mouse, so the layout boxes are not
// themselves targets for the pointer.
template <class T>
T* add_box(engine::Node* parent, int separation, std::string name) {
  auto* b = parent->add_child(std::make_unique<T>(std::move(name)));
  b->add_theme_constant_override("separation", separation);
  b->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  return b;
}

// The common base of the HUD's cards: the translucent FLOATING colour with a margin of 10 instead
// of the card style's default 14. Clamping to the canvas is switched off for each of them.
HudCard* floating_card(engine::Node* parent, std::string name) {
  auto* c = parent->add_child(std::make_unique<HudCard>(std::move(name)));
  c->add_theme_stylebox_override("panel", OceanUI::card(VoyageHUD::FLOATING, 10));
  c->set_clamp_to_canvas(false);
  return c;
}

// The radius of 49 is half the boost button's 98 x 98 minimum size, which makes the box a circle
// at that size. Change the two together, or the button turns into a rounded square.
StyleBox circle_look(Color fill) {
  StyleBox b = OceanUI::panel(fill, 49, 0);
  b.border_color = BOOST_EDGE;
  b.set_border_width_all(1);
  return b;
}

}  // namespace

VoyageHUD::VoyageHUD() : engine::ui::CanvasLayer(LAYER, "VoyageHUD") {
  // The timers and visibility rules keep running while the tree is paused.
  set_process_mode(engine::ProcessMode::Always);
}

// The root was given a pointer to this HUD. It is detached here, while the HUD's members still
// exist, and a null root means the HUD was never built.
VoyageHUD::~VoyageHUD() {
  if (root) root->detach();
}

// The element tree is built on the first entry only. Entering again keeps the same elements, so
// the public pointers stay as they were and no handler is connected twice.
void VoyageHUD::_enter_tree() {
  if (!built_) build();
}

std::string VoyageHUD::_format_number(int64_t value) { return hud_grouped(value); }

// ---- building ----------------------------------------------------------------

void VoyageHUD::build() {
  built_ = true;
  root = add_child(std::make_unique<HudRoot>(this));
  // The theme is set on the root before anything is added below it, and all the cards, columns and
  // buttons that follow go under this root.
  root->set_theme(OceanUI::ocean_theme());

  // An overlay that is already set is kept; otherwise one is made that covers the whole root and
  // ignores the mouse.
  if (!indicators) {
    auto ind = std::make_unique<WaterIndicators>();
    ind->set_anchors_and_offsets_full_rect();
    ind->set_mouse_filter(engine::ui::MouseFilter::Ignore);
    indicators = root->add_child(std::move(ind));
  }
  // Done for either overlay, so depths stored before the HUD entered the tree still reach it.
  indicators->depths = _depths;

  // Vitals.
  _top = floating_card(root, "Vitals");
  auto* vitals = add_box<VBoxContainer>(_top, 7, "VitalRows");
  // Bar and number are references to the pointer fields, so each call both builds a row and fills
  // in the two fields it is given. The title serves as node name and as tooltip, since the row
  // itself shows only a glyph, a bar and a number.
  auto vital = [&](const char* title, const char* glyph, Color tint, ProgressBar*& bar, Label*& number) {
    auto* row = add_box<HBoxContainer>(vitals, 9, title);
    row->set_tooltip_text(title);
    auto* g = OceanUI::glyph(glyph, tint, row);
    g->set_custom_minimum_size({18, 18});
    g->set_v_size_flags(engine::ui::SizeShrinkCenter);
    bar = add_meter(row, tint, {80, 8});
    bar->set_h_size_flags(engine::ui::SizeExpandFill);
    bar->set_v_size_flags(engine::ui::SizeShrinkCenter);
    // The bar and its number start full, in step with the 100.0 that _health, _hunger and _energy
    // start from.
    bar->set_value(100);
    number = add_label(row, "100", 12, tint);
    // The minimum width and right alignment hold the digits in place: going from 100 to 9 does not
    // let the number's column shrink below 27.
    number->set_custom_minimum_size({27, 0});
    number->set_horizontal_alignment(HAlign::Right);
  };
  vital("Health", "heart", Color::hex(0x8adea3), health_bar, health_label);
  vital("Hunger", "food", OceanUI::GOLD, hunger_bar, hunger_label);
  vital("Boost energy", "bolt", Color::hex(0x70c4ef), energy_bar, energy_label);

  // Score column.
  _place = add_box<VBoxContainer>(root, 1, "ScoreColumn");
  // The space after each escape also ends it: a hex escape takes in every hex digit that follows,
  // so a letter from a to f placed directly behind it would become part of the character.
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
  // With the ellipsis on, a minimum width of 1 lets the layout make the label narrower than a long
  // region name and cut the text. The contract and guardian titles below use the same pair of
  // settings.
  region_label->set_custom_minimum_size({1, 0});
  depth_label = add_label(_place, "", 12, OceanUI::MUTED);
  depth_label->set_horizontal_alignment(HAlign::Center);
  // The depth line and the online badge start empty and hidden, so the score column opens with
  // only its permanent lines.
  depth_label->hide();
  _online_badge = add_label(_place, "", 12, OceanUI::TEAL);
  _online_badge->set_horizontal_alignment(HAlign::Center);
  _online_badge->hide();

  // Feast card.
  _rush_card = floating_card(root, "FeastCard");
  // Same look as floating_card has just given the card, but held in a field, as the bar's fill is
  // below, so both boxes remain at hand after building.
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
  // The button is a sibling of the card under the root, not its child, so it does not follow the
  // card: code that moves or hides one must see to the other. A press only emits the dialog's
  // kind, and opening the dialog is left to whoever listens.
  _mission_button = OceanUI::button(
      "", [this] { dialog_requested.emit("missions"); }, root);
  _mission_button->set_name("ContractButton");
  // Replaces the factory's minimum size, so the button can be given exactly the card's rectangle
  // however small that is.
  _mission_button->set_custom_minimum_size({0, 0});
  const StyleBox clear = OceanUI::panel(Color(0, 0, 0, 0), 10, 0);
  // Only these three looks are made invisible; any other look of the button stays as the factory
  // and theme left it.
  for (const char* look : {"normal", "hover", "pressed"}) _mission_button->add_theme_stylebox_override(look, clear);
  _mission_button->set_tooltip_text("Contracts \xE2\x80\x94 objectives and rewards");
  // Without focus, a click does not leave this button holding the keyboard, where a key meant for
  // the hunt, such as Space for the bite, could press it again.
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
  // The button's hold goes through _set_boost rather than straight to boost_changed, so the hunt
  // hears about changes only, whichever path ends the hold.
  boost_button->hold_changed.connect([this](bool held) { _set_boost(held); });
  // The glyph is a child of the button and fills it, so it moves and scales with the button
  // without any layout of its own.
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
  // The button is built with the rest but stays out of sight until something shows it.
  _manual_bite->hide();

  // Tip.
  _hint = floating_card(root, "TipCard");
  auto* hint_row = add_box<HBoxContainer>(_hint, 8, "TipRow");
  hint_label = add_label(hint_row, "", 15, OceanUI::PAPER, LabelWrap::Words);
  hint_label->set_h_size_flags(engine::ui::SizeExpandFill);
  // A longer tip wraps between words but shows no more than two lines, which bounds the height of
  // the card.
  hint_label->set_max_lines_visible(2);
  hint_label->set_v_size_flags(engine::ui::SizeShrinkCenter);
  // No callback is passed to the factory; the press is connected further down, once the button's
  // looks are set.
  _hint_dismiss = OceanUI::button("\xC3\x97", nullptr, hint_row);
  _hint_dismiss->set_name("TipDismiss");
  _hint_dismiss->set_custom_minimum_size({36, 36});
  _hint_dismiss->add_theme_stylebox_override("normal", OceanUI::panel(Color(0, 0, 0, 0), 3, 0));
  _hint_dismiss->add_theme_stylebox_override("hover", OceanUI::panel(Color(1, 1, 1, 0.08f), 3, 0));
  _hint_dismiss->add_theme_stylebox_override("pressed", OceanUI::panel(Color(1, 1, 1, 0.12f), 3, 0));
  _hint_dismiss->set_v_size_flags(engine::ui::SizeShrinkCenter);
  _hint_dismiss->set_tooltip_text("Hide tips. Re-enable in Pause.");
  _hint_dismiss->set_focus_mode(engine::ui::FocusMode::None);
  // Dismissing turns tips off altogether, not just the one on screen. The flag and the card change
  // before the signal goes out, so a listener that looks back at the HUD finds the new state.
  _hint_dismiss->pressed.connect([this] {
    _hints_enabled = false;
    _hint->hide();
    setting_changed.emit("hints", false);
  });
  _hint->hide();

  // Toast (above everything, dialogs included).
  _toast_box = floating_card(root, "ToastCard");
  // Child order alone would not do: the guardian card and the crew notice are added to the root
  // after the toast.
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
  // Placeholder text; the title and the instruction start empty, and the whole card is hidden
  // below.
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

  // These come last because by now every frame element exists; run earlier, they could meet
  // pointers that are still null. The layout is only scheduled here, not carried out.
  _refresh_combo();
  _refresh_mission();
  _schedule_layout();
}

// ---- boost -----------------------------------------------------------------

void VoyageHUD::_set_boost(bool held) {
  // Repeats are dropped: held, held, released emits true once and then false once. The new state
  // is stored before the signal, so a listener that calls back with the same value ends here
  // instead of emitting again.
  if (held == _boost_held) return;
  _boost_held = held;
  boost_changed.emit(held);
}

void VoyageHUD::notify_focus_lost() {
  // The button is released first so that it does not go on believing it is held. The direct call
  // then covers a HUD without a button and a hold the button did not report, and does nothing if
  // the release has already cleared the state.
  if (boost_button) boost_button->release();
  _set_boost(false);
}

// Going to the background ends the hold exactly as losing the focus does; if both notices arrive,
// the second emits nothing more.
void VoyageHUD::notify_application_paused() { notify_focus_lost(); }

}  // namespace tavrik
