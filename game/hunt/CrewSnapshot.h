#pragma once
// Compact rows for the two largest blocks of the crew state snapshot: the
// fish of the ecosystem and the wildlife. A row is a positional list
// instead of a keyed object and every real is rounded to four decimal
// places, so a full snapshot (184 fish, 80 wildlife actors) stays far below
// the room's size limit. Static functions only.
//
// Readers trust nothing: malformed rows are skipped one by one, lists are
// cut to the simulations' limits, unknown species or kinds drop their row.
#include <cstddef>
#include <span>
#include <vector>

#include "engine/data/Json.h"
#include "game/hunt/CrewRecords.h"
#include "game/model/FishRecord.h"

namespace tavrik {

struct CoastSpeciesRow;
struct WildlifeActor;
struct WildlifeShot;
struct SpeciesRow;
class WildLife;

class CrewSnapshot {
 public:
  CrewSnapshot() = delete;

  static constexpr size_t FISH_LIMIT = 184;
  static constexpr size_t WILDLIFE_LIMIT = 80;
  static constexpr size_t PROJECTILE_LIMIT = 24;
  static constexpr size_t FISH_COLUMNS = 12;
  static constexpr int FORMAT_VERSION = 1;

  // Fish dictionaries (`pos`, `direction`, `velocity` as [x, y]) to rows.
  static engine::Json pack_fish(const engine::Json& items);
  // The same rows straight from the ecosystem's records.
  static engine::Json pack_fish(std::span<const FishRecord> fish);
  // The same rows written as text.
  static void write_fish(crew::JsonText& out, std::span<const FishRecord> fish);
  // Rows back to fish: at most 184, each checked; species must be in the table.
  static std::vector<FishRecord> unpack_fish(const engine::Json& rows, const std::vector<CoastSpeciesRow>& species);

  // A wildlife snapshot ({actors, projectiles, elapsed}) to the packed block.
  static engine::Json pack_wildlife(const engine::Json& value);
  // The same block straight from the wildlife's records.
  static engine::Json pack_wildlife(std::span<const WildlifeActor> actors, std::span<const WildlifeShot> projectiles,
                                    double elapsed);
  // The same block written as text.
  static void write_wildlife(crew::JsonText& out, std::span<const WildlifeActor> actors,
                             std::span<const WildlifeShot> projectiles, double elapsed);
  // The packed block back to {actors, projectiles, elapsed}, ready for the
  // wildlife's apply_snapshot (which checks it again).
  static engine::Json unpack_wildlife(const engine::Json& value);
  // The packed block read straight into the wildlife's replica: the same as
  // its apply_snapshot of unpack_wildlife, with no dictionary built between.
  static void apply_wildlife(const engine::Json& value, WildLife& wildlife);

  // A real rounded to the nearest multiple of 0.0001, halves upward.
  static double _q(double value);
  // An integer or a finite real whose magnitude is below 1000000000.
  static bool _is_number(const engine::Json& value);
  static bool _numeric_fields(const engine::Json& row, std::span<const int> columns);
  // The block's actor rows when its version is this one's; null otherwise.
  static const engine::Json* _actor_rows(const engine::Json& value);
  // The catalogue row of an actor row whose every column checks; null otherwise.
  static const SpeciesRow* _actor_row_kind(const engine::Json& row);
  // The block's clock, 0 unless a number.
  static double _wildlife_elapsed(const engine::Json& value);
};

}  // namespace tavrik
