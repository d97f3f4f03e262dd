/*
 * Merges a gear row with its ownership flags, or gives three keys for an unknown id.
 */
#include "game/model/GearStatus.h"

namespace tavrik {

engine::Json GearStatus::to_json() const {
  engine::Json out = engine::Json::object();
  if (!known) {
    out["available"] = false;
    out["owned"] = false;
    out["reason"] = reason;
    return out;
  }
  // The row comes first: a row key named `id` is overwritten below.
  out = row;
  out["id"] = id;
  out["owned"] = owned;
  out["selected"] = selected;
  out["boss_reward"] = boss_reward;
  out["unlocked"] = unlocked;
  out["available"] = available;
  out["reason"] = reason;
  return out;
}

}  // namespace tavrik
