// The settings-file reader: any text either parses or is refused with a
// reason; what parses writes back as text that parses again to the same
// contents (so a saved file always reads back), and every typed reader
// answers for every key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/ConfigFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::ConfigFile config;
  if (!config.parse(text)) {
    if (config.last_error().empty()) {
      std::fprintf(stderr, "a refused text gave no reason\n");
      std::abort();
    }
    return 0;
  }
  for (const std::string& section : config.sections()) {
    for (const std::string& key : config.section_keys(section)) {
      (void)config.get_number(section, key, 0.0);
      (void)config.get_int(section, key, 0);
      (void)config.get_bool(section, key, false);
      (void)config.get_string(section, key, "");
    }
  }
  const std::string written = config.to_text();
  engine::ConfigFile again;
  if (!again.parse(written)) {
    std::fprintf(stderr, "written text does not read back (%s):\n%s\n", again.last_error().c_str(), written.c_str());
    std::abort();
  }
  if (again.to_text() != written) {
    std::fprintf(stderr, "written text reads back differently:\n%s\n---\n%s\n", written.c_str(),
                 again.to_text().c_str());
    std::abort();
  }
  return 0;
}
