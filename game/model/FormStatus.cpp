/*
 * Lays the account's status over a copy of the form's table row.
 */
#include "game/model/FormStatus.h"

namespace tavrik {

engine::Json FormStatus::to_json() const {
  engine::Json out = engine::Json::object();
  if (!known) {
    out["available"] = false;
    out["owned"] = false;
    out["reason"] = reason;
    return out;
  }
  // Replaces the whole object, so it must precede the keys below, which win over row keys.
  out = row;
  out["id"] = id;
  out["owned"] = owned;
  out["selected"] = selected;
  out["unlocked"] = unlocked;
  out["available"] = available;
  out["reason"] = reason;
  return out;
}

}  // namespace tavrik
