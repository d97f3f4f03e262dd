// The files: loading with the backup to fall back on, setting aside files
// that cannot be read, and writing (temporary file, backup, rename).
#include "game/model/VoyageSave.h"

#include <ctime>

#include "engine/data/FileSystem.h"
#include "engine/data/UserData.h"
#include "game/model/ProfileTextWriter.h"
#include "game/model/VoyageSaveShared.h"

namespace tavrik {

using engine::Json;
using namespace voyage_save;

namespace {

// The names of set-aside files.
std::string date_stamp(std::time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &parts);
  return buffer;
}

}  // namespace

// ---- loading ---------------------------------------------------------------------

void VoyageSave::reload() {
  state = _defaults();
  _writer.retired_changed();
  _pending_run = Json::object();
  last_error.clear();
  _verified_file.clear();
  _written_id = {};

  ReadProfile main = _read(file_path());
  ReadProfile chosen;
  if (!main.found) {
    chosen = _read(backup_path());
  } else {
    chosen = std::move(main);
    if (chosen.run_invalid) {
      ReadProfile backup = _read(backup_path());
      if (backup.found && non_empty_object(backup.profile["run"])) {
        chosen.profile["run"] = std::move(backup.profile["run"]);
        last_error = std::string(RECOVERED_RUN_MESSAGE);
      }
    } else if (!chosen.migrated) {
      _verified_file = std::move(chosen.bytes);
    }
  }

  if (!chosen.found) {
    last_error = _set_aside_unusable();
    return;
  }
  state = std::move(chosen.profile);
  if (non_empty_object(state["run"])) _pending_run = state["run"];
  if (chosen.migrated) write();  // a failed write leaves its reason in last_error
}

void VoyageSave::_cloud_save_reload_profile() { reload(); }

std::string VoyageSave::_set_aside_unusable() {
  engine::FileSystem& fs = engine::file_system();
  const std::time_t now = _seams.wall_clock ? _seams.wall_clock() : std::time(nullptr);
  const std::string stamp = date_stamp(now);
  std::vector<std::string> kept;
  std::vector<std::string> stuck;
  const std::pair<std::string, std::string_view> files[] = {{file_path(), "tavrik_coastal_voyage"},
                                                            {backup_path(), "tavrik_coastal_voyage.backup"}};
  for (const auto& [path, stem] : files) {
    if (!fs.exists(path)) continue;
    std::string target;
    for (int n = 1; n < 100; ++n) {
      std::string name = std::string(stem) + ".unreadable-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".json";
      std::string candidate = engine::UserData::path(name);
      if (!fs.exists(candidate)) {
        target = std::move(candidate);
        break;
      }
    }
    if (!target.empty() && fs.rename(path, target)) {
      kept.push_back(target);
    } else {
      stuck.push_back(path);
    }
  }
  if (kept.empty() && stuck.empty()) return "";
  static_cast<void>(fs.sync_folder(engine::UserData::folder()));
  std::string message = "Your saved voyage could not be read, so a new profile was started.";
  if (!kept.empty()) {
    message += kept.size() == 1 ? " The unreadable file was kept as " : " The unreadable files were kept as ";
    message += kept[0];
    if (kept.size() > 1) message += " and " + kept[1];
    message += ".";
  }
  if (!stuck.empty()) {
    message += " Copy ";
    message += stuck[0];
    if (stuck.size() > 1) message += " and " + stuck[1];
    message += " somewhere safe: it could not be set aside and the next save replaces it.";
  }
  return message;
}

// ---- writing -----------------------------------------------------------------------

std::string VoyageSave::file_text(const Json& value) { return ProfileTextWriter::text(value); }

void VoyageSave::_restore(Json copy) {
  state = std::move(copy);
  _writer.retired_changed();
}

