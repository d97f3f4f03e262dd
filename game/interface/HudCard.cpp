/*
 * Draws the panel's box at a chosen opacity and asks for a redraw only when the clamped value
 * changes.
 */
#include "game/interface/HudCard.h"

#include <cmath>

#include "engine/data/Math.h"

namespace tavrik {

HudCard::HudCard(std::string name) : PanelContainer(std::move(name)) {
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
}

void HudCard::set_opacity(float a) {
  // NaN and infinities read as fully opaque.
  const float v = std::isfinite(a) ? float(engine::clampd(a, 0.0, 1.0)) : 1.0f;
  if (v == opacity_) return;
  opacity_ = v;
  queue_redraw();
}

void HudCard::draw(engine::ui::Canvas& canvas) {
  const engine::ui::StyleBox* b = panel_box();
  if (!b) return;
  if (opacity_ >= 1.0f) {
    canvas.draw_style_box(*b, local_rect());
    return;
  }
  if (opacity_ <= 0.0f) return;
  // Fading a copy leaves the panel's own box unchanged; at 0.5 an alpha of 0.8 draws as 0.4.
  engine::ui::StyleBox faded = *b;
  faded.bg_color.a *= opacity_;
  faded.border_color.a *= opacity_;
  faded.shadow_color.a *= opacity_;
  canvas.draw_style_box(faded, local_rect());
}

}  // namespace tavrik
