/*
 * Runs the cloud-save client as a node under the tree's root and adds a "retry" action to its
 * dialog. While the ownership pause holds, status changes, started requests, a closed dialog and a
 * retry bring the dialog back up. An identity check that finds the disk save matching the owner,
 * or marked as a guest's, lifts the pause. With the dedicated_server feature, setup and per-frame
 * work are skipped.
 */
#include "game/online/TavrikCloudSave.h"

#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/ui/Button.h"
#include "sdk/orvane_cloud_save_catalog.h"

namespace tavrik {

TavrikCloudSave::TavrikCloudSave() : OrvaneCloudSaveClient(NODE_NAME) {}

TavrikCloudSave* TavrikCloudSave::attach(engine::SceneTree* tree) {
  // Null comes back both for a missing tree and when the node is already there, so it does not by
  // itself mean failure.
  if (!tree || tree->root()->find_child(NODE_NAME, engine::ChildSearch::Children)) return nullptr;
  return tree->root()->add_child(std::make_unique<TavrikCloudSave>());
}

void TavrikCloudSave::_enter_tree() {
  // A room server has no player and no save to look after.
  if (engine::OS::get().has_feature("dedicated_server")) {
    inactive_ = true;
    return;
  }
  OrvaneCloudSaveClient::_enter_tree();
  if (!action_button("retry")) {
    engine::ui::Button* retry = _add_action_button("Retry account check", "retry");
    retry->hide();
  }
  configure(OrvaneCloudSaveCatalog::files_for(GAME_KEY));
  configure_restore("scene", OrvaneCloudSaveCatalog::autoloads_for(GAME_KEY));
  configure_backup_paths(OrvaneCloudSaveCatalog::backup_paths_for(GAME_KEY));
}

void TavrikCloudSave::process(double dt) {
  if (inactive_) return;
  OrvaneCloudSaveClient::process(dt);
}

void TavrikCloudSave::_set_status(const std::string& message) {
  OrvaneCloudSaveClient::_set_status(message);
  if (_ownership_pause && !_pending_reload) _show_dialog();
}

void TavrikCloudSave::_after_request_start() {
  if (_ownership_pause) _show_dialog();
}

void TavrikCloudSave::_on_dialog_closed() {
  if (_closing_by_code || !_ownership_pause || _pending_reload || !tree()) return;
  // The paused player always has the dialog in front of them.
  tree()->call_deferred(this, [this] {
    if (_ownership_pause && !_pending_reload && !dialog_visible()) _show_dialog();
  });
}

void TavrikCloudSave::_pause_for_ownership() {
  if (_ownership_pause) return;
  // Read before the base class runs, so that it holds the game's own pause state; the early return
  // above keeps a second call from overwriting it.
  was_paused_ = tree() && tree()->paused();
  OrvaneCloudSaveClient::_pause_for_ownership();
  _show_dialog();
}

void TavrikCloudSave::_release_ownership_pause() {
  if (!_ownership_pause) return;
  // Cleared before the dialog closes, because _on_dialog_closed reopens it while this flag is set.
  _ownership_pause = false;
  if (tree()) tree()->set_paused(was_paused_);
  was_paused_ = false;
  _close_dialog();
}

void TavrikCloudSave::_after_identity_check() {
  if (!_owner.empty() && (_disk_owner == _owner || _disk_owner == "guest")) _release_ownership_pause();
}

std::string TavrikCloudSave::_extra_dialog_text() const {
  if (!_ownership_pause || !_choice.empty()) return {};
  return "\n\nThis device's save belongs to a different account or website environment. Reconnect and retry the "
         "account check to choose the correct save. The device copy stays protected.";
}

void TavrikCloudSave::_update_extra_buttons() {
  engine::ui::Button* retry = action_button("retry");
  if (!retry) return;
  retry->set_visible(_ownership_pause && _choice.empty() && !_owner.empty() && _owner != "guest");
  retry->set_disabled(_busy || _pending_reload);
}

void TavrikCloudSave::_on_dialog_action(const std::string& action) {
  if (action != "retry") {
    OrvaneCloudSaveClient::_on_dialog_action(action);
    return;
  }
  if (!_ownership_pause || _busy || _pending_reload || !_choice.empty()) return;
  _retry_at_ms = 0;
  const int64_t generation = _generation;
  _check_identity();
  // The download starts only if _generation stayed the same during the check and a signed-in owner
  // is known; a guest or empty owner just sees the dialog again.
  if (generation == _generation && _owner != "guest" && !_owner.empty()) {
    _initialized = false;
    OrvaneCloudSaveClient::_set_status("Cloud save: checking your backup");
    _download();
  }
  if (_ownership_pause) _show_dialog();
}

}  // namespace tavrik
