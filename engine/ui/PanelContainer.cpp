/*
 * Measures, places and backs a stack of children that all share one rect. The measuring methods
 * add the box's margins around the largest child, and layout takes the same margins off again, so
 * both sides must use the same box. A null box counts as zero margins and draws nothing.
 */
#include "engine/ui/PanelContainer.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"PanelContainer", "Container"};
constexpr std::string_view PANEL_TYPES[] = {"Panel"};
}  // namespace

PanelContainer::PanelContainer(std::string name) : Container(std::move(name)) {
  set_mouse_filter(MouseFilter::Stop);
  set_clamp_to_canvas(true);
}

std::span<const std::string_view> PanelContainer::theme_types() const { return TYPES; }
std::span<const std::string_view> Panel::theme_types() const { return PANEL_TYPES; }

void PanelContainer::draw(Canvas& canvas) {
  if (const StyleBox* b = panel_box()) canvas.draw_style_box(*b, local_rect());
}

void Panel::draw(Canvas& canvas) {
  if (const StyleBox* b = get_theme_stylebox("panel")) canvas.draw_style_box(*b, local_rect());
}

// Children overlap instead of queueing, so each axis takes its own maximum: 50x10 and 20x30 give
// 50x30, plus margins.
Vec2 PanelContainer::_content_minimum_size() const {
  Vec2 m;
  for_each_visible_child([&](Control* c) {
    const Vec2 cm = c->minimum_size();
    m.x = std::fmax(m.x, cm.x);
    m.y = std::fmax(m.y, cm.y);
  });
  const StyleBox* b = panel_box();
  return b ? m + b->minimum_size() : m;
}

bool PanelContainer::_content_has_height_for_width() const {
  bool any = false;
  for_each_visible_child([&](Control* c) { any = any || c->has_height_for_width(); });
  return any;
}

// Children are measured at the width left inside the margins. With 8 on every side and w = 200,
// they are asked at 184; a tallest answer of 40 returns 56.
double PanelContainer::_content_height_for_width(double w) const {
  const StyleBox* b = panel_box();
  const Vec2 margins = b ? b->minimum_size() : Vec2{};
  double h = 0.0;
  for_each_visible_child([&](Control* c) { h = std::fmax(h, c->minimum_height_for_width(w - margins.x)); });
  return h + margins.y;
}

void PanelContainer::_layout_children() {
  const StyleBox* b = panel_box();
  const Rect inner = b ? b->content_rect(local_rect()) : local_rect();
  for_each_visible_child([&](Control* c) { fit_child(c, inner); });
}

}  // namespace engine::ui
