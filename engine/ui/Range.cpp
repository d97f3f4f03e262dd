/*
 * Keeps a number inside its limits by passing every change through snapped(). Changing a limit or
 * the step re-snaps the stored value at once without emitting, so the order of setters matters:
 * lowering the maximum to 50 turns 80 into 50, and raising it later does not bring 80 back.
 */
#include "engine/ui/Range.h"

#include <cmath>

namespace engine::ui {

void Range::set_min(double v) {
  if (!std::isfinite(v)) return;
  min_ = v;
  set_value_no_signal(value_);
}
void Range::set_max(double v) {
  if (!std::isfinite(v)) return;
  max_ = v;
  set_value_no_signal(value_);
}
void Range::set_step(double v) {
  step_ = std::isfinite(v) && v > 0.0 ? v : 0.0;
  set_value_no_signal(value_);
}

double Range::snapped(double v) const {
  if (!std::isfinite(v)) return value_;
  // Clamping comes last because snapping can overshoot: with range 0 to 10 and step 4, 10 snaps to
  // 12 and is cut back to 10.
  if (step_ > 0.0) v = min_ + std::floor((v - min_) / step_ + 0.5) * step_;
  return clampd(v, min_, max_);
}

double Range::ratio() const {
  const double span = max_ - min_;
  if (!(span > 0.0)) return 0.0;
  return clampd((value_ - min_) / span, 0.0, 1.0);
}

void Range::set_value(double v) {
  const double s = snapped(v);
  if (s == value_) return;
  value_ = s;
  queue_redraw();
  value_changed.emit(s);
}

void Range::set_value_no_signal(double v) { value_ = snapped(v); }

}  // namespace engine::ui
