/*
 * Steps one shark's body through swimming, flight and land, and keeps its meters. Each living
 * update counts the timers down, picks a target from stick or pointer, settles boost and energy,
 * turns the heading, sets the velocity for water or dry motion, sweeps the body through the coast
 * and then applies survival losses. The order matters, since later stages read what earlier ones
 * wrote, such as forward and boosting. Multipliers come from stats_, which configure_loadout
 * fills, while bites, hits and meals change the same timers and meters between steps.
 */
#include "game/model/SharkController.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/data/JsonRecord.h"
#include "game/model/CoastData.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;

namespace {

constexpr double CRUISE_BASE = 8.8;
constexpr double BOOST_BASE = 2.08;
constexpr double TURN_LIMIT = 10.4;
constexpr double TURN_LIMIT_BOOSTING = 8.6;
constexpr double TURN_GAIN = 18.0;
constexpr double TURN_ACCELERATION = 90.0;
constexpr double POINTER_DECELERATION = 36.0;
constexpr double LAUNCH_LIFT_MAX = 135.0;
constexpr double EXIT_SPEED_MAX = 150.0;
constexpr double REENTRY_FACTOR = 0.78;
constexpr double GRAVITY_AIR = 11.5;
constexpr double GRAVITY_SPACE = 5.0;
constexpr double FALL_SPEED_MAX = 58.0;
constexpr double DEAD_DRIFT = 20.0;
constexpr double STICK_DEADZONE = 0.16;
constexpr double MOUTH_SIDE_MIN = 0.075;

double sign_of(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

void count_down(double& timer, double dt) { timer = std::max(0.0, timer - dt); }

// A snapshot number: anything but a finite number gives 0, else it is held
// within the range.
double _motion_number(const Json* value, double minimum, double maximum) {
  if (!value) return 0.0;
  const std::optional<double> n = engine::as_number(*value);
  if (!n) return 0.0;
  return engine::clampd(*n, minimum, maximum);
}

double motion_key(const Json& record, std::string_view key, double minimum, double maximum) {
  return _motion_number(engine::find_key(record, key), minimum, maximum);
}

bool known_medium(std::string_view m) { return m == "water" || m == "air" || m == "land" || m == "space"; }

}  // namespace

// Anything but an object counts as an empty loadout. Held values are written back into the record
// as well as into stats_, so the two agree: a multiplier of 4.0 becomes 2.5 in both, and a missing
// or non-numeric one becomes 1.0.
void SharkController::configure_loadout(const Json& values) {
  loadout = values.is_object() ? values : Json::object();
  const auto held = [&](std::string_view key) {
    double v = 1.0;
    if (const Json* found = engine::find_key(loadout, key)) {
      if (const std::optional<double> n = engine::as_number(*found))
        v = engine::clampd(*n, MULTIPLIER_MIN, MULTIPLIER_MAX);
    }
    loadout[std::string(key)] = v;
    return v;
  };
  stats_.speed = held("speed_multiplier");
  stats_.turn = held("turn_multiplier");
  stats_.boost = held("boost_multiplier");
  stats_.boost_drain = held("boost_drain_multiplier");
  stats_.boost_recovery = held("boost_recovery_multiplier");
  stats_.bite_cooldown = held("bite_cooldown_multiplier");
  stats_.bite_radius = held("bite_radius_multiplier");
  stats_.hunger = held("hunger_multiplier");
  stats_.damage = held("damage_multiplier");
  stats_.food = held("food_multiplier");
  stats_.growth = held("growth_multiplier");
  stats_.size = held("size_multiplier");
  stats_.jump = held("jump_multiplier");
  stats_.land_speed = held("land_speed_multiplier");

  double start = 0.0;
  if (const Json* found = engine::find_key(loadout, "starting_growth")) {
    if (const std::optional<double> n = engine::as_number(*found)) start = engine::clampd(*n, 0.0, STARTING_GROWTH_MAX);
  }
  loadout["starting_growth"] = start;
  stats_.starting_growth = start;
  // Starting growth only lifts growth, so configuring again in mid-run never takes away what was
  // eaten.
  growth = std::max(growth, start);
}

double SharkController::_stat(std::string_view key) const {
  static constexpr std::array<std::pair<std::string_view, double Stats::*>, 15> fields{{
      {"speed_multiplier", &Stats::speed},
      {"turn_multiplier", &Stats::turn},
      {"boost_multiplier", &Stats::boost},
      {"boost_drain_multiplier", &Stats::boost_drain},
      {"boost_recovery_multiplier", &Stats::boost_recovery},
      {"bite_cooldown_multiplier", &Stats::bite_cooldown},
      {"bite_radius_multiplier", &Stats::bite_radius},
      {"hunger_multiplier", &Stats::hunger},
      {"damage_multiplier", &Stats::damage},
      {"food_multiplier", &Stats::food},
      {"growth_multiplier", &Stats::growth},
      {"size_multiplier", &Stats::size},
      {"jump_multiplier", &Stats::jump},
      {"land_speed_multiplier", &Stats::land_speed},
      {"starting_growth", &Stats::starting_growth},
  }};
  for (const auto& [name, member] : fields)
    if (name == key) return stats_.*member;
  // Keys outside the table come straight from the record and are not held in range.
  return engine::number_or(loadout, key, 1.0);
}

// Before the size multiplier the scale runs from 0.56 at growth 0, through 0.90 at growth 100, to
// 1.68 from a growth of about 1085 on. Body, mouth, bite and arrival distances follow from it.
double SharkController::visual_scale() const {
  return (0.56 + std::min(1.12, 0.034 * std::sqrt(std::max(0.0, growth)))) * stats_.size;
}

// The feast bonus exists only in the returned value; growth, and so the visual scale, stays as it
// was.
double SharkController::effective_growth() const { return growth + (frenzy_time > 0.0 ? FEAST_GROWTH_BONUS : 0.0); }

Vec2 SharkController::mouth_position() const {
  // Near vertical, forward.x can flicker around 0, so the last side is kept until the nose leans
  // out by more than 0.075. This writes a mutable field from a const method.
  if (std::fabs(forward.x) > MOUTH_SIDE_MIN) _mouth_side = sign_of(forward.x);
  const double side = _mouth_side;
  const double limit = engine::PI / 2.0 - 0.012;
  // Pitch is measured against the absolute x, so it stays within a quarter turn up or down, and
  // side then mirrors the result for a shark facing left.
  const double pitch = engine::clampd(std::atan2(forward.y, std::fabs(forward.x)), -limit, limit);
  const Vec2 ahead{side * std::cos(pitch), std::sin(pitch)};
  const Vec2 up{-side * std::sin(pitch), std::cos(pitch)};
  return position + (ahead * 3.65 - up * 0.28) * visual_scale();
}

// The 0.82 floor applies before the multiplier: at scale 0.56 the radius is 0.82 rather than 0.57,
// and the loadout can still shrink or widen it.
double SharkController::bite_radius() const { return std::max(0.82, 1.02 * visual_scale()) * stats_.bite_radius; }

double SharkController::cruise_speed() const { return (CRUISE_BASE + std::min(1.4, growth / 600.0)) * stats_.speed; }

double SharkController::boost_factor() const { return BOOST_BASE * stats_.boost; }

// Health, energy, growth, distance_swum and the loadout keep their values here, so a caller that
// wants a fresh shark sets those itself.
void SharkController::reset(Vec2 point) {
  position = point;
  velocity = {0.0, 0.0};
  heading = 0.0;
  guidance = 0.0;
  turn_rate = 0.0;
  turn_acceleration = 0.0;
  forward = {1.0, 0.0};
  target = point;
  has_target = false;
  boosting = false;
  boost_locked = false;
  _direction_active = false;
  _mouth_side = 1.0;
  hurt_time = 0.0;
  bite_time = 0.0;
  survival_time = 0.0;
  frenzy_time = 0.0;
  air_time = 0.0;
  stranding = 0.0;
  vertical_peak = 0.0;
  combat_time = 0.0;
  launch_cooldown = 0.0;
  _heal_cooldown = 0.0;
  _land_hop_cooldown = 0.0;
  _launch_time = 0.0;
  hunger = 100.0;
  starving = false;
  last_damage.clear();
  set_medium("water");
}

void SharkController::point_at(Vec2 point) {
  if (!point.is_finite()) return;
  target = point;
  has_target = true;
  // Marks the target as a pointer target, so a resting stick does not clear it at the next step.
  _direction_active = false;
}

void SharkController::stop_input() {
  has_target = false;
  boosting = false;
  _direction_active = false;
}

void SharkController::set_damage_cause(std::string_view cause) {
  if (last_damage != cause) last_damage.assign(cause.data(), cause.size());
}

void SharkController::set_medium(std::string_view value) {
  if (medium != value) medium.assign(value.data(), value.size());
}

void SharkController::update(double dt, Vec2 direction, bool boost_requested, const CoastData& world) {
  if (!std::isfinite(dt) || !(dt > 0.0)) return;
  if (dt > MAX_STEP) dt = MAX_STEP;

  // Timers run down before anything reads them, and ahead of the death check, so they also run out
  // on a dead shark.
  count_down(hurt_time, dt);
  count_down(bite_time, dt);
  count_down(frenzy_time, dt);
  count_down(combat_time, dt);
  count_down(launch_cooldown, dt);
  count_down(_heal_cooldown, dt);
  count_down(_land_hop_cooldown, dt);
  count_down(_launch_time, dt);

  if (health <= 0.0) {
    // A dead shark drifts to a stop where it died.
    stop_input();
    const double speed = velocity.length();
    const double slow = DEAD_DRIFT * dt;
    // The first case also covers a speed of 0, which would otherwise be a divisor. Only velocity
    // fades here; the return comes before any change of position.
    velocity = speed <= slow ? Vec2{} : velocity * ((speed - slow) / speed);
    return;
  }

  if (!direction.is_finite()) direction = {};
  const double stick = engine::clampd(direction.length(), 0.0, 1.0);
  const double scale = visual_scale();

  // Steering source: the stick takes over while it is pushed; a pointer
  // target stays while the stick rests.
  if (stick > STICK_DEADZONE) {
    // The stick's target is renewed 15 units ahead on each step, beyond the reach of the arrival
    // test below, so a held stick keeps the shark going.
    target = position + direction.normalized() * 15.0;
    has_target = true;
    _direction_active = true;
  } else if (_direction_active) {
    // Letting go of the stick drops its target once. A pointer target has _direction_active false
    // and passes by untouched.
    has_target = false;
    _direction_active = false;
  }

  double distance = has_target ? position.distance_to(target) : 0.0;
  if (has_target) {
    bool arrived = distance <= 0.55 * scale;
    // A pointer target within about three scales counts as reached only once the heading is within
    // 0.14 radians, so the shark goes on turning to face a near point before it rests.
    if (!arrived && !_direction_active && distance <= 3.0 * scale + 0.12) {
      const double off = engine::wrap_angle((target - position).angle() - heading);
      arrived = std::fabs(off) <= 0.14;
    }
    if (arrived) {
      has_target = false;
      distance = 0.0;
    }
  }

  // Between the two thresholds the flag keeps its value, which stops boost from flickering on an
  // empty meter. From 1 energy at the plain recovery of 18 per second, release at 22 takes about
  // 1.2 seconds.
  if (energy <= BOOST_LOCK_ENGAGE) boost_locked = true;
  else if (energy >= BOOST_LOCK_RELEASE) boost_locked = false;

  const bool feast = frenzy_time > 0.0;
  // Pointer boost also needs a target beyond the arrival distance, so it ends before the shark
  // settles. A feast ignores both the lock and the meter.
  boosting = boost_requested && has_target && (_direction_active || distance > 3.0 * scale + 0.25) &&
             (feast || (!boost_locked && energy > BOOST_LOCK_ENGAGE));

  double energy_rate = 0.0;
  // A feast refills the meter even while boosting, so this case comes first.
  if (feast) energy_rate = 26.0;
  else if (boosting) energy_rate = -24.0 * stats_.boost_drain;
  else energy_rate = 18.0 * stats_.boost_recovery;
  energy = engine::clampd(energy + energy_rate * dt, 0.0, 100.0);

  const double cruise = cruise_speed();
  const double boost = boost_factor();
  double requested = 0.0;
  if (has_target) {
    requested = cruise * (boosting ? boost : 1.0);
    if (_direction_active) {
      // A light push still moves the shark: a stick at 0.2 asks for 0.38 of the speed, not 0.2.
      requested *= engine::clampd(stick, 0.38, 1.0);
    } else {
      // Constant braking so the shark comes to rest at the arrival distance.
      requested = std::min(requested, std::sqrt(2.0 * POINTER_DECELERATION * std::max(0.0, distance - 3.0 * scale)));
    }
  }

  // Turn servo: rate-limited, acceleration-limited, never past the bearing.
  const double limit = (boosting ? TURN_LIMIT_BOOSTING : TURN_LIMIT) * stats_.turn;
  double error = 0.0;
  if (has_target) {
    guidance = (target - position).angle();
    error = engine::wrap_angle(guidance - heading);
  }
  // The demanded rate is proportional to the error until the limit: an error of 0.5 asks for 9
  // radians per second, and unboosted with a plain multiplier the limit of 10.4 is met near 0.58.
  // With no target the rate runs down to 0.
  const double demanded = has_target ? engine::clampd(TURN_GAIN * error, -limit, limit) : 0.0;
  const double old_rate = turn_rate;
  turn_rate = engine::move_toward(turn_rate, demanded, TURN_ACCELERATION * stats_.turn * dt);
  double rotation = turn_rate * dt;
  // A step that would turn past the bearing lands on it instead, and the rate is rewritten to
  // match so that the next step does not start from the larger one.
  if (has_target && std::fabs(rotation) > std::fabs(error)) {
    rotation = error;
    turn_rate = error / dt;
  }
  heading = engine::wrap_angle(heading + rotation);
  turn_acceleration = (turn_rate - old_rate) / dt;
  forward = Vec2::from_angle(heading);
  if (std::fabs(forward.x) > MOUTH_SIDE_MIN) _mouth_side = sign_of(forward.x);

  if (has_target) {
    // Sharp turns cost speed along a smooth curve: nothing up to an error of 0.55, 24 percent at
    // 1.6 and 48 percent from 2.65 on when not boosting. The error is the one from before this
    // step's turn.
    const double t = engine::clampd((std::fabs(error) - 0.55) / 2.1, 0.0, 1.0);
    const double smooth = t * t * (3.0 - 2.0 * t);
    requested *= 1.0 - smooth * (boosting ? 0.36 : 0.48);
  }

  // Taken before the move and compared with now_water after it; the pair tells leaving the water
  // from falling back in.
  const bool was_water = world.in_water(position, 0.0);
  if (was_water) {
    set_medium("water");
    // Without this guard the blend towards swimming speed would eat a launch in the steps that are
    // still under water.
    if (_launch_time <= 0.0) {
      const double response = boosting ? 24.0 : (has_target ? 18.0 : 20.0);
      velocity = engine::lerp(velocity, forward * requested, engine::smoothing_weight(response, dt));
      if (!has_target && velocity.length_squared() < 0.0025) velocity = {};
    }
    if (boosting && velocity.y > 3.0 && launch_cooldown <= 0.0 && energy >= LAUNCH_ENERGY) {
      const Vec2 impulse = world.launch_impulse_at(position);
      if (impulse.x != 0.0 || impulse.y != 0.0) {
        const double lift = std::min(LAUNCH_LIFT_MAX, impulse.y * (0.75 + 0.25 * stats_.jump));
        // A launch never slows a shark already rising faster. The jump multiplier counts only in
        // part: 2.0 gives 1.25 times the impulse.
        velocity.y = std::max(velocity.y, lift);
        velocity.x += impulse.x;
        launch_cooldown = LAUNCH_COOLDOWN;
        // Starts the shield that keeps the swimming response off in the steps to come.
        _launch_time = LAUNCH_SHIELD;
        energy = std::max(0.0, energy - LAUNCH_ENERGY);
      }
    }
  } else {
    _dry_motion(dt, direction, cruise, boost, world);
  }

  // Swept move of the centre, then the tail and head circles along the body.
  const Vec2 old = position;
  Vec2 resolved = world.character_move(position, position + velocity * dt, 0.78 * scale);
  // The tail and head circles are swept in turn from their old places to where the result so far
  // would put them. Subtracting the shift turns each result back into a centre position, so a
  // later circle works on the earlier correction.
  for (const double offset : {-2.5, 2.7}) {
    const Vec2 shift = forward * (offset * scale);
    resolved = world.character_move(old + shift, resolved + shift, 0.6 * scale) - shift;
  }
  position = world.character_position(resolved, body_radius());

  // Motion the coast stopped takes the speed actually reached.
  const Vec2 actual = (position - old) / std::max(dt, 0.001);
  // Each axis is checked alone, so a shark pressed against a wall loses the speed into it but
  // keeps sliding along it. Differences up to 0.08 count as no stop.
  if (std::fabs(position.x - (old.x + velocity.x * dt)) > 0.08) velocity.x = actual.x;
  if (std::fabs(position.y - (old.y + velocity.y * dt)) > 0.08) velocity.y = actual.y;

  const bool now_water = world.in_water(position, 0.0);
  if (was_water && !now_water) {
    // A fresh launch keeps its own speed; otherwise the exit speed is the jump.
    if (launch_cooldown < LAUNCH_COOLDOWN - 0.5)
      velocity.y = std::min(EXIT_SPEED_MAX, std::max(0.0, velocity.y) * stats_.jump);
    air_time = 0.0;
    vertical_peak = std::max(0.0, position.y);
  }
  if (now_water) {
    set_medium("water");
    air_time = 0.0;
    stranding = 0.0;
    if (!was_water) velocity *= REENTRY_FACTOR;
    // Only steps that end in the water add to the distance swum.
    distance_swum += position.distance_to(old);
  } else {
    air_time += dt;
    vertical_peak = std::max(vertical_peak, position.y);
    // The speed test keeps a shark that has just hopped, and is still close to the ground, from
    // counting as landed.
    const bool grounded = velocity.y <= 1.0 && _grounded(world);
    if (grounded) set_medium("land");
    else if (position.y >= SPACE_ALTITUDE) set_medium("space");
    else set_medium("air");
    if (grounded) {
      stranding += dt;
      velocity.y = std::max(0.0, velocity.y);
    } else {
      // Time off the ground wins back stranding at half the rate it builds up, so short hops do
      // not wipe it out.
      stranding = std::max(0.0, stranding - 0.5 * dt);
    }
    // Runs before _update_survival, so when both take health in one step, last_damage ends up with
    // the hunger cause.
    _dry_survival(dt);
  }
  _update_survival(dt);
}

void SharkController::_dry_motion(double dt, Vec2 direction, double cruise, double boost, const CoastData& world) {
  const bool grounded = velocity.y <= 1.0 && _grounded(world);
  double horizontal = direction.x;
  double upward = direction.y;
  if (has_point_target()) {
    // A pointer stands in for the stick here: 3 units or more away is a full push, 1.5 units is
    // half.
    horizontal = engine::clampd((target.x - position.x) / 3.0, -1.0, 1.0);
    upward = engine::clampd((target.y - position.y) / 3.0, -1.0, 1.0);
  }
  if (grounded) {
    set_medium("land");
    if (std::fabs(horizontal) > 0.1) _mouth_side = sign_of(horizontal);
    heading = _mouth_side > 0.0 ? 0.0 : engine::PI;
    forward = {_mouth_side, 0.0};
    turn_rate = 0.0;
    const double wriggle = 2.4 * stats_.land_speed * (boosting ? 1.45 : 1.0);
    velocity.x = engine::move_toward(velocity.x, horizontal * wriggle, 12.0 * dt);
    // A slight downward speed presses the body to the ground and stays under the grounded test's
    // limit of 1.0.
    velocity.y = -0.8;
    if (boosting && upward > 0.35 && _land_hop_cooldown <= 0.0 && energy >= HOP_ENERGY) {
      // Running adds to the hop: with a plain jump multiplier, a sideways speed of 2.4 gives 6.5 +
      // 1.08 = 7.58. The bonus stops at 4.
      velocity.y = 6.5 * stats_.jump + std::min(4.0, 0.45 * std::fabs(velocity.x));
      energy = std::max(0.0, energy - HOP_ENERGY);
      _land_hop_cooldown = HOP_COOLDOWN;
      set_medium("air");
    }
    return;
  }
  const bool space = position.y >= SPACE_ALTITUDE;
  set_medium(space ? "space" : "air");
  velocity.y = std::max(-FALL_SPEED_MAX, velocity.y - (space ? GRAVITY_SPACE : GRAVITY_AIR) * dt);
  const double cap = cruise * (boosting ? boost : 1.0);
  // The cap limits only what steering may add. A launch faster than it is not cut down, and
  // steering against the motion always works.
  if (std::fabs(velocity.x) < cap || sign_of(horizontal) != sign_of(velocity.x))
    velocity.x += horizontal * (boosting ? 6.0 : 4.0) * dt;
  // The exponential makes the drag over a second the same however it is split into steps.
  velocity.x *= std::exp(-0.035 * dt);
}

bool SharkController::_grounded(const CoastData& world) const {
  const double scale = visual_scale();
  const std::array<std::pair<double, double>, 3> probes{{
      {0.0, body_radius()},
      {-2.5, 0.6 * scale},
      {2.7, 0.6 * scale},
  }};
  for (const auto& [offset, radius] : probes) {
    const Vec2 at = position + forward * (offset * scale);
    // Each circle is nudged down by 0.18. If the coast lets it sink by no more than 0.05, it rests
    // on something, and one such circle out of centre, tail and head is enough.
    const Vec2 probe = world.character_move(at, at + Vec2{0.0, -0.18}, radius);
    if (probe.y >= at.y - 0.05) return true;
  }
  return false;
}

// Ashore the loss starts after 4 seconds at 5 health per second and grows to 9; at a stranding of
// 14 it is 6.8. air_time also runs on land, so the milder second case can apply there while
// stranding is still low. Keeping combat_time at 2 or more stops meals from healing during the
// loss.
void SharkController::_dry_survival(double dt) {
  if (medium == "land" && stranding > 4.0) {
    health = std::max(0.0, health - (5.0 + std::min(4.0, (stranding - 4.0) * 0.18)) * dt);
    set_damage_cause("Stranded ashore");
    combat_time = std::max(combat_time, 2.0);
  } else if (air_time > 24.0) {
    health = std::max(0.0, health - 2.0 * dt);
    set_damage_cause("Too long out of water");
    combat_time = std::max(combat_time, 2.0);
  }
}

void SharkController::_update_survival(double dt) {
  survival_time += dt;
  // A feast freezes hunger and skips its health losses, though survival_time has already moved on.
  if (frenzy_time > 0.0) {
    starving = false;
    return;
  }
  // Hunger drains faster the longer the run lasts: from 0.82 per second up to 1.52 after 420
  // seconds, before the multiplier.
  double drain = (0.82 + std::min(0.7, survival_time / 600.0)) * stats_.hunger;
  if (boosting) drain *= 1.15;
  hunger = engine::clampd(hunger - drain * dt, 0.0, 100.0);
  starving = hunger <= 0.0;
  if (starving) {
    health = std::max(0.0, health - (3.2 + std::min(1.0, survival_time / 480.0)) * dt);
    set_damage_cause("starvation");
  } else if (hunger < 15.0) {
    health = std::max(0.0, health - 0.18 * dt);
    set_damage_cause("hunger");
  }
}

bool SharkController::start_bite() {
  if (bite_time > 0.0 || health <= 0.0) return false;
  bite_time = 0.27 * stats_.bite_cooldown * (frenzy_time > 0.0 ? 0.65 : 1.0);
  return true;
}

// A refused hit changes nothing, so repeated contact does not prolong the protection. With a plain
// multiplier, a hit of 20 during a feast costs 7 health, or 14 when boss_hit is set.
bool SharkController::damage(double amount, bool boss_hit) {
  if (hurt_time > 0.0 || health <= 0.0 || !std::isfinite(amount) || !(amount > 0.0)) return false;
  double resistance = 1.0;
  if (frenzy_time > 0.0) resistance = boss_hit ? 0.7 : 0.35;
  health = std::max(0.0, health - amount * stats_.damage * resistance);
  hurt_time = HURT_PROTECTION;
  combat_time = COMBAT_MARK;
  set_damage_cause("predator");
  return true;
}

void SharkController::eat(double food) {
  if (!std::isfinite(food) || !(food > 0.0)) return;
  growth += food * stats_.growth;
  // With plain multipliers, food of 20 gives 17.4 hunger and 1.9 health. One meal heals at most 4.
  hunger = std::min(100.0, hunger + (5.0 + 0.62 * food) * stats_.food);
  // A meal never brings a dead shark back.
  if (health > 0.0 && combat_time <= 0.0 && _heal_cooldown <= 0.0) {
    health = std::min(100.0, health + std::min(4.0, (1.0 + 0.045 * food) * stats_.food));
    _heal_cooldown = HEAL_COOLDOWN;
  }
  energy = std::min(100.0, energy + 4.0);
  starving = false;
}

Json SharkController::motion_snapshot() const {
  return engine::record_json([this](engine::JsonRecord& out) { put_motion(out); });
}

// Reads the keys that put_motion writes, so a new field has to be added in both. A missing or
// malformed value resets its field instead of leaving the old one, and an unknown medium becomes
// water.
void SharkController::restore_motion(const Json& value) {
  velocity = {};
  if (const Json* v = engine::find_key(value, "velocity"); v && v->is_array() && v->size() == 2) {
    velocity.x = _motion_number(&(*v)[0], -150.0, 150.0);
    velocity.y = _motion_number(&(*v)[1], -150.0, 150.0);
  }
  const Json* m = engine::find_key(value, "medium");
  const std::string word = m && m->is_string() ? m->get<std::string>() : std::string();
  set_medium(known_medium(word) ? std::string_view(word) : std::string_view("water"));
  air_time = motion_key(value, "air_time", 0.0, 100000.0);
  stranding = motion_key(value, "stranding", 0.0, 100000.0);
  vertical_peak = motion_key(value, "vertical_peak", 0.0, 1000.0);
  combat_time = motion_key(value, "combat_time", 0.0, COMBAT_MARK);
  launch_cooldown = motion_key(value, "launch_cooldown", 0.0, LAUNCH_COOLDOWN);
  _heal_cooldown = motion_key(value, "heal_cooldown", 0.0, HEAL_COOLDOWN);
  _land_hop_cooldown = motion_key(value, "land_hop_cooldown", 0.0, HOP_COOLDOWN);
  _launch_time = motion_key(value, "launch_time", 0.0, LAUNCH_SHIELD);
  hurt_time = motion_key(value, "hurt_time", 0.0, HURT_PROTECTION);
  // start_bite sets at most 0.27 * 2.5 = 0.675, so this bound cuts none of its intervals short.
  bite_time = motion_key(value, "bite_time", 0.0, 1.0);
}

}  // namespace tavrik
