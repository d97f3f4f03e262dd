#pragma once
// A start-up node for games that have a cloud save but no lobby session: one
// frame after start, when no root-level cloud-save node exists, it creates an
// account client named "CloudAccount" and configures it; the client's binding
// then creates the package's plain cloud-save node. This game attaches the
// cloud-save node itself, so a bootstrap here would stand down.
#include <string>

#include "engine/core/Node.h"
#include "engine/core/Task.h"

class OrvaneCloudSaveBootstrap : public engine::Node {
 public:
  // The project's settings that the bootstrap reads (empty when unset).
  struct Settings {
    std::string cloud_game_key;   // orvane/cloud/game_key
    std::string online_game_key;  // orvane/online/game_key
    std::string version;          // application/config/version
    std::string website_base;     // the build's website base
  };
  explicit OrvaneCloudSaveBootstrap(Settings settings, std::string name = "OrvaneCloudSaveBootstrap");

 protected:
  void _enter_tree() override;

 private:
  engine::Task<void> run();
  Settings settings_;
};
