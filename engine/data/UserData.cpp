/*
 * Works out the folder from the environment on each call and caches nothing, so a changed variable
 * moves later paths. Building a path creates nothing on disk; ensure_folder does that.
 */
#include "engine/data/UserData.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace engine {

namespace {

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// An unset or empty HOME falls back to the password database, then to the current directory.
std::string home_folder() {
  std::string home = env_or_empty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string UserData::folder() {
  // Taken as it stands, even when relative.
  std::string own = env_or_empty("TAVRIK_USER_DIR");
  if (!own.empty()) return own;
  // XDG asks for an absolute path; a relative one is ignored.
  std::string xdg = env_or_empty("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.front() == '/') return join_path(xdg, "tavrikon");
  return join_path(home_folder(), ".local/share/tavrikon");
}

FsResult UserData::ensure_folder() {
  const std::string dir = folder();
  if (file_system().is_folder(dir)) return {};
  return file_system().make_folders(dir);
}

std::string UserData::path(std::string_view name) { return join_path(folder(), name); }

}  // namespace engine
