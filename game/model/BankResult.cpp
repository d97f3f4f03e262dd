#include "game/model/BankResult.h"

namespace tavrik {

namespace {

engine::Json id_list(const std::vector<std::string>& ids) {
  engine::Json out = engine::Json::array();
  for (const std::string& id : ids) out.push_back(id);
  return out;
}

}  // namespace

BankResult BankResult::refused(std::string message) {
  BankResult out;
  out.ok = false;
  out.message = std::move(message);
  return out;
}

engine::Json BankResult::to_json() const {
  engine::Json out = engine::Json::object();
  out["ok"] = ok;
  if (!ok) {
    out["message"] = message;
    return out;
  }
  out["earned"] = earned;
  out["run_earned"] = run_earned;
  out["coins"] = coins;
  out["missions"] = id_list(missions);
  out["unlocks"] = id_list(unlocks);
  out["bosses"] = id_list(bosses);
  out["treasures"] = id_list(treasures);
  out["message"] = message;
  return out;
}

}  // namespace tavrik
