#pragma once
// Children in rows from left to right, starting a new row when the next child
// does not fit; rows are as tall as their tallest child, and children that
// expand share the spare width of their row.
#include <vector>

#include "engine/ui/Container.h"

namespace engine::ui {

class FlowContainer : public Container {
 public:
  explicit FlowContainer(std::string name = "FlowContainer") : Container(std::move(name)) {}
  std::span<const std::string_view> theme_types() const override;
  void _layout_children() override;
  // Number of rows at width w.
  size_t row_count(double w) const;

 protected:
  Vec2 _content_minimum_size() const override;
  bool _content_has_height_for_width() const override { return true; }
  double _content_height_for_width(double w) const override;

 private:
  struct Row {
    size_t first, count;
    double height, min_width;
  };
  std::vector<Row> rows(double w) const;
};

}  // namespace engine::ui
