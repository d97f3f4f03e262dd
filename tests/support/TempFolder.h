#pragma once
// A fresh folder under the system's temporary folder, unique to this test
// (mkdtemp), removed with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace engine::testing {

class TempFolder {
 public:
  // tag names the folder ("tavrik-test-XXXXXX" by default) so a leftover one
  // says which test made it.
  explicit TempFolder(const std::string& tag = "tavrik-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? std::string(made) : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace engine::testing
