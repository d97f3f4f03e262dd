#pragma once
// What the den shows for one piece of gear: its row, whether it is owned or
// equipped, and whether it can be bought (trophies never can).
#include <cstdint>
#include <string>

#include "engine/data/Json.h"

namespace tavrik {

struct GearStatus {
  bool known = false;  // false: an unknown id (only available, owned, reason)
  std::string id;
  engine::Json row = engine::Json::object();  // a copy of the gear's table row
  int64_t cost = 0;
  bool owned = false;
  bool selected = false;
  bool boss_reward = false;
  bool unlocked = false;
  bool available = false;
  std::string reason;

  engine::Json to_json() const;
};

}  // namespace tavrik
