/*
 * Holds per-game lists in constant tables keyed by game key and answers the lookups through row().
 * A key without a row gives an empty list, which orvane_bind_cloud_save takes as a game without
 * cloud save. prepare_network_restore finds its nodes by name and reaches them only through the
 * OrvaneRestoreHooks interface.
 */
#include "sdk/orvane_cloud_save_catalog.h"

#include <map>

#include "engine/core/SceneTree.h"
#include "sdk/orvane_restore_hooks.h"

namespace {

using Table = std::map<std::string, std::vector<std::string>>;

const Table& files_table() {
  // Built on the first call, so the table does not depend on the initialisation order of other
  // source files.
  static const Table t{{"tavrikon_tide_hunger", {"tavrik_coastal_voyage.json"}}};
  return t;
}
const Table& backups_table() {
  static const Table t{
      {"tavrikon_tide_hunger", {"tavrik_coastal_voyage.backup.json", "tavrik_coastal_voyage.json.tmp"}}};
  return t;
}
// This game's profile is owned by the shell and re-read when the restore
// reloads the scene; its room session is left by prepare_network_restore.
const Table& autoloads_table() {
  static const Table t{};
  return t;
}
const Table& networks_table() {
  static const Table t{};
  return t;
}

std::vector<std::string> row(const Table& t, const std::string& key, bool as_paths) {
  auto it = t.find(key);
  if (it == t.end()) return {};
  std::vector<std::string> out;
  for (const auto& name : it->second) out.push_back(as_paths ? OrvaneCloudSaveCatalog::USER_PREFIX + name : name);
  return out;
}

}  // namespace

std::vector<std::string> OrvaneCloudSaveCatalog::files_for(const std::string& k) { return row(files_table(), k, true); }
std::vector<std::string> OrvaneCloudSaveCatalog::backup_paths_for(const std::string& k) {
  return row(backups_table(), k, true);
}
std::vector<std::string> OrvaneCloudSaveCatalog::autoloads_for(const std::string& k) {
  return row(autoloads_table(), k, false);
}
std::vector<std::string> OrvaneCloudSaveCatalog::network_for(const std::string& k) {
  return row(networks_table(), k, false);
}

void OrvaneCloudSaveCatalog::prepare_network_restore(engine::SceneTree* tree, const std::string& game_key) {
  if (!tree) return;
  engine::Node* root = tree->root();
  // The cast gives null for an absent node and for one without the hooks, so both cases skip the
  // call.
  if (auto* session =
          dynamic_cast<OrvaneRestoreHooks*>(root->find_child("OrvaneRoomSession", engine::ChildSearch::Children)))
    session->leave_room();
  const auto network = network_for(game_key);
  // A row counts only with exactly two entries, the node name and then the method name.
  if (network.size() == 2) {
    if (auto* node = dynamic_cast<OrvaneRestoreHooks*>(root->find_child(network[0], engine::ChildSearch::Children)))
      node->stop_networking(network[1].c_str());
  }
}
