#include "sdk/orvane_cloud_save_client.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/core/SceneTree.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Text.h"
#include "engine/data/UserData.h"
#include "engine/net/Crypto.h"
#include "engine/os/OS.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/Label.h"
#include "engine/ui/ModalDialog.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_cloud_save_catalog.h"
#include "sdk/orvane_json_text.h"
#include "sdk/orvane_restore_hooks.h"
#include "sdk/orvane_web_session_transport.h"

using engine::Json;

namespace {

constexpr const char* ST_STORAGE_FULL = "Device storage is full \xC2\xB7 cloud changes paused";
constexpr const char* ST_UNAVAILABLE = "Cloud unavailable \xC2\xB7 device save kept";
constexpr const char* ST_TIMED_OUT = "Connection timed out \xC2\xB7 device save kept";
constexpr const char* ST_TOO_LARGE = "Cloud save is too large \xC2\xB7 device save kept";
constexpr const char* ST_BUSY = "Device save is busy \xC2\xB7 cloud backup will retry";
constexpr const char* ST_UNREADABLE = "Device save could not be read \xC2\xB7 last cloud backup kept";
constexpr const char* ST_BAD_CLOUD = "Cloud copy could not be read \xC2\xB7 device save kept";
constexpr const char* ST_NEEDS_ACCOUNT = "Cloud save needs your account connection";
constexpr const char* ST_CHOOSE = "Cloud save: choose which progress to keep";
constexpr const char* ST_CHOOSE_START = "Cloud save: choose a starting save";
constexpr const char* ST_NO_DEVICE_SAVE = "This device has no save to keep \xC2\xB7 cloud save kept";

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A word-start "Object", "Resource", "ExtResource" or "SubResource" followed
// by optional white space and "(".
bool has_constructor(const std::string& text) {
  for (const char* word : {"Object", "Resource", "ExtResource", "SubResource"}) {
    const std::string w = word;
    for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
      if (at > 0 && is_word_char(text[at - 1])) continue;
      size_t i = at + w.size();
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
      if (i < text.size() && text[i] == '(') return true;
    }
  }
  return false;
}

int64_t whole_at_least_zero(const Json& obj, const char* key, int64_t fallback) {
  const Json* v = engine::find_key(obj, key);
  if (!v) return fallback;
  auto n = engine::as_number(*v);
  if (!n) return fallback;
  if (*n < 0) return 0;
  if (*n > 9.0e15) return static_cast<int64_t>(9.0e15);
  return static_cast<int64_t>(std::floor(*n));
}

const char* CHOICE_TEXT(const std::string& choice) {
  if (choice == "switch_cloud")
    return "This device contains another account's progress. Load this account's cloud save to continue. The "
           "device copy will be backed up separately.";
  if (choice == "switch_empty")
    return "This account has no cloud save yet. Start a fresh save for this account. The other account's device "
           "progress will be backed up separately.";
  if (choice == "switch_guest")
    return "You are signed out. Start a fresh guest save to play without changing the previous account's progress. "
           "Its device copy will be backed up separately.";
  if (choice == "claim_guest")
    return "This account has no cloud save yet. Keep this device's guest progress as your account save? A separate "
           "guest backup is kept first.";
  if (choice == "conflict")
    return "Your device and cloud contain different progress. Choose one complete save. Cloud ends the current run "
           "and reloads the game; Device replaces the cloud copy. Both copies are backed up first.";
  if (choice == "recover")
    return "The device save could not be read. You can load your cloud backup and reload the game. The original "
           "device files will be preserved first.";
  return "";
}

size_t files_count(const Json& bundle) {
  const Json* f = engine::find_key(bundle, "files");
  return f && f->is_object() ? f->size() : 0;
}

}  // namespace

OrvaneCloudSaveClient::OrvaneCloudSaveClient(std::string name) : Node(std::move(name)) {}

OrvaneCloudSaveClient::~OrvaneCloudSaveClient() { *_alive = false; }

// ---------------------------------------------------------------------------
// configuration

void OrvaneCloudSaveClient::configure(const std::vector<std::string>& files) {
  std::set<std::string> kept;
  for (const auto& f : files)
    if (_safe_save_path(f)) kept.insert(f);
  std::vector<std::string> list(kept.begin(), kept.end());
  if (list == _files) return;
  _files = std::move(list);
  _initialized = false;
  _observed_hash.clear();
  // Backup paths must never name a synced file.
  std::vector<std::string> backups;
  for (const auto& b : _backup_paths)
    if (std::find(_files.begin(), _files.end(), b) == _files.end()) backups.push_back(b);
  _backup_paths = std::move(backups);
}

void OrvaneCloudSaveClient::configure_restore(const std::string&, const std::vector<std::string>& autoload_names) {
  _autoload_names = autoload_names;
}

void OrvaneCloudSaveClient::configure_backup_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) {
    if (p.rfind(OrvaneCloudSaveCatalog::USER_PREFIX, 0) != 0) continue;
    if (p.find("..") != std::string::npos || p.find('\\') != std::string::npos) continue;
    if (std::find(_files.begin(), _files.end(), p) != _files.end()) continue;
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  _backup_paths = std::move(out);
}

void OrvaneCloudSaveClient::bind_account(OrvaneAccountClient* client) {
  if (!client) return;
  const bool same = _account_ref.get() == client;
  _account_ref = engine::Handle<engine::Node>(client);
  _bound_ms = _now_ms();
  if (!same) {
    client->link_state_changed.connect(this, [this, h = _account_ref](const std::string& state, const Json& payload) {
      if (h.get() == _account_ref.get()) _on_link_state(state, payload);
    });
  }
  if (tree()) tree()->call_deferred(this, [this] { _check_identity(); });
}

