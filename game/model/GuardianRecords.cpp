#include "game/model/GuardianRecords.h"

#include "engine/data/JsonRecord.h"

namespace tavrik {

namespace {
constexpr std::array<std::string_view, 9> STATE_NAMES = {"dormant",    "windup", "charge",  "slam_windup", "slam",
                                                         "orb_windup", "orbs",   "recover", "defeated"};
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
  write_json(s, j);
  return j;
}

void write_json(const BossStatus& s, engine::Json& into) {
  engine::JsonRecord j(into);
  write_json(s, j);
}

void write_json(const BossStatus& s, engine::JsonRecord& j) {
  j.put("id", s.id);
  j.put("name", s.name);
  j.put("kind", s.kind);
  j.put_point("pos", s.pos);
  j.put_point("home", s.home);
  j.put("heading", s.heading);
  j.put("radius", s.radius);
  j.put("health", s.health);
  j.put("max_health", s.max_health);
  j.put("state", boss_state_name(s.state));
  j.put("active", s.active);
  j.put("phase", s.phase);
  j.put("timer", s.timer);
  j.put("duration", s.duration);
  j.put("telegraph", s.telegraph);
  j.put("vulnerable", s.vulnerable);
  j.put_point("weakpoint", s.weakpoint);
  j.put_point("attack_from", s.attack_from);
  j.put_point("attack_end", s.attack_end);
  j.put("attack_radius", s.attack_radius);
  j.put("participants", s.participants);
  j.put("discovered", s.discovered);
  j.put("charge_number", s.charge_number);
  j.put("arena", s.arena);
  j.put("color", s.color);
}

}  // namespace tavrik
