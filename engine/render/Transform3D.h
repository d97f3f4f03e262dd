#pragma once
// Affine 3D transforms for the renderer, on glm: a 3x3 basis (its columns are
// the local x, y and z axes in the parent's space) and an origin.
//
// Rotations given as three angles (x, y, z) in radians apply y, then x, then z:
// R = Ry * Rx * Rz. A point is carried as basis * p + origin.
//
// This header needs no GL and is used by the headless game code and tests.
#include <array>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

inline glm::mat3 rotation_x(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(1, 0, 0, 0, c, s, 0, -s, c);  // columns
}
inline glm::mat3 rotation_y(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(c, 0, -s, 0, 1, 0, s, 0, c);
}
inline glm::mat3 rotation_z(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return glm::mat3(c, s, 0, -s, c, 0, 0, 0, 1);
}
// Rotation about an axis (normalised here; a zero axis gives the identity).
inline glm::mat3 rotation_axis(glm::vec3 axis, float angle) {
  const float len = glm::length(axis);
  if (!(len > 0.0f)) return glm::mat3(1.0f);
  return glm::mat3_cast(glm::angleAxis(angle, axis / len));
}
// R = Ry(euler.y) * Rx(euler.x) * Rz(euler.z).
inline glm::mat3 basis_from_euler(glm::vec3 euler) {
  return rotation_y(euler.y) * rotation_x(euler.x) * rotation_z(euler.z);
}
// The angles that basis_from_euler turns back into the same rotation
// (x within [-pi/2, pi/2]); scale must have been removed first.
inline glm::vec3 euler_from_basis(const glm::mat3& r) {
  // R = Ry Rx Rz: row 1 of R is (cx*sz, cx*cz, -sx).
  const float m12 = r[2][1];
  const float sx = glm::clamp(-m12, -1.0f, 1.0f);
  const float x = std::asin(sx);
  if (std::abs(sx) < 0.99999f) {
    const float y = std::atan2(r[2][0], r[2][2]);
    const float z = std::atan2(r[0][1], r[1][1]);
    return {x, y, z};
  }
  // Gimbal lock: fold z into y.
  const float y = std::atan2(-r[0][2], r[0][0]);
  return {x, y, 0.0f};
}
// Gram-Schmidt on the columns, keeping the x axis's direction.
inline glm::mat3 orthonormalized(const glm::mat3& m) {
  glm::vec3 x = m[0], y = m[1], z = m[2];
  auto safe_norm = [](glm::vec3 v, glm::vec3 fallback) {
    const float len = glm::length(v);
    return len > 1e-12f ? v / len : fallback;
  };
  x = safe_norm(x, {1, 0, 0});
  y = safe_norm(y - x * glm::dot(x, y), {0, 1, 0});
  z = safe_norm(z - x * glm::dot(x, z) - y * glm::dot(y, z), glm::cross(x, y));
  return glm::mat3(x, y, z);
}

struct Transform3D {
  glm::mat3 basis{1.0f};
  glm::vec3 origin{0.0f};

  Transform3D() = default;
  Transform3D(const glm::mat3& b, glm::vec3 o) : basis(b), origin(o) {}

  static Transform3D from_translation(glm::vec3 o) { return {glm::mat3(1.0f), o}; }
  // Scale, then rotate (euler, y x z order), then translate.
  static Transform3D from_trs(glm::vec3 translation, glm::vec3 euler, glm::vec3 scale) {
    return {basis_from_euler(euler) * glm::mat3(scale.x, 0, 0, 0, scale.y, 0, 0, 0, scale.z), translation};
  }
  static Transform3D from_mat4(const glm::mat4& m) { return {glm::mat3(m), glm::vec3(m[3])}; }

