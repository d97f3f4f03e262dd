/*
 * Keeps a fixed table of places a shark can find along the coast and answers lookups and rule
 * checks on it. The table is built on the first request, through a helper that turns one long
 * argument list into a row, and is not changed afterwards. Lookups by id or region scan it and
 * hand out copies, so callers can alter what they get without touching the shared rows. A row then
 * goes into the checks with the shark's growth and rank: one answers yes or no, the other gives
 * words for the player, and both read the same stored limits.
 */
#include "game/model/VoyageSites.h"

#include <cmath>
#include <cstdio>

namespace tavrik {

using engine::Json;

namespace {

// Arguments are matched by position alone, and numbers convert silently, so two swapped values
// still compile. Mind the neighbours: x, y, radius; then growth before rank; then shells before
// score. The Tidebell's "0, 0, false, 12, 100" means no growth, no rank, no boost, 12 shells and
// 100 score.
SiteRow site(std::string id, std::string name, int64_t region, std::string region_id, double x, double y, double radius,
             std::string kind, bool hidden, double growth, int64_t rank, bool boost, int64_t shells, int64_t score,
             std::string hint, std::string description, std::string objective) {
  SiteRow row;
  row.id = std::move(id);
  row.name = std::move(name);
  row.region = region;
  row.region_id = std::move(region_id);
  row.position = {x, y};
  row.radius = radius;
  row.kind = std::move(kind);
  row.hidden = hidden;
  // The braces fill the requirement by position: growth, rank, boost.
  row.requirement = {growth, rank, boost};
  row.reward_shells = shells;
  row.reward_score = score;
  // The hint must be stored before the objective is chosen. The parameter is moved from here, so
  // the fallback below has to read row.hint, not hint.
  row.hint = std::move(hint);
  row.description = std::move(description);
  // Beyond the first six regions the objective repeats the hint.
  row.objective = objective.empty() ? row.hint : std::move(objective);
  return row;
}

// Rows run along the coast by rising x, from 38 to 5615, and list() and for_region() return them
// in this order. Regions 0 to 5 hold three rows each: a landmark with no requirement, a challenge
// that needs a boost, and a hidden site with a higher growth limit than the challenge. Ids must
// stay unique, because get_site() stops at the first match.
std::vector<SiteRow> build_table() {
  std::vector<SiteRow> t;
  // 18 rows for regions 0 to 5 plus 8 beyond them. The number only avoids reallocation; a further
  // row would still be stored.
  t.reserve(26);
  // Region 0: the shallows.
  t.push_back(site("shallows_tidebell", "The Tidebell", 0, "shallows", 38, -8, 4, "landmark", false, 0, 0, false, 12,
                   100, "A brass bell buoy rings just east of where you first slip into the water.",
                   "The Tidebell has rung the tides of the shallows for a century. Its clapper is "
                   "wrapped in tideglass, the first shard of a lost ship's trail.",
                   "Swim up to the Tidebell and touch its chain."));
  // The objective repeats the growth limit of 15 as plain text. Nothing ties the two together, so
  // a changed limit needs its sentence changed by hand, as in the other rows that name a food
  // amount or rank.
  t.push_back(site("shallows_grass_run", "Seagrass Sprint", 0, "shallows", 65, -12, 5, "challenge", false, 15, 0, true,
                   20, 180, "Marker buoys line a channel through the tall seagrass of the middle shallows.",
                   "Fishers cut this lane through the seagrass so their nets could pass. Young "
                   "sharks race it to prove their speed.",
                   "Grow to 15 food, then boost through the seagrass marker."));
  // Adjacent string literals are joined with nothing between them, so each piece that breaks in
  // mid-sentence needs its own trailing space.
  t.push_back(site("shallows_tideglass_nook", "Tideglass Nook", 0, "shallows", 104, -16.5, 3.5, "hidden", true, 30, 0,
                   false, 28, 260, "Something glints in a hollow of the seabed at the eastern edge of the shallows.",
                   "A nook lined with green tideglass. Scratched into the largest shard: \u201cWhere "
                   "the planks meet the water, the keeper ties the knot.\u201d",
                   "Grow to 30 food and search the hollow for the glint of tideglass."));
  // Region 1: the pier.
  t.push_back(site("pier_keeper_knot", "The Keeper's Knot", 1, "pier", 155, -10, 4, "landmark", false, 0, 0, false, 16,
                   120, "A rope knot the size of a boat hangs from the first pilings of the old pier.",
                   "The pier keeper tied this knot the night the Maribel sailed. It has held through "
                   "every storm since.",
                   "Swim to the great knot under the pier."));
  t.push_back(site("pier_piling_slalom", "Pier Runner", 1, "pier", 186, -19, 5, "challenge", false, 55, 0, true, 26,
                   220, "Painted markers weave between the pilings in the middle of the pier.",
                   "Dockhands bet their wages on which shark could thread the pilings fastest. The "
                   "paint is fresh; the bets still run.",
                   "Grow to 55 food, then boost through the marker between the pilings."));
  t.push_back(site("pier_smugglers_post", "Smuggler's Post", 1, "pier", 237, -25, 3.5, "hidden", true, 90, 0, false, 36,
                   320, "A rotten post stands alone in the silt past the far end of the pier.",
                   "Smugglers hid their letters in this hollow post. One still reads: \u201cFollow "
                   "the lanterns east; the coral keeps the light.\u201d",
                   "Grow to 90 food and nose around the lone post beyond the pier."));
  // Region 2: the reef.
  t.push_back(site("reef_lantern_spires", "Lantern Spires", 2, "reef", 278, -17, 4, "landmark", false, 0, 0, false, 20,
                   160, "Tall coral spires glow like lanterns at the western edge of the reef.",
                   "These coral spires catch the sun and hold it into the night. Reef fish gather in "
                   "their glow to feed.",
                   "Swim among the Lantern Spires."));
  t.push_back(site("reef_color_run", "Lantern Dash", 2, "reef", 322, -24, 5, "challenge", false, 140, 0, true, 34, 280,
                   "A marker buoy bobs in the gap between the brightest coral heads of the reef.",
                   "A dash through the brightest stretch of the reef. The coral flares as you pass, "
                   "lighting the way for those who follow.",
                   "Grow to 140 food, then boost through the marker in the coral gap."));
  // The first row with a rank limit. Both limits must hold: growth 500 at rank 0 does not open it,
  // growth 180 at rank 1 does.
  t.push_back(site("reef_glowvault", "The Glowvault", 2, "reef", 377, -37, 3.5, "hidden", true, 180, 1, false, 48, 400,
                   "Deep under the eastern reef, a cave mouth pulses with a faint blue light.",
                   "A cave of glowing coral where the Maribel's crew kept their lamps. Painted on the "
                   "wall: \u201cPast the reef the water turns blue; ask the drifter's compass.\u201d",
                   "Grow to 180 food as a rank 1 shark and slip into the glowing cave."));
  // Region 3: the bluewater.
  t.push_back(site("bluewater_drifter_compass", "Drifter's Compass", 3, "bluewater", 412, -18, 4, "landmark", false, 0,
                   0, false, 24, 200,
                   "A giant compass floats on a raft of kelp where the reef gives way to open water.",
                   "A ship's compass tangled in drifting kelp. Its needle never points north; it "
                   "points along the coast.",
                   "Swim to the floating compass."));
  // All three conditions apply here: growth 230, rank 1 and a boost.
  t.push_back(site("bluewater_crossing", "Openwater Crossing", 3, "bluewater", 450, -37, 5, "challenge", false, 230, 1,
                   true, 44, 360, "A lone marker hangs at mid-depth in the open bluewater, far from any shelter.",
                   "Nothing hides you out here. Crossing the open blue in one burst is how coast "
                   "sharks earn their first scars.",
                   "Grow to 230 food as a rank 1 shark, then boost through the open-water marker."));
  t.push_back(site("bluewater_weather_cache", "Sunken Weather Cache", 3, "bluewater", 511, -50, 3.5, "hidden", true,
                   320, 1, false, 60, 500,
                   "A weather station's crate lies half buried on the seabed east of the bluewater.",
                   "The Maribel's weather logs, sealed in a crate. The last entry: \u201cStorm to the "
                   "east. We broke on the shelf; find my name on the wreck.\u201d",
                   "Grow to 320 food as a rank 1 shark and dig out the sunken crate."));
  // Region 4: the wreck.
  t.push_back(site("wreck_maribel_nameplate", "Maribel's Nameplate", 4, "wreck", 544, -34, 4, "landmark", false, 0, 0,
                   false, 28, 240, "A brass nameplate shines on the bow of the wreck at the western edge of its field.",
                   "MARIBEL, in letters green with age. The lost ship at last, broken in two on the "
                   "shelf.",
                   "Swim to the nameplate on the wreck's bow."));
  t.push_back(site("wreck_deck_run", "Above the Broken Deck", 4, "wreck", 594, -44, 5, "challenge", false, 410, 2, true,
                   56, 440, "A marker hangs over the broken middle deck of the wreck, among the loose rigging.",
                   "The deck split where the storm struck. Racing over it through the tangle of "
                   "rigging takes nerve and speed.",
                   "Grow to 410 food as a rank 2 shark, then boost through the marker above the deck."));
  t.push_back(site("wreck_captains_lockbox", "The Captain's Lockbox", 4, "wreck", 639, -55, 3.5, "hidden", true, 550, 2,
                   false, 76, 620, "The captain's cabin lies buried in silt at the stern, east of the wreck.",
                   "The captain's lockbox, rusted shut. Inside, a note: \u201cThe chart went down with "
                   "the light. Dive past the last beacon into the trench.\u201d",
                   "Grow to 550 food as a rank 2 shark and break open the lockbox."));
  // Region 5: the trench.
  t.push_back(site("trench_last_light", "Last Light Beacon", 5, "trench", 701, -54, 4, "landmark", false, 0, 0, false,
                   34, 300, "A dying beacon blinks on the lip of the trench where the shelf drops away.",
                   "The last lamp before the dark. Its keeper lit it for the Maribel every night for "
                   "forty years.",
                   "Swim to the beacon at the trench's edge."));
  t.push_back(site("trench_midnight_run", "Midnight Current Trial", 5, "trench", 748, -71, 5, "challenge", false, 720,
                   3, true, 72, 560,
                   "A marker drifts in the cold midnight current running through the middle of the "
                   "trench.",
                   "The midnight current runs hard and cold. Only the strongest sharks can boost "
                   "against it and hold their line.",
                   "Grow to 720 food as a rank 3 shark, then boost through the marker in the current."));
  // The highest limits in the table, growth 900 and rank 3. The rows after it ask for rank 0 and
  // at most 300 growth, so limits do not keep rising with the region index.
  t.push_back(site("trench_midnight_archive", "The Midnight Archive", 5, "trench", 818, -89, 3.5, "hidden", true, 900,
                   3, false, 100, 800, "At the deepest point of the trench, a stone archive hides in the black water.",
                   "The Maribel's archive, every chart kept dry in stone. The last completes your "
                   "chart: \u201cPast the trench the coast runs on, by keys, city and cliffs, to the "
                   "stars.\u201d",
                   "Grow to 900 food as a rank 3 shark and enter the archive."));
  // Beyond the first six regions.
  t.push_back(site("keys_palm_key", "Palm Key", 6, "saltwind_keys", 990, 8, 5, "landmark", false, 80, 0, false, 35, 350,
                   "A lone palm leans over the white sand of the first key beyond the trench.",
                   "A tiny key of sand and one crooked palm. Sharks that breach onto its beach get the "
                   "best view of the open coast.",
                   ""));
  // The empty last argument selects the hint as the objective.
  t.push_back(site("city_promenade", "Gullhaven Promenade", 7, "gullhaven_city", 2050, 9, 5, "landmark", false, 140, 0,
                   false, 45, 450,
                   "The promenade of Gullhaven runs along the city's waterfront, above the harbour wall.",
                   "Gullhaven's promenade, busy with gulls, strollers and ice cream. Nobody ever "
                   "expects a shark on it.",
                   ""));
  // A challenge without the boost flag. The kind is only a label to the checks below, which look
  // at growth, rank and the flag.
  t.push_back(site("cliffs_eagles_rest", "Eagle\u2019s Rest", 8, "stormbreak_cliffs", 2960, 36, 5, "challenge", false,
                   200, 0, false, 65, 650, "An eagle's nest crowns the highest ledge of the Stormbreak Cliffs.",
                   "The eagles of Stormbreak nest where no wave can reach them. Almost no wave.", ""));
  // y grows upward, so -316 lies far below the trench archive at -89, while Eagle's Rest at 36 is
  // high on its cliff.
  t.push_back(site("rift_sounding", "The Blackwater Sounding", 9, "blackwater_rift", 3740, -316, 5, "hidden", true, 250,
                   0, false, 85, 850, "A sounding weight hangs on its line at the very bottom of the Blackwater Rift.",
                   "A survey line dropped into the rift long ago, its weight still swinging in the "
                   "dark. Nobody has measured deeper.",
                   ""));
  t.push_back(site("aurora_lookout", "Aurora Lookout", 10, "aurora_shelf", 4490, 12, 5, "landmark", false, 250, 0,
                   false, 75, 750, "A lookout tower of blue ice stands on the shelf where the aurora lights the sky.",
                   "From the ice lookout the aurora seems close enough to bite. The frozen shelf "
                   "creaks under the tower.",
                   ""));
  t.push_back(site("frontier_upcurrent", "Starfall Upcurrent", 11, "starfall_frontier", 5440, -5, 5, "landmark", false,
                   0, 0, false, 55, 550, "A roaring upcurrent boils at the surface off the Starfall Frontier's shore.",
                   "Here the sea itself leaps for the sky. Ride the upcurrent with a boost and it "
                   "will throw you past the clouds.",
                   ""));
  // The kind and the hidden flag are separate arguments and neither is derived from the other:
  // this row has kind "hidden" with the flag false. It sets no growth, rank or boost limit, and
  // its radius of 10 is the widest in the table.
  t.push_back(site("frontier_orbit_beacon", "Low-Orbit Beacon", 11, "starfall_frontier", 5470, 155, 10, "hidden", false,
                   0, 0, false, 120, 1200,
                   "Boost a breach through the Starfall Upcurrent to reach the beacon high above.",
                   "A beacon hung in the thin air at the edge of space. No shark has ever been this "
                   "high, until now.",
                   ""));
  t.push_back(site("frontier_observatory", "Ember Observatory", 11, "starfall_frontier", 5615, 20, 5, "landmark", false,
                   300, 0, false, 95, 950, "An observatory glows on the volcanic headland at the far end of the coast.",
                   "The Ember Observatory watches the starfall from warm volcanic rock. Its "
                   "astronomers wave, nervously.",
                   ""));
  return t;
}

// "%d" of a real: the whole part, written without an integer conversion.
std::string whole_text(double v) {
  // snprintf never writes past the buffer; a number longer than 63 characters would be cut short.
  char buf[64];
  // "%.0f" rounds, so the fraction is cut off first: 15.7 gives "15", not "16". Adding 0.0 turns a
  // negative zero, such as trunc(-0.5), into plain zero, so the text is "0" and not "-0".
  std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v) + 0.0);
  return buf;
}

}  // namespace

