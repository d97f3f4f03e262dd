#pragma once
// What the den shows for one shark form: its row plus whether the account owns
// it, can buy it now, and the sentence that says why not.
#include <cstdint>
#include <string>

#include "engine/data/Json.h"

namespace tavrik {

struct FormStatus {
  bool known = false;  // false: an unknown id (only available, owned, reason)
  std::string id;
  engine::Json row = engine::Json::object();  // a copy of the form's table row
  int64_t cost = 0;
  bool owned = false;
  bool selected = false;
  bool unlocked = false;
  bool available = false;
  std::string reason;

  // The row's keys plus id, owned, selected, unlocked, available and reason.
  engine::Json to_json() const;
};

}  // namespace tavrik