OrvaneAccountClient* OrvaneCloudSaveClient::_account() const {
  return dynamic_cast<OrvaneAccountClient*>(_account_ref.get());
}

int64_t OrvaneCloudSaveClient::_now_ms() const {
  return tree() ? tree()->monotonic_ms() : engine::system_clock().monotonic_ms();
}

void OrvaneCloudSaveClient::sync_now() {
  _retry_at_ms = 0;
  _next_scan_ms = 0;
  if (!_choice.empty()) {
    _show_dialog();
    return;
  }
  if (!_owner.empty() && _owner != "guest" && !_busy) _initialized = false;
}

// ---------------------------------------------------------------------------
// start and controls

void OrvaneCloudSaveClient::_enter_tree() {
  set_process_mode(engine::ProcessMode::Always);
  if (!_transport) _transport = OrvaneAccountClient::make_transport();
  if (engine::OS::get().has_feature("web") && !_web) {
    _web = emplace_child<OrvaneWebSessionTransport>("WebSave");
    _web->max_answer_bytes = MAX_RESPONSE_BYTES;
    _web->configure(WEB_MARKER_HEADER, "1");
    _web->response_received.connect(this, [this](int64_t id, int status, const Json& payload, const std::string& e) {
      _on_web_answer(id, status, payload, e);
    });
  }
  if (!_controls_built()) _build_controls();
}

void OrvaneCloudSaveClient::_exit_tree() {}

void OrvaneCloudSaveClient::_build_controls() {
  using namespace engine::ui;
  auto layer = std::make_unique<CanvasLayer>(OVERLAY_LAYER, "CloudSaveLayer");
  layer->set_process_mode(engine::ProcessMode::Always);
  _layer = add_child(std::move(layer));
  auto* holder = _layer->emplace_child<Control>("CloudSaveControls");
  holder->set_anchors_and_offsets_full_rect();
  holder->set_mouse_filter(MouseFilter::Ignore);
  auto* button = holder->emplace_child<Button>("Cloud save", "CloudStatusButton");
  // A corner button over the game takes the pointer only: the arrows and the
  // stick steer the game, and landing the focus here would let the next
  // Space, Enter or A press it instead.
  button->set_focus_mode(engine::ui::FocusMode::Click);
  button->set_anchor(Side::Left, 1.0);
  button->set_anchor(Side::Right, 1.0);
  button->set_anchor(Side::Top, 0.0);
  button->set_anchor(Side::Bottom, 0.0);
  button->set_offset(Side::Left, -168);
  button->set_offset(Side::Right, -14);
  button->set_offset(Side::Top, 12);
  button->set_offset(Side::Bottom, 50);
  button->add_theme_font_size_override("font_size", 16);
  button->set_tooltip_text(_status);
  button->pressed.connect(this, [this] { _show_dialog(); });
  _button = button;

  auto* dialog = holder->emplace_child<ModalDialog>("CloudSaveDialog");
  dialog->set_custom_minimum_size({520, 230});
  dialog->hide();
  dialog->closed.connect(this, [this] { _on_dialog_closed(); });
  auto* column = dialog->emplace_child<VBoxContainer>("CloudSaveColumn");
  column->emplace_child<Label>("Your saved progress", "CloudSaveTitle");
  _dialog_text = column->emplace_child<Label>("", "CloudSaveText");
  _dialog_text->set_autowrap(true);
  _dialog_text->set_custom_minimum_size({500, 0});
  _row = column->emplace_child<HBoxContainer>("CloudSaveActions");
  _dialog = dialog;
  _add_action_button("Use cloud & reload", "cloud");
  _add_action_button("Keep this device save", "device");
  _add_action_button("Start a fresh save", "fresh");
  _add_action_button("Link ORVANE account", "link");
  _add_action_button("Open approval page", "approval");
  // "Close"/"Later" stands at the right end of the row.
  _add_action_button("Close", "later");
}

engine::ui::Button* OrvaneCloudSaveClient::_add_action_button(const std::string& label, const std::string& action) {
  auto* b = _row->emplace_child<engine::ui::Button>(label, "CloudAction_" + action);
  b->pressed.connect(this, [this, action] { _on_dialog_action(action); });
  _actions.emplace_back(action, b);
  if (auto* later = action_button("later"); later && action != "later") _row->move_child(later, -1);
  return b;
}

engine::ui::Button* OrvaneCloudSaveClient::action_button(const std::string& action) const {
  for (const auto& [a, b] : _actions)
    if (a == action) return b;
  return nullptr;
}

bool OrvaneCloudSaveClient::dialog_visible() const { return _dialog && _dialog->is_visible(); }

std::string OrvaneCloudSaveClient::dialog_text() const { return _dialog_text ? _dialog_text->text() : std::string(); }

void OrvaneCloudSaveClient::_set_status(const std::string& message) {
  _status = message;
  if (_button) {
    std::string label = !_choice.empty() ? "Cloud: choose" : _owner == "guest" ? "Cloud: sign in" : "Cloud save";
    auto has = [&](const char* t) { return message.find(t) != std::string::npos; };
    if (has("up to date") || has("backed up")) label = "Cloud: saved";
    else if (has("unavailable") || has("Connection") || has("timed out")) label = "Cloud: offline";
    else if (has("backing up")) label = "Cloud: saving";
    _button->set_text(label);
    _button->set_tooltip_text(message);
  }
  status_changed.emit(message);
}

