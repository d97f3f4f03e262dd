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
  return shader_ ? set_uniform(shader_->uniform_index(name), value) : false;
}

bool ShaderMaterial::set_uniform(int index, const UniformValue& value) {
  if (!shader_ || index < 0 || index >= int(values_.size())) return false;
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
  static const std::shared_ptr<StandardMaterial> m = [] {
    auto d = std::make_shared<StandardMaterial>();
    d->vertex_color_as_albedo = true;
    return d;
  }();
  return m;
}

}  // namespace engine
