/*
 * Writes a training track's status as JSON.
 */
#include "game/model/UpgradeStatus.h"

namespace tavrik {

engine::Json UpgradeStatus::to_json() const {
  engine::Json out = engine::Json::object();
  if (!known) {
    out["available"] = false;
    out["reason"] = reason;
    return out;
  }
  // Copied first, so the status fields below replace row keys of the same name.
  out = row;
  out["id"] = id;
  out["level"] = level;
  out["maxed"] = maxed;
  out["cost"] = cost;
  out["available"] = available;
  out["reason"] = reason;
  return out;
}

}  // namespace tavrik
