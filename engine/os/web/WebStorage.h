#pragma once
// The user data folder of the browser build, kept in the page's IndexedDB.
// At start the folder is mounted as IDBFS and loaded from the browser's
// storage (asynchronously: nothing may read the profile before ready()).
// Every change the file system reports afterwards marks the folder dirty,
// and the main loop writes it back (FS.syncfs(false)) at the end of that frame,
// one sync at a time; changes made during a sync are written by the next one.
#include <string>

namespace engine {

class WebStorage {
 public:
  // Creates the folder, mounts it and starts loading; installs the files
  // changed hook. Safe to call once.
  static void mount(const std::string& folder);
  // The first load finished (successfully or not).
  static bool ready();
  // The sentence of a failed load or sync; empty when none failed.
  static std::string last_error();
  // Marks the folder dirty (the file system's hook).
  static void mark_changed();
  // Starts a write-back when the folder is dirty (each frame).
  static void flush_if_changed();
  // Starts a write-back now, dirty or not (the page is being hidden or left).
  static void flush_now();
  // A write-back is running.
  static bool syncing();
};

}  // namespace engine
