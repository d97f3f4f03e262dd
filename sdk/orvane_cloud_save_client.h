#pragma once
// Keeps the device's save files and the website's cloud copy in step, one
// account at a time, moving whole files (never merging). The device save has
// one owner ("guest" or one account) recorded in the cache folder; a player
// only syncs the save they own, and a save that belongs to someone else pauses
// the game until the player chooses a save of their own. Shows itself through
// a status button and one dialog; restores replace the files and reload the
// current scene, rolling back to the raw device copy when a write fails.
//
// Bundle keys are the synced paths in their user-folder form ("user://..."),
// matched exactly; files are only ever written at the configured paths, never
// at a path taken from the cloud.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_http_transport.h"

class OrvaneAccountClient;
class OrvaneWebSessionTransport;

namespace engine::ui {
class Button;
class CanvasLayer;
class Control;
class Label;
class ModalDialog;
class BoxContainer;
}  // namespace engine::ui

class OrvaneCloudSaveClient : public engine::Node {
 public:
  static constexpr const char* NODE_NAME = "OrvaneCloudSave";
  static constexpr const char* FORMAT = "orvane-file-bundle-v1";
  static constexpr size_t MAX_BYTES = 524288;
  static constexpr size_t MAX_SNAPSHOT_TEXT = MAX_BYTES - 4096;
  static constexpr size_t MAX_CACHE_READ = 2 * MAX_BYTES;
  static constexpr size_t MAX_RAW_FILE = 4 * MAX_BYTES;
  static constexpr size_t MAX_RESPONSE_BYTES = MAX_BYTES + 65536;
  static constexpr double HTTP_TIMEOUT_SECONDS = 18.0;
  static constexpr int64_t SCAN_MS = 1000;
  static constexpr int64_t DEBOUNCE_MS = 3000;
  static constexpr int64_t MAX_DIRTY_MS = 15000;
  static constexpr int64_t REDOWNLOAD_MS = 60000;
  static constexpr int64_t REQUEST_DEADLINE_MS = 22000;
  static constexpr int64_t GUEST_GRACE_MS = 4500;
  // Browser build: the website session is asked about at most this often
  // while no account is confirmed.
  static constexpr int64_t IDENTITY_PROBE_MS = 20000;
  static constexpr const char* WEB_MARKER_HEADER = "X-ORVANE-Engine-Web";
  static constexpr int MAX_FAILURES = 5;
  static constexpr const char* CACHE_FOLDER = "orvane-cloud-cache";
  static constexpr const char* RESTORE_SUFFIX = ".orvane-restore";
  static constexpr int OVERLAY_LAYER = 120;

  explicit OrvaneCloudSaveClient(std::string name = NODE_NAME);
  ~OrvaneCloudSaveClient() override;

  // ---- configuration and binding
  void configure(const std::vector<std::string>& files);
  void configure_restore(const std::string& strategy, const std::vector<std::string>& autoload_names);
  void configure_backup_paths(const std::vector<std::string>& paths);
  void bind_account(OrvaneAccountClient* client);
  const std::string& get_status() const { return _status; }
  void sync_now();

  engine::Signal<std::string> status_changed;
  engine::Signal<> restore_applied;

  // ---- the dialog's actions ("link", "approval", "later", "cloud", "fresh", "device", "retry")
  virtual void _on_dialog_action(const std::string& action);

  // ---- state, for the game's node and tests
  const std::string& choice() const { return _choice; }
  const std::string& owner() const { return _owner; }
  const std::string& disk_owner() const { return _disk_owner; }
  int64_t revision() const { return _revision; }
  bool initialized() const { return _initialized; }
  bool busy() const { return _busy; }
  bool ownership_paused() const { return _ownership_pause; }
  bool restore_pending() const { return _pending_reload; }
  const engine::Json& remote() const { return _remote; }
  const std::vector<std::string>& files() const { return _files; }
  const std::vector<std::string>& backup_paths() const { return _backup_paths; }
  engine::ui::Button* status_button() const { return _button; }
  engine::ui::ModalDialog* dialog() const { return _dialog; }
  bool dialog_visible() const;
  std::string dialog_text() const;
  // The dialog's action button of that action name; nullptr when not built.
  engine::ui::Button* action_button(const std::string& action) const;

