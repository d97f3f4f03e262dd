/*
 * Keeps a shader material's uniform values in a list parallel to the shader's own uniform list, so
 * one index serves both. Writes by name look up that index and go through the indexed overload,
 * which converts the value to the declared type before storing it. same_look reads the same list
 * when it compares shader materials.
 */
#include "engine/render/Material.h"

namespace engine {

ShaderMaterial::ShaderMaterial(std::shared_ptr<const Shader> shader)
    : Material(Kind::Shader), shader_(std::move(shader)) {
  if (shader_) {
    flags = shader_->flags();
    values_.reserve(shader_->uniforms().size());
    for (const auto& u : shader_->uniforms()) values_.push_back(u.default_value);
  }
}

bool ShaderMaterial::set_uniform(std::string_view name, const UniformValue& value) {
  // An unknown name yields a negative index, which the indexed overload rejects.
  return shader_ ? set_uniform(shader_->uniform_index(name), value) : false;
}

bool ShaderMaterial::set_uniform(int index, const UniformValue& value) {
  if (!shader_ || index < 0 || index >= int(values_.size())) return false;
  // Converting into a temporary means a rejected value leaves both the stored value and the write
  // count unchanged.
  UniformValue coerced;
  if (!coerce_uniform(value, shader_->uniforms()[size_t(index)].type, coerced)) return false;
  values_[size_t(index)] = coerced;
  ++writes_;
  return true;
}

const UniformValue* ShaderMaterial::uniform(std::string_view name) const {
  if (!shader_) return nullptr;
  const int i = shader_->uniform_index(name);
  return i < 0 ? nullptr : &values_[size_t(i)];
}

const std::shared_ptr<StandardMaterial>& default_material() {
  // Every caller shares this one instance, so a change made through the pointer shows wherever the
  // default is used.
  static const std::shared_ptr<StandardMaterial> m = [] {
    auto d = std::make_shared<StandardMaterial>();
    d->vertex_color_as_albedo = true;
    return d;
  }();
  return m;
}

bool same_look(const Material& a, const Material& b) {
  if (&a == &b) return true;
  // The static_casts below rely on both kinds being equal.
  if (a.kind() != b.kind() || a.render_priority != b.render_priority) return false;
  const MaterialFlags &f = a.flags, &g = b.flags;
  if (f.unshaded != g.unshaded || f.alpha_blend != g.alpha_blend || f.both_faces != g.both_faces ||
      f.depth_write != g.depth_write)
    return false;
  if (a.kind() == Material::Kind::Shader) {
    const auto& x = static_cast<const ShaderMaterial&>(a);
    const auto& y = static_cast<const ShaderMaterial&>(b);
    // Shaders compare by pointer, so two separately created shaders differ even with identical
    // contents.
    return x.shader() == y.shader() && x.values() == y.values();
  }
  const auto& x = static_cast<const StandardMaterial&>(a);
  const auto& y = static_cast<const StandardMaterial&>(b);
  return x.albedo == y.albedo && x.vertex_color_as_albedo == y.vertex_color_as_albedo &&
         x.vertex_color_is_srgb == y.vertex_color_is_srgb && x.roughness == y.roughness && x.metallic == y.metallic &&
         x.specular == y.specular && x.emission_enabled == y.emission_enabled && x.emission == y.emission &&
         x.emission_energy == y.emission_energy;
}

}  // namespace engine
