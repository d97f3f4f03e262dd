/*
 * Turns fish and wildlife into positional JSON rows and back. Packing starts from dictionaries or
 * from live records, and the write functions put out the same columns as text. On the receiving
 * side a row has to pass checks on its length, texts and numbers before it is used, and the rest
 * become fish records, a dictionary or a direct replica update. Nothing is kept between calls.
 * Column positions are the contract, so packers, writers, number tables and readers have to change
 * together.
 */
#include "game/hunt/CrewSnapshot.h"

#include <cmath>

#include "game/model/CoastRows.h"
#include "game/model/WildLife.h"
#include "game/model/WildLifeContent.h"

namespace tavrik {

using engine::Json;

namespace {

// Columns of a fish row that must hold numbers; the gaps 1, 9 and 11 are the species, state and
// owner texts, which unpack_fish checks itself.
constexpr int FISH_NUMBERS[] = {0, 2, 3, 4, 5, 6, 7, 8, 10};
// Columns 0, 1 and 8 are the id, kind and state texts, and the optional 17 is a pair that
// _actor_row_kind checks on its own.
constexpr int ACTOR_NUMBERS[] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};

double num(const Json& v) { return v.get<double>(); }

const Json* point_at(const Json& object, std::string_view key) {
  const Json* v = engine::find_key(object, key);
  return v && v->is_array() && v->size() == 2 ? v : nullptr;
}

// A coordinate of a fish dictionary's [x, y] member, rounded; 0 when missing.
double coordinate(const Json& object, std::string_view key, size_t index) {
  const Json* p = point_at(object, key);
  if (!p) return 0.0;
  const Json& v = (*p)[index];
  return v.is_number() ? CrewSnapshot::_q(v.get<double>()) : 0.0;
}

double real_of(const Json& object, std::string_view key) {
  const Json* v = engine::find_key(object, key);
  return v && v->is_number() ? CrewSnapshot::_q(v->get<double>()) : 0.0;
}

// The clamp comes before the cast because converting a double outside the range of int64_t is
// undefined. Its bound stays under 2^53 (about 9.007e15), where doubles still hold every whole
// number. Fractions drop towards zero, so -2.7 gives -2; missing, non-numeric and non-finite
// values give 0.
int64_t whole_of(const Json& object, std::string_view key) {
  const Json* v = engine::find_key(object, key);
  if (!v || !v->is_number()) return 0;
  const double d = v->get<double>();
  return std::isfinite(d) ? int64_t(std::trunc(engine::clampd(d, -9.0e15, 9.0e15))) : 0;
}

// A row built in place: no initializer-list copies, one allocation for the list.
Json new_row(size_t size) {
  Json row(Json::value_t::array);
  row.get_ref<Json::array_t&>().reserve(size);
  return row;
}

// Fills one row in the column order the readers index by: 17 columns, or 18 with a tow point. A
// missing tow is left out rather than written as null, so the row's length alone tells the two
// apart.
Json actor_row(const WildlifeActor& a) {
  const auto q = CrewSnapshot::_q;
  Json row = new_row(a.tow_from ? 18 : 17);
  Json::array_t& r = row.get_ref<Json::array_t&>();
  r.emplace_back(a.id);
  r.emplace_back(a.kind);
  for (double v : {a.pos.x, a.pos.y, a.velocity.x, a.velocity.y, a.heading, a.health}) r.emplace_back(q(v));
  r.emplace_back(actor_state_text(a.state));
  for (double v :
       {a.phase, a.telegraph, a.attack_from.x, a.attack_from.y, a.attack_end.x, a.attack_end.y, a.home.x, a.home.y}) {
    r.emplace_back(q(v));
  }
  if (a.tow_from) {
    Json tow = new_row(2);
    tow.get_ref<Json::array_t&>().emplace_back(q(a.tow_from->x));
    tow.get_ref<Json::array_t&>().emplace_back(q(a.tow_from->y));
    r.emplace_back(std::move(tow));
  }
  return row;
}

}  // namespace

// Adding half a step before the floor gives the nearest step: 2.34567 scales to 23456.7, becomes
// 23457.2, floors to 23457 and returns 2.3457.
double CrewSnapshot::_q(double value) { return std::floor(value * 10000.0 + 0.5) / 10000.0; }

// The magnitude bound also keeps the later casts of fish ids and schools to int64_t in range.
// Integers are held to it too, and 1000000000 itself fails.
bool CrewSnapshot::_is_number(const Json& value) {
  if (!value.is_number()) return false;
  const double d = value.get<double>();
  return std::isfinite(d) && std::fabs(d) < 1000000000.0;
}

// The size test has to come before the index, as reading a const list past its end is undefined.
bool CrewSnapshot::_numeric_fields(const Json& row, std::span<const int> columns) {
  for (int c : columns) {
    if (size_t(c) >= row.size() || !_is_number(row[size_t(c)])) return false;
  }
  return true;
}

