// A crew state snapshot as a member's hunt receives it: any JSON text is
// handed to `orvane_online_apply` of a hunt begun headless (once per
// process) as member "4" of the room ["3" host, "4", "5"]. Every input
// counts as the newest snapshot. After applying, and after one frame of
// the member's hunt on top, the member's sharks, fish, wildlife,
// guardians and combat hold no non-finite number and every list stays
// within its cap; the host's sharks are only ever the roster's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "fuzz/support/CrewHunt.h"

using engine::Json;

namespace {

tavrik::fuzz::CrewHunt& member() {
  static tavrik::fuzz::CrewHunt* hunt = [] {
    auto h = tavrik::fuzz::begin_crew_hunt("4", {"3", "4", "5"});
    tavrik::fuzz::keep_files_in_memory();
    return h.release();
  }();
  return *hunt;
}

void check(const tavrik::BeachGame& g, const char* when, std::string_view input) {
  std::string fault = tavrik::fuzz::crew_state_fault(g);
  for (const tavrik::CrewShark& s : g.online_sharks) {
    if (s.id != "3" && s.id != "4" && s.id != "5" && fault.empty()) fault = "a crew shark outside the roster: " + s.id;
  }
  if (fault.empty()) return;
  std::fprintf(stderr, "%s %s\n%.*s\n", when, fault.c_str(), int(input.size()), input.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavrik::fuzz::CrewHunt& h = member();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = engine::parse_json(text);
  if (!parsed) return 0;
  tavrik::BeachGame& g = *h.hunt;
  // Each input is the newest snapshot, and the one after the first.
  g.last_remote_sequence = -1;
  g.last_remote_catch = 0;
  g.orvane_online_apply(*parsed);
  check(g, "after applying:", text);
  h.step();
  check(g, "after a frame:", text);
  return 0;
}
