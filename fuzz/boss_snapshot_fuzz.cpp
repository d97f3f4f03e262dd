// The guardians' snapshot as a crew member receives it: any JSON text is
// applied to encounters initialised with the shipped coast. A snapshot the
// encounters ignore (numbered too low) changes nothing. A replica must hold
// no non-finite number, no guardian twice or outside the table, no more orbs
// than a snapshot carries, every value within its range; its own snapshot
// must be a fixed point (applied to a second replica it gives the same
// snapshot again); and a replica neither steps nor is bitten.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "fuzz/support/CrewHunt.h"
#include "game/hunt/BossEncounters.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"

using engine::Json;
using tavrik::BossEncounters;

namespace {

[[noreturn]] void fail(const std::string& what, const Json& snap) {
  std::fprintf(stderr, "%s\n%s\n", what.c_str(), snap.dump().c_str());
  std::abort();
}

bool within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tavrik::CoastData coast;
  static BossEncounters replica, second;
  static const Json fresh = [] {
    BossEncounters host;
    host.initialize(coast);
    return host.snapshot();
  }();
  const auto parsed = engine::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  replica.initialize(coast);
  replica.apply_snapshot(*parsed);
  const Json snap = replica.snapshot();

  if (!parsed->is_object()) return 0;
  // A snapshot numbered below the first (a negative sequence) is ignored whole.
  if (!replica.is_read_only()) {
    if (snap != fresh) fail("an ignored snapshot changed the encounters", snap);
    return 0;
  }
  if (const std::string at = tavrik::fuzz::non_finite_path(snap); !at.empty()) fail("non-finite " + at, snap);
  if (replica.guardians.size() > tavrik::DepthsContent::BOSSES().size()) fail("more guardians than the table", snap);
  if (replica.projectiles.size() > BossEncounters::SNAPSHOT_ORB_LIMIT) fail("more orbs than a snapshot carries", snap);
  std::set<std::string> ids;
  for (const tavrik::GuardianRecord& g : replica.guardians) {
    const tavrik::BossStatus& s = g.status;
    if (!ids.insert(s.id).second) fail("guardian " + s.id + " twice", snap);
    if (!within(s.health, 0.0, s.max_health) || s.phase < 1 || s.phase > 2 || !within(s.telegraph, 0.0, 1.0) ||
        !within(s.attack_radius, 0.0, 6.0) || !within(s.heading, -7.0, 7.0)) {
      fail("guardian " + s.id + " out of range", snap);
    }
    if (s.health <= 0.0 && s.active) fail("a defeated guardian is active", snap);
  }
  for (const tavrik::BossOrb& orb : replica.projectiles) {
    if (!ids.count(orb.owner_boss)) fail("an orb of a guardian the replica lacks", snap);
  }

  second.initialize(coast);
  second.apply_snapshot(engine::parse_json(engine::dump_json(snap)).value_or(Json()));
  if (second.snapshot() != snap) fail("a replica's snapshot is not a fixed point:\n" + second.snapshot().dump(), snap);

  tavrik::SharkController shark;
  if (!replica.guardians.empty()) shark.position = replica.guardians.front().status.weakpoint;
  if (!replica.update(0.1, {{"solo", &shark}}).empty()) fail("a replica stepped", snap);
  if (replica.bite(shark.position, 3.0, shark, "solo").hit) fail("a replica was bitten", snap);
  if (replica.snapshot() != snap) fail("a replica changed by a step or a bite", replica.snapshot());
  return 0;
}
