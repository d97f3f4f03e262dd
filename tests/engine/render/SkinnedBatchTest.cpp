// CPU posing of skinned vertices (as the skinning shader blends them), the
// look comparison that groups materials, and meshes marked changed with a
// known box.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/SkinnedBatch.h"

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
