/*
 * Places a child in a given rectangle one axis at a time, the width before the height.
 */
#include "engine/ui/Container.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"Container"};

// Fill wins over the shrink flags and uses the whole span, even one below min. Centring 41 in a
// span of 100 gives floor(29.5) = 29.
void place_axis(uint32_t flags, double start, double span, double min, double& pos, double& len) {
  if (flags & SizeFill) {
    pos = start;
    len = span;
    return;
  }
  len = min;
  if (flags & SizeShrinkCenter) pos = start + std::floor((span - len) * 0.5);
  else if (flags & SizeShrinkEnd) pos = start + span - len;
  else pos = start;
}
}  // namespace

std::span<const std::string_view> Container::theme_types() const { return TYPES; }

void Container::fit_child(Control* child, const Rect& r) {
  const Vec2 min = child->minimum_size();
  double x = 0, w = 0, y = 0, h = 0;
  place_axis(child->h_size_flags(), r.x, r.w, min.x, x, w);
  // The height may depend on the width just chosen, so the horizontal axis has to be settled
  // first.
  const double min_h = child->has_height_for_width() ? child->minimum_height_for_width(w) : min.y;
  place_axis(child->v_size_flags(), r.y, r.h, min_h, y, h);
  fit_child_in_rect(child, {x, y, w, h});
}

}  // namespace engine::ui
