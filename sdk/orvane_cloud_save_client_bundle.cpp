// The cloud-save client's file bundle (snapshot, checks and hash) and its
// device cache (owner index, account state and backups).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/core/SceneTree.h"
#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"
#include "engine/data/UserData.h"
#include "engine/net/Crypto.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_cloud_save_catalog.h"
#include "sdk/orvane_cloud_save_client.h"
#include "sdk/orvane_cloud_save_client_parts.h"
#include "sdk/orvane_json_text.h"

using engine::Json;
using namespace orvane_cloud_save_parts;

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and bytes of other
// characters stay as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A word-start "Object", "Resource", "ExtResource" or "SubResource" followed
// by optional white space and "(".
bool has_constructor(const std::string& text) {
  // "Object (" matches, but "MyObject(" does not, because a word character stands before it.
  // "ExtResource(" needs its own entry for the same reason: the "Resource" inside it follows a
  // "t".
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

}  // namespace

// ---------------------------------------------------------------------------
// bundle and cache

std::string OrvaneCloudSaveClient::_real_path(const std::string& user_path) {
  const std::string prefix = OrvaneCloudSaveCatalog::USER_PREFIX;
  if (user_path.rfind(prefix, 0) != 0) return {};
  return engine::UserData::path(user_path.substr(prefix.size()));
}

// Decides which paths may be synced at all; configure silently drops those refused here.
bool OrvaneCloudSaveClient::_safe_save_path(const std::string& path) {
  if (path.rfind(OrvaneCloudSaveCatalog::USER_PREFIX, 0) != 0) return false;
  if (path.size() <= std::string(OrvaneCloudSaveCatalog::USER_PREFIX).size()) return false;
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos) return false;
  // The tests below use the lower-case copy, so "SAVE.JSON" is accepted and "Access-Token.json" is
  // refused. The banned words count anywhere in the path, folder names included.
  const std::string l = lower(path);
  if (!ends_with(l, ".json") && !ends_with(l, ".cfg") && !ends_with(l, ".ini")) return false;
  for (const char* banned : {"orvane-account", "account-link", "access-token", "bearer", "pair-secret", "cloud-save"})
    if (l.find(banned) != std::string::npos) return false;
  return true;
}

std::string OrvaneCloudSaveClient::_safe_key(const std::string& text) {
  return OrvaneAccountClient::safe_game_key(text);
}

// Different spellings of one base give one key: "host/API/" loses its slash, then "/API", and is
// hashed as "host". The slash has to go first, or the "/api" ending would not be seen.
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

// The index lies outside the environment folders, so a game has one recorded owner on the device
// across all environments, while account states and backups are kept per environment.
std::string OrvaneCloudSaveClient::_index_path() const { return _storage_root() + "/owner.json"; }

std::string OrvaneCloudSaveClient::_state_path(const std::string& owner) const {
  return _storage_root() + "/" + _environment_key() + "/accounts/" + _safe_key(owner) + ".json";
}

// Still a valid bundle, with no files in it, unlike the bare empty object that _snapshot returns
// on failure.
Json OrvaneCloudSaveClient::_empty_snapshot() const {
  Json b = Json::object();
  b["files"] = Json::object();
  b["format"] = FORMAT;
  b["game_key"] = _game_key;
  b["schema_version"] = 1;
  return b;
}

// Used both on files read from the device and on bundle contents, so the same text is accepted or
// refused in both directions.
bool OrvaneCloudSaveClient::_valid_file_text(const std::string& path, const std::string& text) const {
  if (text.empty() || text.size() > MAX_BYTES) return false;
  if (ends_with(lower(path), ".json")) {
    auto parsed = engine::parse_json(text);
    // A bare value such as 42 is valid JSON but is refused, since a save must be an object or an
    // array.
    return parsed && (parsed->is_object() || parsed->is_array());
  }
  // Text that spells an object or resource constructor is refused before the config parser is
  // given it.
  if (has_constructor(text)) return false;
  engine::ConfigFile cfg;
  return cfg.parse(text);
}

