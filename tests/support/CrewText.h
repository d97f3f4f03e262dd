#pragma once
// The text a crew::JsonText writes: `write` is handed a writer over a string
// that held text before (cleared, so only what the writer adds counts).
#include <string>

#include "game/hunt/CrewRecords.h"

namespace tavrik::testing {

template <typename Write>
std::string text_of(Write&& write) {
  std::string out = "stale text";
  out.clear();
  crew::JsonText writer(out);
  write(writer);
  return out;
}

}  // namespace tavrik::testing
