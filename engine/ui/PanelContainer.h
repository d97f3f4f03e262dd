#pragma once
// Children drawn over the theme's "panel" box, inside its content margins.
// Outside a scroll area a panel never grows past the visible canvas: one that
// would be larger is clamped to it and kept inside it.
#include "engine/ui/Container.h"

namespace engine::ui {

class PanelContainer : public Container {
 public:
  explicit PanelContainer(std::string name = "PanelContainer");
  std::span<const std::string_view> theme_types() const override;
  void draw(Canvas& canvas) override;
  void _layout_children() override;
  const StyleBox* panel_box() const { return get_theme_stylebox("panel"); }

 protected:
  Vec2 _content_minimum_size() const override;
  bool _content_has_height_for_width() const override;
  double _content_height_for_width(double w) const override;
};

// A plain control that draws the theme's "panel" box behind its anchored children.
class Panel : public Control {
 public:
  explicit Panel(std::string name = "Panel") : Control(std::move(name)) {}
  std::span<const std::string_view> theme_types() const override;
  void draw(Canvas& canvas) override;
};

}  // namespace engine::ui
