#pragma once
// One fish and one school of the coastal ecosystem. Plain records: the
// ecosystem owns them in its `fish` and `schools` lists, the view, the crew
// row packing and the HUD's indicators read them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik {

// A hunter fish's attack state; prey always stay in `cruise`.
enum class FishState : uint8_t { Cruise, Windup, Rush, Recover };

std::string_view fish_state_text(FishState state);
std::optional<FishState> fish_state_from_text(std::string_view text);

struct FishRecord {
  int64_t id = 0;
  std::string species;                // coast species key
  engine::Vec2 pos;                   // body centre
  engine::Vec2 velocity;              // direction x the speed of the last step
  engine::Vec2 direction{-1.0, 0.0};  // unit heading
  int64_t school = 0;                 // 0: no school (hunter fish)
  std::string owner;                  // "" or the viewer key of a viewer fish
  double phase = 0.0;                 // swim phase / wander phase, 0..2pi
  FishState state = FishState::Cruise;
  double timer = 0.0;  // hunter state timer, counts down
  double age = 0.0;
  int64_t slot = 0;          // place in the school's 4 x 4 formation
  bool windup_seen = false;  // the attack was seen starting on screen
  double attack_cooldown = 3.0;
  std::optional<engine::Vec2> rush_direction;  // locked when a rush starts
  // Only on the copies a bite hands out: whether this fish was its school's last.
  std::optional<bool> school_completed;

  // Place of `species` in the coast's species table, kept so the step never
  // looks a species up by name; -1 when unknown (rows built elsewhere), in
  // which case the ecosystem falls back to the name.
  int32_t species_index = -1;

  std::string_view state_text() const { return fish_state_text(state); }

  // Every key; `rush_direction` and `school_completed` only when set.
  engine::Json to_json() const;
  // The keys a crew client keeps: id, species, pos, direction, velocity,
  // phase, state, school and owner.
  engine::Json replicated_json() const;
  // Reads a record written by to_json or replicated_json. Refuses a value
  // that is not an object, lacks `id`, `species` or `pos`, or holds a key of
  // the wrong type; missing optional keys keep their defaults.
  static std::optional<FishRecord> from_json(const engine::Json& value);
};

struct SchoolRecord {
  int64_t id = 0;
  engine::Vec2 center;     // the point the members gather around
  engine::Vec2 direction;  // unit swimming direction
  double clock = 0.0;      // school time
  std::string species;     // species of every member
  std::string owner;       // "" or the viewer key
  int64_t alive = 0;       // living members
  int32_t species_index = -1;

  engine::Json to_json() const;
};

}  // namespace tavrik
