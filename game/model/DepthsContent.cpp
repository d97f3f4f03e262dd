/*
 * Holds the fixed tables of bosses and treasures, finds their rows by id and writes them as JSON.
 * The tables are the single source: lookups return copies of their rows and the id lists follow
 * their order. A treasure points to a boss through the id in requires_boss, so the two tables must
 * agree on spelling. An unknown id yields a default row instead of an error, and a row that counts
 * as empty writes no fields.
 */
#include "game/model/DepthsContent.h"

#include "engine/data/JsonRecord.h"

namespace tavrik {

using engine::Json;

// Starting from an object rather than null makes an empty row come out as {}.
Json BossRow::to_json() const {
  Json out = Json::object();
  write_json(out);
  return out;
}

void BossRow::write_json(Json& into) const {
  engine::JsonRecord out(into);
  write_json(out);
}

// Both other forms end here, so a key added or renamed in this list changes them all alike.
void BossRow::write_json(engine::JsonRecord& out) const {
  // Returns before the first put, so an empty row adds no keys to the record.
  if (empty()) return;
  out.put("id", id);
  out.put("name", name);
  out.put("kind", kind);
  out.put("region", region);
  out.put_point("position", position);
  out.put("radius", radius);
  out.put("arena", arena);
  out.put("health", health);
  out.put("damage", damage);
  out.put("speed", speed);
  out.put("color", color);
  out.put("reward_marks", reward_marks);
  out.put("reward_score", reward_score);
  out.put("gear", gear);
  out.put("hint", hint);
}

Json TreasureRow::to_json() const {
  Json out = Json::object();
  write_json(out);
  return out;
}

void TreasureRow::write_json(Json& into) const {
  engine::JsonRecord out(into);
  write_json(out);
}

void TreasureRow::write_json(engine::JsonRecord& out) const {
  if (empty()) return;
  out.put("id", id);
  out.put("name", name);
  out.put("region", region);
  out.put_point("position", position);
  // Written even when it is empty text, so a treasure without a boss still has the key.
  out.put("requires_boss", requires_boss);
  out.put("reward_marks", reward_marks);
  out.put("reward_score", reward_score);
  out.put("color", color);
  out.put("hint", hint);
}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Values are matched to fields by position: after the point, the Baron's 2.9, 20, 100 are
// radius, arena and health. A field inserted in the middle of BossRow would shift those behind it.
const std::vector<BossRow>& DepthsContent::BOSSES() {
  static const std::vector<BossRow> table{
      {"barnacle_baron",
       "The Barnacle Baron",
       "crab",
       1,
       {224, -20},
       2.9,
       20,
       100,
       30,
       12,
       "ef936e",
       150,
       1200,
       "baron_shell",
       "Boost across the rush lane, escape the slam ring, then bite the glowing shell."},
      {"ironjaw_dredger",
       "Ironjaw Dredger",
       "eel",
       4,
       {594, -29},
       3.0,
       22,
       150,
       35,
       17,
       "f7c568",
       240,
       2000,
       "dredger_fins",
       "Dodge both fast charges; boost-bite the exposed core while it cools."},
      {"lantern_leviathan",
       "Lantern Leviathan",
       "angler",
       5,
       {775, -68},
       3.8,
       24,
       200,
       40,
       14.5,
       "bda1ff",
       360,
       3000,
       "lantern_heart",
       "Slip between the light orbs, evade its heavy lunge, then strike the glowing lure."},
  };
  return table;
}

// Filled by position like the bosses. The text after the point is the required boss, as in
// "barnacle_baron" for the Baron's Seal, or "" for none; an id changed in BOSSES has to be changed
// here too.
const std::vector<TreasureRow>& DepthsContent::TREASURES() {
  static const std::vector<TreasureRow> table{
      {"tidebell_chart", "Tidebell Chart", 0, {99, -18}, "", 30, 300, "85ebd4", "Search below the eastern shallows."},
      {"baron_seal",
       "Baron's Seal",
       1,
       {241, -22},
       "barnacle_baron",
       60,
       600,
       "ef936e",
       "The Baron guards a sealed cache east of the pier."},
      {"lantern_prism",
       "Lantern Prism",
       2,
       {365, -32},
       "",
       45,
       450,
       "f6a4cf",
       "A prism glints beneath the eastern coral gardens."},
      {"current_chronicle",
       "Current Chronicle",
       3,
       {486, -46},
       "",
       60,
       600,
       "85cafa",
       "Follow the deep bluewater schools toward the seabed."},
      {"dredger_coil",
       "Dredger's Coil",
       4,
       {640, -46},
       "ironjaw_dredger",
       90,
       900,
       "f7c568",
       "Defeat Ironjaw to open the cache east of the wreck."},
      {"midnight_crown",
       "Midnight Crown",
       5,
       {814, -83},
       "lantern_leviathan",
       140,
       1400,
       "bda1ff",
       "The last crown lies beyond the Leviathan, above the deep shelf."},
  };
  return table;
}

// The match is exact, including case, and the first row with the id wins. Changing the returned
// copy leaves the table untouched.
BossRow DepthsContent::boss(std::string_view id) {
  for (const BossRow& row : BOSSES())
    if (row.id == id) return row;
  return {};
}

TreasureRow DepthsContent::treasure(std::string_view id) {
  for (const TreasureRow& row : TREASURES())
    if (row.id == id) return row;
  // A miss gives a default row, so a caller has to test for an empty row before using its values.
  return {};
}

// Ids come in table order, so moving a row in BOSSES also moves it here.
std::vector<std::string> DepthsContent::boss_ids() {
  std::vector<std::string> out;
  for (const BossRow& row : BOSSES()) out.push_back(row.id);
  return out;
}

std::vector<std::string> DepthsContent::treasure_ids() {
  std::vector<std::string> out;
  for (const TreasureRow& row : TREASURES()) out.push_back(row.id);
  return out;
}

}  // namespace tavrik
