#pragma once
// Life, death and fighting between the sharks of a crew hunt: each member's
// kills, deaths, respawn countdown and spawn protection; shark-on-shark
// bites in "pvp" rooms with their damage and kill credit; respawns on the
// start line; and a ring of combat events (bites, deaths, respawns, blood)
// that the host presents and sends to the other members.
//
// Plain object. Only the host steps it; a member's copy becomes a read-only
// replica with the first snapshot it applies and from then on only mirrors
// the host's states and hands out the host's new events.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "game/hunt/CrewRecords.h"

namespace tavrik {

class CoastData;

struct CrewCombatState {
  int64_t kills = 0;
  int64_t deaths = 0;
  double respawn = 0.0;     // seconds left before respawning; above 0 only while dead
  double protection = 0.0;  // seconds of spawn protection left

  engine::Json to_json() const;
  void write(crew::JsonText& out) const;
};

// One event of the combat ring: a bite, a death, a respawn or blood (which
// alone carries `direction` and `strength`). Reals are finite.
struct CrewCombatEvent {
  int64_t id = 0;
  std::string kind;
  std::string owner;
  std::string other;
  engine::Vec2 at;
  double damage = 0.0;
  engine::Vec2 direction;
  double strength = 1.0;

  // The event's keys, put into any record with engine::JsonRecord's put and
  // put_point: one field list for the tree and the text.
  template <typename Record>
  void put_fields(Record& out) const {
    out.put("id", id);
    out.put("kind", kind);
    out.put("owner", owner);
    out.put("other", other);
    out.put_point("at", at);
    out.put("damage", damage);
    if (kind == "blood") {
      out.put_point("direction", direction);
      out.put("strength", strength);
    }
  }
  engine::Json to_json() const;
  void write(crew::JsonText& out) const;
};

class CrewCombat {
 public:
  static constexpr double RESPAWN_SECONDS = 3.0;
  static constexpr double PROTECTION_SECONDS = 4.0;
  static constexpr double ATTACK_COOLDOWN = 0.6;
  static constexpr size_t MAX_EVENTS = 32;
  static constexpr size_t MAX_MEMBERS = 8;
  static constexpr double MAX_STEP = 0.25;
  static constexpr double CREDIT_WINDOW = 8.0;
  static constexpr double PAIR_COOLDOWN = 30.0;
  static constexpr double PAIR_MEMORY = 45.0;
  static constexpr engine::Vec2 NO_POINT{std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::infinity()};

  struct Attacker {
    std::string owner;
    double time = 0.0;
  };

  std::string mode = "pve";
  const CoastData* world = nullptr;
  double clock = 0.0;
  CrewTable<CrewCombatState> members;
  std::vector<CrewCombatEvent> events;  // the newest 32, oldest first
  int64_t serial = 0;
  bool read_only = false;
  int64_t last_remote_serial = -1;
  CrewTable<double> _next_bite;
  CrewTable<Attacker> _last_attacker;
  CrewTable<double> _kill_pairs;  // "attacker:victim" -> time of the latest credited kill

  void configure(const CoastData& coast, std::string_view room_mode);

  // Host, once per crew step before the sharks move: respawns and protection.
  std::vector<engine::Json> tick(double dt, std::span<const CrewShark> sharks);
  CrewCombatState state_for(std::string_view id) const;
  bool available(std::string_view id) const;
  bool can_bite(std::string_view owner, std::span<const CrewShark> sharks, engine::Vec2 mouth, double radius,
                engine::Vec2 previous = NO_POINT) const;
  std::vector<engine::Json> bite(std::string_view owner, std::span<const CrewShark> sharks, engine::Vec2 mouth,
                                 double radius, engine::Vec2 previous = NO_POINT);
  std::vector<engine::Json> resolve_deaths(std::span<const CrewShark> sharks);
  // One "blood" event; an empty object on a replica.
  engine::Json effect(engine::Vec2 at, engine::Vec2 direction, double strength);

  engine::Json snapshot() const;
  // The same snapshot written as text.
  void write_snapshot(crew::JsonText& out) const;
  // Mirrors a host snapshot; returns the events new to this replica. Members
  // are taken only for ids that `known` accepts (every PlayerId text when
  // empty), at most eight, every field held to its range; at most the newest
  // 32 events are looked at, and only well-formed ones are handed out.
  std::vector<engine::Json> apply_snapshot(const engine::Json& value,
                                           const std::function<bool(std::string_view)>& known = {});

  // The respawn slot of a member, 0..3, the same for the same text.
  static int spawn_slot(std::string_view id);
  // Where a member respawns: the start line at x 24, 28, 32 or 36.
  engine::Vec2 spawn_point(std::string_view id) const;

 private:
  CrewCombatEvent _event(std::string_view kind, std::string_view owner, std::string_view other, engine::Vec2 at,
                         double damage);
  // Puts the event at the end of the ring (dropping the oldest past 32) and
  // returns it as the value handed out.
  engine::Json _keep(CrewCombatEvent event);
  bool ready(std::string_view owner, std::span<const CrewShark> sharks) const;
  const CrewShark* find_victim(std::string_view owner, std::span<const CrewShark> sharks, engine::Vec2 mouth,
                               double radius, engine::Vec2 previous) const;
  void respawn(const CrewShark& member, CrewCombatState& state);
};

}  // namespace tavrik
