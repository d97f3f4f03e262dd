#pragma once
// A real user folder for a harness whose code writes some files outside the
// file seam (the account link file, the lobby claims): made once per process
// in memory-backed /dev/shm when there is one, set as $TAVRIK_USER_DIR, and
// removed with everything in it when the process ends.
#include <string>

namespace tavrik::fuzz {

// The folder's path; `tag` names it ("lobby" gives /dev/shm/tavrik_lobby_fuzz_XXXXXX).
const std::string& scratch_user_folder(const char* tag);

}  // namespace tavrik::fuzz
