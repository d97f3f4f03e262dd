/*
 * Gives its visible children one shared rectangle, so they overlap instead of stacking.
 */
#pragma once
// Children inset by the theme constants margin_left/top/right/bottom.
#include "engine/ui/Container.h"

namespace engine::ui {

class MarginContainer : public Container {
 public:
  explicit MarginContainer(std::string name = "MarginContainer") : Container(std::move(name)) {}
  std::span<const std::string_view> theme_types() const override;
  void _layout_children() override;

 protected:
  Vec2 _content_minimum_size() const override;
  bool _content_has_height_for_width() const override;
  double _content_height_for_width(double w) const override;

 private:
  Rect inner() const;
  // Sums per axis: x is left plus right, y is top plus bottom.
  Vec2 margins() const;
};

}  // namespace engine::ui