void OrvaneCloudSaveClient::_show_dialog() {
  if (!_dialog) return;
  OrvaneAccountClient* acct = _account();
  const bool linked = acct && acct->is_linked();
  auto show = [&](const char* action, bool on) {
    if (auto* b = action_button(action)) b->set_visible(on);
  };
  const bool device_ok = (_disk_owner == "guest" || _disk_owner == _owner);
  show("cloud", files_count(_remote) > 0 && _choice != "switch_guest");
  show("device", (_choice == "conflict" || _choice == "claim_guest") && device_ok);
  show("fresh", _choice == "switch_empty" || _choice == "switch_guest");
  show("later", _later_allowed());
  if (auto* later = action_button("later")) later->set_text(_choice.empty() ? "Close" : "Later");
  show("link", !linked);
  show("approval", !linked && acct && acct->approval_url.rfind("https://", 0) == 0);
  _update_extra_buttons();
  std::string text = _choice.empty() ? _status + "." : CHOICE_TEXT(_choice);
  if (_link_requested && acct && !acct->pair_code.empty())
    text = "Approve account code " + acct->pair_code +
           " on the ORVANE website. Return here after approving to check your cloud save.";
  if (_ownership_pause) text += "\n\nPlay is paused until the correct save is loaded.";
  text += _extra_dialog_text();
  _dialog_text->set_text(text);
  _dialog->set_size({580, 260});
  _dialog->popup_centered();
}

void OrvaneCloudSaveClient::_close_dialog() {
  if (_dialog && _dialog->is_visible()) {
    _closing_by_code = true;
    _dialog->close();
    _closing_by_code = false;
  }
}

void OrvaneCloudSaveClient::_on_dialog_closed() {}

void OrvaneCloudSaveClient::_pause_for_ownership() {
  if (_ownership_pause) return;
  _ownership_pause = true;
  if (tree()) tree()->set_paused(true);
}

void OrvaneCloudSaveClient::_release_ownership_pause() {
  if (!_ownership_pause) return;
  _ownership_pause = false;
  if (tree()) tree()->set_paused(false);
}

// ---------------------------------------------------------------------------
// dialog actions

void OrvaneCloudSaveClient::_on_dialog_action(const std::string& action) {
  OrvaneAccountClient* acct = _account();
  if (action == "link") {
    if (!acct) return;
    _link_requested = true;
    acct->begin_pairing();
    _set_status("Account link: checking the website");
  } else if (action == "approval") {
    if (acct && acct->approval_url.rfind("https://", 0) == 0) acct->open_approval_page();
  } else if (action == "later") {
    _close_dialog();
    _on_dialog_closed();
  } else if (action == "cloud") {
    if (_validate_snapshot(_remote) && files_count(_remote) > 0) _restore_and_reload(_remote, _owner, _remote_revision);
  } else if (action == "fresh") {
    if (_choice == "switch_empty" || _choice == "switch_guest")
      _restore_and_reload(_empty_snapshot(), _owner, _remote_revision);
  } else if (action == "device") {
    if (!(_disk_owner == "guest" || _disk_owner == _owner)) return;
    if (_choice != "conflict" && _choice != "claim_guest") return;
    Json snap = _snapshot();
    if (snap.empty() || !_preserve_backup("device_choice", snap)) {
      _set_status("Could not preserve the device copy \xC2\xB7 no cloud changes made");
      return;
    }
    // Keeping an empty device save would replace the cloud copy with nothing.
    if (files_count(snap) == 0) {
      _set_status(ST_NO_DEVICE_SAVE);
      return;
    }
    if (files_count(_remote) > 0 && !_preserve_backup("cloud_choice", _remote)) {
      _set_status("Could not preserve the cloud copy \xC2\xB7 no cloud changes made");
      return;
    }
    if (!_set_disk_owner(_owner)) return;
    _revision = _remote_revision;
    _initialized = true;
    _choice.clear();
    _close_dialog();
    _release_ownership_pause();
    _upload(snap);
  }
}

// ---------------------------------------------------------------------------
// identity, scan and requests

void OrvaneCloudSaveClient::_on_link_state(const std::string& state, const Json&) {
  if (state == "unlinked" || state == "session_required" || state == "revoked" || state == "expired")
    _explicit_guest = true;
  else if (state == "linked") _explicit_guest = false;
  if (state == "pending" && _link_requested) {
    _set_status("Account link: approve the code on the website");
    if (tree()) tree()->call_deferred(this, [this] { _show_dialog(); });
  }
  if (state == "linked") _link_requested = false;
  if (tree()) tree()->call_deferred(this, [this] { _check_identity(); });
}

int64_t OrvaneCloudSaveClient::_account_id() const {
  OrvaneAccountClient* acct = _account();
  if (!acct || !acct->account.is_object()) return 0;
  for (const char* key : {"id", "account_id", "user_id"}) {
    const Json* v = engine::find_key(acct->account, key);
    if (!v) continue;
    auto n = engine::as_whole(*v, 1, INT64_MAX);
    if (!n) {
      // An id sent as decimal text counts as that number.
      if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        int64_t x = 0;
        bool ok = !s.empty() && s.size() <= 15;
        for (char c : s) {
          if (c < '0' || c > '9') ok = false;
          else x = x * 10 + (c - '0');
        }
        if (ok && x > 0) return x;
      }
      return 0;
    }
    return *n;
  }
  return 0;
}