// Entries that are not objects are dropped, while an object with missing members still yields a
// full row of 12 with defaults in the gaps. No limit applies here; unpack_fish makes the cut.
Json CrewSnapshot::pack_fish(const Json& items) {
  Json rows = Json::array();
  if (!items.is_array()) return rows;
  for (const Json& f : items) {
    if (!f.is_object()) continue;
    rows.push_back(
        Json::array({whole_of(f, "id"), engine::text_or(f, "species", ""), coordinate(f, "pos", 0),
                     coordinate(f, "pos", 1), coordinate(f, "direction", 0), coordinate(f, "direction", 1),
                     coordinate(f, "velocity", 0), coordinate(f, "velocity", 1), real_of(f, "phase"),
                     engine::text_or(f, "state", "cruise"), whole_of(f, "school"), engine::text_or(f, "owner", "")}));
  }
  return rows;
}

Json CrewSnapshot::pack_fish(std::span<const FishRecord> fish) {
  Json rows = new_row(fish.size());
  Json::array_t& out = rows.get_ref<Json::array_t&>();
  for (const FishRecord& f : fish) {
    Json row = new_row(FISH_COLUMNS);
    Json::array_t& r = row.get_ref<Json::array_t&>();
    r.emplace_back(f.id);
    r.emplace_back(f.species);
    for (double v : {f.pos.x, f.pos.y, f.direction.x, f.direction.y, f.velocity.x, f.velocity.y, f.phase}) {
      r.emplace_back(_q(v));
    }
    r.emplace_back(f.state_text());
    r.emplace_back(f.school);
    r.emplace_back(f.owner);
    out.emplace_back(std::move(row));
  }
  return rows;
}

void CrewSnapshot::write_fish(crew::JsonText& out, std::span<const FishRecord> fish) {
  out.begin_array();
  for (const FishRecord& f : fish) {
    out.begin_array();
    out.whole(f.id).text(f.species);
    out.rounded(f.pos.x).rounded(f.pos.y).rounded(f.direction.x).rounded(f.direction.y);
    out.rounded(f.velocity.x).rounded(f.velocity.y).rounded(f.phase);
    out.text(f.state_text()).whole(f.school).text(f.owner);
    out.end_array();
  }
  out.end_array();
}

std::vector<FishRecord> CrewSnapshot::unpack_fish(const Json& rows, const std::vector<CoastSpeciesRow>& species) {
  std::vector<FishRecord> out;
  if (!rows.is_array()) return out;
  // The cut counts received rows, not accepted ones: a malformed row among the first 184 uses up a
  // place, and the 185th is not read in its stead.
  const size_t count = std::min(rows.size(), FISH_LIMIT);
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const Json& row = rows[i];
    // Length is tested first so that the fixed indexes are in range, and the text tests protect
    // get_ref, which throws on another type.
    if (!row.is_array() || row.size() != FISH_COLUMNS || !row[1].is_string() || !row[9].is_string() ||
        !row[11].is_string() || !_numeric_fields(row, FISH_NUMBERS)) {
      continue;
    }
    const std::string& key = row[1].get_ref<const std::string&>();
    int32_t index = -1;
    // The row carries only the species id; species_index is the position in the caller's own
    // table, so it is looked up here, and the first match wins.
    for (size_t s = 0; s < species.size(); ++s) {
      if (species[s].id == key) {
        index = int32_t(s);
        break;
      }
    }
    if (index < 0) continue;
    FishRecord f;
    f.id = int64_t(std::trunc(num(row[0])));
    f.species = key;
    f.species_index = index;
    f.pos = {num(row[2]), num(row[3])};
    f.direction = {num(row[4]), num(row[5])};
    f.velocity = {num(row[6]), num(row[7])};
    f.phase = num(row[8]);
    // An unknown state keeps the fish and lets it cruise, unlike an unknown species, which drops
    // the row.
    f.state = fish_state_from_text(row[9].get_ref<const std::string&>()).value_or(FishState::Cruise);
    f.school = int64_t(std::trunc(num(row[10])));
    f.owner = row[11].get<std::string>();
    out.push_back(std::move(f));
  }
  return out;
}

