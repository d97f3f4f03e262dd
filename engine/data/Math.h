#pragma once
// Plane maths of the simulation: doubles throughout, x along the coast, y up.
#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr double PI = 3.14159265358979323846;
inline constexpr double TAU = 2.0 * PI;

// Below the lower limit takes the lower limit, else above the upper takes the
// upper: with crossed limits the lower one wins only for values below it.
// (std::clamp is undefined when the limits cross.)
constexpr double clampd(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
constexpr int64_t clampi(int64_t v, int64_t lo, int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

constexpr double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Fraction of the way toward a target that frame-rate independent smoothing
// covers in one step of dt seconds.
inline double smoothing_weight(double rate, double dt) { return 1.0 - std::exp(-rate * dt); }
inline double smooth_toward(double value, double target, double rate, double dt) {
  return lerp(value, target, smoothing_weight(rate, dt));
}

// Wraps an angle into [-pi, pi).
inline double wrap_angle(double a) {
  if (!std::isfinite(a)) return 0.0;
  double r = std::fmod(a + PI, TAU);
  if (r < 0.0) r += TAU;
  r -= PI;
  if (r >= PI) r -= TAU;
  return r;
}

inline double move_toward(double from, double to, double delta) {
  if (std::fabs(to - from) <= delta) return to;
  return from + (to > from ? delta : -delta);
}

struct Vec2 {
  double x = 0.0;
  double y = 0.0;

  constexpr Vec2() = default;
  constexpr Vec2(double x_, double y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(double s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(double s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr Vec2& operator*=(double s) {
    x *= s;
    y *= s;
    return *this;
  }
  constexpr bool operator==(const Vec2&) const = default;

  constexpr double dot(Vec2 o) const { return x * o.x + y * o.y; }
  constexpr double cross(Vec2 o) const { return x * o.y - y * o.x; }
  constexpr double length_squared() const { return x * x + y * y; }
  double length() const { return std::sqrt(length_squared()); }
  constexpr double distance_squared_to(Vec2 o) const { return (o - *this).length_squared(); }
  double distance_to(Vec2 o) const { return (o - *this).length(); }
  double angle() const { return std::atan2(y, x); }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }

  // A zero (or non-finite length) vector normalises to zero, never NaN.
  Vec2 normalized() const {
    const double l = length();
    if (!(l > 0.0) || !std::isfinite(l)) return {};
    return {x / l, y / l};
  }
  Vec2 rotated(double a) const {
    const double c = std::cos(a), s = std::sin(a);
    return {x * c - y * s, x * s + y * c};
  }
  Vec2 limit_length(double max_len) const {
    const double l = length();
    if (l > max_len && l > 0.0) return *this * (max_len / l);
    return *this;
  }
  static Vec2 from_angle(double a) { return {std::cos(a), std::sin(a)}; }
};

constexpr Vec2 operator*(double s, Vec2 v) { return v * s; }
inline Vec2 lerp(Vec2 a, Vec2 b, double t) { return a + (b - a) * t; }

// Axis-aligned world rectangle: a point is inside when
// left <= x < right and bottom <= y < top.
struct Rect2 {
  double left = 0.0;
  double bottom = 0.0;
  double width = 0.0;
  double height = 0.0;

  constexpr Rect2() = default;
  constexpr Rect2(double l, double b, double w, double h) : left(l), bottom(b), width(w), height(h) {}
  static constexpr Rect2 from_edges(double l, double b, double r, double t) { return {l, b, r - l, t - b}; }

  constexpr double right() const { return left + width; }
  constexpr double top() const { return bottom + height; }
  constexpr Vec2 center() const { return {left + width * 0.5, bottom + height * 0.5}; }
  // The all-zero rectangle means "no screen test applies".
  constexpr bool is_zero() const { return left == 0.0 && bottom == 0.0 && width == 0.0 && height == 0.0; }
  constexpr bool has_point(Vec2 p) const { return p.x >= left && p.x < right() && p.y >= bottom && p.y < top(); }
  // Moves every side out by m (a negative m shrinks).
  constexpr Rect2 grow(double m) const { return {left - m, bottom - m, width + 2.0 * m, height + 2.0 * m}; }
  constexpr bool operator==(const Rect2&) const = default;
};

}  // namespace engine
