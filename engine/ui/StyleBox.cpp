/*
 * Insets a rect by the content margins: width 10 with margins 8 and 8 gives 0, not -6.
 */
#include "engine/ui/StyleBox.h"

#include <cmath>

namespace engine::ui {

Rect StyleBox::content_rect(const Rect& r) const {
  const double w = r.w - content_margin[0] - content_margin[2];
  const double h = r.h - content_margin[1] - content_margin[3];
  return {r.x + content_margin[0], r.y + content_margin[1], std::fmax(0.0, w), std::fmax(0.0, h)};
}

}  // namespace engine::ui
