#pragma once
// Retired receipts: once a receipt is pruned, the profile keeps only a short
// token of its id, enough to refuse banking that voyage again.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/data/Json.h"

namespace tavrik {

class RetiredTokens {
 public:
  static constexpr size_t LENGTH = 24;

  // The token of a receipt id: the first 24 hex digits of its SHA-256.
  static std::string token(std::string_view receipt_id);

  // The tokens a stored list holds: of its last `limit` entries, the texts of
  // exactly 24 hex digits, lower-cased, each token once (its first copy, so an
  // upper-case copy of a token is a repeat), in their order. The kept texts
  // are moved out of `stored` (a list of up to 8192 is read at every start);
  // what is left there is no longer the list it was.
  static engine::Json take(engine::Json& stored, size_t limit);
};

}  // namespace tavrik