void OrvaneCloudSaveClient::_check_identity() {
  OrvaneAccountClient* acct = _account();
  if (!acct || _files.empty()) return;
  const std::string key = OrvaneAccountClient::safe_game_key(acct->game_key);
  std::string base = acct->api_base_url;
  if (!base.empty() && base.back() == '/') base.pop_back();
  if (key.empty() || base.empty()) return;
  std::string identity;
  if (acct->is_linked()) {
    const int64_t id = _account_id();
    if (id <= 0) {
      if (_status != "Cloud save: verifying account") _set_status("Cloud save: verifying account");
      return;
    }
    identity = std::to_string(id);
  } else if (!_explicit_guest && engine::OS::get().has_feature("web")) {
    // The website session is not confirmed yet: ask again now and then.
    const char* checking = "Device save available \xC2\xB7 checking account connection";
    if (_status != checking) _set_status(checking);
    const int64_t now = _now_ms();
    if (now >= _next_identity_probe_ms) {
      _next_identity_probe_ms = now + IDENTITY_PROBE_MS;
      acct->refresh_browser_session();
    }
    return;
  } else if (!_explicit_guest && _now_ms() - _bound_ms < GUEST_GRACE_MS) {
    return;
  } else {
    identity = "guest";
  }
  if (key == _game_key && identity == _owner && base == _api_base) {
    _after_identity_check();
    return;
  }
  // A new identity starts over from the cache.
  ++_generation;
  _cancel_request();
  _game_key = key;
  _api_base = base;
  _owner = identity;
  _initialized = false;
  _remote = Json::object();
  _choice.clear();
  _revision = 0;
  _remote_revision = 0;
  _synced_hash.clear();
  _observed_hash.clear();
  _dirty_first_ms = 0;
  _retry_at_ms = 0;
  _failures = 0;
  const Json index = _read_dictionary(_index_path());
  std::string disk = engine::text_or(index, "owner", "guest");
  if (disk.empty()) disk = "guest";
  if (disk != "guest" && engine::text_or(index, "environment", "") != _environment_key())
    disk = "other_environment_" + disk;
  _disk_owner = disk;
  if (_owner != "guest") {
    const Json state = _read_dictionary(_state_path(_owner));
    _revision = whole_at_least_zero(state, "revision", 0);
    _synced_hash = engine::text_or(state, "synced_hash", "");
  }
  if (_owner == "guest") {
    // A guest never plays on an account's device save, even an empty one:
    // what the guest wrote would later be backed up as that account's.
    if (_disk_owner != "guest") {
      _choice = "switch_guest";
      _set_status("Device save belongs to another account");
      _pause_for_ownership();
      _show_dialog();
    } else {
      _release_ownership_pause();
      _set_status("Device save \xC2\xB7 sign in for cloud backup");
    }
    _after_identity_check();
    return;
  }
  // Another account's device save pauses play whatever it holds, as it does
  // for a guest: an empty one is still that account's until the player chooses.
  if (_disk_owner != _owner && _disk_owner != "guest") _pause_for_ownership();
  _set_status("Cloud save: checking your backup");
  _after_identity_check();
  _download();
}

void OrvaneCloudSaveClient::_cancel_request() {
  ++_request_serial;  // the answer of the request in flight is dropped
  if (_web && _web_request_id != 0) _web->forget(_web_request_id);
  _web_request_id = 0;
  _busy = false;
  _operation.clear();
}

void OrvaneCloudSaveClient::process(double) {
  if (_transport) _transport->poll();
  _scan();
}

void OrvaneCloudSaveClient::_scan() {
  if (_pending_reload || _files.empty()) return;
  const int64_t now = _now_ms();
  if (_busy && now > _request_deadline_ms) {
    _cancel_request();
    _initialized = false;
    _retry(ST_TIMED_OUT);
  }
  if (now < _next_scan_ms) return;
  _next_scan_ms = now + SCAN_MS;
  _check_identity();
  if (_owner.empty() || _owner == "guest" || _busy || !_choice.empty() || now < _retry_at_ms) return;
  if (!_initialized) {
    _download();
    return;
  }
  if (_disk_owner != _owner) return;
  Json snap = _snapshot();
  if (snap.empty()) {
    _set_status(_read_error);
    return;
  }
  const std::string hash = _snapshot_hash(snap);
  if (hash != _observed_hash) {
    _observed_hash = hash;
    _last_change_ms = now;
    if (_dirty_first_ms == 0) _dirty_first_ms = now;
  }
  if (hash != _synced_hash && files_count(snap) > 0) {
    if (now - _last_change_ms >= DEBOUNCE_MS || (_dirty_first_ms > 0 && now - _dirty_first_ms >= MAX_DIRTY_MS))
      _upload(snap);
  } else if (now - _last_download_ms >= REDOWNLOAD_MS) {
    _download();
  }
}

void OrvaneCloudSaveClient::_download() {
  if (_busy || _owner.empty() || _owner == "guest") return;
  OrvaneAccountClient* acct = _account();
  if (!acct) return;
  Json body = Json::object();
  body["client_version"] = acct->client_version;
  body["device_id"] = acct->device_id;
  body["game_key"] = _game_key;
  _start_request("download", body);
}

