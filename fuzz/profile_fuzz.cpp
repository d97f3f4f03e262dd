// The profile's whole read path on any save file (and backup): the input is
// the save file's text, optionally followed by "\n#backup\n" and the
// backup's. The files live in memory. Whatever the files hold, the profile
// loads a state the den can answer for; what it loads writes back and reads
// back as the very same state (a save never changes what it saves).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/FileSystem.h"
#include "engine/data/Json.h"
#include "engine/data/UserData.h"
#include "fuzz/support/MemoryFileSystem.h"
#include "game/model/CoastData.h"
#include "game/model/VoyageSave.h"

using engine::Json;
using tavrik::VoyageSave;

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

tavrik::fuzz::MemoryFileSystem& memory() {
  static tavrik::fuzz::MemoryFileSystem fs;
  return fs;
}

std::string coast_text() {
  static const std::string text =
      engine::RealFileSystem::instance().read_file(tavrik::CoastData::default_path()).value_or(std::string());
  return text;
}

VoyageSave& profile() {
  static VoyageSave* save = [] {
    setenv("TAVRIK_USER_DIR", "/fuzz-user", 1);
    memory().put(tavrik::CoastData::default_path(), coast_text());
    engine::set_file_system(&memory());
    tavrik::VoyageSaveSeams seams;
    seams.wall_clock = [] { return std::time_t{1700000000}; };
    return new VoyageSave(seams);
  }();
  return *save;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VoyageSave& save = profile();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n#backup\n");
  memory().clear();
  memory().put(tavrik::CoastData::default_path(), coast_text());
  static_cast<void>(memory().make_folders("/fuzz-user"));
  memory().put(VoyageSave::file_path(), std::string(input.substr(0, split)));
  if (split != std::string_view::npos) memory().put(VoyageSave::backup_path(), std::string(input.substr(split + 9)));

  save.reload();
  if (!save.state.is_object() || save.state.empty()) fail("the loaded state is not a profile", save.state.dump());
  (void)save.loadout();
  (void)save.has_voyage();
  (void)save.expedition_status();
  (void)save.mission_status();
  (void)save.current_mission();
  for (std::string_view name : VoyageSave::status_names()) {
    (void)save.call_status(name, "");
    (void)save.call_status(name, save.state.value("selected_form", ""));
    (void)save.call_status(name, save.state.value("selected_gear", ""));
  }

  const Json loaded = save.state;
  if (!save.write()) {
    if (save.last_error == VoyageSave::TOO_LARGE_MESSAGE) return 0;
    fail("a loaded profile could not be written", save.last_error);
  }
  save.reload();
  // The file keeps its keys sorted, while a kept-as-is part of an old profile
  // (its "legacy_run") holds them in the order it came in: compare the
  // contents, not the order of the keys.
  if (save.state != loaded && nlohmann::json::parse(save.state.dump()) != nlohmann::json::parse(loaded.dump()))
    fail("a written profile reads back differently", loaded.dump() + "\n" + save.state.dump());
  return 0;
}