bool VoyageSave::write() {
  last_error.clear();
  std::string content = _writer.profile_text(state);
  if (content.size() > READ_LIMIT) {
    // The next start could not read it back: keep the old file.
    last_error = std::string(TOO_LARGE_MESSAGE);
    return false;
  }
  engine::FileSystem& fs = engine::file_system();
  const std::string file = file_path();
  const std::string temp = temp_path();

  engine::FsOpenResult opened = fs.open_write(temp);
  if (!opened && !fs.is_folder(engine::UserData::folder()) && engine::UserData::ensure_folder()) {
    opened = fs.open_write(temp);  // the first save makes the folder
  }
  if (!opened) {
    last_error = std::string(OPEN_FAILED_MESSAGE);
    return false;
  }
  engine::FsResult step = fs.write(*opened, content);
  if (step) step = fs.flush(*opened);  // on the disk before it can replace the save
  engine::FsResult closed = fs.close(*opened);
  if (!step || !closed) {
    last_error = std::string(WRITE_FAILED_MESSAGE);
    return false;
  }

  // The backup is prepared before the save is replaced and put in place just
  // after, so a failure at any step leaves both files as they were and the
  // two names never share one file once the write returns.
  const std::string backup = backup_path();
  const std::string backup_temp = backup + std::string(TEMP_SUFFIX);
  bool backup_ready = false;
  const engine::FsFileId current_id = fs.file_id(file);
  if (current_id.ok || fs.exists(file)) {
    // The file this profile wrote last was checked before it was written: when
    // the name still leads to that same unchanged file, it is not read again.
    const bool ours = !_verified_file.empty() && current_id == _written_id;
    engine::FsReadResult current;
    bool good = ours;
    if (!ours) {
      current = fs.read_file(file, READ_LIMIT);
      if (current) {
        good = !_verified_file.empty() && *current == _verified_file;
        if (!good) {
          ReadProfile checked = _read_text(*current);
          good = checked.found && !checked.run_invalid;
        }
      }
    }
    if (good) {
      // The backup becomes a second name of the checked file: nothing is
      // copied, and the file's data is on the disk since it was written.
      backup_ready = fs.link(file, backup_temp).has_value();
      if (!backup_ready && fs.exists(backup_temp)) {
        // Left by an interrupted write, it would block the link.
        static_cast<void>(fs.remove(backup_temp));
        backup_ready = fs.link(file, backup_temp).has_value();
      }
      if (!backup_ready) {
        // Where links are not to be had, exactly the checked bytes go through
        // the backup's own temporary file: never half a backup, never an
        // unchecked one.
        const std::string_view bytes = ours ? std::string_view(_verified_file) : std::string_view(*current);
        engine::FsOpenResult b = fs.open_write(backup_temp);
        bool ok = b.has_value();
        if (ok) {
          engine::FsResult wrote = fs.write(*b, bytes);
          if (wrote) wrote = fs.flush(*b);
          engine::FsResult b_closed = fs.close(*b);
          ok = wrote && b_closed;
        }
        if (!ok) {
          if (b) static_cast<void>(fs.remove(backup_temp));
          last_error = std::string(BACKUP_FAILED_MESSAGE);
          return false;
        }
        backup_ready = true;
      }
    }
  }

  if (!fs.rename(temp, file)) {
    if (backup_ready) static_cast<void>(fs.remove(backup_temp));
    last_error = std::string(REPLACE_FAILED_MESSAGE);
    return false;
  }
  // The voyage is saved now. A backup that cannot be put in place keeps the
  // older good copy it held, which is no reason to undo the save.
  if (backup_ready && !fs.rename(backup_temp, backup)) static_cast<void>(fs.remove(backup_temp));
  // Makes the renames durable. The new file is in place either way, so a
  // folder that refuses to sync does not turn the save into a failure.
  static_cast<void>(fs.sync_folder(engine::parent_folder(file)));
  _written_id = fs.file_id(file);
  _writer.recycle(std::move(_verified_file));
  _verified_file = std::move(content);
  last_error.clear();
  return true;
}

}  // namespace tavrik
