/*
 * Checks how shader text is parsed, how a material stores uniform values, and which material a
 * mesh surface ends up with, all without a renderer. Shader::from_source turns text into a shader,
 * or returns null and explains why in the error string. A ShaderMaterial takes its uniforms and
 * their defaults from such a shader, and the last test layers materials on one MeshInstance3D and
 * takes them off again.
 */
#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Shader.h"

namespace engine {
namespace {

TEST(Shader, ParsesUniformDefaultsFlagsAndParts) {
  std::string error;
  // Lines ahead of the first @ marker are shared by both stages; @vertex and @fragment each begin
  // the part for one stage.
  auto s = Shader::from_source("Test",
                               "#pragma flags unshaded alpha both_faces\n"
                               "uniform float clock = 1.5;\n"
                               "uniform highp int detail_level = 2;\n"
                               "uniform bool gentle = true;\n"
                               "uniform vec3 color_tint = vec3(1.0, 0.5, 0.25);\n"
                               "uniform vec2 travel;\n"
                               "uniform vec4 all_one = vec4(1.0);\n"
                               "varying vec2 v_wave;\n"
                               "@vertex\n"
                               "void vertex() { v_wave = vec2(clock); }\n"
                               "@fragment\n"
                               "void fragment() { ALBEDO = color_tint * v_wave.x; }\n",
                               &error);
  // Fatal on purpose, since the checks below dereference s.
  ASSERT_TRUE(s) << error;
  EXPECT_TRUE(s->flags().unshaded);
  EXPECT_TRUE(s->flags().alpha_blend);
  EXPECT_TRUE(s->flags().both_faces);
  EXPECT_FALSE(s->flags().depth_write);  // blended surfaces never write depth
  // Uniforms keep the order of their declaration, so index 0 is clock and 5 is all_one. Each
  // std::get also checks the type, as it throws when the variant holds another one.
  ASSERT_EQ(s->uniforms().size(), 6u);
  EXPECT_EQ(std::get<float>(s->uniforms()[0].default_value), 1.5f);
  EXPECT_EQ(std::get<int>(s->uniforms()[1].default_value), 2);
  EXPECT_EQ(std::get<bool>(s->uniforms()[2].default_value), true);
  EXPECT_EQ(std::get<glm::vec3>(s->uniforms()[3].default_value), glm::vec3(1.0f, 0.5f, 0.25f));
  // Declared without a default, so it starts at zero. In the next check a single number in vec4
  // fills all four components.
  EXPECT_EQ(std::get<glm::vec2>(s->uniforms()[4].default_value), glm::vec2(0.0f));
  EXPECT_EQ(std::get<glm::vec4>(s->uniforms()[5].default_value), glm::vec4(1.0f));
  // Defaults and the pragma leave the GLSL; varyings become out / in.
  EXPECT_EQ(s->common_source().find("= 1.5"), std::string::npos);
  EXPECT_EQ(s->common_source().find("#pragma"), std::string::npos);
  EXPECT_NE(s->stage_common(ShaderStage::Vertex).find("out vec2 v_wave;"), std::string::npos);
  EXPECT_NE(s->stage_common(ShaderStage::Fragment).find("in vec2 v_wave;"), std::string::npos);
  EXPECT_TRUE(s->has_vertex_hook());
  EXPECT_NE(s->fragment_source().find("void fragment()"), std::string::npos);
  // The vertex stage must not receive the fragment hook, which uses names such as ALBEDO that
  // belong to the other stage.
  EXPECT_EQ(s->vertex_source().find("void fragment()"), std::string::npos);
  EXPECT_EQ(glsl_prologue(GlslDialect::Desktop, ShaderStage::Fragment), "#version 330 core\n");
  EXPECT_EQ(glsl_prologue(GlslDialect::Es, ShaderStage::Vertex), "#version 300 es\n");
  EXPECT_NE(glsl_prologue(GlslDialect::Es, ShaderStage::Fragment).find("precision highp float;"), std::string::npos);
}

TEST(Shader, RefusesWhatItCannotCarry) {
  // Each row pairs a source with a piece of the message it must cause. Looking for a piece only
  // lets the rest of the wording change freely.
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"#version 330 core\nvoid fragment() {}\n", "version line"},
      {"uniform sampler2D tex;\n", "not supported"},
      {"uniform float a = vec3(1.0, 2.0);\n", "default of a"},
      {"uniform float a;\nuniform float a;\n", "declared twice"},
      {"#pragma flags shiny\n", "unknown flag"},
      {"@fragment\n@fragment\n", "second @fragment"},
      {"uniform float broken\n", "one line"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Shader::from_source("Bad", c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(Shader::load_file("/nonexistent/shaders/Nothing", &error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(ShaderMaterial, NamedUniformsStartAtDefaultsAndKeepTheirTypes) {
  // The error string is optional and left out here.
  auto shader = Shader::from_source("Skin", "uniform vec3 color_tint = vec3(1.0);\nuniform int level = 1;\n");
  ASSERT_TRUE(shader);
  ShaderMaterial m(shader);
  // uniform() returns a pointer that is null for an undeclared name, so it may be dereferenced
  // directly only for names the shader declares.
  EXPECT_EQ(std::get<glm::vec3>(*m.uniform("color_tint")), glm::vec3(1.0f));
  EXPECT_TRUE(m.set_uniform("color_tint", glm::vec3(0.8f, 0.7f, 0.6f)));
  EXPECT_EQ(std::get<glm::vec3>(*m.uniform("color_tint")), glm::vec3(0.8f, 0.7f, 0.6f));
  // A float given for an int uniform is converted; a vec4 for a vec3 is cut.
  EXPECT_TRUE(m.set_uniform("level", 3.0f));
  EXPECT_EQ(std::get<int>(*m.uniform("level")), 3);
  EXPECT_TRUE(m.set_uniform("color_tint", glm::vec4(0.1f, 0.2f, 0.3f, 0.4f)));
  EXPECT_EQ(std::get<glm::vec3>(*m.uniform("color_tint")), glm::vec3(0.1f, 0.2f, 0.3f));
  // Unknown names and impossible values change nothing.
  const uint64_t writes = m.write_count();
  EXPECT_FALSE(m.set_uniform("colour_tint", glm::vec3(0.0f)));
  EXPECT_FALSE(m.set_uniform("level", glm::vec3(1.0f)));
  // 3e10 lies beyond the largest 32-bit int, 2147483647, so it is refused, although 3.0 was
  // converted above.
  EXPECT_FALSE(m.set_uniform("level", 3e10f));
  // A refused write must not move the counter, or code comparing it would see a change that did
  // not happen.
  EXPECT_EQ(m.write_count(), writes);
  EXPECT_EQ(m.uniform("nothing"), nullptr);
  // A copy is independent.
  auto copy = m.duplicate();
  copy->set_uniform("level", 9);
  EXPECT_EQ(std::get<int>(*m.uniform("level")), 3);
}

TEST(MaterialPrecedence, NodeOverrideThenSurfaceOverrideThenMesh) {
  auto mesh = primitives::box({1, 1, 1});
  // The box brings surface 0 and the quad is added as surface 1. Only surface 0 gets a material
  // from the mesh, which leaves 1 to show the fallback.
  mesh->add_surface(primitives::quad({1, 1})->surface(0));
  auto mesh_mat = std::make_shared<StandardMaterial>();
  mesh->set_surface_material(0, mesh_mat);
  MeshInstance3D node;
  node.set_mesh(mesh);
  // Surface 1 has no material of its own: the default draws it.
  EXPECT_EQ(node.active_material(0), mesh_mat);
  EXPECT_EQ(node.active_material(1), default_material());
  auto surface_mat = std::make_shared<StandardMaterial>();
  node.set_surface_override_material(1, surface_mat);
  EXPECT_EQ(node.active_material(0), mesh_mat);
  EXPECT_EQ(node.active_material(1), surface_mat);
  // A material without a shader is enough, because only the identity of the pointers is compared.
  auto node_mat = std::make_shared<ShaderMaterial>(nullptr);
  node.set_material_override(node_mat);
  // The node's override covers both surfaces, beating the mesh's material on 0 and the surface
  // override on 1.
  EXPECT_EQ(node.active_material(0), node_mat);
  EXPECT_EQ(node.active_material(1), node_mat);
  // Taking the override away brings the per-surface materials back unchanged.
  node.set_material_override(nullptr);
  EXPECT_EQ(node.active_material(1), surface_mat);
  // Passing null removes the surface override, and the surface falls back to the default material.
  node.set_surface_override_material(1, nullptr);
  EXPECT_EQ(node.active_material(1), default_material());
  // The mesh has two surfaces; asking for an index beyond them gives null and not an error.
  EXPECT_EQ(node.surface_override_material(5), nullptr);
}

}  // namespace
}  // namespace engine
