// The five shipped material shaders parse and carry exactly the uniforms the
// game writes, with their defaults.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/data/AssetPaths.h"
#include "engine/render/ShippedShader.h"
#include "engine/render/Shader.h"

namespace tavrik::test {
namespace {

// Compares whole sets, so a uniform missing from a shader and one missing from this table both
// fail. Adding or renaming a uniform means changing the table too.
TEST(ShippedShaders, UniformsAreExactlyTheOnesTheGameWrites) {
  struct Case {
    const char* name;
    std::set<std::string> uniforms;
  };
  const Case cases[] = {
      {"shaders/OceanBackdrop",
       {"water_y", "detail_level", "gentle", "depth", "region_surface", "region_deep", "hunger_ratio", "travel",
        "view_span"}},
      {"shaders/FishSkin", {"clock", "feast_active", "feast_gentle"}},
      {"shaders/BloodCloud", {"gentle", "detail_level"}},
      {"shaders/FeastLook", {"gentle", "feast_clock"}},
      {"g1/SharkSkin", {"color_tint"}},
  };
  for (const Case& c : cases) {
    std::string error;
    auto shader = engine::Shader::load_file(engine::asset_path(std::string(c.name) + ".glsl"), &error);
    // Ends the test here, since the shader is dereferenced below, and puts the loader's own error
    // text into the message.
    ASSERT_TRUE(shader) << c.name << ": " << error;
    std::set<std::string> got;
    for (const auto& u : shader->uniforms()) got.insert(u.name);
    EXPECT_EQ(got, c.uniforms) << c.name;
    EXPECT_TRUE(shader->has_fragment_hook()) << c.name;
    // GLSL accepts #version only ahead of all other code, so source that may have text put in
    // front of it cannot carry one.
    EXPECT_EQ(shader->common_source().find("#version"), std::string::npos) << c.name;
  }
}

TEST(ShippedShaders, DefaultsForWhatCallersMayLeaveUnset) {
  auto backdrop = engine::shipped_shader("shaders/OceanBackdrop");
  ASSERT_TRUE(backdrop);
  // Looks up a default by uniform name. std::get throws if the stored type is not the one asked
  // for, so the checks below pin the types as well as the values.
  auto value = [&](const char* name) {
    return backdrop->uniforms()[size_t(backdrop->uniform_index(name))].default_value;
  };
  EXPECT_EQ(std::get<float>(value("depth")), 0.23f);
  EXPECT_EQ(std::get<float>(value("water_y")), -0.6f);
  EXPECT_EQ(std::get<glm::vec2>(value("travel")), glm::vec2(140.0f, -28.0f));
  EXPECT_EQ(std::get<glm::vec2>(value("view_span")), glm::vec2(80.0f, 45.0f));
  EXPECT_EQ(std::get<float>(value("hunger_ratio")), 1.0f);
  auto skin = engine::shipped_shader("g1/SharkSkin");
  ASSERT_TRUE(skin);
  // Index 0 is color_tint, the one uniform this shader has; all three components default to 1.
  EXPECT_EQ(std::get<glm::vec3>(skin->uniforms()[0].default_value), glm::vec3(1.0f));
  auto blood = engine::shipped_shader("shaders/BloodCloud");
  ASSERT_TRUE(blood);
  EXPECT_TRUE(blood->flags().alpha_blend);
  EXPECT_TRUE(blood->flags().unshaded);
  // Parsed once and shared.
  EXPECT_EQ(engine::shipped_shader("shaders/BloodCloud"), blood);
}

}  // namespace
}  // namespace tavrik::test
