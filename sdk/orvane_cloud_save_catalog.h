#pragma once
// Which files the cloud save keeps for each game (by game key), which further
// files a restore saves and clears, the global profile nodes to reload after
// a restore and the global network node to stop before one. Paths are in the
// user-folder form "user://<name>".
#include <string>
#include <vector>

namespace engine {
class SceneTree;
}

class OrvaneCloudSaveCatalog {
 public:
  OrvaneCloudSaveCatalog() = delete;
  static constexpr const char* USER_PREFIX = "user://";

  static std::vector<std::string> files_for(const std::string& game_key);
  static std::vector<std::string> backup_paths_for(const std::string& game_key);
  static std::vector<std::string> autoloads_for(const std::string& game_key);
  // [node name, method name] of the network node to stop; empty without a row.
  static std::vector<std::string> network_for(const std::string& game_key);
  // Makes the game leave online play before a restore.
  static void prepare_network_restore(engine::SceneTree* tree, const std::string& game_key);
};
