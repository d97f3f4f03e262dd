// CPU posing of skinned vertices (as the skinning shader blends them), the
// batch of posed instances as the renderer gathers it (one draw per look,
// the joint palette of every instance), the look comparison that groups
// materials, and meshes marked changed with a known box.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Camera3D.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkinnedBatch.h"
#include "tests/support/PosedBar.h"

namespace engine {
namespace {

Vertex skinned(glm::vec3 p, glm::vec3 n, glm::vec4 joints, glm::vec4 weights) {
  Vertex v;
  v.position = p;
  v.normal = n;
  v.color = {0.2f, 0.4f, 0.6f, 1.0f};
  v.uv = {0.25f, 0.75f};
  v.joints = joints;
  v.weights = weights;
  return v;
}

TEST(AppendPosed, BlendsJointsDividesByTheWeightAndCarriesNormalsByTheInverseTranspose) {
  Surface s;
  // Half on a joint moved +2 in x, half on one turned a quarter about z;
  // weights that do not sum to one; a vertex without weights; an index list.
  s.vertices.push_back(skinned({1, 0, 0}, {0, 1, 0}, {0, 1, 0, 0}, {0.25f, 0.25f, 0, 0}));
  s.vertices.push_back(skinned({0, 1, 0}, {1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}));
  s.indices = {1, 0, 0};
  const std::vector<glm::mat4> joints = {glm::translate(glm::mat4(1.0f), {2, 0, 0}),
                                         glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), {0, 0, 1})};
  // Carried by a stretch of 2 in x and a move of 10 in y.
  const glm::mat4 to = glm::translate(glm::mat4(1.0f), {0, 10, 0}) * glm::scale(glm::mat4(1.0f), {2, 1, 1});
  std::vector<Vertex> out(1);  // appended after what is there
  append_posed(out, s, joints, to);
  ASSERT_EQ(out.size(), 4u);
  // Unweighted: only carried. Its normal (1,0,0) through the inverse transpose shrinks in x.
  EXPECT_EQ(out[1].position, glm::vec3(0, 11, 0));
  EXPECT_EQ(out[1].normal, glm::vec3(0.5f, 0, 0));
  // Weighted: ((3,0,0) + (0,1,0)) / 2 = (1.5, 0.5, 0), then carried to (3, 10.5, 0).
  EXPECT_NEAR(glm::distance(out[2].position, glm::vec3(3.0f, 10.5f, 0.0f)), 0.0f, 1e-5f);
  // Normal summed, not divided: 0.25 (0,1,0) + 0.25 (-1,0,0), then x halved.
  EXPECT_NEAR(glm::distance(out[2].normal, glm::vec3(-0.125f, 0.25f, 0.0f)), 0.0f, 1e-5f);
  EXPECT_EQ(out[3].position, out[2].position);
  EXPECT_EQ(out[2].color, s.vertices[0].color);
  EXPECT_EQ(out[2].uv, s.vertices[0].uv);
  EXPECT_EQ(out[2].weights, glm::vec4(0.0f));  // the result is not skinned again
}

// The draw of a batch node in the null renderer's last frame.
const DrawItem* draw_of(const NullRenderer& r, const MeshInstance3D* node) {
  for (const DrawItem& item : r.last_list().opaque)
    if (item.node == node) return &item;
  return nullptr;
}

// The draw's joint matrices as the renderer gathered them.
std::vector<glm::mat4> palette_of(const RenderList& list, const DrawItem& item) {
  std::vector<glm::mat4> out;
  for (uint32_t j = 0; j < item.joint_count; ++j) {
    glm::mat4 m(1.0f);
    for (int r = 0; r < 3; ++r) {
      const glm::vec4 row = list.joint_rows[3 * size_t(item.joint_base + j) + size_t(r)];
      for (int c = 0; c < 4; ++c) m[c][r] = row[c];
    }
    out.push_back(m);
  }
  return out;
}

