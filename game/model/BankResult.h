#pragma once
// The result of one banking of voyage progress (kept as `last_bank` in the
// profile). A refused banking has ok false and only its message.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Json.h"

namespace tavrik {

struct BankResult {
  bool ok = false;
  int64_t earned = 0;                  // marks paid by this banking
  int64_t run_earned = 0;              // all marks the receipt has paid
  int64_t coins = 0;                   // the balance afterwards
  std::vector<std::string> missions;   // contracts claimed now
  std::vector<std::string> unlocks;    // gear granted now
  std::vector<std::string> bosses;     // guardians new to the account
  std::vector<std::string> treasures;  // treasures new to the account
  std::string message;

  static BankResult refused(std::string message);

  // The full record for an accepted banking; {ok false, message} for a refusal.
  engine::Json to_json() const;
  // The same record, written in place over `into`.
  void write_json(engine::Json& into) const;
};

}  // namespace tavrik
