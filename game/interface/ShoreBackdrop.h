#pragma once
// The shore menu's water: the hunt's water backdrop shader painted on a UI
// rectangle. The material shader's fragment hook is wrapped into a program the
// UI canvas runs (its picture upright, its linear colour encoded for the
// screen); integer and boolean uniforms travel as floats under the hood, so
// callers set every uniform by its own name and type.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Shader.h"
#include "engine/ui/ShaderRect.h"

namespace tavrik {

class ShoreBackdrop : public engine::ui::ShaderRect {
 public:
  static constexpr std::string_view SHADER = "shaders/OceanBackdrop";

  explicit ShoreBackdrop(std::string name = "MenuWater");

  // False when the shipped shader is missing or malformed (the rect then
  // draws nothing and the wash above it carries the menu).
  bool has_shader() const { return shader_ != nullptr; }
  // Sets a uniform the shader declares; false for a name it lacks.
  bool set_shader_parameter(std::string_view name, const engine::UniformValue& value);
  // The value last set (or the shader's default); nullptr for an unknown name.
  const engine::UniformValue* shader_parameter(std::string_view name) const;

  // The canvas program made from a material shader (pure; exposed for tests).
  static std::string rect_source(const engine::Shader& shader);
  void draw(engine::ui::Canvas& canvas) override;

 private:
  std::shared_ptr<const engine::Shader> shader_;
  std::map<std::string, engine::UniformValue, std::less<>> values_;
};

}  // namespace tavrik