Json CrewSnapshot::pack_wildlife(const Json& value) {
  Json out = Json::object();
  out["v"] = FORMAT_VERSION;
  Json rows = Json::array();
  if (const Json* actors = engine::find_key(value, "actors"); actors && actors->is_array()) {
    for (const Json& a : *actors) {
      if (!a.is_object()) continue;
      Json row = Json::array({engine::text_or(a, "id", ""), engine::text_or(a, "kind", ""), coordinate(a, "pos", 0),
                              coordinate(a, "pos", 1), coordinate(a, "velocity", 0), coordinate(a, "velocity", 1),
                              real_of(a, "heading"), real_of(a, "health"), engine::text_or(a, "state", "cruise"),
                              real_of(a, "phase"), real_of(a, "telegraph"), coordinate(a, "attack_from", 0),
                              coordinate(a, "attack_from", 1), coordinate(a, "attack_end", 0),
                              coordinate(a, "attack_end", 1), coordinate(a, "home", 0), coordinate(a, "home", 1)});
      // The 18th column is added only for a two-element tow_from; writing it regardless would turn
      // a missing tow into a point at 0, 0.
      if (point_at(a, "tow_from")) {
        row.push_back(Json::array({coordinate(a, "tow_from", 0), coordinate(a, "tow_from", 1)}));
      }
      rows.push_back(std::move(row));
    }
  }
  out["a"] = std::move(rows);
  const Json* shots = engine::find_key(value, "projectiles");
  out["p"] = shots && shots->is_array() ? *shots : Json::array();
  out["t"] = real_of(value, "elapsed");
  return out;
}

Json CrewSnapshot::pack_wildlife(std::span<const WildlifeActor> actors, std::span<const WildlifeShot> projectiles,
                                 double elapsed) {
  Json out = Json::object();
  out["v"] = FORMAT_VERSION;
  Json rows = new_row(actors.size());
  for (const WildlifeActor& a : actors) rows.get_ref<Json::array_t&>().emplace_back(actor_row(a));
  out["a"] = std::move(rows);
  Json shots = Json::array();
  for (const WildlifeShot& s : projectiles) shots.push_back(s.to_json());
  out["p"] = std::move(shots);
  out["t"] = _q(elapsed);
  return out;
}

// The order of the four keys is free, since readers look them up by name. The order inside an
// actor row is not, and must match actor_row.
void CrewSnapshot::write_wildlife(crew::JsonText& out, std::span<const WildlifeActor> actors,
                                  std::span<const WildlifeShot> projectiles, double elapsed) {
  out.begin_object();
  out.key("v").whole(FORMAT_VERSION);
  out.key("a").begin_array();
  for (const WildlifeActor& a : actors) {
    out.begin_array();
    out.text(a.id).text(a.kind);
    out.rounded(a.pos.x).rounded(a.pos.y).rounded(a.velocity.x).rounded(a.velocity.y).rounded(a.heading);
    out.rounded(a.health).text(actor_state_text(a.state)).rounded(a.phase).rounded(a.telegraph);
    out.rounded(a.attack_from.x).rounded(a.attack_from.y).rounded(a.attack_end.x).rounded(a.attack_end.y);
    out.rounded(a.home.x).rounded(a.home.y);
    if (a.tow_from) out.point(*a.tow_from, true);
    out.end_array();
  }
  out.end_array();
  // Shots travel as their records are, unrounded.
  out.key("p").begin_array();
  for (const WildlifeShot& s : projectiles) {
    crew::write_record(out, [&s](crew::JsonTextRecord& fields) { s.put_fields(fields); });
  }
  out.end_array();
  out.key("t").rounded(elapsed);
  out.end_object();
}

// Tests run from shape to content: length, then the texts, then the kind and the numbers, each
// step relying on the one before. A non-null result is what lets apply_wildlife use num and
// get_ref without further checks.
const SpeciesRow* CrewSnapshot::_actor_row_kind(const Json& row) {
  if (!row.is_array() || (row.size() != 17 && row.size() != 18)) return nullptr;
  if (!row[0].is_string() || !row[1].is_string() || !row[8].is_string()) return nullptr;
  const SpeciesRow* kind = WildLifeContent::find_species(row[1].get_ref<const std::string&>());
  if (!kind || !_numeric_fields(row, ACTOR_NUMBERS)) return nullptr;
  // A row of 18 with a bad tow point is refused whole, not read as a row of 17.
  if (row.size() == 18) {
    const Json& tow = row[17];
    if (!tow.is_array() || tow.size() != 2 || !_is_number(tow[0]) || !_is_number(tow[1])) return nullptr;
  }
  return kind;
}

const Json* CrewSnapshot::_actor_rows(const Json& value) {
  if (!value.is_object()) return nullptr;
  const Json* version = engine::find_key(value, "v");
  const Json* rows = engine::find_key(value, "a");
  // The version is compared as a double, so 1 and 1.0 both pass; any other value rejects the whole
  // block, not single rows.
  if (!version || !version->is_number() || version->get<double>() != double(FORMAT_VERSION) || !rows ||
      !rows->is_array()) {
    return nullptr;
  }
  return rows;
}