// A synced file may be missing from the bundle, but one unknown path or one invalid text refuses
// the whole bundle.
bool OrvaneCloudSaveClient::_validate_snapshot(const Json& bundle) const {
  if (!bundle.is_object()) return false;
  if (engine::text_or(bundle, "format", "") != FORMAT) return false;
  const Json* sv = engine::find_key(bundle, "schema_version");
  // A value outside 1 to 1 gives no number, which also compares unequal to 1, so this single test
  // covers wrong types and other versions.
  if (!sv || engine::as_whole(*sv, 1, 1) != 1) return false;
  const Json* gk = engine::find_key(bundle, "game_key");
  if (!gk || !gk->is_string() || gk->get_ref<const std::string&>() != _game_key) return false;
  const Json* files = engine::find_key(bundle, "files");
  if (!files || !files->is_object()) return false;
  // Measures the bundle as written out, so escaping and the surrounding fields count towards the
  // limit as well as the file texts.
  if (orvane_json_text(bundle).size() > MAX_BYTES) return false;
  for (const auto& [key, text] : files->items()) {
    // Exactly one of the synced paths, byte for byte.
    if (std::find(_files.begin(), _files.end(), key) == _files.end()) return false;
    if (!text.is_string() || !_valid_file_text(key, text.get_ref<const std::string&>())) return false;
  }
  return true;
}

// Hashes one line for each configured path, made of the path, a colon and the hash of its text or
// "missing". An absent file therefore differs from any present one, and the result depends only on
// the files, not on the bundle's other fields.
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

// All or nothing: one file that cannot be used gives an empty object with the reason in
// _read_error, so a partial save is never taken for the whole. Files that do not exist are left
// out without an error.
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
      // The failed read does not tell why, so the file's size decides: a known size over MAX_BYTES
      // means too large, and anything else is reported as busy.
      const engine::FsFileId id = fs.file_id(real);
      _read_error = id.ok && id.size > MAX_BYTES ? ST_TOO_LARGE : ST_BUSY;
      return Json::object();
    }
    total += read->size();
    // The texts together may reach 520192 bytes (524288 - 4096), which leaves room for the
    // bundle's own fields under MAX_BYTES.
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

// A missing file, one over the read limit, broken JSON and a non-object all give an empty object,
// so callers fall back to their defaults and need no error path.
Json OrvaneCloudSaveClient::_read_dictionary(const std::string& path) const {
  auto read = engine::file_system().read_file(path, MAX_CACHE_READ);
  if (!read) return Json::object();
  auto parsed = engine::parse_json(*read, nullptr, 32);
  return parsed && parsed->is_object() ? *parsed : Json::object();
}

bool OrvaneCloudSaveClient::_write_text(const std::string& path, const std::string& text) {
  engine::FileSystem& fs = engine::file_system();
  // On the first write for a game or environment the cache folders do not exist yet.
  if (!fs.make_folders(engine::parent_folder(path))) return false;
  return static_cast<bool>(fs.write_atomic(path, text));
}

bool OrvaneCloudSaveClient::_write_dictionary(const std::string& path, const Json& value) {
  return _write_text(path, orvane_json_text(value));
}

// The name begins with the owner of the device save, not the current player. Owner 42 at 1000 s,
// clock 5123 ms and label "x" gives "42_1000_5123_x.json", and the next free name after that is
// "42_1000_5123_x_2.json".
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

// Memory follows the disk: _disk_owner changes only after the index is written, so a failed write
// leaves the earlier owner in force and the caller gets false.
bool OrvaneCloudSaveClient::_set_disk_owner(const std::string& owner) {
  Json index = Json::object();
  // _check_identity compares this on a later start to tell whether the recorded owner belongs to
  // the same environment.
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
  // Guests have no cloud revision to remember, so no state file is written for them.
  if (_owner.empty() || _owner == "guest") return;
  Json state = Json::object();
  state["game_key"] = _game_key;
  state["owner"] = _owner;
  state["revision"] = _revision;
  state["synced_hash"] = _synced_hash;
  if (!_write_dictionary(_state_path(_owner), state)) {
    // After a failed write the file may hold an older revision and hash than memory, so the sync
    // no longer counts as initialised.
    _initialized = false;
    _set_status(ST_STORAGE_FULL);
  }
}
