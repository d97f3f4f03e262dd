#pragma once
// What every profile command answers: whether it worked and a sentence for
// the player.
#include <string>

#include "engine/data/Json.h"

namespace tavrik {

struct ActionResult {
  bool ok = false;
  std::string message;

  static ActionResult success(std::string message) { return {true, std::move(message)}; }
  static ActionResult failure(std::string message) { return {false, std::move(message)}; }

  // {ok, message}
  engine::Json to_json() const;
};

}  // namespace tavrik
