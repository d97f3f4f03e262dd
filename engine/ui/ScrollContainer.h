#pragma once
// A vertical scroll area: its child is as wide as the area (less the scroll
// bar while one is needed) and as tall as it needs; the area never scrolls
// sideways. Scrolls by the wheel, by touch drags, by dragging the bar, and to
// keep a newly focused descendant in view.
#include "engine/ui/Container.h"

namespace engine::ui {

class ScrollContainer : public Container {
 public:
  explicit ScrollContainer(std::string name = "ScrollContainer");
  std::span<const std::string_view> theme_types() const override;

  double scroll() const { return scroll_; }
  void set_scroll(double y);
  double max_scroll() const { return max_scroll_; }
  bool follow_focus() const { return follow_focus_; }
  void set_follow_focus(bool on) { follow_focus_ = on; }
  double wheel_step() const { return wheel_step_; }
  void set_wheel_step(double s) { wheel_step_ = s; }
  bool scroll_bar_visible() const { return max_scroll_ > 0.0; }
  // Scrolls the least distance that shows c whole (its top when it is taller).
  void ensure_control_visible(const Control* c);

  void _layout_children() override;
  void draw_over(Canvas& canvas) override;
  void gui_input(const InputEvent& event) override;

 protected:
  Vec2 _content_minimum_size() const override;
  void _descendant_focused(Control* c) override;

 private:
  Control* content() const;
  Rect bar_rect() const;
  Rect grabber_rect() const;
  void place_content();
  double scroll_ = 0.0;
  double max_scroll_ = 0.0;
  double content_h_ = 0.0;
  bool follow_focus_ = true;
  double wheel_step_ = 48.0;
  bool dragging_bar_ = false;
  double drag_from_ = 0.0;
  double drag_scroll_ = 0.0;
  Handle<Control> pending_visible_;
};

}  // namespace engine::ui
