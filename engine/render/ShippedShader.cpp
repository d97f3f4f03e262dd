/*
 * Hands out shaders by name from a cache that lives as long as the process, loading a file when
 * its name is first asked for.
 */
#include "engine/render/ShippedShader.h"

#include <map>
#include <string>

#include "engine/core/Log.h"
#include "engine/data/AssetPaths.h"
#include "engine/render/Shader.h"

namespace engine {

std::shared_ptr<const Shader> shipped_shader(std::string_view name) {
  static std::map<std::string, std::shared_ptr<const Shader>, std::less<>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::string relative(name);
  if (!relative.ends_with(".glsl")) relative += ".glsl";
  std::string error;
  std::shared_ptr<const Shader> shader = Shader::load_file(asset_path(relative), &error);
  if (!shader) Log::error("The shader " + std::string(name) + " could not be read: " + error);
  // A failed load is stored too, as nullptr, so later calls neither read nor log again.
  cache.emplace(std::string(name), shader);
  return shader;
}

}  // namespace engine