TEST(SkinnedBatch, InstancesArePosedByTheirPaletteInOneDrawPerLookAsEachAloneWouldBe) {
  Node root("Root");
  auto* cam = root.emplace_child<Camera3D>();
  cam->set_orthographic(40.0f, 0.1f, 100);
  cam->set_position({0, 0, 20});
  cam->make_current();
  auto* batch = root.emplace_child<SkinnedBatch>();
  batch->set_position({1, 2, 0});  // the batch's vertices are relative to it
  // Two bars share a mesh; the third's mesh has a vertex without weights and
  // one on a joint its skin lacks (both only carried); the fourth looks apart.
  const auto shared = test::PosedBar::bar_mesh();
  auto odd = test::PosedBar::bar_mesh();
  odd->surface_mut(0).vertices[0].weights = glm::vec4(0.0f);
  odd->surface_mut(0).vertices[1].joints = glm::vec4(7, 0, 0, 0);
  odd->mark_changed();
  test::PosedBar a(&root, shared), b(&root, shared), c(&root, odd), d(&root, shared);
  b.model->set_position({5, 1, 0});
  b.model->set_rotation({0, 0, 0.5f});
  b.skeleton->set_bone_pose_rotation(b.tip, glm::angleAxis(1.0f, glm::vec3(1, 0, 0)));
  c.model->set_position({-6, 0, 0});
  c.model->set_scale({2, 1, 1});
  d.model->set_position({0, -5, 0});
  auto apart = std::make_shared<StandardMaterial>();
  apart->albedo = {1, 0, 0, 1};
  d.mesh->set_material_override(apart);
  for (const test::PosedBar* bar : {&a, &b, &c, &d}) batch->add_member(bar->model);
  batch->refresh();

  NullRenderer r;
  r.render(&root, 160, 90);
  ASSERT_EQ(batch->batches_drawn(), 2u);
  EXPECT_EQ(r.last_frame_stats().draw_calls, 3);  // two looks and the tone map
  EXPECT_FALSE(a.mesh->is_visible());
  const DrawItem* item = draw_of(r, batch->batch(0));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->joint_count, 9u);  // per bar its two joints and the carrying
  const std::vector<glm::mat4> palette = palette_of(r.last_list(), *item);
  // Each instance's run: its joints then its carrying, into the batch's space.
  const Transform3D from_batch = batch->global_transform().inverse();
  std::vector<Vertex> alone;
  size_t base = 0;
  for (const test::PosedBar* bar : {&a, &b, &c}) {
    std::vector<glm::mat4> joints;
    ASSERT_TRUE(bar->mesh->compute_joint_matrices(joints));
    const glm::mat4 to = (from_batch * bar->mesh->global_transform()).to_mat4();
    for (size_t j = 0; j < joints.size(); ++j) {
      const glm::mat4 want = to * joints[j];
      for (int col = 0; col < 4; ++col)
        EXPECT_NEAR(glm::distance(palette[base + j][col], want[col]), 0.0f, 1e-5f) << "joint " << base + j;
    }
    EXPECT_NEAR(glm::distance(palette[base + 2][3], to[3]), 0.0f, 1e-5f);
    base += 3;
    append_posed(alone, bar->mesh->mesh()->surface(0), joints, to);
  }
  // The batch's vertices posed by that palette land where each bar alone lands.
  std::vector<Vertex> batched;
  append_posed(batched, batch->batch(0)->mesh()->surface(0), palette, glm::mat4(1.0f));
  ASSERT_EQ(batched.size(), alone.size());
  const Aabb box = *batch->batch(0)->custom_aabb;
  for (size_t i = 0; i < alone.size(); ++i) {
    EXPECT_NEAR(glm::distance(batched[i].position, alone[i].position), 0.0f, 1e-4f) << i;
    EXPECT_NEAR(glm::distance(glm::normalize(batched[i].normal), glm::normalize(alone[i].normal)), 0.0f, 1e-4f) << i;
    EXPECT_TRUE(glm::all(glm::greaterThanEqual(alone[i].position, box.position - 1e-4f)) &&
                glm::all(glm::lessThanEqual(alone[i].position, box.end() + 1e-4f)))
        << "vertex " << i << " outside the culling box";
  }

  // A new pose rewrites the palette only; a member leaving lays the batch out again.
  const uint64_t layouts = batch->layouts(), version = batch->batch(0)->mesh()->version();
  a.skeleton->set_bone_pose_rotation(a.tip, glm::angleAxis(0.7f, glm::vec3(0, 0, 1)));
  batch->refresh();
  EXPECT_EQ(batch->layouts(), layouts);
  EXPECT_EQ(batch->batch(0)->mesh()->version(), version);
  r.render(&root, 160, 90);
  EXPECT_NE(palette_of(r.last_list(), *draw_of(r, batch->batch(0))), palette);
  b.model->hide();
  batch->refresh();
  EXPECT_GT(batch->layouts(), layouts);
  r.render(&root, 160, 90);
  EXPECT_EQ(draw_of(r, batch->batch(0))->joint_count, 6u);
  d.model->hide();
  batch->refresh();
  EXPECT_EQ(batch->batches_drawn(), 1u);
  r.render(&root, 160, 90);
  EXPECT_EQ(r.last_frame_stats().draw_calls, 2);
}

TEST(SameLook, EqualSettingsMatchAnyDifferenceParts) {
  auto a = std::make_shared<StandardMaterial>();
  auto b = a->duplicate();
  EXPECT_TRUE(same_look(*a, *b));
  b->roughness = 0.5f;
  EXPECT_FALSE(same_look(*a, *b));
  b = a->duplicate();
  b->flags.alpha_blend = true;
  EXPECT_FALSE(same_look(*a, *b));

  const char* text = "uniform vec3 color_tint = vec3(1.0);\n@fragment\nvoid fragment() { ALBEDO = color_tint; }\n";
  auto shader = Shader::from_source("Tint", text);
  ASSERT_NE(shader, nullptr);
  ShaderMaterial x(shader), y(shader), z(Shader::from_source("Tint", text));
  EXPECT_TRUE(same_look(x, y));
  y.set_uniform("color_tint", glm::vec3(1.0f, 0.5f, 0.5f));  // a tint apart
  EXPECT_FALSE(same_look(x, y));
  EXPECT_FALSE(same_look(x, z));  // another shader
  EXPECT_FALSE(same_look(x, *a));
}

TEST(MeshBox, MarkedWithAKnownBoxTakesItAndCountsAsAChange) {
  Mesh mesh;
  Surface s;
  s.vertices.push_back(skinned({1, 1, 1}, {0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 0}));
  mesh.add_surface(s);
  EXPECT_TRUE(mesh.is_skinned());
  const uint64_t v = mesh.version();
  mesh.mark_changed(Aabb{{-1, -2, -3}, {2, 4, 6}});
  EXPECT_GT(mesh.version(), v);
  EXPECT_EQ(mesh.aabb().position, glm::vec3(-1, -2, -3));
  EXPECT_EQ(mesh.aabb().size, glm::vec3(2, 4, 6));
  EXPECT_FALSE(mesh.is_skinned());
}

}  // namespace
}  // namespace engine
