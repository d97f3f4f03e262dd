#pragma once
// A horizontal slider: the track box, the filled part left of the grabber
// (highlighted under the pointer) and a round grabber. Dragged by the pointer
// or a finger (drag_started, then value_changed at every new value, then
// drag_ended), stepped by Left/Right (and the pad's left and right) while
// focused and by the wheel while under the pointer.
#include "engine/ui/Range.h"

namespace engine::ui {

class HSlider : public Range {
 public:
  explicit HSlider(std::string name = "HSlider");
  std::span<const std::string_view> theme_types() const override;
  bool is_editable() const { return editable_; }
  void set_editable(bool on) { editable_ = on; }
  bool is_dragging() const { return dragging_; }
  // The value at a local x position.
  double value_at(double x) const;

  void draw(Canvas& canvas) override;
  void draw_over(Canvas& canvas) override;
  void gui_input(const InputEvent& event) override;

  Signal<> drag_started;
  // True when the value changed during the drag.
  Signal<bool> drag_ended;

 protected:
  Vec2 _content_minimum_size() const override;

 private:
  double grabber_radius() const { return 9.0; }
  void end_drag();
  bool editable_ = true;
  bool dragging_ = false;
  double drag_start_value_ = 0.0;
  int32_t finger_ = -1;
};

}  // namespace engine::ui
