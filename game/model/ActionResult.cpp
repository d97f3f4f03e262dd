/*
 * Both keys are written on success and failure alike, even for an empty message.
 */
#include "game/model/ActionResult.h"

namespace tavrik {

engine::Json ActionResult::to_json() const {
  engine::Json out = engine::Json::object();
  out["ok"] = ok;
  out["message"] = message;
  return out;
}

}  // namespace tavrik
