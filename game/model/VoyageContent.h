#pragma once
// The progression content of a voyage: shark forms, training tracks, gear,
// difficulties, the contract chain and the defaults of a new profile, plus the
// loadout builder that stacks them into the numbers the shark body uses.
//
// The tables are constant. Every lookup hands out a copy, so a reader that
// decorates a row (den statuses, contract progress) never changes the table.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"

namespace tavrik {

// One entry of a row's `stats`: a loadout key and its value. Keys ending in
// "_multiplier" are factors; "starting_growth" is an absolute amount.
struct StatValue {
  std::string key;
  double value = 0.0;
};

struct FormRow {
  std::string id;
  std::string name;
  std::string description;
  int64_t cost = 0;
  int64_t missions_required = 0;
  std::optional<std::string> requires_boss;
  std::optional<int64_t> treasures_required;
  std::optional<int64_t> regions_required;
  int64_t rank = 0;
  std::array<double, 3> tint{0.0, 0.0, 0.0};
  std::vector<StatValue> stats;

  // The row as a dictionary; optional columns appear only when the row has them.
  engine::Json to_json() const;
};

struct UpgradeRow {
  std::string id;
  std::string name;
  std::string description;
  std::array<int64_t, 4> costs{0, 0, 0, 0};
  int64_t max_level = 4;

  engine::Json to_json() const;
};

struct GearRow {
  std::string id;
  std::string name;
  std::string description;
  int64_t cost = 0;
  std::vector<StatValue> stats;
  bool boss_reward = false;                  // a guardian trophy, never sold
  std::optional<std::string> requires_boss;  // the guardian whose defeat grants it

  engine::Json to_json() const;
};

struct DifficultyRow {
  std::string id;
  std::string name;
  std::string description;
  double hunger_multiplier = 1.0;
  double damage_multiplier = 1.0;
  double reward_multiplier = 1.0;

  engine::Json to_json() const;
};

struct MissionRow {
  std::string id;
  std::string title;
  std::string description;
  std::string metric;  // key of the account statistics that measures progress
  int64_t target = 0;
  int64_t reward = 0;                     // Shore marks paid when claimed
  std::vector<std::string> requires_ids;  // "requires": contracts to claim first

  engine::Json to_json() const;
};

class VoyageContent {
 public:
  VoyageContent() = delete;

  static constexpr int64_t SCHEMA = 2;
  static constexpr std::string_view VERSION = "0.12.0";
  static constexpr std::string_view CURRENCY_NAME = "Shore marks";
  static constexpr std::string_view DEFAULT_FORM = "reef_spark";
  static constexpr std::string_view DEFAULT_DIFFICULTY = "breaker_run";
  static constexpr std::string_view NO_GEAR = "none";

  // The 14 loadout multipliers, in loadout order.
  static constexpr std::array<std::string_view, 14> MULTIPLIER_KEYS{
      "speed_multiplier",          "turn_multiplier",          "boost_multiplier",       "boost_drain_multiplier",
      "boost_recovery_multiplier", "bite_cooldown_multiplier", "bite_radius_multiplier", "hunger_multiplier",
      "damage_multiplier",         "food_multiplier",          "growth_multiplier",      "size_multiplier",
      "jump_multiplier",           "land_speed_multiplier"};
  static constexpr std::string_view STARTING_GROWTH_KEY = "starting_growth";
  // The six training tracks, in table order.
  static constexpr std::array<std::string_view, 6> UPGRADE_IDS{"bite",     "speed",      "boost",
                                                               "vitality", "metabolism", "breach"};

  // `sound`, `auto_bite`, `reduced_effects`, `hints` with their defaults.
  static engine::Json default_settings();

  // Whole tables in table order (copies).
  static std::vector<FormRow> forms();
  static std::vector<UpgradeRow> upgrades();
  static std::vector<GearRow> gear();
  static std::vector<DifficultyRow> difficulties();
  static std::vector<MissionRow> missions();
  // The contracts' table itself, in table order (no copy).
  static const std::vector<MissionRow>& mission_rows();
  // The tables under their content names (the same copies).
  static std::vector<FormRow> FORMS() { return forms(); }
  static std::vector<UpgradeRow> UPGRADES() { return upgrades(); }
  static std::vector<GearRow> GEAR() { return gear(); }
  static std::vector<DifficultyRow> DIFFICULTIES() { return difficulties(); }
  static std::vector<MissionRow> MISSIONS() { return missions(); }
  static engine::Json DEFAULT_SETTINGS() { return default_settings(); }

  // Ids in table order.
  static std::vector<std::string> form_ids();
  static std::vector<std::string> upgrade_ids();
  static std::vector<std::string> gear_ids();
  static std::vector<std::string> difficulty_ids();
  static std::vector<std::string> mission_ids();

  // Key lookups (copies); an unknown id gives nullopt.
  static std::optional<FormRow> form(std::string_view id);
  static std::optional<UpgradeRow> upgrade(std::string_view id);
  static std::optional<GearRow> gear_item(std::string_view id);
  static std::optional<DifficultyRow> difficulty(std::string_view id);
  // The table's own row (no copy), or null.
  static const DifficultyRow* difficulty_row(std::string_view id);
  static std::optional<MissionRow> mission(std::string_view id);

  static bool has_form(std::string_view id);
  static bool has_upgrade(std::string_view id);
  static bool has_gear(std::string_view id);
  static bool has_difficulty(std::string_view id);
  static bool has_mission(std::string_view id);

  static size_t form_count();
  static size_t upgrade_count();
  static size_t gear_count();
  static size_t difficulty_count();
  static size_t mission_count();

  // Stacks form, gear, training and difficulty of an account (any record
  // shaped like the profile's state; reads `selected_form`, `selected_gear`,
  // `difficulty` and `upgrades`) into a new loadout dictionary. Unknown ids
  // fall back to the defaults; nothing is clamped here.
  static engine::Json build_loadout(const engine::Json& account);
  // The starter loadout every crew shark swims with.
  static engine::Json crew_loadout();
};

}  // namespace tavrik
