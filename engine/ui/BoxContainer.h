#pragma once
// Children in a column (vertical) or a row, with the theme's "separation"
// between them. Children that expand share the spare length by their stretch
// ratios; the others keep their minimum. Height-for-width passes through: a
// column of wrapped labels is as tall as the labels are at its width.
#include <vector>

#include "engine/ui/Container.h"

namespace engine::ui {

class BoxContainer : public Container {
 public:
  enum class Alignment { Begin, Center, End };
  BoxContainer(bool vertical, std::string name) : Container(std::move(name)), vertical_(vertical) {}
  bool is_vertical() const { return vertical_; }
  Alignment alignment() const { return alignment_; }
  void set_alignment(Alignment a) {
    alignment_ = a;
    queue_layout();
  }
  int separation() const { return get_theme_constant("separation"); }

  void _layout_children() override;

  // Lengths along the main axis for the visible children in a span of
  // `length`, the cross size given; pure in the children's minimum sizes.
  std::vector<double> distribute(double length, double cross) const;

 protected:
  Vec2 _content_minimum_size() const override;
  bool _content_has_height_for_width() const override;
  double _content_height_for_width(double w) const override;

 private:
  double child_main_min(const Control* c, double cross) const;
  bool vertical_;
  Alignment alignment_ = Alignment::Begin;
};

class VBoxContainer : public BoxContainer {
 public:
  explicit VBoxContainer(std::string name = "VBoxContainer") : BoxContainer(true, std::move(name)) {}
  std::span<const std::string_view> theme_types() const override;
};

class HBoxContainer : public BoxContainer {
 public:
  explicit HBoxContainer(std::string name = "HBoxContainer") : BoxContainer(false, std::move(name)) {}
  std::span<const std::string_view> theme_types() const override;
};

}  // namespace engine::ui
