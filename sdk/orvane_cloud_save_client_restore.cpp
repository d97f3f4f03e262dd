// The cloud-save client's restore: whole files replaced behind a scene
// reload, rolled back to the raw device copy when a write fails.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"
#include "engine/net/Crypto.h"
#include "sdk/orvane_cloud_save_catalog.h"
#include "sdk/orvane_cloud_save_client.h"
#include "sdk/orvane_cloud_save_client_parts.h"
#include "sdk/orvane_restore_hooks.h"

using engine::Json;
using namespace orvane_cloud_save_parts;

// ---------------------------------------------------------------------------
// restore

Json OrvaneCloudSaveClient::_raw_device_files() {
  // Collects the save and backup files as they are on disk, keyed by their unresolved paths. Files
  // that do not exist are left out, and _restore_raw_files reads that absence as "delete". A null
  // result means a read failed and _read_error says so; an empty object is a device without files.
  engine::FileSystem& fs = engine::file_system();
  Json raw = Json::object();
  std::vector<std::string> all = _files;
  all.insert(all.end(), _backup_paths.begin(), _backup_paths.end());
  for (const auto& path : all) {
    const std::string real = _real_path(path);
    if (!fs.exists(real)) continue;
    auto read = fs.read_file(real, MAX_RAW_FILE);
    const engine::FsFileId id = fs.file_id(real);
    // A size that differs from the bytes read means an incomplete or changing file. Rolling back
    // to such a copy would damage the save, so the whole restore stops before anything is written.
    if (!read || (id.ok && id.size != read->size())) {
      _read_error = "Could not preserve a device file \xC2\xB7 save not changed";
      return Json();
    }
    // Base64 lets arbitrary bytes travel in a JSON string, even where the file is not valid text.
    raw[path] = engine::crypto::base64_encode(*read);
  }
  return raw;
}

bool OrvaneCloudSaveClient::_commit_files(const Json& files) {
  // Works in two passes, so that a full disk or a failed write shows up while the old files are
  // still whole. A false result from the second pass can leave some files replaced and others not;
  // the caller then rolls back.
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
    // The file is closed even after a failed write or flush, and a failing close counts as a
    // failed stage too.
    const engine::FsResult closed = fs.close(*opened);
    if (!step || !closed) return false;
  }
  // A save file that the bundle lacks is deleted, so the device ends up with exactly the bundle's
  // files and no mix of two saves.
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
  // Carries on after a failure to bring back as many files as it can, and reports at the end
  // whether all of them succeeded.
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
  // Runs in a fixed order: checks, raw copy, both backups, scene reload, file commit, owner, then
  // memory state. Up to the commit no save file has been touched; after it, a failure puts the raw
  // copy back.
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
    // Autoload nodes outlive a scene reload. One that cannot reload its profile would keep the old
    // progress in memory, so the restore is refused before any change. A name with no node is no
    // obstacle.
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
  // While this is set _scan returns early, so half-replaced files are neither hashed nor uploaded.
  _pending_reload = true;
  t->set_paused(true);
  auto end_failed = [&](const std::string& message) {
    _pending_reload = false;
    _set_status(message);
    // The tree stays paused after a failure only if the ownership pause was already in force.
    t->set_paused(_ownership_pause);
  };
  // The reload is requested before the first write, so a refusal leaves the device files as they
  // were.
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
  // The files are in place but still recorded under the old owner. If the new owner cannot be
  // stored, they go back, since files and owner must agree.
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
  // Both hashes take the bundle's value, so the next scan does not mistake the restored files for
  // a fresh device change.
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
