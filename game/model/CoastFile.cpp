/*
 * Turns the coast file's text into an outline of width, ceiling, lowest seabed point and ids. Text
 * that does not parse to an object returns the defaults with `usable` false. After that each key
 * is read on its own, so a bad one leaves its default and the rest still load.
 */
#include "game/model/CoastFile.h"

#include <optional>

#include "engine/data/Json.h"

namespace tavrik {

using engine::Json;

CoastOutline CoastOutline::read(std::string_view text) {
  CoastOutline out;
  std::optional<Json> parsed = engine::parse_json(text);
  if (!parsed || !parsed->is_object()) return out;
  const Json& coast = *parsed;
  out.usable = true;
  if (const Json* w = engine::find_key(coast, CoastFile::WIDTH)) {
    if (auto v = engine::as_number(*w)) {
      // A numeric width counts as present even when it is raised to the minimum: 40 gives 100.
      out.width = *v < MIN_WIDTH ? MIN_WIDTH : *v;
      out.has_width = true;
    }
  }
  if (const Json* c = engine::find_key(coast, CoastFile::SKY_CEILING)) {
    if (auto v = engine::as_number(*c)) out.ceiling = *v < MIN_CEILING ? MIN_CEILING : *v;
  }
  if (const Json* points = engine::find_key(coast, CoastFile::FLOOR); points && points->is_array()) {
    // Points the coast world would refuse are passed over, not fatal.
    for (const Json& p : *points) {
      if (!p.is_array() || p.size() < 2) continue;
      // The floor can only move down from its starting value: a point at -90 changes nothing, one
      // at -130 lowers it to -130.
      if (auto y = engine::as_number(p[1]); y && *y < out.floor) out.floor = *y;
    }
  }
  if (const Json* regions = engine::find_key(coast, CoastFile::REGIONS); regions && regions->is_array()) {
    for (const Json& row : *regions) {
      const Json* id = engine::find_key(row, CoastFile::REGION_ID);
      if (!id) continue;
      if (id->is_string()) out.region_ids.push_back(id->get<std::string>());
      else if (id->is_number()) out.region_ids.push_back(engine::dump_json(*id));
    }
  }
  if (const Json* species = engine::find_key(coast, CoastFile::SPECIES); species && species->is_object()) {
    for (const auto& member : species->items()) out.species_ids.push_back(member.key());
  }
  return out;
}

}  // namespace tavrik
