/*
 * Turns composite shapes into drawing primitives. Simple shapes become point lists for
 * draw_polygon or draw_polyline, while a style box becomes one triangle mesh. That mesh is
 * assembled from rounded outlines sharing a point count, so two of them can be joined point by
 * point into a border, a shadow fade or a soft edge. Its triangles are appended back to front,
 * shadow first and border last, and go out in a single draw_mesh call.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Font.h"

namespace engine::ui {
namespace {

// Collects one mesh. add returns the index of an outline's first vertex, which fan and ring take
// to refer to that outline; pts and cols grow together, one colour per vertex.
struct MeshBuilder {
  std::vector<Vec2> pts;
  std::vector<Color> cols;
  std::vector<uint32_t> idx;

  uint32_t add(const std::vector<Vec2>& outline, Color c) {
    const uint32_t base = uint32_t(pts.size());
    for (Vec2 p : outline) {
      pts.push_back(p);
      cols.push_back(c);
    }
    return base;
  }
  // Fills a convex outline as a fan from its first point.
  void fan(uint32_t base, size_t n) {
    // Four points give the triangles (0,1,2) and (0,2,3); fewer than three give none. Testing i +
    // 1 < n avoids the wrap that n - 1 would have at n = 0.
    for (size_t i = 1; i + 1 < n; ++i) {
      idx.push_back(base);
      idx.push_back(base + uint32_t(i));
      idx.push_back(base + uint32_t(i + 1));
    }
  }
  // Joins two outlines with the same point count into a closed strip.
  void ring(uint32_t a, uint32_t b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const uint32_t j = uint32_t((i + 1) % n);
      // Two triangles fill the quad between neighbouring points; j wraps to 0 at the last point,
      // which closes the strip.
      idx.insert(idx.end(), {a + uint32_t(i), a + j, b + j, a + uint32_t(i), b + j, b + uint32_t(i)});
    }
  }
};

}  // namespace

void rounded_rect_outline(const Rect& r, double radius, const std::array<double, 4>& inset, int per_corner,
                          std::vector<Vec2>& out) {
  out.clear();
  if (per_corner < 1) per_corner = 1;
  const double R = std::fmax(0.0, std::fmin(radius, std::fmin(r.w, r.h) * 0.5));
  // Insets wider than the box meet in the middle rather than cross.
  double il = std::fmax(0.0, inset[0]), it = std::fmax(0.0, inset[1]);
  double ir = std::fmax(0.0, inset[2]), ib = std::fmax(0.0, inset[3]);
  // A box 10 wide with side insets 8 and 12 gets k = 0.5, so they become 4 and 6 and exactly fill
  // the width.
  if (il + ir > r.w && il + ir > 0) {
    const double k = r.w / (il + ir);
    il *= k;
    ir *= k;
  }
  if (it + ib > r.h && it + ib > 0) {
    const double k = r.h / (it + ib);
    it *= k;
    ib *= k;
  }
  struct Corner {
    double cx, cy, rx, ry, start;
  };
  // Each corner centre sits at the larger of radius and inset. With R = 8, an inset of 3 leaves a
  // curve radius of 5, and an inset of 10 leaves 0 on that axis. The point count stays the same
  // even where points coincide, which ring relies on.
  const double L = std::fmax(R, il), T = std::fmax(R, it), Rt = std::fmax(R, ir), B = std::fmax(R, ib);
  const Corner corners[4] = {
      {r.x + L, r.y + T, L - il, T - it, PI},
      {r.x + r.w - Rt, r.y + T, Rt - ir, T - it, 1.5 * PI},
      {r.x + r.w - Rt, r.y + r.h - B, Rt - ir, B - ib, 0.0},
      {r.x + L, r.y + r.h - B, L - il, B - ib, 0.5 * PI},
  };
  for (const Corner& c : corners) {
    for (int k = 0; k < per_corner; ++k) {
      // A lone point takes the middle of the quarter turn, which also avoids dividing by zero;
      // with zero radii it is the corner itself.
      const double t = per_corner == 1 ? 0.5 : double(k) / double(per_corner - 1);
      const double a = c.start + t * 0.5 * PI;
      out.push_back({c.cx + std::cos(a) * c.rx, c.cy + std::sin(a) * c.ry});
    }
  }
}

void Canvas::draw_rect(const Rect& r, Color color, bool filled, double width) {
  if (!(r.w >= 0.0) || !(r.h >= 0.0)) return;  // inverted (or NaN) rectangles draw nothing
  const Vec2 pts[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
  if (filled) {
    // Zero width or height leaves no area to fill, though the unfilled form still draws its line.
    if (r.w > 0.0 && r.h > 0.0) draw_polygon(pts, color, false);
    return;
  }
  const Vec2 loop[5] = {pts[0], pts[1], pts[2], pts[3], pts[0]};
  draw_polyline(loop, color, width, false);
}

void Canvas::draw_circle(Vec2 center, double radius, Color color, bool antialiased) {
  if (!(radius > 0.0)) return;
  const double px = radius / pixel_size();
  // A radius of 20 pixels gives 16 points; 10 pixels would give 8 and is raised to 12.
  const int n = int(std::clamp(std::ceil(px * 0.8), 12.0, 64.0));
  std::vector<Vec2> pts;
  pts.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const double a = TAU * i / n;
    pts.push_back({center.x + std::cos(a) * radius, center.y + std::sin(a) * radius});
  }
  draw_polygon(pts, color, antialiased);
}

void Canvas::draw_arc(Vec2 center, double radius, double start_angle, double end_angle, int segments, Color color,
                      double width, bool antialiased) {
  if (!(radius > 0.0) || segments < 1) return;
  std::vector<Vec2> pts;
  pts.reserve(size_t(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const double a = start_angle + (end_angle - start_angle) * i / segments;
    pts.push_back({center.x + std::cos(a) * radius, center.y + std::sin(a) * radius});
  }
  draw_polyline(pts, color, width, antialiased);
}

void Canvas::draw_line(Vec2 a, Vec2 b, Color color, double width, bool antialiased) {
  const Vec2 pts[2] = {a, b};
  draw_polyline(pts, color, width, antialiased);
}

void Canvas::draw_dashed_line(Vec2 a, Vec2 b, Color color, double width, double dash) {
  const double len = a.distance_to(b);
  if (!(len > 0.0)) return;
  if (!(dash > 0.0)) dash = 1.0;
  const Vec2 dir = (b - a) / len;
  // Gaps are as long as dashes and the last dash is cut at the end: length 10 with dash 4 draws 0
  // to 4 and 8 to 10. A dash of 0 would never advance t, hence the replacement above.
  for (double t = 0.0; t < len; t += 2.0 * dash)
    draw_line(a + dir * t, a + dir * std::fmin(len, t + dash), color, width, false);
}

void Canvas::draw_text_outline(Vec2 baseline, std::string_view text, int font_size, Color color, double outline_size,
                               Color outline_color) {
  if (outline_size > 0.0 && outline_color.a > 0.0f) {
    for (int i = 0; i < 8; ++i) {
      const double a = TAU * i / 8.0;
      draw_text(baseline + Vec2(std::cos(a), std::sin(a)) * outline_size, text, font_size, outline_color);
    }
  }
  draw_text(baseline, text, font_size, color);
}

void Canvas::draw_style_box(const StyleBox& box, const Rect& r) {
  if (!(r.w >= 0.0) || !(r.h >= 0.0)) return;
  const Rect d = box.draw_rect(r);
  if (!(d.w > 0.0) || !(d.h > 0.0)) return;
  const double px = pixel_size();
  const double R = std::fmax(0.0, std::fmin(box.corner_radius, std::fmin(d.w, d.h) * 0.5));
  // One count serves every outline below, as ring needs equal counts. A 12-pixel radius gives 4 +
  // 2 = 6 points per corner.
  const int per = R > 0.0 ? int(std::clamp(std::ceil(R / px / 3.0) + 2.0, 3.0, 16.0)) : 1;
  const double feather = box.anti_aliased && R > 0.0 ? px : 0.0;
  static constexpr std::array<double, 4> NONE{0, 0, 0, 0};
  MeshBuilder m;
  std::vector<Vec2> a, b;

  if (box.shadow_size > 0.0 && box.shadow_color.a > 0.0f) {
    const Rect s(d.x + box.shadow_offset.x, d.y + box.shadow_offset.y, d.w, d.h);
    rounded_rect_outline(s, R, NONE, per, a);
    rounded_rect_outline(s.grown(box.shadow_size), R + box.shadow_size, NONE, per, b);
    const uint32_t ia = m.add(a, box.shadow_color);
    // Zero alpha on the outer outline makes the shadow fade out across shadow_size.
    const uint32_t ib = m.add(b, box.shadow_color.with_alpha(0.0f));
    m.fan(ia, a.size());
    m.ring(ia, ib, a.size());
  }
  bool border = false;
  for (double w : box.border_width) border = border || w > 0.0;
  // A fully transparent border counts as none, so the background then fills the whole box instead
  // of stopping at the border widths.
  border = border && box.border_color.a > 0.0f;
  std::vector<Vec2> outer;
  rounded_rect_outline(d, R, NONE, per, outer);
  if (box.draw_center && box.bg_color.a > 0.0f) {
    if (border) {
      rounded_rect_outline(d, R, box.border_width, per, a);
      m.fan(m.add(a, box.bg_color), a.size());
    } else {
      const uint32_t io = m.add(outer, box.bg_color);
      m.fan(io, outer.size());
      if (feather > 0.0) {
        rounded_rect_outline(d.grown(feather), R + feather, NONE, per, b);
        m.ring(io, m.add(b, box.bg_color.with_alpha(0.0f)), b.size());
      }
    }
  }
  if (border) {
    // Rebuilt because a may still hold the shadow outline, or nothing, when no centre was drawn.
    rounded_rect_outline(d, R, box.border_width, per, a);
    const uint32_t io = m.add(outer, box.border_color);
    const uint32_t ii = m.add(a, box.border_color);
    m.ring(io, ii, outer.size());
    if (feather > 0.0) {
      rounded_rect_outline(d.grown(feather), R + feather, NONE, per, b);
      m.ring(io, m.add(b, box.border_color.with_alpha(0.0f)), b.size());
    }
  }
  if (!m.idx.empty()) draw_mesh(m.pts, m.cols, m.idx);
}

}  // namespace engine::ui
