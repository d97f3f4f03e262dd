/*
 * Paints the control's whole local rectangle on each draw call; a new colour is only stored, with
 * no layout queued, and shows at the next draw.
 */
#pragma once
// A rectangle filled with one colour.
#include "engine/ui/Control.h"

namespace engine::ui {

class ColorRect : public Control {
 public:
  explicit ColorRect(Color color = WHITE, std::string name = "ColorRect") : Control(std::move(name)), color_(color) {}
  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  void draw(Canvas& canvas) override { canvas.draw_rect(local_rect(), color_); }

 private:
  Color color_;
};

}  // namespace engine::ui
