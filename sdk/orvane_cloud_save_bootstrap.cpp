/*
 * Waits one frame after entering the tree, then adds and configures a browser account client as
 * its own child. It stands down on a dedicated server, when a cloud-save node is already under the
 * root, or when neither game key is set.
 */
#include "sdk/orvane_cloud_save_bootstrap.h"

#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "sdk/orvane_browser_account_client.h"
#include "sdk/orvane_cloud_save_client.h"

OrvaneCloudSaveBootstrap::OrvaneCloudSaveBootstrap(Settings settings, std::string name)
    : Node(std::move(name)), settings_(std::move(settings)) {}

void OrvaneCloudSaveBootstrap::_enter_tree() {
  if (engine::OS::get().has_feature("dedicated_server")) return;
  start_task(run());
}

engine::Task<void> OrvaneCloudSaveBootstrap::run() {
  co_await tree()->next_frame();
  // The node may have left the tree during the wait, so tree() is tested again before its root is
  // used.
  if (!tree() || tree()->root()->find_child(OrvaneCloudSaveClient::NODE_NAME, engine::ChildSearch::Children)) co_return;
  // The cloud key wins over the online key when both are set.
  const std::string key = !settings_.cloud_game_key.empty() ? settings_.cloud_game_key : settings_.online_game_key;
  if (key.empty()) co_return;
  auto* client = emplace_child<OrvaneBrowserAccountClient>("CloudAccount");
  engine::Json options = engine::Json::object();
  options["api_base_url"] = settings_.website_base;
  options["game_key"] = key;
  options["client_version"] = settings_.version;
  client->configure(options);
}