void OrvaneCloudSaveClient::_upload(const Json& snapshot) {
  if (!_initialized || _disk_owner != _owner || !_choice.empty() || _busy) return;
  if (files_count(snapshot) == 0) return;  // an empty bundle never replaces a cloud save
  OrvaneAccountClient* acct = _account();
  if (!acct) return;
  _request_snapshot = snapshot;
  _request_hash = _snapshot_hash(snapshot);
  Json body = Json::object();
  body["client_saved_unix"] = static_cast<int64_t>(std::floor(tree() ? tree()->wall_clock() : 0.0));
  body["client_version"] = acct->client_version;
  body["device_id"] = acct->device_id;
  body["game_key"] = _game_key;
  body["known_revision"] = _revision;
  body["save"] = snapshot;
  Json measured = body;
  measured["expected_account_id"] = _account_id();
  if (orvane_json_text(measured).size() > MAX_BYTES) {
    _set_status(ST_TOO_LARGE);
    return;
  }
  _set_status("Cloud save: backing up");
  _start_request("upload", body);
}

void OrvaneCloudSaveClient::_start_request(const std::string& operation, Json body) {
  OrvaneAccountClient* acct = _account();
  const bool page = acct && acct->uses_browser_session();
  if (!acct || !acct->is_linked() || (!page && acct->access_token.empty())) return;
  const int64_t id = _account_id();
  if (id <= 0) return;
  body["expected_account_id"] = id;
  _busy = true;
  _operation = operation;
  _request_generation = _generation;
  _request_owner = _owner;
  _request_deadline_ms = _now_ms() + REQUEST_DEADLINE_MS;
  const uint64_t serial = ++_request_serial;
  std::string base = _api_base;
  if (ends_with(base, "/api")) base.resize(base.size() - 4);
  if (page) {
    // Same origin through the page: the website's cookies name the player.
    const std::string path =
        std::string(ends_with(base, "/SandBox") ? "/SandBox" : "") + "/api/games/save/" + operation;
    const int64_t web_id = _web ? _web->request_json("POST", path, body) : -1;
    if (web_id <= 0) {
      _busy = false;
      _operation.clear();
      _retry(ST_UNAVAILABLE);
      return;
    }
    _web_request_id = web_id;
    _after_request_start();
    return;
  }
  if (!_transport) _transport = OrvaneAccountClient::make_transport();
  std::weak_ptr<bool> alive = _alive;
  const OrvaneError e = _transport->post(base + "/api/games/save/" + operation, acct->authorization_header_pairs(),
                                         orvane_json_text(body), HTTP_TIMEOUT_SECONDS, MAX_RESPONSE_BYTES,
                                         [this, alive, serial](const OrvaneHttpAnswer& a) {
                                           if (alive.expired()) return;
                                           _handle_response(serial, a);
                                         });
  if (e != OrvaneError::Ok) {
    _busy = false;
    _operation.clear();
    _retry(ST_UNAVAILABLE);
    return;
  }
  _after_request_start();
}

void OrvaneCloudSaveClient::_retry(const std::string& message) {
  _failures = _failures + 1 > MAX_FAILURES ? MAX_FAILURES : _failures + 1;
  int64_t wait = 5000LL << _failures;
  if (wait > 60000) wait = 60000;
  _retry_at_ms = _now_ms() + wait;
  _set_status(message);
}

void OrvaneCloudSaveClient::_on_web_answer(int64_t id, int status, const Json& payload, const std::string& error) {
  // Only the page request in flight counts; it is then over.
  if (id <= 0 || id != _web_request_id) return;
  _web_request_id = 0;
  OrvaneHttpAnswer a;
  a.status = status;
  a.transfer_ok = status > 0;
  a.too_large = error == OrvaneWebSessionTransport::TOO_LARGE;
  a.body = orvane_json_text(payload);
  _handle_response(_request_serial, a);
}

void OrvaneCloudSaveClient::_handle_response(uint64_t serial, const OrvaneHttpAnswer& a) {
  if (!_busy || serial != _request_serial || _request_generation != _generation || _request_owner != _owner) return;
  const std::string operation = _operation;
  _busy = false;
  _operation.clear();
  const int64_t generation = _generation;
  const std::string owner = _owner;
  _check_identity();
  if (generation != _generation || owner != _owner) return;
  if (!a.transfer_ok || a.too_large || a.status <= 0) {
    _initialized = false;
    _retry(ST_UNAVAILABLE);
    return;
  }
  auto parsed = engine::parse_json(a.body);
  const Json answer = parsed && parsed->is_object() ? *parsed : Json::object();
  if (a.status == 401 || a.status == 403) {
    _initialized = false;
    OrvaneAccountClient* acct = _account();
    _retry(ST_NEEDS_ACCOUNT);
    if (acct && acct->uses_browser_session()) acct->refresh_browser_session();
    else if (acct && a.status == 401) acct->unlink_local();
    return;
  }
  if (operation == "upload" && (a.status == 409 || engine::bool_or(answer, "conflict", false))) {
    _initialized = false;
    if (_accept_remote(answer) && files_count(_remote) > 0) {
      _choice = "conflict";
      _set_status(ST_CHOOSE);
    } else {
      _retry_at_ms = 0;
    }
    return;
  }
  if (a.status < 200 || a.status > 299 || !engine::bool_or(answer, "ok", false)) {
    _initialized = false;
    _retry(ST_UNAVAILABLE);
    return;
  }
  _failures = 0;
  _retry_at_ms = 0;
  if (operation == "upload") {
    _revision = whole_at_least_zero(answer, "revision", _revision);
    _synced_hash = _request_hash;
    _dirty_first_ms = 0;
    _write_state();
    _set_status("Cloud save: backed up");
    if (engine::bool_or(answer, "recovery_merged", false)) _initialized = false;
    return;
  }
  _handle_download(answer);
}

bool OrvaneCloudSaveClient::_accept_remote(const Json& answer) {
  const Json* save = engine::find_key(answer, "save");
  if (!save || !save->is_object() || !_validate_snapshot(*save)) return false;
  _remote = *save;
  _remote_revision = whole_at_least_zero(answer, "revision", 0);
  return true;
}

