/*
 * Maps guardian states and kinds to and from their names, and writes a status as JSON. All three
 * JSON routes end in `put_status`, so their keys cannot differ.
 */
#include "game/model/GuardianRecords.h"

#include "engine/data/JsonRecord.h"

namespace tavrik {

namespace {
// Indexed by the enum's value, so the order must follow BossState: SlamWindup is 3 and finds
// "slam_windup".
constexpr std::array<std::string_view, 9> STATE_NAMES = {"dormant",    "windup", "charge",  "slam_windup", "slam",
                                                         "orb_windup", "orbs",   "recover", "defeated"};
}  // namespace

std::string_view boss_state_name(BossState state) { return STATE_NAMES[static_cast<size_t>(state)]; }

// On an unknown name `out` keeps its old value, so test the result before using it.
bool boss_state_from_name(std::string_view name, BossState& out) {
  for (size_t i = 0; i < STATE_NAMES.size(); ++i) {
    if (STATE_NAMES[i] == name) {
      out = static_cast<BossState>(i);
      return true;
    }
  }
  return false;
}

bool guardian_kind_from_name(std::string_view name, GuardianKind& out) {
  if (name == "crab") {
    out = GuardianKind::Crab;
  } else if (name == "eel") {
    out = GuardianKind::Eel;
  } else if (name == "angler") {
    out = GuardianKind::Angler;
  } else {
    return false;
  }
  return true;
}

engine::Json to_json(const BossStatus& s) {
  engine::Json j = engine::Json::object();
  write_json(s, j);
  return j;
}

void write_json(const BossStatus& s, engine::Json& into) {
  engine::JsonRecord j(into);
  write_json(s, j);
}

void write_json(const BossStatus& s, engine::JsonRecord& j) { put_status(s, j); }

}  // namespace tavrik
