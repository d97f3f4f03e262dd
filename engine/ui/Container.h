#pragma once
// Base of the controls that place their children themselves. Containers let
// the pointer pass to what lies beneath where no child takes it.
#include "engine/ui/Control.h"

namespace engine::ui {

class Container : public Control {
 public:
  explicit Container(std::string name = "Container") : Control(std::move(name)) { set_mouse_filter(MouseFilter::Pass); }
  std::span<const std::string_view> theme_types() const override;

 protected:
  // Places a child inside r by its size flags (fill, or its minimum size at
  // the start, centre or end of r).
  void fit_child(Control* child, const Rect& r);
};

}  // namespace engine::ui