void OrvaneCloudSaveClient::_handle_download(const Json& answer) {
  _last_download_ms = _now_ms();
  _revision = whole_at_least_zero(answer, "revision", 0);
  _remote_revision = _revision;
  bool has_save = engine::bool_or(answer, "has_save", false);
  if (has_save && !_accept_remote(answer)) {
    _initialized = false;
    _retry(ST_BAD_CLOUD);
    return;
  }
  // A cloud bundle without a single file is no save at all.
  if (has_save && files_count(_remote) == 0) {
    has_save = false;
    _remote = Json::object();
  }
  const bool own = _device_is_own();
  if (!has_save) {
    _remote = _empty_snapshot();
    if (own) {
      _initialized = true;
      _synced_hash.clear();
      _write_state();
      _set_status("Cloud save: first backup pending");
      return;
    }
    Json snap = _snapshot();
    if (snap.empty()) {
      _initialized = false;
      _set_status(_read_error);
      return;
    }
    // A guest device without a synced file has nothing of anyone's to protect.
    if (_disk_owner == "guest" && files_count(snap) == 0) {
      if (_set_disk_owner(_owner)) {
        _initialized = true;
        _synced_hash.clear();
        _release_ownership_pause();
        _set_status("Cloud save: ready");
      }
      return;
    }
    if (_disk_owner == "guest") {
      _choice = "claim_guest";
      _set_status(ST_CHOOSE_START);
      _show_dialog();
      return;
    }
    _choice = "switch_empty";
    _set_status(ST_CHOOSE_START);
    _show_dialog();
    return;
  }
  Json snap = _snapshot();
  if (snap.empty()) {
    _choice = "recover";
    _set_status("Device save needs recovery \xC2\xB7 cloud copy available");
    return;
  }
  const std::string device_hash = _snapshot_hash(snap);
  const std::string cloud_hash = _snapshot_hash(_remote);
  if (own && device_hash == cloud_hash) {
    _initialized = true;
    _synced_hash = device_hash;
    _observed_hash = device_hash;
    _write_state();
    _release_ownership_pause();
    _set_status("Cloud save: up to date");
    return;
  }
  if (own && cloud_hash == _synced_hash) {
    _initialized = true;
    _set_status("Cloud save: device changes waiting");
    return;
  }
  if (!own && _disk_owner != "guest") {
    _choice = "switch_cloud";
    _set_status(ST_CHOOSE);
    _show_dialog();
    return;
  }
  _choice = "conflict";
  _set_status(ST_CHOOSE);
}

// ---------------------------------------------------------------------------
// bundle and cache

std::string OrvaneCloudSaveClient::_real_path(const std::string& user_path) {
  const std::string prefix = OrvaneCloudSaveCatalog::USER_PREFIX;
  if (user_path.rfind(prefix, 0) != 0) return {};
  return engine::UserData::path(user_path.substr(prefix.size()));
}

bool OrvaneCloudSaveClient::_safe_save_path(const std::string& path) {
  if (path.rfind(OrvaneCloudSaveCatalog::USER_PREFIX, 0) != 0) return false;
  if (path.size() <= std::string(OrvaneCloudSaveCatalog::USER_PREFIX).size()) return false;
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos) return false;
  const std::string l = lower(path);
  if (!ends_with(l, ".json") && !ends_with(l, ".cfg") && !ends_with(l, ".ini")) return false;
  for (const char* banned : {"orvane-account", "account-link", "access-token", "bearer", "pair-secret", "cloud-save"})
    if (l.find(banned) != std::string::npos) return false;
  return true;
}

std::string OrvaneCloudSaveClient::_safe_key(const std::string& text) {
  return OrvaneAccountClient::safe_game_key(text);
}

std::string OrvaneCloudSaveClient::environment_key_for(const std::string& base_in) {
  std::string base = base_in;
  if (!base.empty() && base.back() == '/') base.pop_back();
  if (ends_with(lower(base), "/api")) base.resize(base.size() - 4);
  return engine::crypto::sha256_hex(lower(base)).substr(0, 16);
}

std::string OrvaneCloudSaveClient::_environment_key() const { return environment_key_for(_api_base); }

std::string OrvaneCloudSaveClient::_storage_root() const {
  return engine::UserData::path(std::string(CACHE_FOLDER) + "/" + _game_key);
}

std::string OrvaneCloudSaveClient::_index_path() const { return _storage_root() + "/owner.json"; }

std::string OrvaneCloudSaveClient::_state_path(const std::string& owner) const {
  return _storage_root() + "/" + _environment_key() + "/accounts/" + _safe_key(owner) + ".json";
}

Json OrvaneCloudSaveClient::_empty_snapshot() const {
  Json b = Json::object();
  b["files"] = Json::object();
  b["format"] = FORMAT;
  b["game_key"] = _game_key;
  b["schema_version"] = 1;
  return b;
}

bool OrvaneCloudSaveClient::_valid_file_text(const std::string& path, const std::string& text) const {
  if (text.empty() || text.size() > MAX_BYTES) return false;
  if (ends_with(lower(path), ".json")) {
    auto parsed = engine::parse_json(text);
    return parsed && (parsed->is_object() || parsed->is_array());
  }
  if (has_constructor(text)) return false;
  engine::ConfigFile cfg;
  return cfg.parse(text);
}

