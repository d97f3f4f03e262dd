#pragma once
// A horizontal bar: the "background" box with the "fill" box over the part
// from the minimum to the value, and optionally the percentage as text.
#include "engine/ui/Range.h"

namespace engine::ui {

class ProgressBar : public Range {
 public:
  explicit ProgressBar(std::string name = "ProgressBar");
  std::span<const std::string_view> theme_types() const override;
  bool show_percentage() const { return show_percentage_; }
  void set_show_percentage(bool on);
  void draw(Canvas& canvas) override;

 protected:
  Vec2 _content_minimum_size() const override;

 private:
  bool show_percentage_ = true;
};

}  // namespace engine::ui
