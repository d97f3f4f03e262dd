// The cloud-save client's configuration, its binding to the account client,
// its start and the identity and ownership check that every sync begins with.
#include <algorithm>
#include <cstdint>
#include <set>

#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "engine/os/OS.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_cloud_save_catalog.h"
#include "sdk/orvane_cloud_save_client.h"
#include "sdk/orvane_cloud_save_client_parts.h"
#include "sdk/orvane_web_session_transport.h"

using engine::Json;
using namespace orvane_cloud_save_parts;

OrvaneCloudSaveClient::OrvaneCloudSaveClient(std::string name) : Node(std::move(name)) {}

// The flag is shared, so it outlives the node and a holder of a copy can still see that the node
// is gone.
OrvaneCloudSaveClient::~OrvaneCloudSaveClient() { *_alive = false; }

// ---------------------------------------------------------------------------
// configuration

void OrvaneCloudSaveClient::configure(const std::vector<std::string>& files) {
  // The set sorts the paths and drops duplicates, so the same files given in another order or
  // twice compare equal below and leave the sync state alone. The sorted order also keeps
  // _snapshot_hash stable, since that hash follows the order of _files.
  std::set<std::string> kept;
  for (const auto& f : files)
    if (_safe_save_path(f)) kept.insert(f);
  std::vector<std::string> list(kept.begin(), kept.end());
  if (list == _files) return;
  _files = std::move(list);
  // The observed hash covers the whole path list, so it means nothing once the list has changed.
  _initialized = false;
  _observed_hash.clear();
  // Backup paths must never name a synced file.
  std::vector<std::string> backups;
  for (const auto& b : _backup_paths)
    if (std::find(_files.begin(), _files.end(), b) == _files.end()) backups.push_back(b);
  _backup_paths = std::move(backups);
}

// The strategy argument is ignored; only the autoload names are kept.
void OrvaneCloudSaveClient::configure_restore(const std::string&, const std::vector<std::string>& autoload_names) {
  _autoload_names = autoload_names;
}

// Looser than _safe_save_path: no file ending is required, so "tavrik_coastal_voyage.json.tmp" is
// accepted here though it could not be a synced file. Paths keep their given order, and unsuitable
// or repeated ones are dropped silently.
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

// Binding the same client again restarts the guest grace period and schedules another identity
// check, but does not connect the signal a second time.
void OrvaneCloudSaveClient::bind_account(OrvaneAccountClient* client) {
  if (!client) return;
  const bool same = _account_ref.get() == client;
  // Must be set before the connection below, which captures this handle by value. Once another
  // client is bound, the captured handle no longer matches and signals from the earlier client are
  // ignored.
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

// Clears the retry and scan waiting times. An open choice then only brings its dialog back;
// otherwise _initialized is reset, but not for a guest, before an owner is known, or during a
// request.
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
// start

void OrvaneCloudSaveClient::_enter_tree() {
  // The node has to keep processing while the game is paused, since it also handles the end of an
  // ownership pause.
  set_process_mode(engine::ProcessMode::Always);
  // A node can enter the tree more than once, so the transport, the web child and the controls are
  // each created only when absent.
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

// ---------------------------------------------------------------------------
// identity

void OrvaneCloudSaveClient::_on_link_state(const std::string& state, const Json&) {
  // These states settle that no account is in use, so _check_identity may choose "guest" without
  // the grace period or the browser probe. Other states, such as "pending", leave the flag as it
  // was.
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

// Gives 0 when there is no usable id. The first key present decides: a bad "id" ends the search
// even if "account_id" holds a good number.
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
        // Text "42" gives 42, while "4a" or "0" falls through to 0.
        if (ok && x > 0) return x;
      }
      return 0;
    }
    return *n;
  }
  return 0;
}

// Works out who is playing: a linked account's id, "guest", or not known yet, in which case it
// returns and leaves the current identity untouched. Sync state is reset only when the game key,
// the identity or the API base differs from the last settled one, so repeated calls are harmless
// to a running sync.
void OrvaneCloudSaveClient::_check_identity() {
  OrvaneAccountClient* acct = _account();
  if (!acct || _files.empty()) return;
  const std::string key = OrvaneAccountClient::safe_game_key(acct->game_key);
  std::string base = acct->api_base_url;
  // Without this, the same base with and without a final slash would count as a change of
  // identity.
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
    // A probe at 5000 ms allows the next one from 25000 ms, however often this method runs in
    // between.
    if (now >= _next_identity_probe_ms) {
      _next_identity_probe_ms = now + IDENTITY_PROBE_MS;
      acct->refresh_browser_session();
    }
    return;
  } else if (!_explicit_guest && _now_ms() - _bound_ms < GUEST_GRACE_MS) {
    // Bound at 1000 ms, a check at 5000 ms still waits (4000 is under 4500), while one at 5500 ms
    // goes on as guest. Nothing is scheduled here, so a later call has to settle it.
    return;
  } else {
    identity = "guest";
  }
  if (key == _game_key && identity == _owner && base == _api_base) {
    // Subclasses get this hook whenever the identity is settled, changed or not, but not after the
    // early returns above.
    _after_identity_check();
    return;
  }
  // A new identity starts over from the cache.
  ++_generation;
  _cancel_request();
  // The key and base must be set before the cache is read, because the index path, the state path
  // and the environment key are all built from them.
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
  // A missing or unreadable index reads as an empty object, so a device without one counts as the
  // guest's.
  const Json index = _read_dictionary(_index_path());
  std::string disk = engine::text_or(index, "owner", "guest");
  if (disk.empty()) disk = "guest";
  // Account numbers are only comparable within one environment. Owner "42" recorded under another
  // base becomes "other_environment_42", which cannot equal account "42" here and is therefore
  // treated as someone else's save.
  if (disk != "guest" && engine::text_or(index, "environment", "") != _environment_key())
    disk = "other_environment_" + disk;
  _disk_owner = disk;
  if (_owner != "guest") {
    // Without a state file the account starts at revision 0 with an empty synced hash.
    const Json state = _read_dictionary(_state_path(_owner));
    _revision = whole_at_least_zero(state, "revision", 0);
    _synced_hash = engine::text_or(state, "synced_hash", "");
  }
  if (_owner == "guest") {
    // A guest never plays on an account's device save, even an empty one:
    // what the guest wrote would later be backed up as that account's.
    if (_disk_owner != "guest") {
      // The guest branch returns before the download, so a guest never fetches a cloud copy from
      // here.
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
  // Runs even when play has just been paused. A guest's device save does not pause an account
  // here.
  _download();
}
