#pragma once
// The coast's wildlife catalogue: fifty kinds of people, boats, birds, sea
// creatures and orbit visitors, with the stats the wildlife simulation, the
// crew row packing and the field guide read. Also the danger tier of a point,
// the hash pick that decides which kind a spawn slot holds, and the field
// guide's groups.
//
// Constants and pure functions only: nothing here is ever instantiated or
// changed, and no lookup allocates except `get_species(...).to_json()`.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik {

enum class Habitat : uint8_t { Water, Surface, Land, Air, Space };
enum class AttackKind : uint8_t { None, Lunge, Ink, Harpoon, Orb };
// `none` stands for a kind without the column; dart and soar move like it.
enum class Movement : uint8_t { None, Bottom, Serpentine, Glide, Hover, Skim, Dart, Soar };

std::string_view habitat_text(Habitat habitat);
std::string_view attack_text(AttackKind attack);    // "" for none
std::string_view movement_text(Movement movement);  // "" for none

// One kind of the catalogue. The texts point into the constant table, so a
// copy stays valid for the life of the program; reassigning a field of a copy
// never touches the table.
struct SpeciesRow {
  std::string_view id;  // empty: the "empty record" of an unknown kind
  std::string_view name;
  Habitat habitat = Habitat::Water;
  double radius = 0.0;
  double speed = 0.0;
  double food = 0.0;
  int64_t points = 0;
  double required = 0.0;
  double health = 1.0;
  std::string_view color;
  // Present exactly for hostile kinds, with `attack`.
  std::optional<double> damage;
  AttackKind attack = AttackKind::None;
  std::optional<double> attack_range;
  std::string_view role;      // "" when the row has none
  std::string_view behavior;  // "" when the row has none
  std::optional<double> surface_y;
  std::optional<double> roam;
  std::optional<double> flee_speed;
  Movement movement = Movement::None;

  constexpr bool empty() const { return id.empty(); }
  constexpr bool hostile() const { return damage.has_value(); }
  constexpr bool armoured() const { return health > 1.0; }
  // Distance at which a windup begins.
  constexpr double attack_reach() const {
    if (attack_range) return *attack_range;
    return attack == AttackKind::Lunge ? 13.0 : 25.0;
  }
  constexpr double roam_or_default() const { return roam ? *roam : 23.0; }
  constexpr double flee_speed_or_default() const { return flee_speed ? *flee_speed : 1.25 * speed; }
  // Height at which a surface kind floats.
  constexpr double float_height() const {
    if (surface_y) return *surface_y;
    return id == "swimmer" ? -1.3 : 0.25;
  }

  // The row as a dictionary with `id` first; optional columns appear only
  // when the row has them. An empty record gives an empty dictionary.
  engine::Json to_json() const;

  // Builders for the table below.
  constexpr SpeciesRow attacks(AttackKind kind, double amount) const {
    SpeciesRow r = *this;
    r.attack = kind;
    r.damage = amount;
    return r;
  }
  constexpr SpeciesRow reach(double range) const {
    SpeciesRow r = *this;
    r.attack_range = range;
    return r;
  }
  constexpr SpeciesRow person(std::string_view role_, std::string_view behavior_) const {
    SpeciesRow r = *this;
    r.role = role_;
    r.behavior = behavior_;
    return r;
  }
  constexpr SpeciesRow floats(double y) const {
    SpeciesRow r = *this;
    r.surface_y = y;
    return r;
  }
  constexpr SpeciesRow roams(double range, double flee) const {
    SpeciesRow r = *this;
    r.roam = range;
    r.flee_speed = flee;
    return r;
  }
  constexpr SpeciesRow moves(Movement m) const {
    SpeciesRow r = *this;
    r.movement = m;
    return r;
  }
};

class WildLifeContent {
 public:
  WildLifeContent() = delete;

  static constexpr size_t SPECIES_COUNT = 50;
  static constexpr int64_t HASH_MASK = 0x7FFFFFFF;  // low 31 bits
  static constexpr int64_t HASH_MULTIPLIER = 0x45D9F3B;
  static constexpr int64_t SALT_MULTIPLIER = 104729;
  static constexpr int64_t MARINE_SALT = 11;
  static constexpr int64_t SURFACE_SALT = 23;
  static constexpr int64_t LAND_SALT = 37;
  static constexpr int64_t AIR_SALT = 53;

  // The table, in field-guide order.
  static const std::array<SpeciesRow, SPECIES_COUNT> SPECIES;

  // The row of a kind, or nullptr; index into SPECIES, or -1.
  static const SpeciesRow* find_species(std::string_view kind);
  static int64_t species_index(std::string_view kind);
  // A copy of the kind's row, or an empty record (`empty()` true).
  static SpeciesRow get_species(std::string_view kind);

  // Danger tier of a world point, 0 to 6.
  static double danger_at(engine::Vec2 point);

  // The hash pick: the same seed and spread value always give the same index.
  static int64_t hash_index(int64_t seed_value, int64_t salt, int64_t pool_size);
  // One entry of a non-empty pool ("" for an empty one).
  static std::string_view choose(std::span<const std::string_view> pool, int64_t seed_value, int64_t salt = 0);

  // The kind of a spawn slot of each layer.
  static std::string_view marine_kind(int64_t seed_value, engine::Vec2 point);
  static std::string_view surface_kind(int64_t seed_value, double x);
  static std::string_view land_kind(int64_t seed_value, std::string_view biome);
  static std::string_view air_kind(int64_t seed_value, int64_t band);

  // The pools the pickers draw from (the conditional entries included).
  static std::span<const std::string_view> marine_pool(engine::Vec2 point);
  static std::span<const std::string_view> surface_pool(double x);
  static std::span<const std::string_view> land_pool(std::string_view biome);
  static std::span<const std::string_view> air_pool(int64_t band);

  // Field-guide group: "people", "marine", "birds", "boats" or "orbit".
  static std::string_view category(std::string_view kind);
};

}  // namespace tavrik
