#pragma once
// What the den shows for one training track: its row, the current level and
// the price of the next one.
#include <cstdint>
#include <string>

#include "engine/data/Json.h"

namespace tavrik {

struct UpgradeStatus {
  bool known = false;  // false: an unknown id (only available and reason)
  std::string id;
  engine::Json row = engine::Json::object();  // a copy of the track's table row
  int64_t level = 0;
  bool maxed = false;
  int64_t cost = 0;  // 0 when maxed
  bool available = false;
  std::string reason;

  engine::Json to_json() const;
};

}  // namespace tavrik
