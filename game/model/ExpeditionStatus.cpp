/*
 * Turns the trophy status into a JSON object, ids in list order; the counts and totals are written
 * as stored, never recomputed from the two lists.
 */
#include "game/model/ExpeditionStatus.h"

namespace tavrik {

engine::Json ExpeditionStatus::to_json() const {
  engine::Json out = engine::Json::object();
  out["bosses"] = engine::Json::array();
  for (const std::string& id : bosses) out["bosses"].push_back(id);
  out["treasures"] = engine::Json::array();
  for (const std::string& id : treasures) out["treasures"].push_back(id);
  out["boss_count"] = boss_count;
  out["treasure_count"] = treasure_count;
  out["boss_total"] = boss_total;
  out["treasure_total"] = treasure_total;
  return out;
}

}  // namespace tavrik
