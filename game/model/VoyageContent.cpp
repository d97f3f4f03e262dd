/*
 * Keeps the voyage's forms, training tracks, gear, difficulties and contracts in constant tables
 * and turns an account's choices into one loadout of numbers. Each table is a function-local
 * static behind an accessor, and the small templates below it serve the public lookups, id lists
 * and existence tests. The to_json methods write single rows as dictionaries. build_loadout picks
 * a form, a gear item and a difficulty, starts from neutral multipliers, then folds in form, gear,
 * training and difficulty in that order. Nothing here changes the account or the tables.
 */
#include "game/model/VoyageContent.h"

#include <cmath>

namespace tavrik {

using engine::Json;

namespace {

// Writes a row's stats as an object keyed by stat name; a row without stats gives an empty object,
// not null. Only starting growth can become an integer: 45.0 is written as 45, while a size
// multiplier of 1.2 stays a double. The trunc test leaves a fractional growth amount as it is
// instead of cutting it.
Json stats_json(const std::vector<StatValue>& stats) {
  Json out = Json::object();
  for (const StatValue& s : stats) {
    // Starting growth is an amount of food, kept whole in the tables.
    if (s.key == VoyageContent::STARTING_GROWTH_KEY && std::trunc(s.value) == s.value)
      out[s.key] = static_cast<int64_t>(s.value);
    else out[s.key] = s.value;
  }
  return out;
}

// Rows are filled by position, so the columns follow the member order of FormRow and an unused
// requirement still needs its nullopt. For gullbreaker that reads cost 580, no missions, no boss,
// no treasures, 6 regions, rank 2. The percentages in a description are plain text and must be
// kept in step with the stats: "18% more bite reach" is 1.18 and "10% less damage taken" is 0.9.
// Accounts store these ids, so a renamed form makes a saved selection fall back to the default.
const std::vector<FormRow>& form_table() {
  static const std::vector<FormRow> table{
      {"reef_spark",
       "Reef Spark",
       "A nimble, balanced first form for learning the coast.",
       0,
       0,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       0,
       {0.29, 0.56, 0.66},
       {}},
      {"cobalt_dash",
       "Cobalt Dash",
       "A smaller, faster form with sharper turns and a slightly slower bite.",
       140,
       2,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       1,
       {0.23, 0.43, 0.86},
       {{"speed_multiplier", 1.15},
        {"turn_multiplier", 1.12},
        {"size_multiplier", 0.94},
        {"bite_cooldown_multiplier", 1.06}}},
      {"ironwake",
       "Ironwake",
       "A broad, sturdy form. Begin with more growth and bite reach; cruise a little slower.",
       320,
       5,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       2,
       {0.4, 0.48, 0.54},
       {{"size_multiplier", 1.2},
        {"starting_growth", 45},
        {"damage_multiplier", 0.88},
        {"speed_multiplier", 0.94},
        {"bite_radius_multiplier", 1.1}}},
      {"sunken_crown",
       "Sunken Crown",
       "A large, powerful form with a quicker bite and a bigger appetite.",
       680,
       8,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       3,
       {0.65, 0.47, 0.23},
       {{"size_multiplier", 1.32},
        {"starting_growth", 110},
        {"speed_multiplier", 1.05},
        {"damage_multiplier", 0.85},
        {"hunger_multiplier", 1.12},
        {"bite_cooldown_multiplier", 0.9}}},
      {"breaker_maw",
       "Breaker Maw",
       "A coral-armored form with 18% more bite reach and 10% less damage taken. Larger body; 4% slower "
       "cruise.",
       400,
       0,
       std::string("barnacle_baron"),
       2,
       std::nullopt,
       2,
       {0.83, 0.4, 0.31},
       {{"size_multiplier", 1.16},
        {"starting_growth", 60},
        {"bite_radius_multiplier", 1.18},
        {"damage_multiplier", 0.9},
        {"speed_multiplier", 0.96}}},
      {"abyssal_crown",
       "Abyssal Crown",
       "A violet deepwater form: 12% faster boost, 10% quicker bites and 10% less damage taken. Its "
       "larger body needs 10% more food.",
       900,
       0,
       std::string("lantern_leviathan"),
       6,
       std::nullopt,
       3,
       {0.56, 0.36, 0.84},
       {{"size_multiplier", 1.27},
        {"starting_growth", 105},
        {"boost_multiplier", 1.12},
        {"bite_cooldown_multiplier", 0.9},
        {"damage_multiplier", 0.9},
        {"hunger_multiplier", 1.1}}},
      {"gullbreaker",
       "Gullbreaker",
       "A light seafoam form: 10% faster cruise, 18% more breach launch speed and 15% faster movement "
       "on land.",
       580,
       0,
       std::nullopt,
       std::nullopt,
       6,
       2,
       {0.29, 0.77, 0.67},
       {{"size_multiplier", 0.94},
        {"speed_multiplier", 1.1},
        {"jump_multiplier", 1.18},
        {"land_speed_multiplier", 1.15}}},
      {"voidwake",
       "Voidwake",
       "An indigo frontier form: 14% faster boost, 32% more breach launch speed and 30% faster land "
       "movement. Hunger drains 12% faster.",
       1200,
       0,
       std::nullopt,
       std::nullopt,
       10,
       3,
       {0.35, 0.33, 0.72},
       {{"size_multiplier", 1.1},
        {"boost_multiplier", 1.14},
        {"jump_multiplier", 1.32},
        {"land_speed_multiplier", 1.3},
        {"hunger_multiplier", 1.12}}},
  };
  // The table is built on the first call and lives until the program ends, so references and row
  // pointers taken from it stay valid. Being built on demand, it is also ready for code that runs
  // during static initialisation.
  return table;
}

// These rows hold the texts and costs only. The effect of a level is written as a factor in
// build_loadout, so a changed percentage has to be edited in both places. The four costs match
// max_level and the cap of 4 in training_level. A new track also needs its id in UPGRADE_IDS, from
// which a new profile takes its starting levels, and a multiply line in build_loadout.
const std::vector<UpgradeRow>& upgrade_table() {
  static const std::vector<UpgradeRow> table{
      {"bite",
       "Bite training",
       "Each level makes bites 6% quicker and increases bite reach by 4%.",
       {60, 110, 180, 280},
       4},
      {"speed", "Cruise training", "Each level adds 5% cruise speed and 2% turning response.", {60, 110, 180, 280}, 4},
      {"boost",
       "Boost training",
       "Each level reduces boost energy drain by 7% and improves recovery by 5%.",
       {60, 110, 180, 280},
       4},
      {"vitality", "Vitality training", "Each level reduces incoming damage by 4%.", {60, 110, 180, 280}, 4},
      {"metabolism", "Metabolism training", "Each level reduces hunger drain by 5%.", {60, 110, 180, 280}, 4},
      {"breach",
       "Breach training",
       "Each level adds 12% vertical launch speed and 8% movement speed on land. Enter a breach faster "
       "to jump higher.",
       {90, 160, 260, 390},
       4},
  };
  return table;
}

// The "none" row is a real item with no stats, which lets build_loadout treat an empty gear slot
// like any other gear. The last three rows are trophies: they cost 0, set boss_reward and name the
// boss they depend on, while the sold items cost 90 and name none.
const std::vector<GearRow>& gear_table() {
  static const std::vector<GearRow> table{
      {"none", "No gear", "Swim with your form's natural traits.", 0, {}, false, std::nullopt},
      {"foam_gills",
       "Foam Gills",
       "A little breathing room: hunger drains 8% slower.",
       90,
       {{"hunger_multiplier", 0.92}},
       false,
       std::nullopt},
      {"iron_tags",
       "Iron Tags",
       "A small defensive perk: incoming damage is reduced by 8%.",
       90,
       {{"damage_multiplier", 0.92}},
       false,
       std::nullopt},
      {"drift_fins",
       "Drift Fins",
       "Turn 12% more responsively around reefs and larger predators.",
       90,
       {{"turn_multiplier", 1.12}},
       false,
       std::nullopt},
      {"glow_lure",
       "Glow Lure",
       "Meals provide 10% more nourishment.",
       90,
       {{"food_multiplier", 1.1}},
       false,
       std::nullopt},
      {"baron_shell",
       "Baron Shell",
       "The Baron's trophy reduces incoming damage by 20%.",
       0,
       {{"damage_multiplier", 0.8}},
       true,
       std::string("barnacle_baron")},
      {"dredger_fins",
       "Dredger Fins",
       "Ironjaw's trophy uses 20% less boost energy and boosts 12% faster.",
       0,
       {{"boost_drain_multiplier", 0.8}, {"boost_multiplier", 1.12}},
       true,
       std::string("ironjaw_dredger")},
      {"lantern_heart",
       "Lantern Heart",
       "The Leviathan's trophy gives 20% more nourishment and drains hunger 10% slower.",
       0,
       {{"food_multiplier", 1.2}, {"hunger_multiplier", 0.9}},
       true,
       std::string("lantern_leviathan")},
  };
  return table;
}

// The three numbers closing a row are the hunger, damage and reward multipliers, in that order.
// Breaker Run is 1.0 throughout, so the default difficulty leaves a loadout's numbers unchanged.
const std::vector<DifficultyRow>& difficulty_table() {
  static const std::vector<DifficultyRow> table{
      {"slack_tide", "Slack Tide", "A gentler appetite and softer hits while learning the coast.", 0.68, 0.75, 0.85},
      {"breaker_run", "Breaker Run", "The intended coastal challenge: feed, explore and watch your next meal.", 1.0,
       1.0, 1.0},
      {"black_current", "Black Current", "Faster hunger and harder hits, with greater rewards for earned progress.",
       1.32, 1.3, 1.25},
  };
  return table;
}

const std::vector<MissionRow>& mission_table() {
  // The lambda runs once and lets the rows be edited before they become the constant table,
  // because the requirements are filled in from the row order.
  static const std::vector<MissionRow> table = [] {
    // The two numbers in a row are target and reward. Targets use the unit of their metric:
    // "survive" counts seconds, so three minutes is 180 and ten minutes is 600. Several contracts
    // share a metric with rising targets, such as "visited" at 2, 6, 10 and 12. Row order carries
    // meaning: the first contract requires nothing, stretch_fins requires first_feast, and
    // inserting or moving a row changes what its neighbours require.
    std::vector<MissionRow> rows{
        {"first_feast", "First feast", "Eat 12 creatures across your voyages.", "meals", 12, 30, {}},
        {"stretch_fins", "Stretch your fins", "Discover two different coastal regions.", "visited", 2, 35, {}},
        {"bright_find", "A bright find", "Find your first unique Tidepearl.", "pearls", 1, 40, {}},
        {"score_current", "Ride the score current", "Reach 1,800 points in a single voyage.", "score", 1800, 45, {}},
        {"stay_afloat", "Still swimming", "Survive three minutes in one voyage.", "survive", 180, 45, {}},
        {"turn_tables",
         "Turn the tables",
         "Eat three creatures that were once threats. Grow until they are edible.",
         "predators",
         3,
         60,
         {}},
        {"hidden_coast",
         "The coast between the lines",
         "Discover three different landmarks, challenges or hidden sites.",
         "sites",
         3,
         65,
         {}},
        {"coastal_route", "Coast to coast", "Discover six different coastal regions.", "visited", 6, 75, {}},
        {"pearl_keeper", "Keeper of the Tidepearls", "Find six unique Tidepearls.", "pearls", 6, 90, {}},
        {"shoal_banquet", "The shoal banquet", "Eat 120 creatures across your voyages.", "meals", 120, 100, {}},
        {"deep_pressure",
         "Pressure from below",
         "Eat 12 former threats across your voyages.",
         "predators",
         12,
         120,
         {}},
        {"long_wake", "A very long wake", "Survive ten minutes in one voyage.", "survive", 600, 150, {}},
        {"breaker_of_tyrants", "Breaker of tyrants", "Defeat your first coastal boss.", "bosses", 1, 90, {}},
        {"relic_route", "The relic route", "Recover four different expedition treasures.", "treasures", 4, 120, {}},
        {"coastal_champion", "Coastal champion", "Defeat all three coastal bosses.", "bosses", 3, 180, {}},
        {"wild_horizon", "Beyond the old charts", "Discover ten different coastal regions.", "visited", 10, 200, {}},
        {"whole_coast", "End of the horizon", "Discover all twelve coastal regions.", "visited", 12, 260, {}},
    };
    // The contracts form one chain: each requires the one before it.
    for (size_t i = 1; i < rows.size(); ++i) rows[i].requires_ids.push_back(rows[i - 1].id);
    return rows;
  }();
  return table;
}

// Gives a pointer into the table itself, or null for an unknown id. The pointer lasts only as long
// as the vector, so pass one of the static tables and never a temporary copy.
template <typename Row>
const Row* row_of(const std::vector<Row>& table, std::string_view id) {
  // A plain scan in table order: ids are compared exactly, including case, and the first match
  // would win if an id appeared twice.
  for (const Row& row : table)
    if (row.id == id) return &row;
  return nullptr;
}

// Copies the matching row, strings and stats included, so the caller may change its result without
// touching the table.
template <typename Row>
std::optional<Row> find_row(const std::vector<Row>& table, std::string_view id) {
  if (const Row* row = row_of(table, id)) return *row;
  return std::nullopt;
}

// Answers the same question as row_of without copying a row. An empty id gives false, since no
// table has a row with one.
template <typename Row>
bool has_row(const std::vector<Row>& table, std::string_view id) {
  for (const Row& row : table)
    if (row.id == id) return true;
  return false;
}

// Keeps table order, which VoyageSave relies on for nothing but the order of its id filters; a new
// row therefore reaches those filters without further edits.
template <typename Row>
std::vector<std::string> ids_of(const std::vector<Row>& table) {
  std::vector<std::string> ids;
  ids.reserve(table.size());
  for (const Row& row : table) ids.push_back(row.id);
  return ids;
}

// Form and gear stats: starting growth replaces, every other key multiplies.
void apply_stats(Json& loadout, const std::vector<StatValue>& stats) {
  // The form's stats are applied before the gear's. Products do not depend on that order, but
  // starting growth does: a later list that carried it would overwrite the earlier amount.
  for (const StatValue& s : stats) {
    if (s.key == VoyageContent::STARTING_GROWTH_KEY) {
      loadout[s.key] = s.value;
    } else {
      // A key that is not there yet counts as 1.0. With sunken_crown and foam_gills, hunger goes
      // from 1.0 to 1.12 and then to 1.12 * 0.92 = 1.0304.
      const double current = engine::number_or(loadout, s.key, 1.0);
      loadout[s.key] = current * s.value;
    }
  }
}

// Scales one loadout entry in place. Factors compound instead of adding up, so two reductions of
// 10% leave 0.81, not 0.8.
void multiply(Json& loadout, std::string_view key, double factor) {
  loadout[std::string(key)] = engine::number_or(loadout, key, 1.0) * factor;
}

// A training level: a number cut to a whole level and held within 0..4;
// anything else counts as level 0.
int64_t training_level(const Json& upgrades, std::string_view id) {
  const Json* v = engine::find_key(upgrades, id);
  if (!v) return 0;
  const std::optional<double> n = engine::as_number(*v);
  if (!n) return 0;
  // The value is held in range before the cast, because converting a double that int64_t cannot
  // represent is undefined. A stored 2.9 becomes 2, 7 becomes 4 and -1 becomes 0.
  const double held = engine::clampd(std::trunc(*n), 0.0, 4.0);
  return static_cast<int64_t>(held);
}

// Returns the stored id unchecked, or the fallback when there is no text to read. The caller still
// has to test it against its table.
std::string selected_id(const Json& account, std::string_view key, std::string_view fallback) {
  return engine::text_or(account, key, fallback);
}

}  // namespace

// Optional requirements are left out instead of written as null, so a reader has to test for the
// key. The stats go through stats_json, which is why starting growth shows up as a whole number
// here.
Json FormRow::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["description"] = description;
  out["cost"] = cost;
  out["missions_required"] = missions_required;
  if (requires_boss) out["requires_boss"] = *requires_boss;
  if (treasures_required) out["treasures_required"] = *treasures_required;
  if (regions_required) out["regions_required"] = *regions_required;
  out["rank"] = rank;
  out["tint"] = Json::array({tint[0], tint[1], tint[2]});
  out["stats"] = stats_json(stats);
  return out;
}

