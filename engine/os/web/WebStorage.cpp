/*
 * Mounts a folder on IndexedDB and writes it back when its files change. Two layers share the
 * work: the C++ flags record that the folder was mounted and has unsaved changes, while the
 * page-side state tracks loading, errors and the running sync. mount() must come first, and
 * flushes do nothing until the first load has finished.
 */
#include "engine/os/web/WebStorage.h"

#include <emscripten.h>

#include "engine/data/FileSystem.h"

// The page-side state lives on Module.tavrikStorage: loaded, the number of
// the last failure (the sentences are below), a write-back running, and one
// asked for while it ran.
// clang-format off
EM_JS(void, tavrik_storage_mount, (const char* folder_text), {
  var folder = UTF8ToString(folder_text);
  var state = { loaded: false, error: 0, syncing: false, again: false };
  Module.tavrikStorage = state;
  state.sync = function() {
    // Writing back before the load has finished would replace the stored files with a folder that
    // is still empty.
    if (!state.loaded) return;
    // Requests made during a sync collapse into one: three calls while it runs lead to a single
    // further sync.
    if (state.syncing) { state.again = true; return; }
    state.syncing = true;
    FS.syncfs(false, function(err) {
      state.syncing = false;
      if (err) state.error = 3;
      if (state.again) { state.again = false; state.sync(); }
    });
  };
  try {
    FS.mkdirTree(folder);
    FS.mount(IDBFS, {}, folder);
  } catch (e) {
    state.error = 1;
    // Counts as loaded even on failure, so that a caller waiting for ready() is not stuck; the
    // error number tells the difference.
    state.loaded = true;
    return;
  }
  FS.syncfs(true, function(err) {
    if (err) state.error = 2;
    state.loaded = true;
  });
});
EM_JS(int, tavrik_storage_loaded, (), {
  return Module.tavrikStorage && Module.tavrikStorage.loaded ? 1 : 0;
});
EM_JS(int, tavrik_storage_error, (), {
  return Module.tavrikStorage ? Module.tavrikStorage.error : 0;
});
EM_JS(int, tavrik_storage_syncing, (), {
  return Module.tavrikStorage && Module.tavrikStorage.syncing ? 1 : 0;
});
EM_JS(void, tavrik_storage_sync, (), {
  if (Module.tavrikStorage) Module.tavrikStorage.sync();
});
// clang-format on

namespace engine {

namespace {

bool g_mounted = false;
bool g_dirty = false;

}  // namespace

void WebStorage::mount(const std::string& folder) {
  // Later calls are ignored, even with another folder.
  if (g_mounted) return;
  g_mounted = true;
  tavrik_storage_mount(folder.c_str());
  set_files_changed_hook(&WebStorage::mark_changed);
}

bool WebStorage::ready() { return tavrik_storage_loaded() != 0; }

std::string WebStorage::last_error() {
  switch (tavrik_storage_error()) {
    case 0:
      return {};
    case 1:
      return "The browser's storage is not available, so the game's files last only until the page closes.";
    case 2:
      return "The game's files could not be read from the browser's storage.";
    case 3:
      return "The game's files could not be kept in the browser's storage.";
    default:
      return "The browser's storage failed.";
  }
}

void WebStorage::mark_changed() { g_dirty = true; }

void WebStorage::flush_if_changed() {
  if (!g_dirty || !ready()) return;
  // Cleared before the sync starts, so a change reported while it runs sets the flag again and
  // gets its own write-back.
  g_dirty = false;
  tavrik_storage_sync();
}

void WebStorage::flush_now() {
  if (!ready()) return;
  g_dirty = false;
  tavrik_storage_sync();
}

bool WebStorage::syncing() { return tavrik_storage_syncing() != 0; }

}  // namespace engine
