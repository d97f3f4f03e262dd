/*
 * Turns relative names into paths by testing each root in turn, and loads shaders through that
 * lookup into a cache shared by the whole program.
 */
#include "art/AssetPaths.h"

#include <cstdlib>
#include <map>

#include "engine/core/Log.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Shader.h"

#ifndef TAVRIK_ASSET_BUILD_DIR
#define TAVRIK_ASSET_BUILD_DIR "resources"
#endif
#ifndef TAVRIK_ASSET_SOURCE_DIR
#define TAVRIK_ASSET_SOURCE_DIR "."
#endif

namespace tavrik {

std::string resource_root() { return TAVRIK_ASSET_BUILD_DIR; }

std::string asset_path(std::string_view relative) {
  engine::FileSystem& fs = engine::file_system();
  // An empty variable counts as unset, and a file absent from that folder falls through to the
  // other roots, so the folder may hold just a few replacements.
  if (const char* env = std::getenv("TAVRIK_RESOURCE_DIR"); env && *env) {
    std::string p = engine::join_path(env, relative);
    if (fs.exists(p)) return p;
  }
  std::string built = engine::join_path(TAVRIK_ASSET_BUILD_DIR, relative);
  if (fs.exists(built)) return built;
  std::string source = engine::join_path(TAVRIK_ASSET_SOURCE_DIR, relative);
  if (fs.exists(source)) return source;
  return built;
}

std::shared_ptr<const engine::Shader> shipped_shader(std::string_view name) {
  static std::map<std::string, std::shared_ptr<const engine::Shader>, std::less<>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::string relative(name);
  // Both "shaders/BloodCloud" and "shaders/BloodCloud.glsl" reach the same file, but the cache is
  // keyed by the name as given, so each spelling gets its own entry.
  if (!relative.ends_with(".glsl")) relative += ".glsl";
  std::string error;
  std::shared_ptr<const engine::Shader> shader = engine::Shader::load_file(asset_path(relative), &error);
  if (!shader) engine::Log::error("The shader " + std::string(name) + " could not be read: " + error);
  // A null result is stored too, which keeps a failed shader from being read and logged again on
  // each request.
  cache.emplace(std::string(name), shader);
  return shader;
}

}  // namespace tavrik