Json UpgradeRow::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["description"] = description;
  // The elements are named one by one, so a longer costs array would need this line extended too.
  out["costs"] = Json::array({costs[0], costs[1], costs[2], costs[3]});
  out["max_level"] = max_level;
  return out;
}

Json GearRow::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["description"] = description;
  out["cost"] = cost;
  out["stats"] = stats_json(stats);
  // Written only when true: a missing boss_reward key means the item is not a trophy.
  if (boss_reward) out["boss_reward"] = true;
  if (requires_boss) out["requires_boss"] = *requires_boss;
  return out;
}

Json DifficultyRow::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["name"] = name;
  out["description"] = description;
  out["hunger_multiplier"] = hunger_multiplier;
  out["damage_multiplier"] = damage_multiplier;
  out["reward_multiplier"] = reward_multiplier;
  return out;
}

Json MissionRow::to_json() const {
  Json out = Json::object();
  out["id"] = id;
  out["title"] = title;
  out["description"] = description;
  out["metric"] = metric;
  out["target"] = target;
  out["reward"] = reward;
  // The array is created before the loop so that the first contract, which requires nothing, still
  // shows an empty list instead of null or a missing key. The member is called requires_ids
  // because "requires" is a keyword from C++20 on.
  out["requires"] = Json::array();
  for (const std::string& r : requires_ids) out["requires"].push_back(r);
  return out;
}