  // ---- file bundle and device cache
  engine::Json _snapshot();
  engine::Json _empty_snapshot() const;
  bool _validate_snapshot(const engine::Json& bundle) const;
  bool _valid_file_text(const std::string& path, const std::string& text) const;
  std::string _snapshot_hash(const engine::Json& bundle) const;
  static bool _safe_save_path(const std::string& path);
  static std::string _safe_key(const std::string& text);
  std::string _environment_key() const;
  static std::string environment_key_for(const std::string& base);
  std::string _storage_root() const;
  std::string _index_path() const;
  std::string _state_path(const std::string& owner) const;
  engine::Json _read_dictionary(const std::string& path) const;
  bool _write_dictionary(const std::string& path, const engine::Json& value);
  bool _write_text(const std::string& path, const std::string& text);
  bool _preserve_backup(const std::string& label, const engine::Json& bundle);
  bool _set_disk_owner(const std::string& owner);
  void _write_state();
  // A "user://" path in the real user folder.
  static std::string _real_path(const std::string& user_path);
  const std::string& _read_error_text() const { return _read_error; }

  void process(double dt) override;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

  // ---- the parts that the game's node changes
  virtual void _set_status(const std::string& message);
  virtual void _show_dialog();
  virtual void _close_dialog();
  virtual void _on_dialog_closed();
  virtual void _pause_for_ownership();
  virtual void _release_ownership_pause();
  virtual void _after_request_start() {}
  virtual void _after_identity_check() {}
  virtual bool _later_allowed() const { return true; }
  virtual std::string _extra_dialog_text() const { return {}; }
  virtual void _update_extra_buttons() {}
  // The dialog's action row, for subclasses that add buttons.
  engine::ui::BoxContainer* _action_row() const { return _row; }
  engine::ui::Button* _add_action_button(const std::string& label, const std::string& action);
  void _build_controls();
  bool _controls_built() const { return _button != nullptr; }

  // ---- sync
  void _check_identity();
  void _scan();
  void _download();
  void _upload(const engine::Json& snapshot);
  void _start_request(const std::string& operation, engine::Json body);
  void _handle_response(uint64_t serial, const OrvaneHttpAnswer& answer);
  bool _accept_remote(const engine::Json& answer);
  void _retry(const std::string& message);
  void _cancel_request();
  void _on_link_state(const std::string& state, const engine::Json& payload);
  void _handle_download(const engine::Json& answer);
  OrvaneAccountClient* _account() const;
  int64_t _now_ms() const;
  int64_t _account_id() const;
  bool _device_is_own() const { return _disk_owner == _owner; }

  // ---- restore
  void _restore_and_reload(const engine::Json& bundle, const std::string& owner, int64_t revision);
  bool _commit_files(const engine::Json& files);
  bool _restore_raw_files(const engine::Json& raw);
  engine::Json _raw_device_files();

  std::vector<std::string> _files, _backup_paths, _autoload_names;
  engine::Handle<engine::Node> _account_ref;
  std::string _game_key, _api_base, _owner, _disk_owner = "guest";
  int64_t _generation = 0;
  int64_t _bound_ms = 0;
  bool _explicit_guest = false;
  bool _initialized = false;
  int64_t _revision = 0;
  std::string _synced_hash, _observed_hash;
  int64_t _dirty_first_ms = 0, _last_change_ms = 0;
  int64_t _next_scan_ms = 0, _retry_at_ms = 0, _last_download_ms = 0;
  int _failures = 0;
  bool _busy = false;
  std::string _operation;
  std::string _request_owner, _request_hash;
  int64_t _request_generation = 0, _request_deadline_ms = 0;
  engine::Json _request_snapshot;
  uint64_t _request_serial = 0;
  engine::Json _remote = engine::Json::object();
  int64_t _remote_revision = 0;
  std::string _choice;
  std::string _status = "Cloud save: checking account";
  std::string _read_error;
  bool _pending_reload = false, _ownership_pause = false, _link_requested = false;
  bool _closing_by_code = false;

  std::unique_ptr<OrvaneHttpTransport> _transport;
  // Browser build: the page transport and its request in flight (0 when none).
  OrvaneWebSessionTransport* _web = nullptr;
  int64_t _web_request_id = 0;
  int64_t _next_identity_probe_ms = 0;
  void _on_web_answer(int64_t id, int status, const engine::Json& payload, const std::string& error);
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  engine::ui::CanvasLayer* _layer = nullptr;
  engine::ui::Button* _button = nullptr;
  engine::ui::ModalDialog* _dialog = nullptr;
  engine::ui::Label* _dialog_text = nullptr;
  engine::ui::BoxContainer* _row = nullptr;
  std::vector<std::pair<std::string, engine::ui::Button*>> _actions;
};
