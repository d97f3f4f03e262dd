#pragma once
// Materials: the renderer's own physically based material and shader
// materials with named uniforms. Materials are shared (std::shared_ptr) by the
// surfaces and nodes that use them; duplicate() gives an independent copy.
//
// Which material draws a surface of a mesh instance: the node's material
// override (one for all surfaces), else the node's override for that surface,
// else the mesh surface's own material, else a plain white default.
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Shader.h"

namespace engine {

class Material {
 public:
  enum class Kind { Standard, Shader };
  virtual ~Material() = default;
  Kind kind() const { return kind_; }

  MaterialFlags flags;
  // Draw order among alpha-blended surfaces at the same depth (higher later).
  int render_priority = 0;

  bool is_transparent() const { return flags.alpha_blend; }

 protected:
  explicit Material(Kind kind) : kind_(kind) {}
  Material(const Material&) = default;
  Material& operator=(const Material&) = default;

 private:
  Kind kind_;
};

class StandardMaterial final : public Material {
 public:
  StandardMaterial() : Material(Kind::Standard) {}
  std::shared_ptr<StandardMaterial> duplicate() const { return std::make_shared<StandardMaterial>(*this); }

  // Albedo colour in sRGB (as picked), with its alpha; multiplied by the
  // vertex colour when vertex_color_as_albedo is set.
  glm::vec4 albedo{1.0f};
  bool vertex_color_as_albedo = false;
  // Vertex colours are read as linear values unless this is set.
  bool vertex_color_is_srgb = false;
  float roughness = 1.0f;
  float metallic = 0.0f;
  float specular = 0.5f;
  // Emitted light: colour in sRGB times energy, added after lighting.
  bool emission_enabled = false;
  glm::vec3 emission{0.0f};
  float emission_energy = 1.0f;
};

class ShaderMaterial final : public Material {
 public:
  // Takes the shader's flags and uniform defaults; a null shader draws white.
  explicit ShaderMaterial(std::shared_ptr<const Shader> shader);
  std::shared_ptr<ShaderMaterial> duplicate() const { return std::make_shared<ShaderMaterial>(*this); }

  const std::shared_ptr<const Shader>& shader() const { return shader_; }

  // Sets a uniform by name; false (nothing changes) when the shader has no
  // uniform of that name or the value cannot take its type.
  bool set_uniform(std::string_view name, const UniformValue& value);
  // The same by index (Shader::uniform_index), for per-frame writes.
  bool set_uniform(int index, const UniformValue& value);
  // The current value (the default until set); nullptr for an unknown name.
  const UniformValue* uniform(std::string_view name) const;
  const std::vector<UniformValue>& values() const { return values_; }
  // Counts accepted writes, so callers and tests can see what was written.
  uint64_t write_count() const { return writes_; }

 private:
  std::shared_ptr<const Shader> shader_;
  std::vector<UniformValue> values_;
  uint64_t writes_ = 0;
};

// Whether two materials draw alike: the same object, or materials of one
// kind whose every setting is equal (a shader material's shader and uniform
// values included).
bool same_look(const Material& a, const Material& b);

// The material drawn where nothing else is set: white, lit, vertex colours as albedo.
const std::shared_ptr<StandardMaterial>& default_material();

}  // namespace engine
