/*
 * Lays all visible children over each other in one rectangle inside the margins. Sizes are
 * therefore the largest child's need plus the margins, not a sum over the children.
 */
#include "engine/ui/MarginContainer.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"MarginContainer", "Container"};
}

std::span<const std::string_view> MarginContainer::theme_types() const { return TYPES; }

Vec2 MarginContainer::margins() const {
  return {double(get_theme_constant("margin_left") + get_theme_constant("margin_right")),
          double(get_theme_constant("margin_top") + get_theme_constant("margin_bottom"))};
}

Rect MarginContainer::inner() const {
  const double l = get_theme_constant("margin_left"), t = get_theme_constant("margin_top");
  const Vec2 m = margins();
  // Margins larger than the container leave a size of 0, never a negative one.
  return {l, t, std::fmax(0.0, size().x - m.x), std::fmax(0.0, size().y - m.y)};
}

Vec2 MarginContainer::_content_minimum_size() const {
  Vec2 m;
  for_each_visible_child([&](Control* c) {
    const Vec2 cm = c->minimum_size();
    m.x = std::fmax(m.x, cm.x);
    m.y = std::fmax(m.y, cm.y);
  });
  // Children of 100x20 and 60x50 with margins of 8 on each side need 116x66.
  return m + margins();
}

bool MarginContainer::_content_has_height_for_width() const {
  bool any = false;
  for_each_visible_child([&](Control* c) { any = any || c->has_height_for_width(); });
  return any;
}

double MarginContainer::_content_height_for_width(double w) const {
  const Vec2 m = margins();
  double h = 0.0;
  // Children are asked about the width left after the side margins; top and bottom are added
  // afterwards.
  for_each_visible_child([&](Control* c) { h = std::fmax(h, c->minimum_height_for_width(w - m.x)); });
  return h + m.y;
}

void MarginContainer::_layout_children() {
  const Rect r = inner();
  for_each_visible_child([&](Control* c) { fit_child(c, r); });
}

}  // namespace engine::ui
