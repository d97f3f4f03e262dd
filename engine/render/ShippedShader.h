#pragma once
// A shader by its shipped name ("shaders/BloodCloud"), parsed once and shared.
#include <memory>
#include <string_view>

namespace engine {

class Shader;

// nullptr (logged once) when the file is missing or malformed.
std::shared_ptr<const Shader> shipped_shader(std::string_view name);

}  // namespace engine
