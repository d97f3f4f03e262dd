/*
 * Packs visible children greedily into rows and then places them. All row breaks are decided in
 * rows(w), which the row count, the minimum height and the layout share, so a height measured at
 * some width matches what is placed at that width. No row is stored between calls; each call walks
 * the children again.
 */
#include "engine/ui/FlowContainer.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view TYPES[] = {"FlowContainer", "Container"};

// Hidden children and nodes that are not controls are dropped, so Row::first indexes this list,
// not children().
std::vector<Control*> visible_children(const Control* c) {
  std::vector<Control*> out;
  for (const auto& ch : c->children()) {
    auto* k = dynamic_cast<Control*>(ch.get());
    if (k && k->is_visible()) out.push_back(k);
  }
  return out;
}
}  // namespace

std::span<const std::string_view> FlowContainer::theme_types() const { return TYPES; }

std::vector<FlowContainer::Row> FlowContainer::rows(double w) const {
  const auto kids = visible_children(this);
  const double hsep = std::fmax(0.0, double(get_theme_constant("h_separation")));
  std::vector<Row> out;
  for (size_t i = 0; i < kids.size(); ++i) {
    const Vec2 m = kids[i]->minimum_size();
    // A row breaks only once it holds a child, so a child wider than w still gets a row to itself.
    // With w 100, separation 10 and minimums 40, 50 and 30, the first two need exactly 100 and
    // stay together; the third would need 140 and starts row two.
    if (out.empty() || (out.back().count > 0 && out.back().min_width + hsep + m.x > w)) {
      out.push_back({i, 0, 0.0, 0.0});
    }
    Row& r = out.back();
    r.min_width += (r.count > 0 ? hsep : 0.0) + m.x;
    r.height = std::fmax(r.height, kids[i]->minimum_height_for_width(m.x));
    ++r.count;
  }
  return out;
}

size_t FlowContainer::row_count(double w) const { return rows(w).size(); }

Vec2 FlowContainer::_content_minimum_size() const {
  double w = 0.0;
  for (Control* c : visible_children(this)) w = std::fmax(w, c->minimum_size().x);
  return {w, _content_height_for_width(w)};
}

double FlowContainer::_content_height_for_width(double w) const {
  const auto rs = rows(w);
  // Returning here also keeps the unsigned rs.size() - 1 below from wrapping round.
  if (rs.empty()) return 0.0;
  double h = std::fmax(0.0, double(get_theme_constant("v_separation"))) * double(rs.size() - 1);
  for (const Row& r : rs) h += r.height;
  return h;
}

void FlowContainer::_layout_children() {
  const auto kids = visible_children(this);
  const double w = size().x;
  const double hsep = std::fmax(0.0, double(get_theme_constant("h_separation")));
  const double vsep = std::fmax(0.0, double(get_theme_constant("v_separation")));
  double y = 0.0;
  for (const Row& r : rows(w)) {
    size_t n_expand = 0;
    for (size_t k = 0; k < r.count; ++k) n_expand += (kids[r.first + k]->h_size_flags() & SizeExpand) ? 1 : 0;
    const double spare = std::fmax(0.0, w - r.min_width);
    double x = 0.0;
    for (size_t k = 0; k < r.count; ++k) {
      Control* c = kids[r.first + k];
      double cw = c->minimum_size().x;
      // Shares are whole pixels: 25 spare between two children gives 12 each, and 1 pixel stays
      // empty at the right.
      if (n_expand > 0 && (c->h_size_flags() & SizeExpand)) cw += std::floor(spare / double(n_expand));
      fit_child(c, {x, y, cw, r.height});
      x += cw + hsep;
    }
    y += r.height + vsep;
  }
}

}  // namespace engine::ui