// Becomes the nested "requires" object of a site's JSON.
Json SiteRequires::to_json() const {
  Json out = Json::object();
  out["growth"] = growth;
  out["rank"] = rank;
  out["boost"] = boost;
  return out;
}

Json SiteRow::to_json() const {
  Json out = Json::object();
  // An empty row becomes {} with no keys at all, so a reader must not count on "id" being there.
  if (empty()) return out;
  out["id"] = id;
  out["name"] = name;
  out["region"] = region;
  out["region_id"] = region_id;
  out["position"] = engine::point_json(position);
  out["radius"] = radius;
  out["kind"] = kind;
  out["hidden"] = hidden;
  out["hint"] = hint;
  out["description"] = description;
  out["objective"] = objective;
  // The key differs from the member name; requires is a keyword from C++20 on and could not name a
  // member there.
  out["requires"] = requirement.to_json();
  out["reward_shells"] = reward_shells;
  out["reward_score"] = reward_score;
  return out;
}

// The local static is built once, on the first call, and C++ guarantees this even when threads
// race to it. The reference stays valid until the program shuts down, so it can be kept.
const std::vector<SiteRow>& VoyageSites::SITES() {
  static const std::vector<SiteRow> table = build_table();
  return table;
}

// Copies the whole table, strings included. Use SITES() where reading is enough.
std::vector<SiteRow> VoyageSites::list() { return SITES(); }

