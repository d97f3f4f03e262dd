/*
 * Resolves an asset name by probing the candidate roots afresh on each call, so nothing is cached.
 */
#include "engine/data/AssetPaths.h"

#include <cstdlib>

#include "engine/data/FileSystem.h"

#ifndef TAVRIK_ASSET_BUILD_DIR
#define TAVRIK_ASSET_BUILD_DIR "resources"
#endif
#ifndef TAVRIK_ASSET_SOURCE_DIR
#define TAVRIK_ASSET_SOURCE_DIR "."
#endif

namespace engine {

std::string resource_root() { return TAVRIK_ASSET_BUILD_DIR; }

std::string asset_path(std::string_view relative) {
  FileSystem& fs = file_system();
  // An empty variable counts as unset; a root that lacks the file falls through to the build tree.
  if (const char* env = std::getenv("TAVRIK_RESOURCE_DIR"); env && *env) {
    std::string p = join_path(env, relative);
    if (fs.exists(p)) return p;
  }
  std::string built = join_path(TAVRIK_ASSET_BUILD_DIR, relative);
  if (fs.exists(built)) return built;
  std::string source = join_path(TAVRIK_ASSET_SOURCE_DIR, relative);
  if (fs.exists(source)) return source;
  return built;
}

}  // namespace engine
