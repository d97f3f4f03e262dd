/*
 * Lets the button draw itself, then paints a track at the right end of its content area with a
 * round knob whose side shows the pressed state.
 */
#include "engine/ui/CheckButton.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"CheckButton", "Button"};
}

CheckButton::CheckButton(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
  set_toggle_mode(true);
  set_alignment(HAlign::Left);
}

std::span<const std::string_view> CheckButton::theme_types() const { return TYPES; }

void CheckButton::draw(Canvas& canvas) {
  Button::draw(canvas);
  const StyleBox* normal = get_theme_stylebox("normal");
  const Rect inner = normal ? normal->content_rect(local_rect()) : local_rect();
  const double w = 36.0, h = 18.0;
  const Rect track(inner.x + inner.w - w, std::floor(size().y * 0.5 - h * 0.5), w, h);
  const bool on = is_pressed();
  StyleBox t;
  t.bg_color = get_theme_color(on ? "switch_on_color" : "switch_off_color").with_alpha(on ? 0.9f : 0.5f);
  // A radius of half the height turns the track's ends into semicircles.
  t.corner_radius = h * 0.5;
  canvas.draw_style_box(t, track);
  const double r = h * 0.5 - 3.0;
  // The knob's centre stays 9 units from the nearer end, at 9 or 27 of 36, and its radius of 6
  // leaves a 3-unit rim.
  const double cx = on ? track.x + w - h * 0.5 : track.x + h * 0.5;
  canvas.draw_circle({cx, track.y + h * 0.5}, r, current_font_color());
}

}  // namespace engine::ui
