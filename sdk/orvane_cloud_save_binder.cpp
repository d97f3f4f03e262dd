/*
 * Finds or creates the one cloud-save node under the scene root and hands it the account client.
 * Nothing happens on a dedicated server, for an account outside a tree, or for a game key without
 * files in the catalog. A new node receives its file list, autoload names and backup paths before
 * the account, because the identity check that binding schedules gives up while the file list is
 * empty. A node that already exists keeps its configuration and is only bound again.
 */
#include "sdk/orvane_cloud_save_binder.h"

#include <memory>

#include "engine/core/Node.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_cloud_save_catalog.h"
#include "sdk/orvane_cloud_save_client.h"

void orvane_bind_cloud_save(OrvaneAccountClient& account) {
  if (!account.tree() || engine::OS::get().has_feature("dedicated_server")) return;
  const auto files = OrvaneCloudSaveCatalog::files_for(account.game_key);
  if (files.empty()) return;
  engine::Node* root = account.tree()->root();
  auto* node = dynamic_cast<OrvaneCloudSaveClient*>(
      root->find_child(OrvaneCloudSaveClient::NODE_NAME, engine::ChildSearch::Children));
  if (!node) {
    if (root->find_child(OrvaneCloudSaveClient::NODE_NAME, engine::ChildSearch::Children))
      return;  // another kind of node holds the name
    auto made = std::make_unique<OrvaneCloudSaveClient>();
    made->set_name(OrvaneCloudSaveClient::NODE_NAME);
    node = root->add_child(std::move(made));
    if (!node) return;
    node->configure(files);
    node->configure_restore("scene", OrvaneCloudSaveCatalog::autoloads_for(account.game_key));
    node->configure_backup_paths(OrvaneCloudSaveCatalog::backup_paths_for(account.game_key));
  }
  node->bind_account(&account);
}
