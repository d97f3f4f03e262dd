#pragma once
// Children in rows of `columns` cells (the count may change at run time).
// A column is as wide as its widest child and expands when any child in it
// expands horizontally; a row is as tall as its tallest child at the column
// widths, and expands when any child in it expands vertically.
#include <vector>

#include "engine/ui/Container.h"

namespace engine::ui {

class GridContainer : public Container {
 public:
  explicit GridContainer(std::string name = "GridContainer") : Container(std::move(name)) {}
  std::span<const std::string_view> theme_types() const override;
  int columns() const { return columns_; }
  // Below 1 counts as 1.
  void set_columns(int n);

  void _layout_children() override;
  // Column widths for a grid `w` wide (pure in the children's minimum sizes).
  std::vector<double> column_widths(double w) const;

 protected:
  Vec2 _content_minimum_size() const override;
  bool _content_has_height_for_width() const override;
  double _content_height_for_width(double w) const override;

 private:
  std::vector<double> row_heights(const std::vector<double>& cols) const;
  int columns_ = 1;
};

}  // namespace engine::ui
