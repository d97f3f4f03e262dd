// A crew replica's wildlife snapshot, as it arrives from a room: any JSON
// text is applied to a replica bound to the shipped coast. The replica must
// stay within its limits, and its own snapshot must be a fixed point: applied
// to a second replica it gives the same snapshot again. A replica steps and
// bites nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "engine/data/Json.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"

using engine::Json;
using tavrik::WildLife;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tavrik::CoastData coast;
  static WildLife replica, second;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = engine::parse_json(text);
  if (!parsed) return 0;
  replica.initialize(coast);
  replica.apply_snapshot(*parsed);
  if (!replica.read_only || replica.actors.size() > 80 || replica.projectiles.size() > 24) {
    std::fprintf(stderr, "replica out of its limits: %zu actors, %zu projectiles\n", replica.actors.size(),
                 replica.projectiles.size());
    std::abort();
  }
  const Json snap = replica.snapshot();
  second.initialize(coast);
  second.apply_snapshot(engine::parse_json(engine::dump_json(snap)).value_or(Json()));
  if (second.snapshot() != snap) {
    std::fprintf(stderr, "a replica's snapshot is not a fixed point:\n%s\n%s\n", snap.dump().c_str(),
                 second.snapshot().dump().c_str());
    std::abort();
  }
  tavrik::SharkController shark;
  if (!replica.actors.empty()) shark.position = replica.actors.front().pos;
  if (!replica.update(0.1, {{"solo", &shark}}).empty()) {
    std::fprintf(stderr, "a replica stepped\n");
    std::abort();
  }
  if (!replica.bite(shark.position, 3.0, &shark, "solo").empty()) {
    std::fprintf(stderr, "a replica was bitten\n");
    std::abort();
  }
  return 0;
}