// Linear scan with an exact, case-sensitive match.
SiteRow VoyageSites::get_site(std::string_view id) {
  for (const SiteRow& row : SITES())
    if (row.id == id) return row;
  // An unknown id yields a default-constructed row, not an error.
  return {};
}

// Compares the stored region number, not a position in the table. Regions 0 to 5 and 11 give three
// rows, 6 to 10 give one, and any other index, negative ones included, gives an empty list.
std::vector<SiteRow> VoyageSites::for_region(int64_t index) {
  std::vector<SiteRow> out;
  for (const SiteRow& row : SITES())
    if (row.region == index) out.push_back(row);
  return out;
}

// Judges growth, rank and boost only. Position and radius are not looked at, so the distance to
// the site is for the caller to check.
bool VoyageSites::ready(const SiteRow& site, double growth, int64_t rank, bool boosting) {
  // The finite test matters for infinity, which would otherwise pass every growth limit; NaN would
  // fail the comparison below anyway.
  if (site.empty() || !std::isfinite(growth)) return false;
  const SiteRequires& r = site.requirement;
  // Limits are inclusive: growth 15 while boosting is enough for the Seagrass Sprint, 14.9 is not.
  // Boosting at a site that does not ask for it does no harm.
  return growth >= r.growth && rank >= r.rank && (!r.boost || boosting);
}

