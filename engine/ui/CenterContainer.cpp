/*
 * Centres every visible child over the same area, so children can overlap, and asks for the
 * largest child width and the largest child height.
 */
#include "engine/ui/CenterContainer.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"CenterContainer", "Container"};
}

std::span<const std::string_view> CenterContainer::theme_types() const { return TYPES; }

Vec2 CenterContainer::_content_minimum_size() const {
  Vec2 m;
  for_each_visible_child([&](Control* c) {
    const Vec2 cm = c->minimum_size();
    m.x = std::fmax(m.x, cm.x);
    m.y = std::fmax(m.y, cm.y);
  });
  return m;
}

void CenterContainer::_layout_children() {
  const Vec2 s = size();
  for_each_visible_child([&](Control* c) {
    const Vec2 m = c->minimum_size();
    // A child larger than the container starts at a negative position: 50 against 61 gives
    // floor(-5.5) = -6.
    fit_child_in_rect(c, {std::floor((s.x - m.x) * 0.5), std::floor((s.y - m.y) * 0.5), m.x, m.y});
  });
}

}  // namespace engine::ui
