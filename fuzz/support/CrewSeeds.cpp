// Writes the crew harnesses' seed inputs from a real two-hunt crew: host "3"
// and member "4" begun headless, the member's controls carried to the host
// and the host's captures to the member (numbers as reals, as the room
// delivers them) for a few seconds of swimming, boosting and biting.
//   tavrik_crew_seeds <corpus folder>   (fuzz/corpus)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/Json.h"
#include "fuzz/support/CrewHunt.h"
#include "game/model/CoastalEcosystem.h"

using engine::Json;

namespace {

void to_reals(Json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    value = value.get<double>();
  } else if (value.is_array() || value.is_object()) {
    for (Json& item : value) to_reals(item);
  }
}

// A value as it comes out of the room: written as text, read back, every number a real.
Json carried(const Json& value) {
  Json out = engine::parse_json(engine::dump_json(value)).value_or(Json());
  to_reals(out);
  return out;
}

void write(const std::filesystem::path& folder, const std::string& harness, const std::string& name,
           const Json& value) {
  const std::filesystem::path dir = folder / harness;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out << engine::dump_json(value);
  if (!out) {
    std::fprintf(stderr, "could not write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  auto host = tavrik::fuzz::begin_crew_hunt("3", {"3", "4"});
  auto member = tavrik::fuzz::begin_crew_hunt("4", {"3", "4"});
  tavrik::BeachGame& h = *host->hunt;
  tavrik::BeachGame& m = *member->hunt;

  Json last_capture;
  int written = 0;
  for (int frame = 1; frame <= 60 * 8; ++frame) {
    const double t = frame / 60.0;
    // The member swims ahead and down, boosting in bursts and biting now and then.
    Json swim = {{"kind", "swim"}, {"x", 0.9},      {"y", t < 4.0 ? 0.35 : -0.2}, {"target", {40.0 + 6.0 * t, -12.0}},
                 {"point", false}, {"idle", false}, {"boost", int(t) % 2 == 0},   {"bite", frame % 20 == 0},
                 {"auto", true}};
    h.orvane_online_action(carried(swim), "4");
    Json own = swim;
    own["y"] = 0.1;
    own["boost"] = false;
    h.orvane_online_action(own, "3");
    host->step();
    member->step();
    if (frame % 6 == 0) {
      last_capture = h.orvane_online_capture();
      m.orvane_online_apply(carried(last_capture));
    }
    if (frame == 60 || frame == 60 * 4 || frame == 60 * 8) {
      const Json state = carried(last_capture);
      const std::string at = std::to_string(frame / 60) + "s";
      write(folder, "crew_apply", "capture_" + at + ".json", state);
      write(folder, "boss_snapshot", "capture_" + at + ".json", state.value("boss_encounters", Json::object()));
      write(folder, "crew_rows", "capture_" + at + ".json",
            {{"fish", state.value("fish", Json::array())}, {"wildlife", state.value("wildlife", Json::object())}});
      written += 3;
    }
  }
  write(folder, "crew_action", "swim.json",
        carried(Json{{"kind", "swim"},
                     {"x", 0.9},
                     {"y", 0.35},
                     {"target", {52.0, -12.0}},
                     {"point", false},
                     {"idle", false},
                     {"boost", true},
                     {"bite", true},
                     {"auto", true}}));
  // The member's own packet, as its hunt sent it.
  if (member->session->last_action.is_object()) {
    write(folder, "crew_action", "member_packet.json", carried(member->session->last_action));
    written += 1;
  }
  if (const std::string fault = tavrik::fuzz::crew_state_fault(m); !fault.empty()) {
    std::fprintf(stderr, "the member's state after the crew run: %s\n", fault.c_str());
    return 1;
  }
  std::printf("%d seed files written under %s (member has %zu fish, %zu crew sharks)\n", written + 1, folder.c_str(),
              m.ecosystem->fish.size(), m.online_sharks.size());
  return 0;
}
