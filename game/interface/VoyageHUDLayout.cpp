// The HUD's layout pass: the frame's cards placed by HudLayout around the
// corner controls other overlays pin, and the open dialog's panel and style.
#include "game/interface/VoyageHUD.h"

#include <cmath>
#include <vector>

#include "engine/ui/Control.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/HudCard.h"
#include "game/interface/HudLayout.h"
#include "game/interface/HudRoot.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/interface/VoyageHUDParts.h"

namespace tavrik {

using engine::Vec2;
using engine::ui::Color;
using engine::ui::Rect;
using engine::ui::Side;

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

}  // namespace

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

}  // namespace tavrik