// Builds a new object on each call, so a profile can change its settings without affecting the
// defaults of the next one.
Json VoyageContent::default_settings() {
  Json out = Json::object();
  out["sound"] = true;
  out["auto_bite"] = true;
  out["reduced_effects"] = false;
  out["hints"] = true;
  return out;
}

std::vector<FormRow> VoyageContent::forms() { return form_table(); }
std::vector<UpgradeRow> VoyageContent::upgrades() { return upgrade_table(); }
std::vector<GearRow> VoyageContent::gear() { return gear_table(); }
std::vector<DifficultyRow> VoyageContent::difficulties() { return difficulty_table(); }
std::vector<MissionRow> VoyageContent::missions() { return mission_table(); }
// Avoids copying every contract with its strings; the reference stays valid for the rest of the
// program.
const std::vector<MissionRow>& VoyageContent::mission_rows() { return mission_table(); }

std::vector<std::string> VoyageContent::form_ids() { return ids_of(form_table()); }
std::vector<std::string> VoyageContent::upgrade_ids() { return ids_of(upgrade_table()); }
std::vector<std::string> VoyageContent::gear_ids() { return ids_of(gear_table()); }
std::vector<std::string> VoyageContent::difficulty_ids() { return ids_of(difficulty_table()); }
std::vector<std::string> VoyageContent::mission_ids() { return ids_of(mission_table()); }

