/*
 * Holds the constant species table and turns a spawn slot's seed into a species id. A pick takes
 * two steps: a pool function narrows the candidates by place (danger, x, biome or height band),
 * then choose hashes the seed with the layer's salt into an index of that pool. The resulting text
 * id is resolved against SPECIES by a linear search. No mutable state is kept, so equal arguments
 * give equal picks, and the order and length of the pools are part of the outcome.
 */
#include "game/model/WildLifeContent.h"

#include <cmath>

namespace tavrik {

namespace {

constexpr Habitat W = Habitat::Water;
constexpr Habitat SU = Habitat::Surface;
constexpr Habitat L = Habitat::Land;
constexpr Habitat A = Habitat::Air;
constexpr Habitat SP = Habitat::Space;
constexpr AttackKind LUNGE = AttackKind::Lunge;
constexpr AttackKind INK = AttackKind::Ink;
constexpr AttackKind HARPOON = AttackKind::Harpoon;
constexpr AttackKind ORB = AttackKind::Orb;

// Fills the ten values that all rows share; whatever is not set here keeps SpeciesRow's default
// until a chained call such as attacks or moves adds it. Radius, speed and food are neighbouring
// doubles, as are required and health, so numbers given in the wrong order still compile.
constexpr SpeciesRow S(std::string_view id, std::string_view name, Habitat habitat, double radius, double speed,
                       double food, int64_t points, double required, double health, std::string_view color) {
  SpeciesRow r;
  r.id = id;
  r.name = name;
  r.habitat = habitat;
  r.radius = radius;
  r.speed = speed;
  r.food = food;
  r.points = points;
  r.required = required;
  r.health = health;
  r.color = color;
  return r;
}

}  // namespace

// Constant-initialised, so other files may read it during their own static set-up.
constinit const std::array<SpeciesRow, WildLifeContent::SPECIES_COUNT> WildLifeContent::SPECIES = {
    S("swimmer", "Swimmer", SU, 0.6, 1.5, 12, 110, 15, 1, "ffe599"),
    S("beachgoer", "Beachgoer", L, 0.65, 2.4, 15, 150, 25, 1, "ffad91"),
    S("scuba_diver", "Scuba diver", W, 0.65, 2.4, 17, 170, 40, 1, "f0da65"),
    S("skier", "Water skier", SU, 0.72, 11, 19, 230, 45, 1, "f295d7"),
    S("paraglider", "Paraglider", A, 1.1, 4.8, 22, 350, 65, 1, "ffc978"),
    S("gull", "Sea gull", A, 0.46, 6, 5, 70, 0, 1, "f5f5ea"),
    S("pelican", "Pelican", A, 0.8, 4.7, 12, 120, 15, 1, "ffd88c"),
    S("squid", "Ink squid", W, 0.9, 3.9, 16, 180, 85, 1, "be91ef").attacks(INK, 15),
    S("stingray", "Whiptail ray", W, 1.35, 4.7, 28, 300, 190, 1, "a2b9e5").attacks(LUNGE, 23),
    S("jellyfish", "Glowbell jelly", W, 0.78, 1.3, 10, 140, 70, 1, "efa7eb").attacks(INK, 18),
    S("octopus", "Reef octopus", W, 1.15, 2.4, 21, 240, 130, 1, "ec9b73").attacks(LUNGE, 19),
    S("lionfish", "Spined lionfish", W, 0.65, 2.8, 14, 160, 110, 1, "f29580").attacks(LUNGE, 21),
    S("barracuda", "Barracuda", W, 0.9, 7, 24, 260, 160, 1, "93c5d4").attacks(LUNGE, 24),
    S("reef_shark", "Reef hunter", W, 1.55, 6.7, 36, 420, 280, 1, "83baca").attacks(LUNGE, 29),
    S("hammerhead", "Hammerhead patrol", W, 1.8, 7.1, 42, 520, 430, 1, "9cacc9").attacks(LUNGE, 34),
    S("orca", "Orca", W, 2.4, 8, 65, 800, 680, 65, "a7bbcf").attacks(LUNGE, 39),
    S("sailboat", "Pleasure boat", SU, 2.4, 2, 35, 500, 180, 45, "84dccf"),
    S("jetski", "Jet ski", SU, 1.45, 11.5, 27, 380, 120, 30, "f5c264"),
    S("fishing_boat", "Harpoon trawler", SU, 2.7, 1.7, 45, 700, 260, 75, "ed896e").attacks(HARPOON, 29),
    S("ufo", "Survey saucer", SP, 2.2, 4.3, 55, 1000, 520, 80, "7bf3b7").attacks(ORB, 33),
    S("alien", "Orbit drifter", SP, 0.75, 2.2, 30, 550, 260, 1, "98f6af"),
    S("astronaut", "Lost astronaut", SP, 0.8, 1, 25, 450, 160, 1, "e6efff"),
    S("swimmer_woman", "Swimmer \u00b7 woman", SU, 0.62, 1.7, 12, 115, 15, 1, "f5b2dc")
        .person("swimmer", "swim")
        .floats(-1.3),
    S("surfer_man", "Surfer \u00b7 man", SU, 0.75, 5.6, 18, 205, 35, 1, "ffb170")
        .person("surfer", "surf")
        .floats(-0.05),
    S("surfer_woman", "Surfer \u00b7 woman", SU, 0.73, 6, 18, 210, 35, 1, "81dbce")
        .person("surfer", "surf")
        .floats(-0.05),
    S("lifeguard_man", "Lifeguard \u00b7 man", L, 0.68, 2.8, 16, 165, 30, 1, "ec756d")
        .person("lifeguard", "lifeguard")
        .roams(18, 5),
    S("lifeguard_woman", "Lifeguard \u00b7 woman", L, 0.68, 3, 16, 170, 30, 1, "f69786")
        .person("lifeguard", "lifeguard")
        .roams(18, 5),
    S("businessman", "Businessman", L, 0.68, 2.2, 17, 180, 30, 1, "7b91af").person("commuter", "commuter").roams(20, 5),
    S("businesswoman", "Businesswoman", L, 0.68, 2.4, 17, 185, 30, 1, "ae91b8")
        .person("commuter", "commuter")
        .roams(20, 5),
    S("fisher_man", "Fisher \u00b7 man", L, 0.68, 0.25, 18, 190, 35, 1, "bfdca6")
        .person("fishing", "fishing")
        .roams(3, 5),
    S("fisher_woman", "Fisher \u00b7 woman", L, 0.68, 0.3, 18, 195, 35, 1, "a4d7ce")
        .person("fishing", "fishing")
        .roams(3, 5),
    S("dockworker_man", "Dockworker \u00b7 man", L, 0.68, 1.7, 20, 210, 40, 1, "e4bb72")
        .person("dockworker", "dockworker")
        .roams(10, 5),
    S("dockworker_woman", "Dockworker \u00b7 woman", L, 0.68, 1.8, 20, 215, 40, 1, "d6d17e")
        .person("dockworker", "dockworker")
        .roams(10, 5),
    S("tourist_man", "Tourist \u00b7 man", L, 0.68, 1.8, 14, 145, 20, 1, "ead18c")
        .person("tourist", "tourist")
        .roams(22, 5),
    S("tourist_woman", "Tourist \u00b7 woman", L, 0.68, 2, 14, 150, 20, 1, "f3a6bc")
        .person("tourist", "tourist")
        .roams(22, 5),
    S("jogger_man", "Jogger \u00b7 man", L, 0.68, 5.2, 16, 195, 30, 1, "b8a6ef")
        .person("jogger", "jogger")
        .roams(34, 6.2),
    S("jogger_woman", "Jogger \u00b7 woman", L, 0.68, 5.5, 16, 200, 30, 1, "8aceda")
        .person("jogger", "jogger")
        .roams(34, 6.2),
    S("beach_vendor", "Beach vendor", L, 0.68, 0.2, 21, 225, 40, 1, "eebd88").person("vendor", "vendor").roams(2, 5),
    S("sailor", "Sailor", L, 0.68, 2.1, 19, 205, 35, 1, "9dafd6").person("sailor", "sailor").roams(14, 5),
    S("scuba_woman", "Scuba diver \u00b7 woman", W, 0.65, 2.7, 17, 175, 40, 1, "e69ad1").person("diver", "swim"),
    S("turtle", "Green turtle", W, 1.05, 2.1, 20, 190, 55, 1, "94bf89").moves(Movement::Glide),
    S("pufferfish", "Spotted puffer", W, 0.7, 1.5, 14, 165, 105, 1, "e3c68f").attacks(INK, 18).moves(Movement::Hover),
    S("moray", "Ribbon moray", W, 1.05, 4.8, 25, 280, 170, 1, "9cb171").attacks(LUNGE, 23).moves(Movement::Serpentine),
    S("manta", "Ocean manta", W, 2, 3.8, 38, 370, 220, 1, "839ebc").moves(Movement::Glide),
    S("marlin", "Blue marlin", W, 1.4, 8, 30, 340, 200, 1, "7dabd6").attacks(LUNGE, 25).moves(Movement::Dart),
    S("sunfish", "Ocean sunfish", W, 1.7, 1.3, 32, 290, 140, 1, "b2bebc").moves(Movement::Hover),
    S("crab", "Rock crab", W, 0.55, 1.2, 8, 95, 40, 1, "d78774").attacks(LUNGE, 12).reach(5.5).moves(Movement::Bottom),
    S("lobster", "Reef lobster", W, 0.65, 1.5, 13, 150, 90, 1, "c56e7e")
        .attacks(LUNGE, 17)
        .reach(6)
        .moves(Movement::Bottom),
    S("flying_fish", "Flying fish", A, 0.5, 8.1, 7, 105, 0, 1, "9adbf1").moves(Movement::Skim),
    S("cormorant", "Cormorant", A, 0.75, 6.4, 11, 125, 10, 1, "7d92a2").moves(Movement::Soar),
};

namespace {

// Order matters: marine_pool hands out a prefix of this array, so the two restricted kinds have to
// stay last, hammerhead before orca. Each id must match a SPECIES id exactly, since choose returns
// it without looking it up.
constexpr std::array<std::string_view, 19> MARINE_POOL = {
    "scuba_diver", "scuba_woman", "squid", "lionfish", "barracuda", "reef_shark", "octopus", "stingray", "jellyfish",
    "turtle", "pufferfish", "moray", "manta", "marlin", "sunfish", "crab", "lobster",
    // appended far along the coast or deep down
    "hammerhead", "orca"};
// The number of entries before hammerhead. Adding an unrestricted kind means placing it ahead of
// hammerhead and raising this by one; otherwise the prefix would cut off the wrong entry.
constexpr size_t MARINE_BASE = 17;

constexpr std::array<std::string_view, 8> SURFACE_POOL = {"swimmer",  "swimmer_woman", "surfer_man", "surfer_woman",
                                                          "sailboat", "skier",         "jetski",     "fishing_boat"};
// Leaves out only the last entry, fishing_boat, which surface_pool adds from x = 100 onward.
constexpr size_t SURFACE_BASE = 7;

constexpr std::array<std::string_view, 12> CITY_POOL = {
    "businessman", "businesswoman", "dockworker_man", "dockworker_woman", "fisher_man",   "fisher_woman",
    "sailor",      "tourist_man",   "tourist_woman",  "jogger_man",       "jogger_woman", "beach_vendor"};
constexpr std::array<std::string_view, 11> BEACH_POOL = {
    "beachgoer",    "lifeguard_man", "lifeguard_woman", "tourist_man",  "tourist_woman", "jogger_man",
    "jogger_woman", "beach_vendor",  "fisher_man",      "fisher_woman", "sailor"};
// Serves every biome text other than "city" and "beach", an empty or misspelled one included.
constexpr std::array<std::string_view, 5> OTHER_SHORE_POOL = {"tourist_man", "tourist_woman", "fisher_man",
                                                              "fisher_woman", "sailor"};

// Another prefix array: the first three kinds fly in every band, paraglider joins at band 1 and
// below, and flying_fish at band 0 alone.
constexpr std::array<std::string_view, 5> AIR_POOL = {"gull", "pelican", "cormorant", "paraglider", "flying_fish"};

}  // namespace

std::string_view habitat_text(Habitat habitat) {
  switch (habitat) {
    case Habitat::Water:
      return "water";
    case Habitat::Surface:
      return "surface";
    case Habitat::Land:
      return "land";
    case Habitat::Air:
      return "air";
    case Habitat::Space:
      return "space";
  }
  // Reached only by a value outside the enumerators. The switch has no default case, so compilers
  // that check enum switches can point out an enumerator added without a text.
  return "water";
}

// AttackKind::None gives an empty text rather than a word. The views point at string literals, so
// they stay valid for the whole run.
std::string_view attack_text(AttackKind attack) {
  switch (attack) {
    case AttackKind::None:
      return "";
    case AttackKind::Lunge:
      return "lunge";
    case AttackKind::Ink:
      return "ink";
    case AttackKind::Harpoon:
      return "harpoon";
    case AttackKind::Orb:
      return "orb";
  }
  return "";
}

std::string_view movement_text(Movement movement) {
  switch (movement) {
    case Movement::None:
      return "";
    case Movement::Bottom:
      return "bottom";
    case Movement::Serpentine:
      return "serpentine";
    case Movement::Glide:
      return "glide";
    case Movement::Hover:
      return "hover";
    case Movement::Skim:
      return "skim";
    case Movement::Dart:
      return "dart";
    case Movement::Soar:
      return "soar";
  }
  return "";
}

// Optional values are left out when absent instead of being written as null, so a reader has to
// test for the key. An empty row gives an empty object.
engine::Json SpeciesRow::to_json() const {
  engine::Json out = engine::Json::object();
  if (empty()) return out;
  out["id"] = std::string(id);
  out["name"] = std::string(name);
  out["habitat"] = std::string(habitat_text(habitat));
  out["radius"] = radius;
  out["speed"] = speed;
  out["food"] = food;
  out["points"] = points;
  out["required"] = required;
  out["health"] = health;
  out["color"] = std::string(color);
  // The attack's name is written only together with a damage value; a row without damage carries
  // neither key.
  if (damage) {
    out["damage"] = *damage;
    out["attack"] = std::string(attack_text(attack));
  }
  if (attack_range) out["attack_range"] = *attack_range;
  if (!role.empty()) out["role"] = std::string(role);
  if (!behavior.empty()) out["behavior"] = std::string(behavior);
  if (surface_y) out["surface_y"] = *surface_y;
  if (roam) out["roam"] = *roam;
  if (flee_speed) out["flee_speed"] = *flee_speed;
  if (movement != Movement::None) out["movement"] = std::string(movement_text(movement));
  return out;
}

// Compares ids exactly, case included, and returns -1 for an unknown kind, so check the sign
// before using the result as an index. The number is a position in SPECIES and changes if rows are
// reordered.
int64_t WildLifeContent::species_index(std::string_view kind) {
  for (size_t i = 0; i < SPECIES.size(); ++i) {
    if (SPECIES[i].id == kind) return static_cast<int64_t>(i);
  }
  return -1;
}

// The pointer leads into the constant table, so it never dangles and must not be freed; it is null
// for an unknown kind.
const SpeciesRow* WildLifeContent::find_species(std::string_view kind) {
  const int64_t i = species_index(kind);
  return i < 0 ? nullptr : &SPECIES[static_cast<size_t>(i)];
}

// Returns a copy, and a default-constructed row for an unknown kind, for callers that would rather
// not handle a null pointer.
SpeciesRow WildLifeContent::get_species(std::string_view kind) {
  const SpeciesRow* row = find_species(kind);
  return row ? *row : SpeciesRow{};
}

double WildLifeContent::danger_at(engine::Vec2 point) {
  // Height grows with y, so only the part more than 30 units below y = 0 counts as depth.
  const double depth = -point.y - 30.0;
  // At x = 2500 and y = -130 this is 2500 / 1250 + 100 / 100 = 3. The clamp comes after the sum,
  // so a negative x offsets depth: x = -1250 at the same y gives 0.
  return engine::clampd(point.x / 1250.0 + (depth > 0.0 ? depth : 0.0) / 100.0, 0.0, 6.0);
}

// Maps a seed and salt to an index from 0 to pool_size - 1, or -1 for an empty pool. Slots rely on
// it to hold the same creature at each spawn, so changing a constant, a shift or the number of
// rounds reshuffles the whole coast.
int64_t WildLifeContent::hash_index(int64_t seed_value, int64_t salt, int64_t pool_size) {
  if (pool_size <= 0) return -1;
  // The salt product wraps like two's complement instead of overflowing; only
  // its low 31 bits survive the mask anyway.
  const auto salted = static_cast<int64_t>(static_cast<uint64_t>(salt) * static_cast<uint64_t>(SALT_MULTIPLIER));
  // Masking also clears the sign, so negative seeds are fine and the final remainder cannot be
  // negative. Seeds that differ only above the low 31 bits give the same index.
  int64_t mixed = (seed_value ^ salted) & HASH_MASK;
  // A 31-bit value times the 27-bit multiplier fits in 58 bits: no overflow.
  mixed = ((mixed ^ (mixed >> 16)) * HASH_MULTIPLIER) & HASH_MASK;
  // A product carries bits only upward, so each round first folds the high half down onto the low
  // half. The second round spreads small seed differences further.
  mixed = ((mixed ^ (mixed >> 16)) * HASH_MULTIPLIER) & HASH_MASK;
  // One last fold without a product, so that the top bits also affect the low ones, which matter
  // most to the remainder.
  mixed = (mixed ^ (mixed >> 16)) & HASH_MASK;
  // The pool's length takes part in the pick: a mixed value of 100 gives index 15 (crab) in a
  // marine pool of 17, but index 10 (pufferfish) in one of 18.
  return mixed % pool_size;
}

// An empty pool gives an empty view, which matches no species id.
std::string_view WildLifeContent::choose(std::span<const std::string_view> pool, int64_t seed_value, int64_t salt) {
  const int64_t i = hash_index(seed_value, salt, static_cast<int64_t>(pool.size()));
  return i < 0 ? std::string_view{} : pool[static_cast<size_t>(i)];
}

std::span<const std::string_view> WildLifeContent::marine_pool(engine::Vec2 point) {
  const double danger = danger_at(point);
  size_t n = MARINE_BASE;
  // Both limits are strict. In shallow water x = 1250 gives danger 1.0 and still 17 kinds, x =
  // 1875 gives 1.5 and adds hammerhead, and x = 3125 gives 2.5 and adds orca. The tests are nested
  // because a prefix cannot include orca without hammerhead.
  if (danger > 1.0) {
    ++n;
    if (danger > 2.0) ++n;
  }
  return {MARINE_POOL.data(), n};
}

std::span<const std::string_view> WildLifeContent::surface_pool(double x) {
  return {SURFACE_POOL.data(), x >= 100.0 ? SURFACE_BASE + 1 : SURFACE_BASE};
}

std::span<const std::string_view> WildLifeContent::land_pool(std::string_view biome) {
  if (biome == "city") return CITY_POOL;
  if (biome == "beach") return BEACH_POOL;
  return OTHER_SHORE_POOL;
}

std::span<const std::string_view> WildLifeContent::air_pool(int64_t band) {
  size_t n = 3;
  // Band 0 gets five kinds, band 1 four, and band 2 and above three. A negative band passes this
  // test but not the next, so it gets four, without flying_fish.
  if (band <= 1) {
    ++n;
    if (band == 0) ++n;
  }
  return {AIR_POOL.data(), n};
}

// The point matters only through the pool's length, so one seed keeps its kind within a danger
// tier but may change it where danger passes 1 or 2.
std::string_view WildLifeContent::marine_kind(int64_t seed_value, engine::Vec2 point) {
  return choose(marine_pool(point), seed_value, MARINE_SALT);
}

std::string_view WildLifeContent::surface_kind(int64_t seed_value, double x) {
  return choose(surface_pool(x), seed_value, SURFACE_SALT);
}

std::string_view WildLifeContent::land_kind(int64_t seed_value, std::string_view biome) {
  return choose(land_pool(biome), seed_value, LAND_SALT);
}

std::string_view WildLifeContent::air_kind(int64_t seed_value, int64_t band) {
  return choose(air_pool(band), seed_value, AIR_SALT);
}

std::string_view WildLifeContent::category(std::string_view kind) {
  const SpeciesRow* row = find_species(kind);
  // Unknown kinds are sorted as marine, and this has to come before the row is read.
  if (!row) return "marine";
  // Tested ahead of the name lists, so whatever lives in space is orbit, the astronaut included.
  if (row->habitat == Habitat::Space) return "orbit";
  if (kind == "sailboat" || kind == "fishing_boat" || kind == "jetski") return "boats";
  // Birds are listed by name because the air habitat also holds the paraglider, who counts as a
  // person, and flying_fish, which falls through to marine. A new boat or bird missing from these
  // lists would also end up as marine, unless it has a role.
  if (kind == "gull" || kind == "pelican" || kind == "cormorant") return "birds";
  // Rows built with person carry a role and need no entry here; the five people without one are
  // named one by one.
  if (!row->role.empty() || kind == "swimmer" || kind == "beachgoer" || kind == "scuba_diver" || kind == "skier" ||
      kind == "paraglider") {
    return "people";
  }
  return "marine";
}

}  // namespace tavrik
