#pragma once
// Where the game's shipped files are found. Generated models and sounds live
// in the build's resource tree; hand-written files (shaders, data) in the
// source tree. A relative name such as "g1/assets/tavrik_shark_arcade.glb" is
// looked up in $TAVRIK_RESOURCE_DIR (when set), then the build's resource
// tree, then the source tree; the first existing file wins.
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Shader;
}

namespace tavrik {

// The path of a shipped file; the resource-tree path when none exists, so
// that the caller's load fails with a clear name.
std::string asset_path(std::string_view relative);
// The build's resource tree, where the asset generator writes.
std::string resource_root();

// A shader by its shipped name ("shaders/BloodCloud"), parsed once and shared;
// nullptr (logged once) when it is missing or malformed.
std::shared_ptr<const engine::Shader> shipped_shader(std::string_view name);

}  // namespace tavrik