std::optional<FormRow> VoyageContent::form(std::string_view id) { return find_row(form_table(), id); }
std::optional<UpgradeRow> VoyageContent::upgrade(std::string_view id) { return find_row(upgrade_table(), id); }
std::optional<GearRow> VoyageContent::gear_item(std::string_view id) { return find_row(gear_table(), id); }
std::optional<DifficultyRow> VoyageContent::difficulty(std::string_view id) { return find_row(difficulty_table(), id); }
// For callers that only read a row. It also gives access to reward_multiplier, which build_loadout
// does not put into the loadout.
const DifficultyRow* VoyageContent::difficulty_row(std::string_view id) { return row_of(difficulty_table(), id); }
std::optional<MissionRow> VoyageContent::mission(std::string_view id) { return find_row(mission_table(), id); }

bool VoyageContent::has_form(std::string_view id) { return has_row(form_table(), id); }
bool VoyageContent::has_upgrade(std::string_view id) { return has_row(upgrade_table(), id); }
bool VoyageContent::has_gear(std::string_view id) { return has_row(gear_table(), id); }
bool VoyageContent::has_difficulty(std::string_view id) { return has_row(difficulty_table(), id); }
bool VoyageContent::has_mission(std::string_view id) { return has_row(mission_table(), id); }

size_t VoyageContent::form_count() { return form_table().size(); }
size_t VoyageContent::upgrade_count() { return upgrade_table().size(); }
size_t VoyageContent::gear_count() { return gear_table().size(); }
size_t VoyageContent::difficulty_count() { return difficulty_table().size(); }
size_t VoyageContent::mission_count() { return mission_table().size(); }

