// Viewer schools: a chat message adds a fish to the viewer's school (a new
// generation once the last one was eaten), and saved rows rebuild the schools
// at the next hunt.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/data/JsonRecord.h"
#include "engine/data/Text.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;

namespace {

// Names are cut to this length before they are checked or stored, so a 30-letter chat name keeps
// its first 25 letters and is still accepted.
constexpr size_t NAME_LIMIT = 25;

// One of these is drawn at random for each new generation. A name added here should be a coast
// species without damage, because restore_viewers skips saved rows of hunter or unknown species.
constexpr std::array<std::string_view, 6> GENERATION_SPECIES{"sardine", "anchovy",  "clownfish",
                                                             "tang",    "mackerel", "parrotfish"};

std::string ascii_lower(std::string_view s) { return engine::text::to_lower(s); }

}  // namespace

// ------------------------------------------------------------------ viewer schools

bool CoastalEcosystem::valid_viewer_name(std::string_view name) {
  if (name.empty() || name.size() > NAME_LIMIT) return false;
  // Explicit ASCII ranges keep the result independent of the locale, and every byte of a
  // multi-byte character fails.
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Needs a world and a record that is already counted up. A species without a display name shows
// its key, so three living fish of a second generation read "Ann: 3 tang in generation 2".
void CoastalEcosystem::set_added_text(std::string_view clean_name, const ViewerRecord& record) {
  std::string_view species_name = record.species;
  if (const CoastSpeciesRow* row = world->find_species(record.species); row && !row->name.empty())
    species_name = row->name;
  last_school_event.assign(clean_name);
  last_school_event += ": ";
  last_school_event += std::to_string(record.alive);
  last_school_event += ' ';
  last_school_event += species_name;
  last_school_event += " in generation ";
  last_school_event += std::to_string(record.generation);
}

bool CoastalEcosystem::receive_twitch_chat(std::string_view username, Vec2 near) {
  if (!world) return false;
  const std::string clean = engine::text::left(engine::text::strip(username), NAME_LIMIT);
  if (!valid_viewer_name(clean)) return false;
  // The lower-case key is what fish carry as owner, so "Ann" and "ANN" feed one school while the
  // record keeps the spelling seen when its generation began.
  const std::string key = ascii_lower(clean);

  // Tested before any record is touched, so a full sea never costs an idle viewer their record.
  if (viewer_fish_count() >= VIEWER_LIMIT || static_cast<int64_t>(fish.size()) >= TOTAL_LIMIT) {
    last_school_event.assign(FULL_TEXT);
    return false;
  }

  const ViewerRecord* known = find_viewer(key);
  // With 64 records held, a newcomer takes the place of the earliest viewer who has no living
  // fish. That viewer's generation count goes with the record and would start again at 1. When all
  // 64 still have fish, the message is refused.
  if (!known && static_cast<int64_t>(viewers.size()) >= VIEWER_RECORD_LIMIT) {
    const auto idle = std::find_if(viewers.begin(), viewers.end(), [](const ViewerRecord& v) { return v.alive == 0; });
    if (idle == viewers.end()) return false;
    viewers.erase(idle);
  }
  known = find_viewer(key);

  // The change is prepared on a copy and stored only after the fish exists, so a failed spawn
  // leaves the viewer's old record as it was.
  ViewerRecord record;
  bool new_school = false;
  // A new generation starts for an unknown viewer, for one whose fish are all gone, or when the
  // recorded school no longer exists. A viewer whose generation 2 was eaten gets 3; a new viewer
  // gets 0 + 1 = 1.
  if (!known || known->alive == 0 || !find_school(known->school)) {
    const std::string_view species = GENERATION_SPECIES[static_cast<size_t>(
        rng_.randi_range(0, static_cast<int64_t>(GENERATION_SPECIES.size()) - 1))];
    // The school is made with a count of 0 because the fish is added below. School ids start at 1,
    // which leaves 0 to mean that no school was made.
    const int64_t school = _new_school(species, near + Vec2(13.0, -2.0), 0, key);
    if (school == 0) return false;
    record.key = key;
    record.name = clean;
    record.species.assign(species);
    record.alive = 0;
    record.school = school;
    record.generation = (known ? known->generation : 0) + 1;
    new_school = true;
  } else {
    record = *known;
  }

  const SchoolRecord* school = find_school(record.school);
  const Vec2 center = school ? school->center : near + Vec2(13.0, -2.0);
  if (!_add_fish(record.species, record.school, center, key)) {
    // Only a school made by this very message is taken back, so no empty school stays behind; an
    // older one keeps its members.
    if (new_school) {
      if (const SchoolRecord* made = find_school(record.school); made && made->alive == 0) _erase_school(record.school);
    }
    return false;
  }

  ++record.alive;
  set_added_text(clean, record);
  // Replacing the record where it stands keeps the viewers in insertion order; only an unknown key
  // goes to the end.
  for (ViewerRecord& v : viewers) {
    if (v.key == key) {
      v = std::move(record);
      return true;
    }
  }
  viewers.push_back(std::move(record));
  return true;
}

// Viewers without living fish get a row too, with no positions, so their generation number
// survives a save.
std::vector<ViewerSchoolRow> CoastalEcosystem::viewer_snapshot() const {
  std::vector<ViewerSchoolRow> rows;
  rows.reserve(viewers.size());
  for (const ViewerRecord& v : viewers) {
    ViewerSchoolRow row;
    row.key = v.key;
    row.name = v.name;
    row.species = v.species;
    row.alive = v.alive;
    row.school = v.school;
    row.generation = v.generation;
    for (const FishRecord& f : fish)
      if (f.owner == v.key) row.positions.push_back(f.pos);
    rows.push_back(std::move(row));
  }
  return rows;
}

void CoastalEcosystem::write_viewer_rows(Json& into, engine::JsonSpares& row_spares,
                                         engine::JsonSpares& point_spares) const {
  if (!into.is_array()) into = Json::array();
  auto& rows = into.get_ref<Json::array_t&>();
  engine::resize_kept(rows, viewers.size(), row_spares);
  for (size_t i = 0; i < viewers.size(); ++i) {
    const ViewerRecord& v = viewers[i];
    engine::JsonRecord row(rows[i], ViewerSchoolRow::JSON_KEYS);
    row.put("key", v.key);
    row.put("name", v.name);
    row.put("species", v.species);
    row.put("alive", v.alive);
    row.put("school", v.school);
    row.put("generation", v.generation);
    Json& list = row["positions"];
    if (!list.is_array()) list = Json::array();
    auto& points = list.get_ref<Json::array_t&>();
    // The recorded count is only a size hint, since the walk below decides how many points are
    // written. The floor of 0 keeps a negative count from turning into a huge unsigned size.
    points.reserve(static_cast<size_t>(std::max<int64_t>(v.alive, 0)));
    size_t count = 0;
    for (const FishRecord& f : fish) {
      if (f.owner != v.key) continue;
      // Old points are overwritten first and the list grows only once they run out. If the last
      // save held 5 points and 3 fish remain, the first 3 are rewritten and the final resize drops
      // 2.
      if (count == points.size()) engine::resize_kept(points, count + 1, point_spares);
      engine::assign_point(points[count++], f.pos);
    }
    engine::resize_kept(points, count, point_spares);
  }
}

// Needs a world. Whatever the input, the result passes through valid_position with radius 1; a
// malformed pair such as [10, "x"] uses the fallback.
Vec2 CoastalEcosystem::_saved_point(const Json& values, Vec2 fallback) const {
  if (!values.is_array() || values.size() != 2 || !engine::is_number(values[0]) || !engine::is_number(values[1]))
    return world->valid_position(fallback, 1.0);
  const Vec2 p(*engine::as_number(values[0]), *engine::as_number(values[1]));
  if (!p.is_finite()) return world->valid_position(fallback, 1.0);
  return world->valid_position(p, 1.0);
}

void CoastalEcosystem::restore_viewers(const Json& saved, Vec2 near) {
  if (!world || !saved.is_array()) return;
  const Vec2 fallback = near + Vec2(12.0, -2.0);
  // Counts fish over all rows together: if two rows hold 50 points each and every spawn succeeds,
  // the second row gets only 30 of the 80.
  int64_t restored = 0;
  const size_t entries = std::min<size_t>(saved.size(), static_cast<size_t>(VIEWER_RECORD_LIMIT));
  for (size_t e = 0; e < entries; ++e) {
    const Json& entry = saved[e];
    if (!entry.is_object()) continue;
    const std::string key = ascii_lower(engine::text_or(entry, "key", ""));
    if (key.empty()) continue;
    // Two saved keys that differ only in case lower-case to the same viewer:
    // the first one restored keeps it, so no fish is left counted against a
    // record that a later row would replace.
    if (find_viewer(key)) continue;
    const std::string species = engine::text_or(entry, "species", "");
    const CoastSpeciesRow* row = world->find_species(species);
    if (!row || row->is_hunter()) continue;

    const Json* positions = engine::find_key(entry, "positions");
    const bool has_positions = positions && positions->is_array();
    const size_t count = has_positions ? std::min<size_t>(positions->size(), static_cast<size_t>(VIEWER_LIMIT)) : 0;
    const auto is_pair = [](const Json& v) { return v.is_array() && v.size() == 2; };

    // The first saved point places the school; each fish then returns to its own point.
    Vec2 spot = fallback;
    if (count > 0 && is_pair((*positions)[0])) spot = _saved_point((*positions)[0], fallback);
    const int64_t school = _new_school(species, spot, 0, key);
    if (school == 0) continue;

    int64_t placed = 0;
    for (size_t i = 0; i < count; ++i) {
      // Leaves only this row's points. Later rows are still read, so their viewers keep name and
      // generation even with no room for fish.
      if (restored >= VIEWER_LIMIT || static_cast<int64_t>(fish.size()) >= TOTAL_LIMIT) break;
      const Json& value = (*positions)[i];
      if (!is_pair(value)) continue;
      if (_add_fish(species, school, _saved_point(value, fallback), key)) {
        ++placed;
        ++restored;
      }
    }
    // The record below is stored even so, with 0 alive. The viewer's next chat then starts the
    // following generation instead of looking for the erased school.
    if (placed == 0) _erase_school(school);

    int64_t generation = 1;
    if (const Json* g = engine::find_key(entry, "generation")) {
      // Fractions are dropped and the range is held to 1 to 1,000,000: 2.9 becomes 2 and 0 becomes
      // 1.
      if (const std::optional<double> n = engine::as_number(*g))
        generation = static_cast<int64_t>(engine::clampd(std::trunc(*n), 1.0, 1000000.0));
    }

    ViewerRecord record;
    record.key = key;
    std::string name = key;
    if (const Json* n = engine::find_key(entry, "name"); n && n->is_string()) name = n->get<std::string>();
    record.name = engine::text::left(name, NAME_LIMIT);
    record.species = species;
    // The number really placed, not the saved "alive", because _remove counts this down once per
    // eaten fish.
    record.alive = placed;
    record.school = school;
    record.generation = generation;
    viewers.push_back(std::move(record));
  }
}

}  // namespace tavrik
