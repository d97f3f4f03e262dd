#pragma once
// A flat box description used for panels, button states and bars: a fill
// (with alpha), one corner radius, content margins, per-side borders in one
// colour, an optional drop shadow and expansion outside the control's rect.
// Unset fields are zero: no border, no shadow, no expansion.
#include <array>

#include "engine/ui/UiTypes.h"

namespace engine::ui {

class Canvas;

struct StyleBox {
  Color bg_color{0.0f, 0.0f, 0.0f, 0.0f};
  bool draw_center = true;
  double corner_radius = 0.0;
  // Indexed by Side: left, top, right, bottom.
  std::array<double, 4> content_margin{0, 0, 0, 0};
  std::array<double, 4> border_width{0, 0, 0, 0};
  Color border_color{0.0f, 0.0f, 0.0f, 0.0f};
  Color shadow_color{0.0f, 0.0f, 0.0f, 0.0f};
  double shadow_size = 0.0;
  Vec2 shadow_offset;
  std::array<double, 4> expand_margin{0, 0, 0, 0};
  bool anti_aliased = true;

  double margin(Side s) const { return content_margin[size_t(s)]; }
  void set_content_margin(Side s, double v) { content_margin[size_t(s)] = v; }
  void set_content_margin_all(double v) { content_margin = {v, v, v, v}; }
  double border(Side s) const { return border_width[size_t(s)]; }
  void set_border_width(Side s, double v) { border_width[size_t(s)] = v; }
  void set_border_width_all(double v) { border_width = {v, v, v, v}; }
  void set_expand_margin_all(double v) { expand_margin = {v, v, v, v}; }

  // The space the margins take (left + right, top + bottom).
  Vec2 minimum_size() const { return {content_margin[0] + content_margin[2], content_margin[1] + content_margin[3]}; }
  // The rect left for content inside r (never negative).
  Rect content_rect(const Rect& r) const;
  // The rect the box covers when drawn for r (expansion applied).
  Rect draw_rect(const Rect& r) const {
    return r.grown(expand_margin[0], expand_margin[1], expand_margin[2], expand_margin[3]);
  }
  bool operator==(const StyleBox&) const = default;
};

}  // namespace engine::ui
