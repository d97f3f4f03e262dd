#pragma once
// The game's cloud-save node, attached at start as the root-level node
// "OrvaneCloudSave". Beside the package's client it offers a retry of the
// account check, keeps the dialog open for as long as the ownership pause
// lasts, and hands the game's own pause state back afterwards.
#include <string>

#include "sdk/orvane_cloud_save_client.h"

namespace engine {
class SceneTree;
}

namespace tavrik {

class TavrikCloudSave : public OrvaneCloudSaveClient {
 public:
  static constexpr const char* GAME_KEY = "tavrikon_tide_hunger";

  TavrikCloudSave();
  // Adds the node under the tree's root unless a node of that name is there.
  static TavrikCloudSave* attach(engine::SceneTree* tree);

  void _on_dialog_action(const std::string& action) override;
  void process(double dt) override;
  bool inactive() const { return inactive_; }

 protected:
  void _enter_tree() override;
  void _set_status(const std::string& message) override;
  void _on_dialog_closed() override;
  void _pause_for_ownership() override;
  void _release_ownership_pause() override;
  void _after_request_start() override;
  void _after_identity_check() override;
  bool _later_allowed() const override { return !_ownership_pause; }
  std::string _extra_dialog_text() const override;
  void _update_extra_buttons() override;

 private:
  bool inactive_ = false;
  bool was_paused_ = false;
};

}  // namespace tavrik
