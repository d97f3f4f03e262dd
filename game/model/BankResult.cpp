/*
 * Builds refusals and turns either outcome into JSON; to_json passes a fresh object through
 * write_json, so both give one layout.
 */
#include "game/model/BankResult.h"

#include "engine/data/JsonRecord.h"

namespace tavrik {

BankResult BankResult::refused(std::string message) {
  BankResult out;
  out.ok = false;
  out.message = std::move(message);
  return out;
}

engine::Json BankResult::to_json() const {
  engine::Json out = engine::Json::object();
  write_json(out);
  return out;
}

void BankResult::write_json(engine::Json& into) const {
  engine::JsonRecord out(into);
  out.put("ok", ok);
  // A refusal ends after its message, so its default zero amounts and empty lists are not written.
  if (!ok) {
    out.put("message", message);
    return;
  }
  out.put("earned", earned);
  out.put("run_earned", run_earned);
  out.put("coins", coins);
  out.put("missions", missions);
  out.put("unlocks", unlocks);
  out.put("bosses", bosses);
  out.put("treasures", treasures);
  out.put("message", message);
}

}  // namespace tavrik