// Works on a fresh dictionary and only reads the account. Ids are tested for being in the tables,
// not for being owned, and the result holds every multiplier key whatever the account contains.
Json VoyageContent::build_loadout(const Json& account) {
  // The fallback is applied twice for each choice: selected_id covers a missing entry, and the
  // table test below covers an id that no row has.
  std::string form_id = selected_id(account, "selected_form", DEFAULT_FORM);
  if (!has_form(form_id)) form_id = std::string(DEFAULT_FORM);
  std::string difficulty_id = selected_id(account, "difficulty", DEFAULT_DIFFICULTY);
  if (!has_difficulty(difficulty_id)) difficulty_id = std::string(DEFAULT_DIFFICULTY);
  std::string gear_id = selected_id(account, "selected_gear", NO_GEAR);
  if (!has_gear(gear_id)) gear_id = std::string(NO_GEAR);

  // The optionals are dereferenced without a test because each id has just been found in its table
  // or replaced by a default. This needs DEFAULT_FORM, NO_GEAR and DEFAULT_DIFFICULTY to stay ids
  // of real rows; renaming one only in its table would dereference an empty optional.
  const FormRow form_row = *form(form_id);
  const GearRow gear_row = *gear_item(gear_id);
  const DifficultyRow difficulty_row = *difficulty(difficulty_id);

  Json loadout = Json::object();
  loadout["form_id"] = form_id;
  loadout["shark_id"] = form_id;
  loadout["form_name"] = form_row.name;
  loadout["rank"] = form_row.rank;
  loadout["tint"] = Json::array({form_row.tint[0], form_row.tint[1], form_row.tint[2]});
  loadout["gear_id"] = gear_id;
  loadout["difficulty"] = difficulty_id;
  for (std::string_view key : MULTIPLIER_KEYS) {
    // Growth starts at 0.7 and the others at 1.0. No form, gear, training or difficulty step
    // touches growth_multiplier, so it is 0.7 in every finished loadout. Seeding all keys here
    // must come before apply_stats, or the form's starting growth would be reset to 0.
    loadout[std::string(key)] = key == "growth_multiplier" ? 0.7 : 1.0;
    // Starting growth sits between the growth and size multipliers.
    if (key == "growth_multiplier") loadout[std::string(STARTING_GROWTH_KEY)] = 0.0;
  }

  apply_stats(loadout, form_row.stats);
  apply_stats(loadout, gear_row.stats);

  // Static so that the reference below has something lasting to bind to. An account whose upgrades
  // are missing or not an object then reads as level 0 in every track, and no levels are copied.
  static const Json no_levels = Json::object();
  const Json* found = engine::find_key(account, "upgrades");
  const Json& levels = found && found->is_object() ? *found : no_levels;
  const double breach = static_cast<double>(training_level(levels, "breach"));
  const double bite = static_cast<double>(training_level(levels, "bite"));
  const double speed = static_cast<double>(training_level(levels, "speed"));
  const double boost = static_cast<double>(training_level(levels, "boost"));
  const double vitality = static_cast<double>(training_level(levels, "vitality"));
  const double metabolism = static_cast<double>(training_level(levels, "metabolism"));

  // Each level adds or removes a fixed share of the base, and the result multiplies what form and
  // gear left. At level 4 breach gives jump 1.48 and land speed 1.32, and bite gives cooldown 0.76
  // and reach 1.16. The cap of 4 also keeps the reducing factors positive: the lowest is boost
  // drain at 0.72.
  multiply(loadout, "jump_multiplier", 1.0 + 0.12 * breach);
  multiply(loadout, "land_speed_multiplier", 1.0 + 0.08 * breach);
  multiply(loadout, "bite_cooldown_multiplier", 1.0 - 0.06 * bite);
  multiply(loadout, "bite_radius_multiplier", 1.0 + 0.04 * bite);
  multiply(loadout, "speed_multiplier", 1.0 + 0.05 * speed);
  multiply(loadout, "turn_multiplier", 1.0 + 0.02 * speed);
  multiply(loadout, "boost_drain_multiplier", 1.0 - 0.07 * boost);
  multiply(loadout, "boost_recovery_multiplier", 1.0 + 0.05 * boost);
  multiply(loadout, "damage_multiplier", 1.0 - 0.04 * vitality);
  multiply(loadout, "hunger_multiplier", 1.0 - 0.05 * metabolism);

  // Difficulty scales the finished hunger and damage values. Ironwake with iron_tags, vitality 2
  // and black_current takes 0.88 * 0.92 * 0.92 * 1.3, about 0.968 of the base damage.
  multiply(loadout, "hunger_multiplier", difficulty_row.hunger_multiplier);
  multiply(loadout, "damage_multiplier", difficulty_row.damage_multiplier);
  return loadout;
}

// Goes through build_loadout so that crew sharks carry the same set of keys as a player. The
// default form has no stats, "none" adds nothing and the default difficulty is neutral, so every
// multiplier is 1.0 except growth at 0.7, and starting growth is 0.
Json VoyageContent::crew_loadout() {
  Json account = Json::object();
  account["selected_form"] = std::string(DEFAULT_FORM);
  account["difficulty"] = std::string(DEFAULT_DIFFICULTY);
  account["selected_gear"] = std::string(NO_GEAR);
  account["upgrades"] = Json::object();
  return build_loadout(account);
}

}  // namespace tavrik
