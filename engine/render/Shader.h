#pragma once
// A material shader: GLSL in the subset shared by GL 3.3 core and GLSL ES 3.00,
// without a version line (the loader adds it), in one file of three parts:
//
//   #pragma flags unshaded alpha both_faces no_depth_write   (optional)
//   uniform float clock = 0.0;       // shared part: uniforms (with defaults),
//   varying vec2 v_wave;             // varyings, constants, helper functions
//   @vertex
//   void vertex() { VERTEX.y += sin(clock) * 0.1; }
//   @fragment
//   void fragment() { ALBEDO = COLOR.rgb; }
//
// Uniform defaults ("= value", a number, true/false or vecN(...)) are taken out
// of the GLSL, which allows no initialisers in ES, and kept as the values a
// material starts with. "varying" becomes "out" in the vertex stage and "in"
// in the fragment stage. Both hooks are optional.
//
// Built-ins of the vertex hook (model space): VERTEX, NORMAL (vec3), COLOR
// (vertex colour times instance colour), UV (vec2), INSTANCE_CUSTOM (vec4, zero
// when not instanced), INSTANCE_ID (int), MODEL_MATRIX, VIEW_MATRIX,
// PROJECTION_MATRIX (mat4).
// Built-ins of the fragment hook: COLOR, UV, NORMAL (world space, facing the
// viewer), WORLD_POSITION, VIEW_DIR (world, toward the eye), INSTANCE_CUSTOM,
// FRAGCOORD, SCREEN_SIZE; outputs ALBEDO (linear, starts as COLOR.rgb), ALPHA
// (starts as COLOR.a), EMISSION (starts 0), ROUGHNESS (1), METALLIC (0).
// A full-screen rectangle runs only the fragment hook, with UV from (0, 0) at
// the bottom-left to (1, 1) at the top-right.
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

// The program stage a piece of GLSL is written for.
enum class ShaderStage { Vertex, Fragment };
// The GLSL a program is compiled as: desktop GL 3.3 core or GLSL ES 3.0 (the browser).
enum class GlslDialect { Desktop, Es };

enum class UniformType { Float, Int, Bool, Vec2, Vec3, Vec4, Mat4 };

using UniformValue = std::variant<float, int, bool, glm::vec2, glm::vec3, glm::vec4, glm::mat4>;

// Render state shared by both kinds of material.
struct MaterialFlags {
  bool unshaded = false;
  bool alpha_blend = false;
  bool both_faces = false;
  bool depth_write = true;  // alpha-blended surfaces never write depth
};

struct ShaderUniform {
  std::string name;
  UniformType type = UniformType::Float;
  UniformValue default_value = 0.0f;
};

class Shader {
 public:
  // Parses a shader's text; nullptr with a sentence in error when it is malformed.
  static std::shared_ptr<const Shader> from_source(std::string name, std::string_view text,
                                                   std::string* error = nullptr);
  // Reads and parses a file (a name without ".glsl" gets it added).
  static std::shared_ptr<const Shader> load_file(const std::string& path, std::string* error = nullptr);

  const std::string& name() const { return name_; }
  const std::vector<ShaderUniform>& uniforms() const { return uniforms_; }
  // Index into uniforms(), -1 when the shader has no uniform of that name.
  int uniform_index(std::string_view name) const;
  const MaterialFlags& flags() const { return flags_; }
  // The GLSL parts with defaults and the flags pragma removed.
  const std::string& common_source() const { return common_; }
  const std::string& vertex_source() const { return vertex_; }
  const std::string& fragment_source() const { return fragment_; }
  bool has_vertex_hook() const { return !vertex_.empty(); }
  bool has_fragment_hook() const { return !fragment_.empty(); }
  // Stable identity for program caches (never reused within a process).
  uint64_t serial() const { return serial_; }

  // The common part as the given stage sees it ("varying" as out / in).
  std::string stage_common(ShaderStage stage) const;

 private:
  Shader() = default;
  std::string name_;
  std::vector<ShaderUniform> uniforms_;
  MaterialFlags flags_;
  std::string common_, vertex_, fragment_;
  uint64_t serial_ = 0;
};

// The version line for the target: "#version 330 core" on the desktop,
// "#version 300 es" with default precisions for GLSL ES.
std::string glsl_prologue(GlslDialect dialect, ShaderStage stage);

// A parsed uniform type name ("float", "vec3", ...); false when unsupported.
bool parse_uniform_type(std::string_view word, UniformType& out);
// The zero value of a type.
UniformValue zero_uniform(UniformType type);
// The value converted to the type (numbers between float/int/bool, vectors
// padded or cut); false when it cannot be.
bool coerce_uniform(const UniformValue& value, UniformType type, UniformValue& out);

}  // namespace engine
