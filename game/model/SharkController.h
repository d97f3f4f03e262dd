#pragma once
// One shark's body: position, motion, meters, growth and timers, stepped by
// the hunt at the fixed physics rate. The ecosystem, wildlife, guardians,
// crew combat, the view and the HUD read the public fields by name; several
// of them also write meters and timers directly, and the shark treats such
// values as its own at the next step.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data/Json.h"
#include "engine/data/Math.h"

namespace tavrik {

class CoastData;

class SharkController {
 public:
  // --- fixed values ---------------------------------------------------------
  static constexpr engine::Vec2 START_POSITION{24.0, -9.0};
  static constexpr double MAX_STEP = 0.25;
  static constexpr double MULTIPLIER_MIN = 0.35;
  static constexpr double MULTIPLIER_MAX = 2.5;
  static constexpr double STARTING_GROWTH_MAX = 1200.0;
  static constexpr double FEAST_GROWTH_BONUS = 10000.0;
  static constexpr double BOOST_LOCK_ENGAGE = 1.0;    // energy at or below locks the boost
  static constexpr double BOOST_LOCK_RELEASE = 22.0;  // energy at or above releases it
  static constexpr double LAUNCH_ENERGY = 25.0;
  static constexpr double LAUNCH_COOLDOWN = 8.0;
  static constexpr double LAUNCH_SHIELD = 0.35;
  static constexpr double HOP_ENERGY = 12.0;
  static constexpr double HOP_COOLDOWN = 1.15;
  static constexpr double SPACE_ALTITUDE = 130.0;
  static constexpr double HURT_PROTECTION = 1.35;  // invulnerability after an accepted hit
  static constexpr double COMBAT_MARK = 8.0;
  static constexpr double HEAL_COOLDOWN = 2.0;

  // --- state read and written by name ----------------------------------------
  engine::Vec2 position{START_POSITION};
  engine::Vec2 velocity{0.0, 0.0};
  engine::Vec2 forward{1.0, 0.0};  // unit vector of heading; on land (1, 0) or (-1, 0)
  double heading = 0.0;            // radians in [-pi, pi); 0 faces +x
  double turn_rate = 0.0;          // radians per second
  double turn_acceleration = 0.0;  // change of turn_rate in the last step, per second
  double guidance = 0.0;           // bearing to the target in the last step that had one
  engine::Vec2 target{0.0, 0.0};
  bool has_target = false;
  double health = 100.0;  // 0 means dead
  double energy = 100.0;  // boost meter
  double hunger = 100.0;  // 100 is full
  double growth = 0.0;
  double hurt_time = 0.0;  // invulnerability left after a hit
  double bite_time = 0.0;  // time until the next bite may start
  bool boosting = false;
  bool boost_locked = false;
  bool starving = false;
  double survival_time = 0.0;
  double frenzy_time = 0.0;  // feast mode left; set by the hunt
  double distance_swum = 0.0;
  std::string last_damage;       // cause of the last health loss
  std::string medium = "water";  // "water", "air", "land" or "space"
  double air_time = 0.0;         // time since leaving the water
  double stranding = 0.0;        // time grounded on land
  double vertical_peak = 0.0;    // highest y since leaving the water
  double combat_time = 0.0;      // while above 0 meals do not heal
  double launch_cooldown = 0.0;  // time until the next breach launch
  // The shark's copy of its loadout with the multipliers held in range. Set it
  // through configure_loadout: the step reads the held values, not this record.
  engine::Json loadout = engine::Json::object();

  // Steering and timer internals, public so that crew copies and saved runs
  // can carry them.
  bool _direction_active = false;    // target comes from the stick, not a pointer
  mutable double _mouth_side = 1.0;  // +1 or -1; kept while pointing straight up or down
  double _heal_cooldown = 0.0;
  double _land_hop_cooldown = 0.0;
  double _launch_time = 0.0;  // a launch's velocity is shielded from the swimming response

  // Room for the longest cause text, so writing a cause never allocates.
  SharkController() { last_damage.reserve(32); }

  // --- operations --------------------------------------------------------------
  void configure_loadout(const engine::Json& values);
  // The loadout's held value for a key: 1.0 for a missing multiplier, the held
  // starting growth for "starting_growth".
  double _stat(std::string_view key) const;

  double visual_scale() const;
  double effective_growth() const;
  // Where the mouth is; updates the side the mouth faces.
  engine::Vec2 mouth_position() const;
  double bite_radius() const;
  double body_radius() const { return 0.8 * visual_scale(); }
  double arrival_distance() const { return 3.0 * visual_scale(); }
  double cruise_speed() const;
  double boost_factor() const;
  bool is_dead() const { return health <= 0.0; }

  void reset(engine::Vec2 point);
  bool has_point_target() const { return has_target && !_direction_active; }
  void point_at(engine::Vec2 point);
  void stop_input();

  // One movement step. direction: stick or key input, x right, y up, length at
  // most 1. Non-finite or non-positive dt is ignored; dt is capped at 0.25 s.
  void update(double dt, engine::Vec2 direction, bool boost_requested, const CoastData& world);

  // Whether a bite starts now; starts the bite interval.
  bool start_bite();
  // Whether the hit counted; boss_hit marks a heavy hit for the feast resistance.
  bool damage(double amount, bool boss_hit = false);
  void eat(double food);

  engine::Json motion_snapshot() const;
  // The same keys, put into any record with engine::JsonRecord's put and
  // put_point (a record being rewritten in place, or a text being written):
  // one field list for every route, so no route can miss a field.
  template <typename Record>
  void put_motion(Record& out) const {
    out.put_point("velocity", velocity);
    out.put("medium", medium);
    out.put("air_time", air_time);
    out.put("stranding", stranding);
    out.put("vertical_peak", vertical_peak);
    out.put("combat_time", combat_time);
    out.put("launch_cooldown", launch_cooldown);
    out.put("heal_cooldown", _heal_cooldown);
    out.put("land_hop_cooldown", _land_hop_cooldown);
    out.put("launch_time", _launch_time);
    out.put("hurt_time", hurt_time);
    out.put("bite_time", bite_time);
  }
  void restore_motion(const engine::Json& value);

  // Survival step run at the end of every living movement step.
  void _dry_survival(double dt);
  void _update_survival(double dt);

 private:
  // Held multipliers, read by the step without key lookups.
  struct Stats {
    double speed = 1.0;
    double turn = 1.0;
    double boost = 1.0;
    double boost_drain = 1.0;
    double boost_recovery = 1.0;
    double bite_cooldown = 1.0;
    double bite_radius = 1.0;
    double hunger = 1.0;
    double damage = 1.0;
    double food = 1.0;
    double growth = 1.0;
    double size = 1.0;
    double jump = 1.0;
    double land_speed = 1.0;
    double starting_growth = 0.0;
  };
  Stats stats_;

  bool _grounded(const CoastData& world) const;
  void _dry_motion(double dt, engine::Vec2 direction, double cruise, double boost, const CoastData& world);
  void set_damage_cause(std::string_view cause);
  void set_medium(std::string_view value);
};

}  // namespace tavrik