bool OrvaneCloudSaveClient::_validate_snapshot(const Json& bundle) const {
  if (!bundle.is_object()) return false;
  if (engine::text_or(bundle, "format", "") != FORMAT) return false;
  const Json* sv = engine::find_key(bundle, "schema_version");
  if (!sv || engine::as_whole(*sv, 1, 1) != 1) return false;
  const Json* gk = engine::find_key(bundle, "game_key");
  if (!gk || !gk->is_string() || gk->get_ref<const std::string&>() != _game_key) return false;
  const Json* files = engine::find_key(bundle, "files");
  if (!files || !files->is_object()) return false;
  if (orvane_json_text(bundle).size() > MAX_BYTES) return false;
  for (const auto& [key, text] : files->items()) {
    // Exactly one of the synced paths, byte for byte.
    if (std::find(_files.begin(), _files.end(), key) == _files.end()) return false;
    if (!text.is_string() || !_valid_file_text(key, text.get_ref<const std::string&>())) return false;
  }
  return true;
}

std::string OrvaneCloudSaveClient::_snapshot_hash(const Json& bundle) const {
  const Json* files = engine::find_key(bundle, "files");
  std::string joined;
  for (size_t i = 0; i < _files.size(); ++i) {
    if (i) joined += "\n";
    joined += _files[i] + ":";
    const Json* text = files && files->is_object() ? engine::find_key(*files, _files[i]) : nullptr;
    joined += text && text->is_string() ? engine::crypto::sha256_hex(text->get_ref<const std::string&>()) : "missing";
  }
  return engine::crypto::sha256_hex(joined);
}

Json OrvaneCloudSaveClient::_snapshot() {
  _read_error.clear();
  engine::FileSystem& fs = engine::file_system();
  Json files = Json::object();
  size_t total = 0;
  for (const auto& path : _files) {
    const std::string real = _real_path(path);
    if (!fs.exists(real)) continue;
    auto read = fs.read_file(real, MAX_BYTES);
    if (!read) {
      const engine::FsFileId id = fs.file_id(real);
      _read_error = id.ok && id.size > MAX_BYTES ? ST_TOO_LARGE : ST_BUSY;
      return Json::object();
    }
    total += read->size();
    if (total > MAX_SNAPSHOT_TEXT || !_valid_file_text(path, *read)) {
      _read_error = ST_UNREADABLE;
      return Json::object();
    }
    files[path] = *read;
  }
  Json b = _empty_snapshot();
  b["files"] = files;
  return b;
}

Json OrvaneCloudSaveClient::_read_dictionary(const std::string& path) const {
  auto read = engine::file_system().read_file(path, MAX_CACHE_READ);
  if (!read) return Json::object();
  auto parsed = engine::parse_json(*read, nullptr, 32);
  return parsed && parsed->is_object() ? *parsed : Json::object();
}

bool OrvaneCloudSaveClient::_write_text(const std::string& path, const std::string& text) {
  engine::FileSystem& fs = engine::file_system();
  if (!fs.make_folders(engine::parent_folder(path))) return false;
  return static_cast<bool>(fs.write_atomic(path, text));
}

bool OrvaneCloudSaveClient::_write_dictionary(const std::string& path, const Json& value) {
  return _write_text(path, orvane_json_text(value));
}

bool OrvaneCloudSaveClient::_preserve_backup(const std::string& label, const Json& bundle) {
  const int64_t secs =
      static_cast<int64_t>(std::floor(tree() ? tree()->wall_clock() : engine::system_clock().wall_clock()));
  std::string name =
      _safe_key(_disk_owner) + "_" + std::to_string(secs) + "_" + std::to_string(_now_ms()) + "_" + label;
  const std::string folder = _storage_root() + "/" + _environment_key() + "/backups/";
  // Two backups in the same millisecond still get distinct names.
  std::string path = folder + name + ".json";
  for (int n = 2; engine::file_system().exists(path) && n < 1000; ++n)
    path = folder + name + "_" + std::to_string(n) + ".json";
  return _write_dictionary(path, bundle);
}

bool OrvaneCloudSaveClient::_set_disk_owner(const std::string& owner) {
  Json index = Json::object();
  index["environment"] = _environment_key();
  index["game_key"] = _game_key;
  index["owner"] = owner;
  index["schema_version"] = 1;
  if (!_write_dictionary(_index_path(), index)) {
    _set_status(ST_STORAGE_FULL);
    return false;
  }
  _disk_owner = owner;
  return true;
}

void OrvaneCloudSaveClient::_write_state() {
  if (_owner.empty() || _owner == "guest") return;
  Json state = Json::object();
  state["game_key"] = _game_key;
  state["owner"] = _owner;
  state["revision"] = _revision;
  state["synced_hash"] = _synced_hash;
  if (!_write_dictionary(_state_path(_owner), state)) {
    _initialized = false;
    _set_status(ST_STORAGE_FULL);
  }
}

// ---------------------------------------------------------------------------
// restore

Json OrvaneCloudSaveClient::_raw_device_files() {
  engine::FileSystem& fs = engine::file_system();
  Json raw = Json::object();
  std::vector<std::string> all = _files;
  all.insert(all.end(), _backup_paths.begin(), _backup_paths.end());
  for (const auto& path : all) {
    const std::string real = _real_path(path);
    if (!fs.exists(real)) continue;
    auto read = fs.read_file(real, MAX_RAW_FILE);
    const engine::FsFileId id = fs.file_id(real);
    if (!read || (id.ok && id.size != read->size())) {
      _read_error = "Could not preserve a device file \xC2\xB7 save not changed";
      return Json();
    }
    raw[path] = engine::crypto::base64_encode(*read);
  }
  return raw;
}

