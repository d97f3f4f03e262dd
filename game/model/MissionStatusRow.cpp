#include "game/model/MissionStatusRow.h"

namespace tavrik {

engine::Json MissionStatusRow::to_json() const {
  engine::Json out = engine::Json::object();
  out["id"] = id;
  out["title"] = title;
  out["description"] = description;
  if (!metric.empty()) {
    out["metric"] = metric;
  }
  out["target"] = target;
  out["reward"] = reward;
  if (!metric.empty()) {
    out["requires"] = engine::Json::array();
    for (const std::string& r : requires_ids) out["requires"].push_back(r);
  }
  out["progress"] = progress;
  out["current"] = progress;
  out["claimed"] = claimed;
  out["complete"] = complete;
  out["completed"] = complete;
  out["active"] = active;
  return out;
}

}  // namespace tavrik
