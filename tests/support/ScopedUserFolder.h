#pragma once
// Points the engine's user data folder ($TAVRIK_USER_DIR, read by
// engine::UserData on every call) at a folder for the life of this object,
// then puts back what was there before (unset when it was unset), so one
// test's saves and settings never reach another test or the real user.
#include <stdlib.h>

#include <optional>
#include <string>

#include "tests/support/TempFolder.h"

namespace engine::testing {

class ScopedUserFolder {
 public:
  // A fresh temporary folder, removed at the end.
  explicit ScopedUserFolder(const std::string& tag = "tavrik-user") : own_(std::in_place, tag) {
    point_at(own_->path());
  }
  // A folder the test owns (it stays when this object goes).
  struct Existing {
    std::string path;
  };
  explicit ScopedUserFolder(const Existing& folder) { point_at(folder.path); }

  ~ScopedUserFolder() {
    if (previous_) {
      ::setenv(VARIABLE, previous_->c_str(), 1);
    } else {
      ::unsetenv(VARIABLE);
    }
  }
  ScopedUserFolder(const ScopedUserFolder&) = delete;
  ScopedUserFolder& operator=(const ScopedUserFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  static constexpr const char* VARIABLE = "TAVRIK_USER_DIR";

 private:
  void point_at(const std::string& path) {
    if (const char* old = ::getenv(VARIABLE)) previous_ = old;
    path_ = path;
    ::setenv(VARIABLE, path_.c_str(), 1);
  }

  std::optional<TempFolder> own_;
  std::optional<std::string> previous_;
  std::string path_;
};

}  // namespace engine::testing
