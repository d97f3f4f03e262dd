/*
 * Rewrites a material shader as source text for the UI canvas and keeps its uniforms settable by
 * their own names. The constructor loads the shader, hands the generated program to the base rect
 * and then pushes the defaults through the ordinary setter. A scalar or vector value is kept
 * twice: typed, for reading back, and as floats under the name the generated program declares.
 * Without a shader, setting fails and drawing does nothing.
 */
#include "game/interface/ShoreBackdrop.h"

#include <sstream>

#include "engine/render/ShippedShader.h"

namespace tavrik {
namespace {

// Integer and boolean uniforms are carried as floats: the canvas sets every
// uniform with float calls.
std::string carried_name(std::string_view name) { return "shore_" + std::string(name); }

// rect_source and set_shader_parameter both ask this, and must agree: otherwise a value would be
// sent under a name the program does not declare.
bool carried_as_float(engine::UniformType type) {
  return type == engine::UniformType::Int || type == engine::UniformType::Bool;
}

}  // namespace

ShoreBackdrop::ShoreBackdrop(std::string name) : ShaderRect(std::move(name)) {
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
  shader_ = engine::shipped_shader(SHADER);
  if (!shader_) return;
  set_source(rect_source(*shader_));
  for (const engine::ShaderUniform& u : shader_->uniforms()) set_shader_parameter(u.name, u.default_value);
}

std::string ShoreBackdrop::rect_source(const engine::Shader& shader) {
  std::ostringstream out;
  // Plain globals take the place of the material built-ins, so the hook's body can read and write
  // them unchanged.
  out << "vec2 SHORE_UV;\nvec3 ALBEDO;\nfloat ALPHA;\n";
  // The common part, with integer and boolean uniforms re-declared as floats.
  std::istringstream common(shader.stage_common(engine::ShaderStage::Fragment));
  std::string line;
  std::ostringstream defines;
  while (std::getline(common, line)) {
    bool replaced = false;
    for (const engine::ShaderUniform& u : shader.uniforms()) {
      if (!carried_as_float(u.type)) continue;
      const std::string type = u.type == engine::UniformType::Int ? "int" : "bool";
      if (line.find("uniform " + type + " " + u.name) != std::string::npos && line.find(';') != std::string::npos) {
        out << "uniform float " << carried_name(u.name) << ";\n";
        // The original name becomes a macro over the float, so the shader's own code still sees an
        // int or a bool. Adding 0.5 before floor rounds to nearest: a carried 2.9999 reads as 3,
        // not 2.
        if (u.type == engine::UniformType::Int)
          defines << "#define " << u.name << " int(floor(" << carried_name(u.name) << " + 0.5))\n";
        else defines << "#define " << u.name << " (" << carried_name(u.name) << " > 0.5)\n";
        replaced = true;
        break;
      }
    }
    if (!replaced) defines << line << "\n";
  }
  // Renaming fragment frees that name for the wrapper below, which calls the renamed hook.
  out << "#define UV SHORE_UV\n#define fragment shore_water_fragment\n";
  out << defines.str() << "\n" << shader.fragment_source() << "\n";
  // The macros must end before the wrapper, where UV has to mean the canvas's own coordinate and
  // fragment the canvas's own hook.
  out << "#undef UV\n#undef fragment\n";
  for (const engine::ShaderUniform& u : shader.uniforms())
    if (carried_as_float(u.type)) out << "#undef " << u.name << "\n";
  out << R"(
vec3 shore_to_screen(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void fragment() {
  SHORE_UV = vec2(UV.x, 1.0 - UV.y);
  ALBEDO = vec3(0.0);
  ALPHA = 1.0;
  shore_water_fragment();
  COLOR = vec4(shore_to_screen(ALBEDO), ALPHA);
}
)";
  return out.str();
}

bool ShoreBackdrop::set_shader_parameter(std::string_view name, const engine::UniformValue& value) {
  if (!shader_) return false;
  const int index = shader_->uniform_index(name);
  if (index < 0) return false;
  const engine::ShaderUniform& u = shader_->uniforms()[size_t(index)];
  engine::UniformValue typed;
  // The value is converted to the declared type first, so what is stored and read back has the
  // shader's type rather than the caller's.
  if (!engine::coerce_uniform(value, u.type, typed)) return false;
  values_[u.name] = typed;
  std::vector<float> floats;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, float>) floats = {v};
        else if constexpr (std::is_same_v<T, int>) floats = {float(v)};
        else if constexpr (std::is_same_v<T, bool>) floats = {v ? 1.0f : 0.0f};
        else if constexpr (std::is_same_v<T, glm::vec2>) floats = {v.x, v.y};
        else if constexpr (std::is_same_v<T, glm::vec3>) floats = {v.x, v.y, v.z};
        else if constexpr (std::is_same_v<T, glm::vec4>) floats = {v.x, v.y, v.z, v.w};
      },
      typed);
  if (floats.empty()) return false;  // matrices are not carried
  set_uniform(carried_as_float(u.type) ? carried_name(u.name) : u.name, std::move(floats));
  queue_redraw();
  return true;
}

const engine::UniformValue* ShoreBackdrop::shader_parameter(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

void ShoreBackdrop::draw(engine::ui::Canvas& canvas) {
  if (shader_) ShaderRect::draw(canvas);
}

}  // namespace tavrik
