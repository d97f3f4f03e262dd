#pragma once
// Camera projection maths without GL: the matrices, world-to-screen, the ray
// through a screen point and the frustum planes used for culling.
//
// A camera looks along its local -z with +y up. An orthographic camera's size
// is its visible height in world units (the width is size * aspect); a
// perspective camera's fov is its vertical field of view in degrees.
// Screen points are in the viewport's own units: x grows rightward from the
// left edge, y downward from the top edge.
#include <array>
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Transform3D.h"

namespace engine {

enum class ProjectionMode { Orthographic, Perspective };

struct CameraProjection {
  ProjectionMode mode = ProjectionMode::Perspective;
  float size = 1.0f;          // orthographic: visible height
  float fov_degrees = 75.0f;  // perspective: vertical field of view
  float near_plane = 0.05f;
  float far_plane = 4000.0f;
  Transform3D transform;  // the camera's world transform
};

struct Ray3 {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, -1.0f};  // unit length
};

namespace camera_math {

inline float safe_aspect(glm::vec2 viewport) {
  return viewport.x > 0 && viewport.y > 0 ? viewport.x / viewport.y : 1.0f;
}

inline glm::vec3 forward(const CameraProjection& c) {
  const glm::vec3 f = -c.transform.basis[2];
  const float len = glm::length(f);
  return len > 0 ? f / len : glm::vec3(0, 0, -1);
}

// World to camera space (the camera's transform without its scale).
inline glm::mat4 view_matrix(const CameraProjection& c) {
  Transform3D t{orthonormalized(c.transform.basis), c.transform.origin};
  return t.inverse().to_mat4();
}

inline glm::mat4 projection_matrix(const CameraProjection& c, float aspect) {
  if (c.mode == ProjectionMode::Orthographic) {
    const float hh = c.size * 0.5f, hw = hh * aspect;
    return glm::ortho(-hw, hw, -hh, hh, c.near_plane, c.far_plane);
  }
  return glm::perspective(glm::radians(c.fov_degrees), aspect, c.near_plane, c.far_plane);
}

inline glm::mat4 view_projection(const CameraProjection& c, glm::vec2 viewport) {
  return projection_matrix(c, safe_aspect(viewport)) * view_matrix(c);
}

// The screen point a world point projects to. Points behind a perspective
// camera project mirrored; ask is_behind first where that matters.
inline glm::vec2 world_to_screen(const CameraProjection& c, glm::vec3 world, glm::vec2 viewport) {
  const glm::vec4 clip = view_projection(c, viewport) * glm::vec4(world, 1.0f);
  const float w = clip.w != 0.0f ? clip.w : 1e-20f;
  const glm::vec2 ndc(clip.x / w, clip.y / w);
  return {(ndc.x * 0.5f + 0.5f) * viewport.x, (0.5f - ndc.y * 0.5f) * viewport.y};
}

inline bool is_behind(const CameraProjection& c, glm::vec3 world) {
  return glm::dot(world - c.transform.origin, forward(c)) < 0.0f;
}

// The ray through a screen point. Orthographic rays start on the camera's own
// plane and run along its forward axis; perspective rays start at the camera.
inline Ray3 screen_ray(const CameraProjection& c, glm::vec2 screen, glm::vec2 viewport) {
  const float aspect = safe_aspect(viewport);
  const glm::mat3 b = orthonormalized(c.transform.basis);
  const float u = viewport.x > 0 ? screen.x / viewport.x - 0.5f : 0.0f;  // -0.5 .. 0.5, rightward
  const float v = viewport.y > 0 ? 0.5f - screen.y / viewport.y : 0.0f;  // -0.5 .. 0.5, upward
  Ray3 ray;
  if (c.mode == ProjectionMode::Orthographic) {
    ray.origin = c.transform.origin + b[0] * (u * c.size * aspect) + b[1] * (v * c.size);
    ray.direction = -b[2];
  } else {
    const float th = std::tan(glm::radians(c.fov_degrees) * 0.5f);
    const glm::vec3 d = b[0] * (2.0f * u * th * aspect) + b[1] * (2.0f * v * th) - b[2];
    ray.origin = c.transform.origin;
    ray.direction = glm::normalize(d);
  }
  return ray;
}

// Where a ray meets the plane z = plane_z; none when it runs parallel to it or
// the plane lies behind the ray's start.
inline std::optional<glm::vec3> intersect_plane_z(const Ray3& ray, float plane_z) {
  if (std::abs(ray.direction.z) < 1e-9f) return std::nullopt;
  const float t = (plane_z - ray.origin.z) / ray.direction.z;
  if (!(t >= 0.0f)) return std::nullopt;
  return ray.origin + ray.direction * t;
}

// Six planes (a, b, c, d) with a*x + b*y + c*z + d >= 0 inside, from a
// view-projection matrix: left, right, bottom, top, near, far.
using Frustum = std::array<glm::vec4, 6>;

inline Frustum frustum_planes(const glm::mat4& vp) {
  const glm::mat4 m = glm::transpose(vp);  // rows of vp as columns
  Frustum f{m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
  for (auto& p : f) {
    const float len = glm::length(glm::vec3(p));
    if (len > 0) p /= len;
  }
  return f;
}

// False only when the box lies wholly outside one of the planes.
inline bool aabb_in_frustum(const Frustum& f, const Aabb& box) {
  for (const auto& p : f) {
    const glm::vec3 n(p);
    const glm::vec3 positive{n.x >= 0 ? box.position.x + box.size.x : box.position.x,
                             n.y >= 0 ? box.position.y + box.size.y : box.position.y,
                             n.z >= 0 ? box.position.z + box.size.z : box.position.z};
    if (glm::dot(n, positive) + p.w < 0) return false;
  }
  return true;
}

}  // namespace camera_math
}  // namespace engine
