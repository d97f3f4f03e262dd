#pragma once
// The records the guardian fights hand out: a guardian's status, one orb of a
// volley, an event of a step, and the art row of an expedition cache. Plain
// values: the hunt steps the fights, the view draws these, the HUD reads the
// status through DepthsData.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/JsonRecord.h"
#include "engine/data/Math.h"
#include "game/model/WildLife.h"

namespace tavrik {

enum class BossState : uint8_t { Dormant, Windup, Charge, SlamWindup, Slam, OrbWindup, Orbs, Recover, Defeated };

// The state's name as it appears in snapshots and DepthsData ("slam_windup").
std::string_view boss_state_name(BossState state);
// The state of a name; false for a name that is not one of the nine.
bool boss_state_from_name(std::string_view name, BossState& out);

// One guardian as the view and the HUD see it: the fight's record without its
// private bookkeeping (warned sharks, bite throttles, retreat clock, table
// damage and speed).
struct BossStatus {
  std::string id;
  std::string name;
  std::string kind;  // "crab", "eel" or "angler"
  engine::Vec2 pos;
  engine::Vec2 home;
  double heading = 3.141592653589793;
  double radius = 1.0;
  double health = 0.0;
  double max_health = 1.0;
  BossState state = BossState::Dormant;
  bool active = false;
  int phase = 1;
  double timer = 0.0;
  double duration = 0.0;
  double telegraph = 0.0;
  bool vulnerable = false;
  engine::Vec2 weakpoint;
  engine::Vec2 attack_from;
  engine::Vec2 attack_end;
  double attack_radius = 0.0;
  std::vector<std::string> participants;
  bool discovered = false;
  int charge_number = 0;
  double arena = 0.0;
  std::string color;  // six-digit hex
};

// One orb of an orb volley.
struct BossOrb {
  engine::Vec2 pos;
  engine::Vec2 velocity;
  double radius = 0.55;
  std::string owner_boss;
  std::string color;
  double life = 2.8;
  double damage = 0.0;
  OwnerTimes warned;  // the sharks its guardian had warned when it was fired
};

// One event of a guardian step. `owner` and `damage` are set for "damaged".
struct BossEvent {
  std::string type;  // "discovered", "engaged", "retreated", "phase", "damaged", "defeated"
  std::string kind = "boss";
  std::string id;
  std::string name;
  int phase = 1;
  std::vector<std::string> participants;
  std::string owner;
  double damage = 0.0;
};

enum class GuardianKind : uint8_t { Crab, Eel, Angler };

// One guardian as the fight keeps it: the public status plus the bookkeeping
// that never leaves the host.
struct GuardianRecord {
  BossStatus status;
  GuardianKind kind = GuardianKind::Crab;
  size_t row = 0;         // index in the guardian table
  OwnerTimes warned;      // sharks warned of the current attack
  OwnerTimes bite_after;  // per owner: guardian clock before which a bite is refused
  double retreat_time = 0.0;
  double damage = 0.0;  // one hit, from the table
  double speed = 0.0;   // charge speed, from the table
};

// The kind of a kind name; false for anything but "crab", "eel" and "angler".
bool guardian_kind_from_name(std::string_view name, GuardianKind& out);

// One expedition cache as the cache art draws it.
struct TreasureArtRow {
  std::string id;
  std::string name;
  engine::Vec2 pos;
  std::string color;
  std::string requires_boss;
  bool collected = false;
  bool locked = false;
};

// The status's keys, put into any record with engine::JsonRecord's put and
// put_point (a record being rewritten in place, or a text being written):
// one field list for every route, so no route can miss a field.
template <typename Record>
void put_status(const BossStatus& s, Record& j) {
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

// An orb's keys as a guardian snapshot carries them, the same way.
template <typename Record>
void put_orb(const BossOrb& orb, Record& j) {
  j.put_point("pos", orb.pos);
  j.put_point("velocity", orb.velocity);
  j.put("radius", orb.radius);
  j.put("owner_boss", orb.owner_boss);
  j.put("color", orb.color);
}

// The status as the dictionary DepthsData carries ("pos" as [x, y]).
engine::Json to_json(const BossStatus& status);
// The same record written over `into` in place (see engine::JsonRecord).
void write_json(const BossStatus& status, engine::Json& into);
void write_json(const BossStatus& status, engine::JsonRecord& out);  // its keys, into a record being written

}  // namespace tavrik