  glm::mat4 to_mat4() const {
    glm::mat4 m(basis);
    m[3] = glm::vec4(origin, 1.0f);
    return m;
  }
  glm::vec3 xform(glm::vec3 p) const { return basis * p + origin; }
  glm::vec3 xform_dir(glm::vec3 d) const { return basis * d; }
  Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis * o.origin + origin}; }
  Transform3D inverse() const {
    const glm::mat3 inv = glm::inverse(basis);
    return {inv, -(inv * origin)};
  }
  // Lengths of the basis columns.
  glm::vec3 scale() const { return {glm::length(basis[0]), glm::length(basis[1]), glm::length(basis[2])}; }
  // The 3x4 affine matrix row by row: (x.x, y.x, z.x, origin.x), ... — the
  // layout of the instance buffers.
  std::array<float, 12> rows() const {
    std::array<float, 12> r{};
    for (int row = 0; row < 3; ++row) {
      r[row * 4 + 0] = basis[0][row];
      r[row * 4 + 1] = basis[1][row];
      r[row * 4 + 2] = basis[2][row];
      r[row * 4 + 3] = origin[row];
    }
    return r;
  }
  static Transform3D from_rows(const float* r) {
    Transform3D t;
    for (int row = 0; row < 3; ++row) {
      t.basis[0][row] = r[row * 4 + 0];
      t.basis[1][row] = r[row * 4 + 1];
      t.basis[2][row] = r[row * 4 + 2];
      t.origin[row] = r[row * 4 + 3];
    }
    return t;
  }
};

// Axis-aligned box: position (lowest corner) and size.
struct Aabb {
  glm::vec3 position{0.0f};
  glm::vec3 size{0.0f};

  glm::vec3 end() const { return position + size; }
  glm::vec3 center() const { return position + size * 0.5f; }
  bool is_empty() const { return !(size.x >= 0 && size.y >= 0 && size.z >= 0); }
  glm::vec3 corner(int i) const {
    return {i & 1 ? position.x + size.x : position.x, i & 2 ? position.y + size.y : position.y,
            i & 4 ? position.z + size.z : position.z};
  }
  Aabb grown(float by) const { return {position - glm::vec3(by), size + glm::vec3(2 * by)}; }
  Aabb merged(const Aabb& o) const {
    const glm::vec3 lo = glm::min(position, o.position), hi = glm::max(end(), o.end());
    return {lo, hi - lo};
  }
  void expand_to(glm::vec3 p) {
    const glm::vec3 lo = glm::min(position, p), hi = glm::max(end(), p);
    position = lo;
    size = hi - lo;
  }
  // The box around the eight transformed corners.
  Aabb transformed(const Transform3D& t) const {
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (int i = 0; i < 8; ++i) {
      const glm::vec3 p = t.xform(corner(i));
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    return {lo, hi - lo};
  }
};

// A box grown around boxes moved by transforms, each moved box the one its
// eight corners would give (the centre moved, the half size carried through
// the absolute basis), found without visiting the corners.
struct MovedBounds {
  bool has_box = false;
  glm::vec3 lo{0.0f}, hi{0.0f};

  void clear() { has_box = false; }
  void add(const Aabb& box, const Transform3D& t) {
    const glm::vec3 half = box.size * 0.5f;
    const glm::vec3 centre = t.xform(box.position + half);
    const glm::mat3 a(glm::abs(t.basis[0]), glm::abs(t.basis[1]), glm::abs(t.basis[2]));
    const glm::vec3 reach = a * half;
    if (has_box) {
      lo = glm::min(lo, centre - reach);
      hi = glm::max(hi, centre + reach);
    } else {
      lo = centre - reach;
      hi = centre + reach;
      has_box = true;
    }
  }
  Aabb box() const { return {lo, hi - lo}; }
};

// Colours are linear RGBA floats unless named otherwise.
inline float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
inline float linear_to_srgb(float c) {
  return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}
inline glm::vec4 srgb_to_linear(glm::vec4 c) {
  return {srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b), c.a};
}

}  // namespace engine
