/*
 * Makes one temporary folder on the first call, points the TAVRIK_USER_DIR environment variable at
 * it and deletes it at exit.
 */
#include "fuzz/support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tavrik::fuzz {

namespace {

// Never destroyed, so that the exit handler still finds it.
std::string* made = nullptr;

void remove_made() {
  std::error_code ec;
  if (made) std::filesystem::remove_all(*made, ec);
}

}  // namespace

const std::string& scratch_user_folder(const char* tag) {
  // Later calls get the first folder, whatever their tag.
  if (made) return *made;
  std::error_code ec;
  const std::string base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
  std::string pattern = base + "/tavrik_" + tag + "_fuzz_XXXXXX";
  // mkdtemp fills in the X's in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "no scratch user folder under %s\n", base.c_str());
    std::abort();
  }
  made = new std::string(pattern);
  std::atexit(remove_made);
  setenv("TAVRIK_USER_DIR", made->c_str(), 1);
  return *made;
}

}  // namespace tavrik::fuzz
