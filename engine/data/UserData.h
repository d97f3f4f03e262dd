#pragma once
// The per-user data folder: $TAVRIK_USER_DIR when set (tests, several
// instances on one machine), else $XDG_DATA_HOME/tavrikon, else
// ~/.local/share/tavrikon. It is created on demand.
#include <string>
#include <string_view>

#include "engine/data/FileSystem.h"

namespace engine {

class UserData {
 public:
  // The folder's path (not created).
  static std::string folder();
  // Creates the folder when it is missing.
  static FsResult ensure_folder();
  // folder()/name; name is a plain relative path chosen by the game.
  static std::string path(std::string_view name);
};

}  // namespace engine
