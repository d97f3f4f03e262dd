#pragma once
// The account's expedition trophies: guardians defeated and treasures
// recovered, against the sizes of the two tables.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Json.h"

namespace tavrik {

struct ExpeditionStatus {
  std::vector<std::string> bosses;
  std::vector<std::string> treasures;
  int64_t boss_count = 0;
  int64_t treasure_count = 0;
  int64_t boss_total = 0;
  int64_t treasure_total = 0;

  engine::Json to_json() const;
};

}  // namespace tavrik