// Lists what is still unmet, in the order rank, food, boost. For the Openwater Crossing with
// growth 200.5 and rank 0 it gives "rank 1 shark · 230 food (30 more) · boost through the marker".
// Its comparisons mirror those in ready(), so change both together.
std::string VoyageSites::requirement_text(const SiteRow& site, double growth, int64_t rank) {
  if (site.empty()) return "Unknown location";
  const SiteRequires& r = site.requirement;
  std::string text;
  // Puts the separator before every part but the first, so no part needs to know which others were
  // added.
  auto add = [&text](const std::string& part) {
    if (!text.empty()) text += " \u00b7 ";
    text += part;
  };
  if (rank < r.rank) add("rank " + std::to_string(r.rank) + " shark");
  // The remainder is rounded up: 29.5 missing reads as 30 more, and 0.4 missing as 1 more, never 0
  // more while the limit is unmet.
  if (growth < r.growth) add(whole_text(r.growth) + " food (" + whole_text(std::ceil(r.growth - growth)) + " more)");
  // There is no boosting argument, so this part appears for every boost site, even when growth and
  // rank are already enough.
  if (r.boost) add("boost through the marker");
  // Reached with no parts when rank and growth suffice and no boost is needed, as at a landmark
  // with zero limits.
  return text.empty() ? "Swim close to discover" : text;
}

}  // namespace tavrik
