#pragma once
// One contract as the contract board, the hunt's objective line and its
// contracts dialog show it: the contract's row plus its progress.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Json.h"

namespace tavrik {

struct MissionStatusRow {
  std::string id;
  std::string title;
  std::string description;
  std::string metric;
  int64_t target = 0;
  int64_t reward = 0;
  std::vector<std::string> requires_ids;  // "requires"
  double progress = 0.0;                  // the measure, capped at target
  bool claimed = false;
  bool complete = false;
  bool active = false;

  // Also `current` (= progress) and `completed` (= complete). The final
  // record (all claimed) has no `metric` or `requires`.
  engine::Json to_json() const;
  // The same record written over `into` in place (see engine::JsonRecord).
  void write_json(engine::Json& into) const;
};

}  // namespace tavrik
