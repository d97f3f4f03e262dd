/*
 * Lets the button draw itself, then adds a square outline at the left of its content area and a
 * tick while it is pressed.
 */
#include "engine/ui/CheckBox.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"CheckBox", "Button"};
}

CheckBox::CheckBox(std::string text, std::string name) : Button(std::move(text), std::move(name)) {
  set_toggle_mode(true);
  set_alignment(HAlign::Left);
}

std::span<const std::string_view> CheckBox::theme_types() const { return TYPES; }

void CheckBox::draw(Canvas& canvas) {
  Button::draw(canvas);
  const StyleBox* normal = get_theme_stylebox("normal");
  const Rect inner = normal ? normal->content_rect(local_rect()) : local_rect();
  const double s = 16.0;
  // Centred on the full height, not the content area, and floored to a whole unit: height 31 gives
  // 7.5, so 7.
  const Rect box(inner.x, std::floor(size().y * 0.5 - s * 0.5), s, s);
  const Color c = get_theme_color("check_color");
  canvas.draw_rect(box, c, false, 1.5);
  if (is_pressed()) {
    const Vec2 mark[3] = {{box.x + 3.5, box.y + 8.5}, {box.x + 6.5, box.y + 12.0}, {box.x + 12.5, box.y + 4.0}};
    canvas.draw_polyline(mark, c, 2.0);
  }
}

}  // namespace engine::ui
