/*
 * Measures and places the visible children of a row or column. distribute turns a main-axis length
 * into one length per child; _layout_children uses it to position them, and a row's
 * height-for-width uses it to learn how wide each child will be. Each method rebuilds the visible
 * list in child order, so index i in the lengths refers to the same child as long as the children
 * do not change in between.
 */
#include "engine/ui/BoxContainer.h"

#include <cmath>

namespace engine::ui {
namespace {
constexpr std::string_view VTYPES[] = {"VBoxContainer", "BoxContainer", "Container"};
constexpr std::string_view HTYPES[] = {"HBoxContainer", "BoxContainer", "Container"};

// Children that are not Controls are skipped, and hidden ones take neither length nor separation.
std::vector<Control*> visible_children(const Control* c) {
  std::vector<Control*> out;
  for (const auto& ch : c->children()) {
    auto* k = dynamic_cast<Control*>(ch.get());
    if (k && k->is_visible()) out.push_back(k);
  }
  return out;
}

// The width a column child gets from a column `w` wide.
double cross_width(const Control* c, double w) { return (c->h_size_flags() & SizeFill) ? w : c->minimum_size().x; }
}  // namespace

std::span<const std::string_view> VBoxContainer::theme_types() const { return VTYPES; }
std::span<const std::string_view> HBoxContainer::theme_types() const { return HTYPES; }

// A row child needs its minimum width whatever the cross size. A column child's height depends on
// the width it will get, which is not taken below its minimum width.
double BoxContainer::child_main_min(const Control* c, double cross) const {
  if (!vertical_) return c->minimum_size().x;
  return c->minimum_height_for_width(std::fmax(cross_width(c, cross), c->minimum_size().x));
}

std::vector<double> BoxContainer::distribute(double length, double cross) const {
  const auto kids = visible_children(this);
  std::vector<double> out(kids.size(), 0.0);
  if (kids.empty()) return out;
  const double sep = std::fmax(0.0, double(separation()));
  double avail = std::fmax(0.0, length - sep * double(kids.size() - 1));
  std::vector<double> mins(kids.size());
  std::vector<bool> expand(kids.size());
  for (size_t i = 0; i < kids.size(); ++i) {
    mins[i] = child_main_min(kids[i], cross);
    const uint32_t f = vertical_ ? kids[i]->v_size_flags() : kids[i]->h_size_flags();
    // A stretch ratio of zero or less turns an expanding child into a fixed one, which also keeps
    // it out of the ratio sum.
    expand[i] = (f & SizeExpand) != 0 && kids[i]->stretch_ratio() > 0.0;
  }
  double stretch = avail;
  for (size_t i = 0; i < kids.size(); ++i)
    if (!expand[i]) stretch -= mins[i];
  // Expanding children whose share falls below their minimum keep the minimum
  // and leave the sharing.
  bool again = true;
  // Each pass removes at most one child and then restarts, because the shares of the rest change.
  // With length 100, separation 10 and two children of ratio 1 and minimums 60 and 10, both shares
  // are 45; the first falls back to 60, leaving 30 for the second. The loop ends since each repeat
  // has one expanding child fewer.
  while (again) {
    again = false;
    double ratios = 0.0;
    for (size_t i = 0; i < kids.size(); ++i)
      if (expand[i]) ratios += kids[i]->stretch_ratio();
    if (ratios <= 0.0) break;
    for (size_t i = 0; i < kids.size(); ++i) {
      if (!expand[i]) continue;
      const double share = stretch * kids[i]->stretch_ratio() / ratios;
      if (share < mins[i]) {
        expand[i] = false;
        stretch -= mins[i];
        again = true;
        break;
      }
    }
  }
  double ratios = 0.0;
  for (size_t i = 0; i < kids.size(); ++i)
    if (expand[i]) ratios += kids[i]->stretch_ratio();
  // Shares are floored to whole pixels, so a remainder can stay unused: 100 over three equal
  // children gives 33 each and leaves 1.
  for (size_t i = 0; i < kids.size(); ++i)
    out[i] = expand[i] && ratios > 0.0 ? std::floor(stretch * kids[i]->stretch_ratio() / ratios) : mins[i];
  return out;
}

Vec2 BoxContainer::_content_minimum_size() const {
  const auto kids = visible_children(this);
  if (kids.empty()) return {};
  const double sep = std::fmax(0.0, double(separation())) * double(kids.size() - 1);
  Vec2 m;
  if (vertical_) {
    // The widest minimum must be known before any height is summed, since the heights below are
    // measured at that width.
    for (const Control* c : kids) m.x = std::fmax(m.x, c->minimum_size().x);
    m.y = sep;
    for (const Control* c : kids)
      m.y += c->minimum_height_for_width(std::fmax(cross_width(c, m.x), c->minimum_size().x));
  } else {
    m.x = sep;
    for (const Control* c : kids) {
      m.x += c->minimum_size().x;
      m.y = std::fmax(m.y, c->minimum_size().y);
    }
    // The tallest minimum height is replaced by the height at the row's minimum width, where
    // wrapping children may need more.
    if (_content_has_height_for_width()) m.y = _content_height_for_width(m.x);
  }
  return m;
}

bool BoxContainer::_content_has_height_for_width() const {
  for (const auto& ch : children()) {
    auto* k = dynamic_cast<Control*>(ch.get());
    if (k && k->is_visible() && k->has_height_for_width()) return true;
  }
  return false;
}

double BoxContainer::_content_height_for_width(double w) const {
  const auto kids = visible_children(this);
  if (kids.empty()) return 0.0;
  const double sep = std::fmax(0.0, double(separation())) * double(kids.size() - 1);
  if (vertical_) {
    double h = sep;
    for (const Control* c : kids) h += c->minimum_height_for_width(std::fmax(cross_width(c, w), c->minimum_size().x));
    return h;
  }
  // The cross size is passed as 0 because a row's distribution does not use it.
  const auto lens = distribute(w, 0.0);
  double h = 0.0;
  for (size_t i = 0; i < kids.size(); ++i) h = std::fmax(h, kids[i]->minimum_height_for_width(lens[i]));
  return h;
}

void BoxContainer::_layout_children() {
  const auto kids = visible_children(this);
  if (kids.empty()) return;
  const Vec2 sz = size();
  const double main = vertical_ ? sz.y : sz.x;
  const double cross = vertical_ ? sz.x : sz.y;
  const auto lens = distribute(main, cross);
  const double sep = std::fmax(0.0, double(separation()));
  double used = sep * double(kids.size() - 1);
  bool any_expand = false;
  for (size_t i = 0; i < kids.size(); ++i) {
    used += lens[i];
    any_expand = any_expand || ((vertical_ ? kids[i]->v_size_flags() : kids[i]->h_size_flags()) & SizeExpand);
  }
  double at = 0.0;
  // Alignment matters only when nothing expands and space is left. With main 100 and used 61,
  // Center starts at floor(19.5) = 19 and End at 39; an overfull box starts at 0.
  if (!any_expand && used < main) {
    if (alignment_ == Alignment::Center) at = std::floor((main - used) * 0.5);
    else if (alignment_ == Alignment::End) at = main - used;
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    const double len = std::fmax(0.0, lens[i]);
    if (vertical_) fit_child(kids[i], {0.0, at, cross, len});
    else fit_child(kids[i], {at, 0.0, len, cross});
    at += len + sep;
  }
}

}  // namespace engine::ui
