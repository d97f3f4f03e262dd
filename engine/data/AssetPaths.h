#pragma once
// Where the game's shipped files are found, one lookup for the shell, the view
// and the renderer. Generated models, sounds, pictures and the font live in the
// build's resource tree; hand-written files (shaders, data) in the source tree.
// A relative name such as "g1/assets/tavrik_shark_arcade.glb" is looked up in
// $TAVRIK_RESOURCE_DIR (when set), then the build's resource tree, then the
// source tree; the first existing file wins.
#include <string>
#include <string_view>

namespace engine {

// The path of a shipped file; the resource-tree path when none exists, so
// that the caller's load fails with a clear name.
std::string asset_path(std::string_view relative);
// The build's resource tree, where the asset generator writes.
std::string resource_root();

}  // namespace engine
