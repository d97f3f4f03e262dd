#pragma once
// Value types of the 2D canvas and the UI toolkit. UI coordinates are the
// logical canvas of the window scaling: x to the right, y downward.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data/Math.h"

namespace engine::ui {

// Straight (not premultiplied) colour, components 0..1.
struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  // 0xRRGGBB, opaque.
  static constexpr Color hex(uint32_t rgb) {
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f, 1.0f};
  }
  // "rrggbb" or "rrggbbaa" (a leading '#' is accepted); ok false and opaque
  // white for anything else.
  static Color from_text(std::string_view text, bool* ok = nullptr);

  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  // Each of red, green and blue multiplied by (1 - amount).
  constexpr Color darkened(float amount) const { return {r * (1 - amount), g * (1 - amount), b * (1 - amount), a}; }
  constexpr Color lerp(const Color& o, float t) const {
    return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
  }
  constexpr bool operator==(const Color&) const = default;
  // Equal within a small tolerance (colours built from fractions).
  bool is_equal_approx(const Color& o, float eps = 1e-4f) const {
    return std::fabs(r - o.r) <= eps && std::fabs(g - o.g) <= eps && std::fabs(b - o.b) <= eps &&
           std::fabs(a - o.a) <= eps;
  }
  std::string to_text() const;  // "rrggbbaa"
};

inline constexpr Color WHITE{1, 1, 1, 1};
inline constexpr Color TRANSPARENT{0, 0, 0, 0};

// An axis-aligned rectangle in UI coordinates (y downward). Points inside
// satisfy x <= px < x + w and y <= py < y + h.
struct Rect {
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;

  constexpr Rect() = default;
  constexpr Rect(double x_, double y_, double w_, double h_) : x(x_), y(y_), w(w_), h(h_) {}
  constexpr Rect(Vec2 pos, Vec2 size) : x(pos.x), y(pos.y), w(size.x), h(size.y) {}

  constexpr Vec2 position() const { return {x, y}; }
  constexpr Vec2 size() const { return {w, h}; }
  constexpr Vec2 end() const { return {x + w, y + h}; }
  constexpr Vec2 center() const { return {x + w * 0.5, y + h * 0.5}; }
  constexpr bool has_area() const { return w > 0.0 && h > 0.0; }
  constexpr bool has_point(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  constexpr bool intersects(const Rect& o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
  Rect intersection(const Rect& o) const {
    const double l = std::fmax(x, o.x), t = std::fmax(y, o.y);
    const double r = std::fmin(x + w, o.x + o.w), b = std::fmin(y + h, o.y + o.h);
    return {l, t, std::fmax(0.0, r - l), std::fmax(0.0, b - t)};
  }
  // Moves every side out by the given amounts (negative shrinks).
  constexpr Rect grown(double left, double top, double right, double bottom) const {
    return {x - left, y - top, w + left + right, h + top + bottom};
  }
  constexpr Rect grown(double m) const { return grown(m, m, m, m); }
  constexpr bool operator==(const Rect&) const = default;
};

// Affine map x' = xx * x + yx * y + ox, y' = xy * x + yy * y + oy.
struct Transform2D {
  double xx = 1.0, xy = 0.0, yx = 0.0, yy = 1.0, ox = 0.0, oy = 0.0;

  static constexpr Transform2D translation(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static constexpr Transform2D scaling(double s) { return {s, 0, 0, s, 0, 0}; }
  static constexpr Transform2D scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transform2D rotation(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
  }
  constexpr Vec2 apply(Vec2 p) const { return {xx * p.x + yx * p.y + ox, xy * p.x + yy * p.y + oy}; }
  constexpr Vec2 apply_vector(Vec2 v) const { return {xx * v.x + yx * v.y, xy * v.x + yy * v.y}; }
  // this ∘ o: applies o first, then this.
  constexpr Transform2D operator*(const Transform2D& o) const {
    return {xx * o.xx + yx * o.xy, xy * o.xx + yy * o.xy,      xx * o.yx + yx * o.yy,
            xy * o.yx + yy * o.yy, xx * o.ox + yx * o.oy + ox, xy * o.ox + yy * o.oy + oy};
  }
  // The mean scale of the map (square root of the absolute determinant).
  double scale_factor() const { return std::sqrt(std::fabs(xx * yy - xy * yx)); }
  constexpr bool is_axis_aligned() const { return xy == 0.0 && yx == 0.0; }
  constexpr bool operator==(const Transform2D&) const = default;
};

enum class Side { Left = 0, Top = 1, Right = 2, Bottom = 3 };

}  // namespace engine::ui
