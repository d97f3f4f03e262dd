/*
 * Sizes and places visible children in a grid, filled row by row: child i sits in column i %
 * columns_ and row i / columns_. Data runs one way, from column widths to the row heights that
 * depend on them, then to the cells. Minimum size, height for a width and layout all follow that
 * path, so a change to either helper affects measuring and placing alike.
 */
#include "engine/ui/GridContainer.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"GridContainer", "Container"};

// A hidden child leaves no empty cell; the children after it move up by one.
std::vector<Control*> visible_children(const Control* c) {
  std::vector<Control*> out;
  for (const auto& ch : c->children()) {
    auto* k = dynamic_cast<Control*>(ch.get());
    if (k && k->is_visible()) out.push_back(k);
  }
  return out;
}
}  // namespace

std::span<const std::string_view> GridContainer::theme_types() const { return TYPES; }

void GridContainer::set_columns(int n) {
  // Keeps columns_ at 1 or more, which the divisions and remainders by it depend on.
  n = n < 1 ? 1 : n;
  if (n == columns_) return;
  columns_ = n;
  update_minimum_size();
}

// The result has columns_ entries even when there are fewer children; the unused ones stay 0.
std::vector<double> GridContainer::column_widths(double w) const {
  const auto kids = visible_children(this);
  const size_t cols = size_t(columns_);
  std::vector<double> widths(cols, 0.0);
  std::vector<bool> expand(cols, false);
  for (size_t i = 0; i < kids.size(); ++i) {
    widths[i % cols] = std::fmax(widths[i % cols], kids[i]->minimum_size().x);
    if (kids[i]->h_size_flags() & SizeExpand) expand[i % cols] = true;
  }
  // Only columns that hold a child count, so three children in a five-column grid pay for two
  // separations, not four. The return for zero columns also keeps used_cols - 1 from wrapping
  // round.
  const size_t used_cols = kids.size() < cols ? kids.size() : cols;
  if (used_cols == 0) return widths;
  const double sep = std::fmax(0.0, double(get_theme_constant("h_separation")));
  // With w 200, separation 10 and minimums 30 and 60, 100 is spare. When w is too small this goes
  // negative and the columns keep their minimum widths.
  double spare = w - sep * double(used_cols - 1);
  for (size_t c = 0; c < used_cols; ++c) spare -= widths[c];
  // Spare width goes to the expanding columns in equal shares, each share
  // counted on top of the widest expanding minimum so equal columns stay equal.
  size_t n_expand = 0;
  double expand_total = 0.0;
  for (size_t c = 0; c < used_cols; ++c)
    if (expand[c]) {
      ++n_expand;
      expand_total += widths[c];
    }
  if (n_expand > 0 && spare > 0.0) {
    const double each = std::floor((expand_total + spare) / double(n_expand));
    for (size_t c = 0; c < used_cols; ++c)
      if (expand[c]) widths[c] = std::fmax(widths[c], each);
  }
  return widths;
}

// Expects cols from column_widths, since it is indexed by column number up to columns_ - 1.
std::vector<double> GridContainer::row_heights(const std::vector<double>& cols) const {
  const auto kids = visible_children(this);
  const size_t ncols = size_t(columns_);
  // Division rounded up: seven children in three columns need three rows, and no children give
  // none.
  std::vector<double> rows((kids.size() + ncols - 1) / ncols, 0.0);
  for (size_t i = 0; i < kids.size(); ++i) {
    // A child that does not fill keeps its minimum width inside the cell, so its height has to be
    // measured at that width and not at the column's.
    const double cw = (kids[i]->h_size_flags() & SizeFill) ? cols[i % ncols] : kids[i]->minimum_size().x;
    rows[i / ncols] = std::fmax(rows[i / ncols], kids[i]->minimum_height_for_width(cw));
  }
  return rows;
}

Vec2 GridContainer::_content_minimum_size() const {
  // A width of 0 leaves nothing spare, so these are the bare minimum widths.
  const auto cols = column_widths(0.0);
  const auto kids = visible_children(this);
  if (kids.empty()) return {};
  const size_t used_cols = kids.size() < cols.size() ? kids.size() : cols.size();
  Vec2 m;
  for (size_t c = 0; c < used_cols; ++c) m.x += cols[c];
  m.x += std::fmax(0.0, double(get_theme_constant("h_separation"))) * double(used_cols - 1);
  const auto rows = row_heights(cols);
  for (double h : rows) m.y += h;
  m.y += std::fmax(0.0, double(get_theme_constant("v_separation"))) * double(rows.size() - 1);
  return m;
}

// One visible child whose height depends on its width is enough, because it can change the height
// of its row.
bool GridContainer::_content_has_height_for_width() const {
  for (const auto& ch : children()) {
    auto* k = dynamic_cast<Control*>(ch.get());
    if (k && k->is_visible() && k->has_height_for_width()) return true;
  }
  return false;
}

double GridContainer::_content_height_for_width(double w) const {
  const auto rows = row_heights(column_widths(w));
  if (rows.empty()) return 0.0;
  double h = std::fmax(0.0, double(get_theme_constant("v_separation"))) * double(rows.size() - 1);
  for (double r : rows) h += r;
  return h;
}

void GridContainer::_layout_children() {
  const auto kids = visible_children(this);
  if (kids.empty()) return;
  const Vec2 sz = size();
  const auto cols = column_widths(sz.x);
  auto rows = row_heights(cols);
  const double hsep = std::fmax(0.0, double(get_theme_constant("h_separation")));
  const double vsep = std::fmax(0.0, double(get_theme_constant("v_separation")));
  const size_t ncols = size_t(columns_);
  // Rows that expand share the spare height.
  std::vector<bool> expand(rows.size(), false);
  // One expanding child makes its whole row expand.
  for (size_t i = 0; i < kids.size(); ++i)
    if (kids[i]->v_size_flags() & SizeExpand) expand[i / ncols] = true;
  double spare = sz.y - vsep * double(rows.size() - 1);
  size_t n_expand = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    spare -= rows[r];
    n_expand += expand[r] ? 1 : 0;
  }
  // Each expanding row gets an equal share on top of its own height, so a taller row stays taller.
  // Rows of 20 and 40 in a height of 110 with separation 10 have 40 spare and become 40 and 60.
  if (n_expand > 0 && spare > 0.0)
    for (size_t r = 0; r < rows.size(); ++r)
      if (expand[r]) rows[r] += std::floor(spare / double(n_expand));
  double y = 0.0;
  size_t i = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    double x = 0.0;
    // The child index carries on from row to row, so the last row may stop before its last column.
    for (size_t c = 0; c < ncols && i < kids.size(); ++c, ++i) {
      fit_child(kids[i], {x, y, cols[c], rows[r]});
      x += cols[c] + hsep;
    }
    y += rows[r] + vsep;
  }
}

}  // namespace engine::ui
