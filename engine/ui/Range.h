#pragma once
// A value between a minimum and a maximum, snapped to a step.
#include "engine/ui/Control.h"

namespace engine::ui {

class Range : public Control {
 public:
  explicit Range(std::string name = "Range") : Control(std::move(name)) {}

  double min_value() const { return min_; }
  double max_value() const { return max_; }
  double step() const { return step_; }
  double value() const { return value_; }
  void set_min(double v);
  void set_max(double v);
  void set_step(double v);
  // Clamped and snapped; emits value_changed when the value changes.
  void set_value(double v);
  void set_value_no_signal(double v);
  // 0..1 along the range.
  double ratio() const;
  // Clamped to the range and snapped to the step from the minimum (half up);
  // a value that is not finite gives the current value.
  double snapped(double v) const;

  Signal<double> value_changed;

 private:
  double min_ = 0.0, max_ = 100.0, step_ = 1.0, value_ = 0.0;
};

}  // namespace engine::ui
