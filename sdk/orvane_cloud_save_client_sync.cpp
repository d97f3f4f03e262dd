// The cloud-save client's sync loop: the scan for device changes, downloads
// and uploads, and the handling of the website's answers.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_cloud_save_client.h"
#include "sdk/orvane_cloud_save_client_parts.h"
#include "sdk/orvane_json_text.h"
#include "sdk/orvane_web_session_transport.h"

using engine::Json;
using namespace orvane_cloud_save_parts;

// ---------------------------------------------------------------------------
// scan and requests

void OrvaneCloudSaveClient::_cancel_request() {
  ++_request_serial;  // the answer of the request in flight is dropped
  if (_web && _web_request_id != 0) _web->forget(_web_request_id);
  _web_request_id = 0;
  _busy = false;
  _operation.clear();
}

// Polling comes first so that an answer delivered by it is handled before _scan tests the request
// deadline.
void OrvaneCloudSaveClient::process(double) {
  if (_transport) _transport->poll();
  _scan();
}

void OrvaneCloudSaveClient::_scan() {
  // Each pass takes at most one step: give up on a late request, download while not initialized,
  // upload settled changes, or refresh from the cloud when nothing is waiting.
  if (_pending_reload || _files.empty()) return;
  const int64_t now = _now_ms();
  // This test stands ahead of the scan interval, so it runs on every call. After a timeout it is
  // unknown whether an upload arrived; clearing _initialized makes the next request a download
  // that finds out.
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
  // An empty snapshot means the device files could not be read. A device that merely has no save
  // gives a snapshot whose files_count is 0.
  if (snap.empty()) {
    _set_status(_read_error);
    return;
  }
  const std::string hash = _snapshot_hash(snap);
  // Each new change restarts the quiet period, while _dirty_first_ms keeps the time of the first
  // unsaved one. The upload waits for DEBOUNCE_MS of quiet, but a game that saves without a break
  // still uploads once MAX_DIRTY_MS has passed.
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
  // These conditions keep an upload from overwriting a cloud save that has not been compared yet,
  // that belongs to another owner or that awaits the player's choice.
  if (!_initialized || _disk_owner != _owner || !_choice.empty() || _busy) return;
  if (files_count(snapshot) == 0) return;  // an empty bundle never replaces a cloud save
  OrvaneAccountClient* acct = _account();
  if (!acct) return;
  _request_snapshot = snapshot;
  // The hash is kept with the request because the device may change again before the answer. On
  // success this hash becomes _synced_hash, so later changes still count as unsaved.
  _request_hash = _snapshot_hash(snapshot);
  Json body = Json::object();
  body["client_saved_unix"] = static_cast<int64_t>(std::floor(tree() ? tree()->wall_clock() : 0.0));
  body["client_version"] = acct->client_version;
  body["device_id"] = acct->device_id;
  body["game_key"] = _game_key;
  body["known_revision"] = _revision;
  body["save"] = snapshot;
  // _start_request adds the account id to the body, so the size is measured with it included.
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
  // Without a linked account nothing starts and _busy stays false. A browser session needs no
  // access token, since the page's cookies identify the player.
  if (!acct || !acct->is_linked() || (!page && acct->access_token.empty())) return;
  const int64_t id = _account_id();
  if (id <= 0) return;
  body["expected_account_id"] = id;
  _busy = true;
  _operation = operation;
  // The answer is accepted only if generation, owner and serial still match what is recorded here.
  _request_generation = _generation;
  _request_owner = _owner;
  _request_deadline_ms = _now_ms() + REQUEST_DEADLINE_MS;
  const uint64_t serial = ++_request_serial;
  std::string base = _api_base;
  // Removing the ending avoids a doubled "/api" in the path. A base ending in "/SandBox/api" is
  // cut to "/SandBox", and the page request then goes to "/SandBox/api/games/save/download".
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
  // The answer may arrive after this client is gone, so the callback checks the weak pointer
  // before it touches any member.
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
  // The wait doubles with each failure in a row: 10 seconds after the first, then 20, then 40, and
  // never above 60. MAX_FAILURES also bounds the shift. A good answer resets the count.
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
  // The id test above has already tied the answer to the running request, so the current serial is
  // the right one to pass on.
  _handle_response(_request_serial, a);
}

void OrvaneCloudSaveClient::_handle_response(uint64_t serial, const OrvaneHttpAnswer& a) {
  // Drops answers to requests that were cancelled, replaced or made for another identity.
  if (!_busy || serial != _request_serial || _request_generation != _generation || _request_owner != _owner) return;
  const std::string operation = _operation;
  _busy = false;
  _operation.clear();
  const int64_t generation = _generation;
  const std::string owner = _owner;
  // The account may have changed while the request was under way. The identity is read again and
  // compared, so that one player's save is not taken for another's.
  _check_identity();
  if (generation != _generation || owner != _owner) return;
  if (!a.transfer_ok || a.too_large || a.status <= 0) {
    _initialized = false;
    _retry(ST_UNAVAILABLE);
    return;
  }
  auto parsed = engine::parse_json(a.body);
  // A body that is not a JSON object becomes an empty one, which has no "ok" and so ends as a
  // failure below.
  const Json answer = parsed && parsed->is_object() ? *parsed : Json::object();
  if (a.status == 401 || a.status == 403) {
    _initialized = false;
    OrvaneAccountClient* acct = _account();
    _retry(ST_NEEDS_ACCOUNT);
    if (acct && acct->uses_browser_session()) acct->refresh_browser_session();
    else if (acct && a.status == 401) acct->unlink_local();
    return;
  }
  // Tested before the general status check, which would treat 409 as a plain failure. If the
  // answer brings a usable cloud save the player chooses; if not, clearing the wait lets a coming
  // scan download it.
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
    // The device still holds what it sent, so a merged cloud copy has to be downloaded and
    // compared before the next upload.
    if (engine::bool_or(answer, "recovery_merged", false)) _initialized = false;
    return;
  }
  _handle_download(answer);
}

bool OrvaneCloudSaveClient::_accept_remote(const Json& answer) {
  const Json* save = engine::find_key(answer, "save");
  // _remote is replaced only by a bundle that passes validation; on false the former copy and
  // revision stay.
  if (!save || !save->is_object() || !_validate_snapshot(*save)) return false;
  _remote = *save;
  _remote_revision = whole_at_least_zero(answer, "revision", 0);
  return true;
}

void OrvaneCloudSaveClient::_handle_download(const Json& answer) {
  // Decides from who owns the device files and which side has changed since the last sync. It ends
  // initialized and free to upload, with a choice for the player, or with an error status.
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
      // With no synced hash, a device save with files counts as unsaved, so a later scan makes the
      // first backup.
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
  // The cloud still holds what was last synced, so only the device has moved on and nothing is
  // lost by uploading. With a synced hash A, cloud A and device B upload, while cloud C and device
  // B fall through to the conflict.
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
  // What remains is the owner's device with changes on both sides, or guest progress facing an
  // account's cloud save. Here the choice is announced by the status alone, without opening the
  // dialog.
  _choice = "conflict";
  _set_status(ST_CHOOSE);
}