bool OrvaneCloudSaveClient::_commit_files(const Json& files) {
  engine::FileSystem& fs = engine::file_system();
  // Stage every file beside its target before any save file is touched.
  for (const auto& path : _files) {
    const Json* text = engine::find_key(files, path);
    if (!text || !text->is_string()) continue;
    const std::string staged = _real_path(path) + RESTORE_SUFFIX;
    if (!fs.make_folders(engine::parent_folder(staged))) return false;
    auto opened = fs.open_write(staged);
    if (!opened) return false;
    engine::FsResult step = fs.write(*opened, text->get_ref<const std::string&>());
    if (step) step = fs.flush(*opened);
    const engine::FsResult closed = fs.close(*opened);
    if (!step || !closed) return false;
  }
  for (const auto& path : _files) {
    const std::string real = _real_path(path);
    const Json* text = engine::find_key(files, path);
    if (text && text->is_string()) {
      if (!fs.rename(real + RESTORE_SUFFIX, real)) return false;
    } else if (fs.exists(real) && !fs.remove(real)) {
      return false;
    }
  }
  for (const auto& path : _backup_paths) {
    const std::string real = _real_path(path);
    if (fs.exists(real) && !fs.remove(real)) return false;
  }
  if (!_files.empty()) static_cast<void>(fs.sync_folder(engine::parent_folder(_real_path(_files.front()))));
  return true;
}

bool OrvaneCloudSaveClient::_restore_raw_files(const Json& raw) {
  engine::FileSystem& fs = engine::file_system();
  bool all_ok = true;
  std::vector<std::string> all = _files;
  all.insert(all.end(), _backup_paths.begin(), _backup_paths.end());
  for (const auto& path : all) {
    const std::string real = _real_path(path);
    const Json* b64 = engine::find_key(raw, path);
    if (b64 && b64->is_string()) {
      auto bytes = engine::crypto::base64_decode(b64->get_ref<const std::string&>());
      // Each file goes back through a temporary file and a rename.
      if (!bytes || !fs.write_atomic(real, *bytes, real + RESTORE_SUFFIX)) all_ok = false;
    } else if (fs.exists(real) && !fs.remove(real)) {
      all_ok = false;
    }
  }
  return all_ok;
}

void OrvaneCloudSaveClient::_restore_and_reload(const Json& bundle, const std::string& owner, int64_t revision) {
  if (_busy || _pending_reload || !_validate_snapshot(bundle)) return;
  engine::SceneTree* t = tree();
  engine::Node* scene = t ? t->current_scene() : nullptr;
  if (!scene) {
    _set_status("Return to the game menu to load your save");
    return;
  }
  for (const auto& name : _autoload_names) {
    engine::Node* n = t->root()->find_child(name, engine::ChildSearch::Children);
    auto* hooks = dynamic_cast<OrvaneRestoreHooks*>(n);
    if (n && (!hooks || !hooks->offers_reload_profile())) {
      _set_status("Save reload is unavailable \xC2\xB7 both copies kept");
      return;
    }
  }
  OrvaneCloudSaveCatalog::prepare_network_restore(t, _game_key);
  const Json raw = _raw_device_files();
  if (raw.is_null()) {
    _set_status(_read_error);
    return;
  }
  Json raw_backup = Json::object();
  raw_backup["files"] = raw;
  raw_backup["game_key"] = _game_key;
  if (!_preserve_backup("before_restore", raw_backup)) {
    _set_status("Could not preserve the device copy \xC2\xB7 save not changed");
    return;
  }
  if (!_preserve_backup("chosen_cloud", bundle)) {
    _set_status("Could not preserve the cloud copy \xC2\xB7 save not changed");
    return;
  }
  if (auto* hooks = dynamic_cast<OrvaneRestoreHooks*>(scene)) hooks->_cloud_save_prepare_restore();
  _pending_reload = true;
  t->set_paused(true);
  auto end_failed = [&](const std::string& message) {
    _pending_reload = false;
    _set_status(message);
    t->set_paused(_ownership_pause);
  };
  if (!t->reload_current_scene()) {
    if (auto* hooks = dynamic_cast<OrvaneRestoreHooks*>(t->current_scene())) hooks->_cloud_save_cancel_restore();
    end_failed("Could not reload the game \xC2\xB7 device save kept");
    return;
  }
  const Json* files = engine::find_key(bundle, "files");
  if (!_commit_files(*files)) {
    const bool back = _restore_raw_files(raw);
    end_failed(back ? "Storage write failed \xC2\xB7 original device copy restored"
                    : "Storage recovery needed \xC2\xB7 original copy preserved in device backups");
    return;
  }
  if (!_set_disk_owner(owner)) {
    _restore_raw_files(raw);
    end_failed(ST_STORAGE_FULL);
    return;
  }
  for (const auto& name : _autoload_names) {
    if (auto* hooks = dynamic_cast<OrvaneRestoreHooks*>(t->root()->find_child(name, engine::ChildSearch::Children)))
      hooks->_cloud_save_reload_profile();
  }
  _revision = revision;
  _synced_hash = _snapshot_hash(bundle);
  _observed_hash = _synced_hash;
  _initialized = owner != "guest";
  _choice.clear();
  _remote = Json::object();
  _dirty_first_ms = 0;
  _write_state();
  _close_dialog();
  _ownership_pause = false;
  t->set_paused(false);
  _pending_reload = false;
  _set_status(owner == "guest" ? "Fresh guest save ready" : "Cloud save loaded");
  restore_applied.emit();
}