// A clock of 1000000000 or more also reads as 0, because _is_number refuses it.
double CrewSnapshot::_wildlife_elapsed(const Json& value) {
  const Json* t = engine::find_key(value, "t");
  return t && _is_number(*t) ? t->get<double>() : 0.0;
}

Json CrewSnapshot::unpack_wildlife(const Json& value) {
  Json out = Json::object();
  // All three keys are set first, so a refused block still returns the full shape, and no key is
  // added to out while the references into it below are in use.
  out["actors"] = Json::array();
  out["projectiles"] = Json::array();
  out["elapsed"] = 0.0;
  const Json* rows = _actor_rows(value);
  if (!rows) return out;
  Json& actors = out["actors"];
  const size_t count = std::min(rows->size(), WILDLIFE_LIMIT);
  for (size_t i = 0; i < count; ++i) {
    const Json& row = (*rows)[i];
    const SpeciesRow* kind = _actor_row_kind(row);
    if (!kind) continue;
    Json a = Json::object();
    a["id"] = row[0];
    a["kind"] = row[1];
    // Name, top health, radius, hostility and colour are not in the row; they are filled in from
    // the catalogue entry of the actor's kind.
    a["name"] = std::string(kind->name);
    a["pos"] = Json::array({row[2], row[3]});
    a["velocity"] = Json::array({row[4], row[5]});
    a["heading"] = row[6];
    a["health"] = row[7];
    a["max_health"] = kind->health;
    a["state"] = row[8];
    a["phase"] = row[9];
    a["telegraph"] = row[10];
    a["attack_from"] = Json::array({row[11], row[12]});
    a["attack_end"] = Json::array({row[13], row[14]});
    a["home"] = Json::array({row[15], row[16]});
    a["radius"] = kind->radius;
    a["scale"] = 1.0;
    a["hostile"] = kind->hostile();
    a["color"] = std::string(kind->color);
    if (row.size() == 18) a["tow_from"] = row[17];
    actors.push_back(std::move(a));
  }
  if (const Json* shots = engine::find_key(value, "p"); shots && shots->is_array()) {
    Json& kept = out["projectiles"];
    for (size_t i = 0; i < shots->size() && i < PROJECTILE_LIMIT; ++i) kept.push_back((*shots)[i]);
  }
  out["elapsed"] = _wildlife_elapsed(value);
  return out;
}

void CrewSnapshot::apply_wildlife(const Json& value, WildLife& wildlife) {
  std::vector<WildlifeActor> actors;
  std::vector<WildlifeShot> shots;
  const Json* rows = _actor_rows(value);
  if (!rows) {
    // A refused block is handed on as an empty one with clock 0, matching what unpack_wildlife
    // returns, instead of skipping the update.
    wildlife.apply_replica({}, {}, 0.0);
    return;
  }
  const size_t count = std::min(rows->size(), WILDLIFE_LIMIT);
  actors.reserve(count);
  size_t taken = 0;
  for (size_t i = 0; i < count; ++i) {
    const Json& row = (*rows)[i];
    if (!_actor_row_kind(row)) continue;
    // Counts rows that passed the checks, before from_received has judged them, so one it turns
    // down still uses up a place. Rows refused above do not count here, though they do use up one
    // of the 80 positions.
    if (taken++ >= WildLife::ACTOR_LIMIT) break;
    // The row's numbers are already checked finite: read as the unpacked dictionary would be.
    WildlifeActor::Received r;
    r.id = row[0].get_ref<const std::string&>();
    r.kind = row[1].get_ref<const std::string&>();
    r.pos = {num(row[2]), num(row[3])};
    r.velocity = {num(row[4]), num(row[5])};
    r.heading = num(row[6]);
    r.health = num(row[7]);
    r.state = row[8].get_ref<const std::string&>();
    r.phase = num(row[9]);
    r.telegraph = num(row[10]);
    r.attack_from = {num(row[11]), num(row[12])};
    r.attack_end = {num(row[13]), num(row[14])};
    r.home = {num(row[15]), num(row[16])};
    if (row.size() == 18) r.tow_from = engine::Vec2{num(row[17][0]), num(row[17][1])};
    if (auto actor = WildlifeActor::from_received(r)) actors.push_back(std::move(*actor));
  }
  if (const Json* p = engine::find_key(value, "p"); p && p->is_array()) {
    // The smallest of the three counts holds. Entries that from_json turns down lie within that
    // cut and are not replaced by later ones.
    const size_t kept = std::min({p->size(), PROJECTILE_LIMIT, WildLife::PROJECTILE_LIMIT});
    for (size_t i = 0; i < kept; ++i) {
      if (auto shot = WildlifeShot::from_json((*p)[i])) shots.push_back(std::move(*shot));
    }
  }
  wildlife.apply_replica(std::move(actors), std::move(shots), _wildlife_elapsed(value));
}

}  // namespace tavrik
