// A member's control packet as the host's hunt receives it: any JSON text
// is handed to `orvane_online_action` of a hunt begun headless (once per
// process) as host "3" of the room ["3", "4"], under the roster's ids and
// under ids outside it. Only roster members' controls are kept, every kept
// control is finite and within its range, and a host step driven by the
// packet leaves every shark finite. The member's shark and the host's own
// are put back after each input, so an input's effect is its own.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "fuzz/support/CrewHunt.h"
#include "game/model/SharkController.h"

using engine::Json;

namespace {

struct Host {
  std::unique_ptr<tavrik::fuzz::CrewHunt> h;
  tavrik::SharkController own, member;
};

Host& host() {
  static Host* host = [] {
    auto* out = new Host;
    out->h = tavrik::fuzz::begin_crew_hunt("3", {"3", "4"});
    tavrik::fuzz::keep_files_in_memory();
    out->h->step();  // the roster's sharks exist from the first step on
    tavrik::BeachGame& g = *out->h->hunt;
    tavrik::SharkController* m = g._crew_shark("4");
    if (!m) {
      std::fprintf(stderr, "the host has no shark for member 4\n");
      std::abort();
    }
    out->own = *g.player;
    out->member = *m;
    return out;
  }();
  return *host;
}

[[noreturn]] void fail(const std::string& what, std::string_view input) {
  std::fprintf(stderr, "%s\n%.*s\n", what.c_str(), int(input.size()), input.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host& host_state = host();
  tavrik::fuzz::CrewHunt& h = *host_state.h;
  tavrik::BeachGame& g = *h.hunt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = engine::parse_json(text);
  if (!parsed) return 0;

  static constexpr std::string_view OUTSIDE[] = {"5", "", "0", "04", "4 ", "-4", "abc", "99999999999999999999"};
  g.online_controls.clear();
  for (std::string_view id : OUTSIDE) g.orvane_online_action(*parsed, id);
  if (!g.online_controls.empty()) fail("a control kept for an id outside the roster", text);

  g.orvane_online_action(*parsed, "4");
  for (const auto& [id, c] : g.online_controls) {
    if (id != "4") fail("a control kept under " + id, text);
  }
  if (const std::string fault = tavrik::fuzz::crew_state_fault(g); !fault.empty()) fail(fault, text);
  // The host's own packet arrives under its own id, as the room delivers it.
  g.orvane_online_action(*parsed, "3");
  h.step();
  if (const std::string fault = tavrik::fuzz::crew_state_fault(g); !fault.empty())
    fail("after a frame: " + fault, text);

  *g.player = host_state.own;
  if (tavrik::SharkController* m = g._crew_shark("4")) *m = host_state.member;
  return 0;
}
