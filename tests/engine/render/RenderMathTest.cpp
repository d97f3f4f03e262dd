#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Camera3D.h"
#include "engine/render/CameraMath.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/Transform3D.h"

namespace engine {
namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;

void expect_vec_near(glm::vec3 a, glm::vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

TEST(RenderMath, EulerAnglesApplyYThenXThenZ) {
  // A light shines along its -z axis; these two rotations give known directions.
  DirectionalLight3D sun;
  sun.set_rotation({-46 * DEG, -22 * DEG, -12 * DEG});
  expect_vec_near(sun.direction(), {0.260f, -0.719f, -0.644f});
  DirectionalLight3D rim;
  rim.set_rotation({20 * DEG, 146 * DEG, 0});
  expect_vec_near(rim.direction(), {-0.525f, 0.342f, 0.779f});

  // The same as the product Ry * Rx * Rz, and not another order.
  const glm::vec3 e(0.3f, -1.1f, 0.7f);
  const glm::mat3 r = basis_from_euler(e);
  const glm::mat3 expected = rotation_y(e.y) * rotation_x(e.x) * rotation_z(e.z);
  const glm::mat3 other = rotation_z(e.z) * rotation_x(e.x) * rotation_y(e.y);
  for (int c = 0; c < 3; ++c) {
    expect_vec_near(r[c], expected[c], 1e-5f);
  }
  EXPECT_GT(glm::length(r[0] - other[0]) + glm::length(r[1] - other[1]), 0.1f);
  // Angles read back give the same rotation.
  expect_vec_near(euler_from_basis(r), e, 1e-4f);
}

TEST(RenderMath, NodeRotationKeepsScaleAndScaleKeepsRotation) {
  Node3D n;
  n.set_scale({2, 3, 4});
  n.set_rotation({0, 90 * DEG, 0});
  expect_vec_near(n.scale(), {2, 3, 4});
  expect_vec_near(n.transform().xform({1, 0, 0}), {0, 0, -2});
  n.set_uniform_scale(0.5f);
  expect_vec_near(n.rotation(), {0, 90 * DEG, 0});
  // Global transforms multiply down the chain.
  auto parent = std::make_unique<Node3D>();
  parent->set_position({10, 0, 0});
  auto* c = parent->emplace_child<Node3D>();
  c->set_position({1, 2, 3});
  expect_vec_near(c->global_position(), {11, 2, 3});
  c->set_global_transform(Transform3D::from_translation({0, 0, 0}));
  expect_vec_near(c->position(), {-10, 0, 0});
  parent->hide();
  EXPECT_FALSE(c->is_visible_in_tree());
}

TEST(RenderMath, OrthographicProjectionAndScreenRay) {
  CameraProjection cam;
  cam.mode = ProjectionMode::Orthographic;
  cam.size = 31;
  cam.near_plane = 0.1f;
  cam.far_plane = 120;
  cam.transform.origin = {24, -9, 36};
  const glm::vec2 vp(1280, 720);
  const float aspect = 1280.0f / 720.0f;
  // Screen point -> plane z = 0: x = cx + (sx/w - 0.5) * size * aspect, y = cy - (sy/h - 0.5) * size.
  for (glm::vec2 s : {glm::vec2(640, 360), glm::vec2(0, 0), glm::vec2(1280, 720), glm::vec2(24, 148)}) {
    const auto hit = camera_math::intersect_plane_z(camera_math::screen_ray(cam, s, vp), 0.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->x, 24 + (s.x / 1280 - 0.5f) * 31 * aspect, 1e-3f);
    EXPECT_NEAR(hit->y, -9 - (s.y / 720 - 0.5f) * 31, 1e-3f);
    EXPECT_NEAR(hit->z, 0, 1e-4f);
    // And back to the same screen point.
    const glm::vec2 back = camera_math::world_to_screen(cam, *hit, vp);
    EXPECT_NEAR(back.x, s.x, 0.01f);
    EXPECT_NEAR(back.y, s.y, 0.01f);
  }
  // A ray parallel to the plane, or a plane behind the ray, has no hit.
  Ray3 parallel{{0, 0, 5}, {1, 0, 0}};
  EXPECT_FALSE(camera_math::intersect_plane_z(parallel, 0));
  Ray3 away{{0, 0, 5}, {0, 0, 1}};
  EXPECT_FALSE(camera_math::intersect_plane_z(away, 0));
}

TEST(RenderMath, PerspectiveProjectionRoundTrip) {
  Camera3D cam;
  cam.set_perspective(60, 0.1f, 500);
  cam.set_position({3, 4, 20});
  cam.set_rotation({-10 * DEG, 15 * DEG, 0});
  const glm::vec2 vp(800, 600);
  const glm::vec3 p(5, 1, -3);
  ASSERT_FALSE(cam.is_position_behind(p));
  const glm::vec2 s = cam.world_to_screen(p, vp);
  const Ray3 ray = cam.project_ray(s, vp);
  // The ray through the projected point passes through the point.
  const glm::vec3 to = p - ray.origin;
  const glm::vec3 closest = ray.origin + ray.direction * glm::dot(to, ray.direction);
  EXPECT_LT(glm::length(closest - p), 1e-3f);
  // The screen centre looks straight ahead.
  expect_vec_near(cam.project_ray(vp * 0.5f, vp).direction, camera_math::forward(cam.projection_data()), 1e-5f);
  EXPECT_TRUE(cam.is_position_behind(cam.position() - camera_math::forward(cam.projection_data())));
}

TEST(RenderMath, FrustumCullsBoxesOutsideTheView) {
  CameraProjection cam;
  cam.mode = ProjectionMode::Orthographic;
  cam.size = 10;
  cam.near_plane = 0.1f;
  cam.far_plane = 50;
  cam.transform.origin = {0, 0, 20};
  const auto f = camera_math::frustum_planes(camera_math::view_projection(cam, {100, 100}));
  EXPECT_TRUE(camera_math::aabb_in_frustum(f, {{-1, -1, -1}, {2, 2, 2}}));
  EXPECT_TRUE(camera_math::aabb_in_frustum(f, {{4.5f, 0, 0}, {2, 1, 1}}));   // straddles the right edge
  EXPECT_FALSE(camera_math::aabb_in_frustum(f, {{5.5f, 0, 0}, {1, 1, 1}}));  // beyond it
  EXPECT_FALSE(camera_math::aabb_in_frustum(f, {{0, 0, 25}, {1, 1, 1}}));    // behind the camera
  EXPECT_FALSE(camera_math::aabb_in_frustum(f, {{0, 0, -40}, {1, 1, 1}}));   // past the far plane
}

TEST(MultiMeshBuffer, LayoutIsTransformRowsColourThenCustom) {
  MultiMesh mm;
  mm.set_instance_count(2);
  // New instances: identity, white, zero custom.
  EXPECT_EQ(mm.instance_color(1), glm::vec4(1.0f));
  EXPECT_EQ(mm.instance_custom(1), glm::vec4(0.0f));
  Transform3D t(rotation_z(0.5f) * 2.0f, {7, 8, 9});
  mm.set_instance_transform(1, t);
  mm.set_instance_color(1, {0.1f, 0.2f, 0.3f, 0.4f});
  mm.set_instance_custom(1, {1, 2, 3, 4});
  const float* p = mm.buffer().data() + MultiMesh::FLOATS_PER_INSTANCE;
  const float c = std::cos(0.5f) * 2, s = std::sin(0.5f) * 2;
  const float expected[20] = {c, -s, 0, 7, s, c, 0, 8, 0, 0, 2, 9, 0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4};
  for (int i = 0; i < 20; ++i) EXPECT_NEAR(p[i], expected[i], 1e-6f) << "float " << i;

  // A whole buffer written at once reads back the same way.
  std::vector<float> raw(40, 0.0f);
  std::copy(expected, expected + 20, raw.begin());
  const uint64_t before = mm.version();
  mm.set_buffer(raw);
  EXPECT_GT(mm.version(), before);
  expect_vec_near(mm.instance_transform(0).origin, {7, 8, 9});
  EXPECT_EQ(mm.instance_custom(0), glm::vec4(1, 2, 3, 4));
  // A buffer longer than the batch is cut, not written past the end.
  std::vector<float> too_long(100, 5.0f);
  mm.set_buffer(too_long);
  EXPECT_EQ(mm.buffer().size(), 40u);

  // Visible count: -1 is all, otherwise held within the count; resizing keeps data.
  EXPECT_EQ(mm.visible_instance_count(), 2);
  mm.set_visible_instance_count(7);
  EXPECT_EQ(mm.visible_instance_count(), 2);
  mm.set_visible_instance_count(1);
  EXPECT_EQ(mm.visible_instance_count(), 1);
  mm.set_instance_count(3);
  EXPECT_EQ(mm.instance_custom(0), glm::vec4(5.0f));
  EXPECT_EQ(mm.instance_color(2), glm::vec4(1.0f));
  // Out-of-range writes are ignored.
  mm.set_instance_color(3, glm::vec4(0.0f));
  mm.set_instance_color(-1, glm::vec4(0.0f));
  EXPECT_EQ(mm.buffer().size(), 60u);
}

}  // namespace
}  // namespace engine
