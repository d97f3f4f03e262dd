#include "game/model/GuardianRecords.h"

namespace tavrik {

namespace {
constexpr std::array<std::string_view, 9> STATE_NAMES = {"dormant",    "windup", "charge",  "slam_windup", "slam",
                                                         "orb_windup", "orbs",   "recover", "defeated"};
engine::Json point(engine::Vec2 p) { return engine::Json::array({p.x, p.y}); }
}  // namespace

std::string_view boss_state_name(BossState state) { return STATE_NAMES[static_cast<size_t>(state)]; }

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
  j["id"] = s.id;
  j["name"] = s.name;
  j["kind"] = s.kind;
  j["pos"] = point(s.pos);
  j["home"] = point(s.home);
  j["heading"] = s.heading;
  j["radius"] = s.radius;
  j["health"] = s.health;
  j["max_health"] = s.max_health;
  j["state"] = std::string(boss_state_name(s.state));
  j["active"] = s.active;
  j["phase"] = s.phase;
  j["timer"] = s.timer;
  j["duration"] = s.duration;
  j["telegraph"] = s.telegraph;
  j["vulnerable"] = s.vulnerable;
  j["weakpoint"] = point(s.weakpoint);
  j["attack_from"] = point(s.attack_from);
  j["attack_end"] = point(s.attack_end);
  j["attack_radius"] = s.attack_radius;
  j["participants"] = s.participants;
  j["discovered"] = s.discovered;
  j["charge_number"] = s.charge_number;
  j["arena"] = s.arena;
  j["color"] = s.color;
  return j;
}

}  // namespace tavrik
