// The compact rows of a crew state snapshot, read directly: the input is a
// JSON object whose "fish" holds fish rows and whose "wildlife" a packed
// wildlife block (a bare array counts as fish rows). Unpacked fish stay
// within the cap, name a species of the table and hold finite numbers; the
// unpacked wildlife stays within its caps and holds finite numbers; and
// packing what was unpacked is a fixed point (every row accepted once is
// accepted again, the second packing equals the first).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "fuzz/support/CrewHunt.h"
#include "game/hunt/CrewSnapshot.h"
#include "game/model/CoastData.h"
#include "game/model/WildLife.h"

using engine::Json;
using tavrik::CrewSnapshot;

namespace {

[[noreturn]] void fail(const std::string& what, const Json& detail) {
  std::fprintf(stderr, "%s\n%s\n", what.c_str(), detail.dump().c_str());
  std::abort();
}

bool finite(engine::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

void check_fish(const Json& rows, const tavrik::CoastData& coast) {
  const std::vector<tavrik::FishRecord> fish = CrewSnapshot::unpack_fish(rows, coast.species);
  if (fish.size() > CrewSnapshot::FISH_LIMIT) fail("more fish than a snapshot holds", rows);
  for (const tavrik::FishRecord& f : fish) {
    if (f.species_index < 0 || size_t(f.species_index) >= coast.species.size() ||
        coast.species[size_t(f.species_index)].id != f.species) {
      fail("a fish of species " + f.species + " outside the table", rows);
    }
    if (!finite(f.pos) || !finite(f.velocity) || !finite(f.direction) || !std::isfinite(f.phase)) {
      fail("a fish with a non-finite number", rows);
    }
  }
  const Json packed = CrewSnapshot::pack_fish(fish);
  if (const std::string at = tavrik::fuzz::non_finite_path(packed); !at.empty())
    fail("packed fish: non-finite " + at, packed);
  const std::vector<tavrik::FishRecord> again = CrewSnapshot::unpack_fish(packed, coast.species);
  if (again.size() != fish.size()) fail("packed fish rows refused on the second read", packed);
  if (CrewSnapshot::pack_fish(again) != packed) fail("fish rows are not a fixed point", packed);
}

void check_wildlife(const Json& block) {
  const Json value = CrewSnapshot::unpack_wildlife(block);
  if (const std::string at = tavrik::fuzz::non_finite_path(value); !at.empty())
    fail("wildlife: non-finite " + at, block);
  const Json* actors = engine::find_key(value, "actors");
  const Json* shots = engine::find_key(value, "projectiles");
  if ((actors && actors->is_array() && actors->size() > CrewSnapshot::WILDLIFE_LIMIT) ||
      (shots && shots->is_array() && shots->size() > CrewSnapshot::PROJECTILE_LIMIT)) {
    fail("unpacked wildlife past its caps", block);
  }
  const Json packed = CrewSnapshot::pack_wildlife(value);
  if (const std::string at = tavrik::fuzz::non_finite_path(packed); !at.empty())
    fail("packed wildlife: non-finite " + at, packed);
  const Json unpacked_again = CrewSnapshot::unpack_wildlife(packed);
  if (CrewSnapshot::pack_wildlife(unpacked_again) != packed) fail("wildlife rows are not a fixed point", packed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tavrik::CoastData coast;
  const auto parsed = engine::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  if (parsed->is_array()) {
    check_fish(*parsed, coast);
    return 0;
  }
  if (const Json* fish = engine::find_key(*parsed, "fish")) check_fish(*fish, coast);
  if (const Json* wildlife = engine::find_key(*parsed, "wildlife")) check_wildlife(*wildlife);
  return 0;
}
