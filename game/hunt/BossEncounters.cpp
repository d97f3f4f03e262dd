/*
 * Steps the guardian fights and the orbs they fire. Each update collects the living sharks, lets
 * at most one guardian be active, drives it by timers through windup, attack and recovery, and
 * then moves the orbs. Attacks hurt just the sharks recorded in `warned` while the windup was
 * showing, and each orb carries its own copy of that set. Bites come between updates and rely on
 * the clock and the sharks the last update stored, so their phase event waits in a queue for the
 * next one. Applying a snapshot makes the object a read-only replica, which neither steps nor
 * accepts bites until it is initialized again.
 */
#include "game/hunt/BossEncounters.h"

#include <algorithm>
#include <cmath>

#include "engine/data/JsonRecord.h"
#include "game/hunt/CrewRecords.h"
#include "game/model/CoastData.h"
#include "game/model/DepthsContent.h"
#include "game/model/SharkController.h"

namespace tavrik {

using engine::Json;
using engine::Vec2;

namespace {

constexpr double DAMAGE_VIEW_SQ = BossEncounters::DAMAGE_VIEW_DISTANCE * BossEncounters::DAMAGE_VIEW_DISTANCE;  // 324
constexpr double ACTIVATION_SQ = BossEncounters::ACTIVATION_DISTANCE * BossEncounters::ACTIVATION_DISTANCE;     // 225
constexpr double SCREEN_MARGIN = 0.7;
// Seconds in a row without a shark near the arena before the fight is given up.
constexpr double RETREAT_AFTER = 1.0;
constexpr double ORB_SPEED = 7.5;
constexpr double ORB_RADIUS = 0.55;
// At ORB_SPEED an orb covers at most 7.5 * 2.8 = 21 units before it expires.
constexpr double ORB_LIFE = 2.8;
constexpr std::string_view ORB_CAUSE = "Lantern Leviathan";
constexpr std::string_view REPLICA_ORB_COLOR = "bda1ff";

// Where the snapshot's points and velocities may lie: every position the
// guardians, their lanes and their orbs can reach.
constexpr double POINT_X_MIN = 0.0;
constexpr double POINT_X_MAX = 840.0;
constexpr double POINT_Y_MIN = -120.0;
constexpr double POINT_Y_MAX = 0.0;
// Wide enough for a real orb, whose speed of 7.5 passes through unclamped.
constexpr double VELOCITY_LIMIT = 12.0;

Vec2 unit(double angle) { return {std::cos(angle), std::sin(angle)}; }

bool is_windup(BossState s) {
  return s == BossState::Windup || s == BossState::SlamWindup || s == BossState::OrbWindup;
}

// Distance from p to the segment a..b (a zero-length segment is the point a).
double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ab = b - a;
  // Position of the nearest point along the segment, clamped to its ends; the small floor avoids
  // dividing by zero when a equals b. With a = (0,0), b = (4,0), p = (5,3) the raw value is 20 /
  // 16 = 1.25, so f is 1 and the distance is measured from b.
  const double f = engine::clampd((p - a).dot(ab) / std::max(0.000001, ab.length_squared()), 0.0, 1.0);
  return p.distance_to(a + ab * f);
}

bool add_once(std::vector<std::string>& list, std::string_view owner) {
  for (const std::string& o : list) {
    if (o == owner) return false;
  }
  list.emplace_back(owner);
  return true;
}

// A finite number of a snapshot, clamped; anything else gives the fallback as it is.
double read_number(const Json* value, double fallback, double minimum, double maximum) {
  if (!value) return fallback;
  const std::optional<double> n = engine::as_number(*value);
  if (!n) return fallback;
  return engine::clampd(*n, minimum, maximum);
}

// A value that is not a pair gives the whole fallback, while one unusable number inside a pair
// falls back alone and the other is kept.
Vec2 read_point(const Json* value, Vec2 fallback) {
  if (!value || !value->is_array() || value->size() != 2) return fallback;
  return {read_number(&(*value)[0], fallback.x, POINT_X_MIN, POINT_X_MAX),
          read_number(&(*value)[1], fallback.y, POINT_Y_MIN, POINT_Y_MAX)};
}

Vec2 read_velocity(const Json* value) {
  if (!value || !value->is_array() || value->size() != 2) return {};
  return {read_number(&(*value)[0], 0.0, -VELOCITY_LIMIT, VELOCITY_LIMIT),
          read_number(&(*value)[1], 0.0, -VELOCITY_LIMIT, VELOCITY_LIMIT)};
}

// Only a JSON true counts; a missing key, a number or a string reads as false.
bool read_bool(const Json& row, std::string_view key) {
  const Json* v = engine::find_key(row, key);
  return v && v->is_boolean() && v->get<bool>();
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

GuardianRecord BossEncounters::build_record(size_t row_index) const {
  const BossRow& row = DepthsContent::BOSSES()[row_index];
  GuardianRecord g;
  g.row = row_index;
  guardian_kind_from_name(row.kind, g.kind);
  g.damage = row.damage;
  g.speed = row.speed;
  BossStatus& s = g.status;
  s.id = row.id;
  s.name = row.name;
  s.kind = row.kind;
  // Moving from the position to itself lets the coast settle the body circle. The factor 0.66
  // matches bounded_move, so home obeys the same fit as later movement.
  s.home = world_ ? world_->open_move_circle(row.position, row.position, 0.66 * row.radius) : row.position;
  s.pos = s.home;
  s.heading = engine::PI;
  s.radius = row.radius;
  s.health = row.health;
  s.max_health = row.health;
  s.state = BossState::Dormant;
  s.weakpoint = s.home;
  s.attack_from = s.home;
  s.attack_end = s.home;
  s.arena = row.arena;
  s.color = row.color;
  return g;
}

// Starts the guardian over with full health, phase 1, no participants and no bite throttles. Only
// the discovered flag survives, so the same guardian is not announced twice.
void BossEncounters::reset_encounter(GuardianRecord& g) const {
  const bool discovered = g.status.discovered;
  GuardianRecord fresh = build_record(g.row);
  fresh.status.discovered = discovered;
  g = std::move(fresh);
}

void BossEncounters::initialize(const CoastData& coast, const std::vector<std::string>& defeated) {
  // Set before the records are built, because build_record places each home with it. Only the
  // pointer is kept, so the coast must outlive this object's use of it.
  world_ = &coast;
  read_only_ = false;
  clock = 0.0;
  // Below zero, so a snapshot numbered 0 is still accepted afterwards.
  last_sequence_ = -1;
  clear_orbs();
  pending_.clear();
  events_.clear();
  // The entries in living_ stay allocated; the zero count keeps their old shark pointers from
  // being followed.
  living_count_ = 0;
  view_ = {};
  guardians.clear();
  const std::vector<BossRow>& rows = DepthsContent::BOSSES();
  guardians.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    GuardianRecord g = build_record(i);
    if (std::find(defeated.begin(), defeated.end(), rows[i].id) != defeated.end()) {
      // A defeated guardian keeps its record instead of being left out, so the list still follows
      // the table row for row.
      g.status.state = BossState::Defeated;
      g.status.health = 0.0;
      g.status.discovered = true;
    }
    guardians.push_back(std::move(g));
  }
  living_.reserve(OwnerTimes::INLINE_OWNERS);
}

// ---------------------------------------------------------------------------
// Sight

bool BossEncounters::on_screen(Vec2 point, const SharkController& shark) const {
  // Written as a negated <= so that a NaN distance counts as not seen.
  if (!(shark.position.distance_squared_to(point) <= DAMAGE_VIEW_SQ)) return false;
  // A view without area switches the screen test off and leaves just the distance limit.
  if (view_.width > 0.0 && view_.height > 0.0) return view_.grow(-SCREEN_MARGIN).has_point(point);
  return true;
}

// Finds the closest living shark with a clear line to the point, or null. A nearer shark behind an
// obstacle does not hide a farther visible one. The result points into living_, so it is good
// until the next update refills that list; world_ must be set.
const BossEncounters::Living* BossEncounters::nearest_player(Vec2 point, double distance) const {
  const double limit = distance * distance;
  const Living* best = nullptr;
  double best_sq = limit;
  for (size_t i = 0; i < living_count_; ++i) {
    const Living& l = living_[i];
    const double d = l.shark->position.distance_squared_to(point);
    // Strictly nearer than the best so far (or than the limit): the earlier shark keeps a tie.
    if (!(d < best_sq)) continue;
    // Tested after the distance, so the line check runs just for sharks that would become the new
    // best.
    if (!world_->open_clear_line(point, l.shark->position)) continue;
    best = &l;
    best_sq = d;
  }
  return best;
}

// ---------------------------------------------------------------------------
// Events and orbs

BossEvent& BossEncounters::push_event(std::vector<BossEvent>& list, std::string_view type, const GuardianRecord& g) {
  BossEvent& e = add_event(list);
  e.type = type;
  e.id = g.status.id;
  e.name = g.status.name;
  e.phase = g.status.phase;
  e.participants = g.status.participants;
  return e;
}

// An event written over a spare one from an earlier step, so its texts and
// participant list reuse their storage; every field as a new event has it.
BossEvent& BossEncounters::add_event(std::vector<BossEvent>& list) {
  if (spare_events_.empty()) return list.emplace_back();
  BossEvent& e = list.emplace_back(std::move(spare_events_.back()));
  spare_events_.pop_back();
  e.type.clear();
  e.kind.assign("boss");
  e.id.clear();
  e.name.clear();
  e.phase = 1;
  e.participants.clear();
  e.owner.clear();
  e.damage = 0.0;
  return e;
}

void BossEncounters::retire_events(std::vector<BossEvent>& list) {
  for (BossEvent& e : list) spare_events_.push_back(std::move(e));
  list.clear();
}

// A reused orb still carries the values of its last flight, so the caller must write every field.
BossOrb& BossEncounters::add_orb() {
  if (spare_orbs_.empty()) return projectiles.emplace_back();
  projectiles.push_back(std::move(spare_orbs_.back()));
  spare_orbs_.pop_back();
  return projectiles.back();
}

// Keeps the order of the remaining orbs: removing index 0 from a, b, c leaves b, c. Orbs behind
// the index move down one slot, which is why advance_projectiles walks backwards.
void BossEncounters::remove_orb(size_t index) {
  // Rotating swaps the orbs, so their strings keep their buffers; the removed
  // orb goes to the spare list for the next volley.
  std::rotate(projectiles.begin() + static_cast<std::ptrdiff_t>(index),
              projectiles.begin() + static_cast<std::ptrdiff_t>(index) + 1, projectiles.end());
  spare_orbs_.push_back(std::move(projectiles.back()));
  projectiles.pop_back();
}

void BossEncounters::clear_orbs() {
  for (BossOrb& orb : projectiles) spare_orbs_.push_back(std::move(orb));
  projectiles.clear();
}

// ---------------------------------------------------------------------------
// The step

const std::vector<BossEvent>& BossEncounters::update(double dt, std::span<const WildlifeHunter> players,
                                                     engine::Rect2 view_rect) {
  // Done before the checks below, so a call that does not step returns an empty list and not the
  // events of the last step.
  retire_events(events_);
  if (read_only_ || !world_ || !std::isfinite(dt) || !(dt > 0.0)) return events_;
  // A stall of 0.5 s moves the fight on by just 0.1 s, which bounds how far charges and orbs
  // travel between two collision tests.
  dt = std::min(dt, MAX_STEP);
  clock += dt;
  view_ = view_rect;

  // Events queued by bites since the last step go first, ahead of what this step produces.
  for (BossEvent& e : pending_) events_.push_back(std::move(e));
  pending_.clear();

  living_count_ = 0;
  for (const WildlifeHunter& p : players) {
    SharkController* shark = p.shark;
    // Sharks that are dead or have a broken position are left out here, so the rest of the step
    // need not test for them.
    if (!shark || !(shark->health > 0.0) || !shark->position.is_finite()) continue;
    // Grows just when all entries are in use; otherwise an old entry is overwritten and its owner
    // string keeps its buffer. The reference is taken afterwards because growing may move the
    // entries.
    if (living_count_ == living_.size()) living_.emplace_back();
    Living& l = living_[living_count_++];
    l.owner.assign(p.owner);
    l.shark = shark;
  }

  GuardianRecord* active = nullptr;
  for (GuardianRecord& g : guardians) {
    if (g.status.active) {
      active = &g;
      break;
    }
  }

  for (GuardianRecord& g : guardians) {
    BossStatus& s = g.status;
    if (s.state == BossState::Defeated) continue;
    // One shark decides for the guardian: the nearest with a clear line within 23 units. The
    // on-screen test is then made for that shark alone.
    const Living* near = nearest_player(s.pos, SIGHT_DISTANCE);
    if (!near) continue;
    const bool seen = on_screen(s.pos, *near->shark);
    if (!s.discovered && seen) {
      s.discovered = true;
      push_event(events_, "discovered", g);
    }
    // Sets `active` at once, so when two guardians could wake in the same step the earlier one in
    // the list gets the fight.
    if (!active && seen && near->shark->position.distance_squared_to(s.home) <= ACTIVATION_SQ) {
      active = &g;
      s.active = true;
      s.participants.clear();
      s.participants.push_back(near->owner);
      s.charge_number = 0;
      start_cycle(g);
      push_event(events_, "engaged", g);
    }
  }

  if (active) {
    GuardianRecord& g = *active;
    BossStatus& s = g.status;
    // No shark within arena + 5 of home with a clear line pauses the fight: advance is not called,
    // so timers and movement stand still and the orbs vanish. A shark returning within a second
    // sets the count back to zero and the cycle goes on from where it stopped.
    if (!nearest_player(s.home, s.arena + 5.0)) {
      g.retreat_time += dt;
      clear_orbs();
      if (g.retreat_time >= RETREAT_AFTER) {
        // Pushed before the reset, which would empty the participant list the event copies.
        push_event(events_, "retreated", g);
        reset_encounter(g);
      }
    } else {
      g.retreat_time = 0.0;
      // Narrower than the arena + 5 ring that keeps the fight going, so a shark between the two
      // rings holds the guardian here without becoming a participant. Participants are not dropped
      // for swimming out again.
      const double join_sq = (s.arena + 2.0) * (s.arena + 2.0);
      for (size_t i = 0; i < living_count_; ++i) {
        const Living& l = living_[i];
        if (!(l.shark->position.distance_squared_to(s.home) <= join_sq)) continue;
        if (std::find(s.participants.begin(), s.participants.end(), l.owner) != s.participants.end()) continue;
        if (!world_->open_clear_line(s.pos, l.shark->position)) continue;
        s.participants.push_back(l.owner);
      }
      advance(g, dt);
    }
  }

  // Runs after the guardian, so orbs fired in this step already move in it.
  advance_projectiles(dt);
  return events_;
}

// ---------------------------------------------------------------------------
// The attack cycle

void BossEncounters::start_cycle(GuardianRecord& g) {
  g.status.charge_number = 0;
  switch (g.kind) {
    case GuardianKind::Angler:
      windup(g, BossState::OrbWindup, 1.45);
      break;
    case GuardianKind::Crab:
      windup(g, BossState::Windup, 1.3);
      break;
    case GuardianKind::Eel:
      windup(g, BossState::Windup, 1.2);
      break;
  }
}

// Phase 2 adds 18 percent, so a speed of 10 becomes 11.8. The phase changes through bites during
// recovery, hence the speed is the same in the windup that shows the lane and in the charge that
// follows.
double BossEncounters::charge_speed(const GuardianRecord& g) const {
  return g.status.phase == 2 ? g.speed * 1.18 : g.speed;
}

double BossEncounters::charge_duration(const GuardianRecord& g) const {
  return g.kind == GuardianKind::Angler ? 0.95 : 1.15;
}

// Aims once, at the nearest visible shark, and fixes heading and lane for the coming attack. The
// charge does not turn after this, so a shark can leave the lane. Without a target the old heading
// is used.
void BossEncounters::windup(GuardianRecord& g, BossState state, double duration) {
  BossStatus& s = g.status;
  const Living* target = nearest_player(s.pos, s.arena + 6.0);
  Vec2 direction = unit(s.heading);
  if (target) {
    const Vec2 offset = target->shark->position - s.pos;
    // A shark right on the body gives no direction: keep the old heading.
    if (offset.length_squared() > 0.01) direction = offset / offset.length();
  }
  s.heading = direction.angle();
  s.attack_from = s.pos;
  // The distance the charge can cover, cut short by arena and coast. A speed of 10 in phase 1 over
  // 1.15 s gives a lane of 11.5 units.
  s.attack_end = bounded_move(g, s.pos + direction * (charge_speed(g) * charge_duration(g)));
  s.attack_radius = 0.7 * s.radius;
  // Each attack needs its own warning, so the earlier set goes first. set_state must come before
  // observe_warning, which reads the new timer.
  g.warned.clear();
  set_state(g, state, duration);
  observe_warning(g);
}

// Starts a timed state. The full duration is stored beside the running timer so that advance can
// turn the two into windup progress.
void BossEncounters::set_state(GuardianRecord& g, BossState state, double duration) const {
  BossStatus& s = g.status;
  s.state = state;
  s.timer = duration;
  s.duration = duration;
  s.telegraph = 0.0;
  s.vulnerable = state == BossState::Recover;
}

// Adds the sharks that can see the guardian now. Once added, a shark stays in the set for this
// attack even if it looks away.
void BossEncounters::observe_warning(GuardianRecord& g) const {
  const BossStatus& s = g.status;
  // In a windup of 1.3 s, a shark that first sees it with 0.5 s left is added; with 0.4 s left it
  // is not, and the attack passes it by.
  if (s.timer < WARNING_LEAD) return;
  for (size_t i = 0; i < living_count_; ++i) {
    const Living& l = living_[i];
    if (g.warned.contains(l.owner)) continue;
    if (!on_screen(s.pos, *l.shark)) continue;
    if (!world_->open_clear_line(s.pos, l.shark->position)) continue;
    g.warned.set(l.owner, 1.0);
  }
}

// Runs the current state for one step, then changes state if its time is up. Time left over is not
// carried on: the next state starts with its full duration.
void BossEncounters::advance(GuardianRecord& g, double dt) {
  BossStatus& s = g.status;
  s.timer = std::max(0.0, s.timer - dt);
  if (is_windup(s.state)) {
    // Rises from 0 to 1 over the windup: with a duration of 1.3 and 0.65 left it is 0.5.
    s.telegraph = engine::clampd(1.0 - s.timer / std::max(0.01, s.duration), 0.0, 1.0);
    observe_warning(g);
  }
  if (s.state == BossState::Charge) {
    // The old position is kept so the sweep covers the whole path of this step and a fast charge
    // cannot jump over a shark.
    const Vec2 from = s.pos;
    s.pos = bounded_move(g, s.pos + unit(s.heading) * (charge_speed(g) * dt));
    damage_sweep(g, from, s.pos, 0.66 * s.radius);
  } else if (s.state == BossState::Slam) {
    damage_sweep(g, s.pos, s.pos, s.attack_radius);
  }
  // Computed after the move, so it belongs to the new position.
  s.weakpoint = weakpoint_of(s);
  if (s.timer > 0.0) return;

  switch (s.state) {
    case BossState::Windup:
      // Counted as the charge begins: after the eel's first charge the count is 1 and it winds up
      // again, after the second it is 2 and it recovers.
      s.charge_number += 1;
      set_state(g, BossState::Charge, charge_duration(g));
      break;
    case BossState::Charge:
      if (g.kind == GuardianKind::Crab) {
        // The slam is centred where the charge ended. It is a separate attack, so the warned set
        // is emptied and sharks must see this windup too.
        s.attack_from = s.pos;
        s.attack_end = s.pos;
        s.attack_radius = s.phase == 2 ? 6.0 : 5.2;
        g.warned.clear();
        set_state(g, BossState::SlamWindup, 1.0);
        observe_warning(g);
      } else if (g.kind == GuardianKind::Eel && s.charge_number < 2) {
        windup(g, BossState::Windup, 1.05);
      } else {
        recover(g);
      }
      break;
    case BossState::SlamWindup:
      set_state(g, BossState::Slam, 0.2);
      break;
    case BossState::Slam:
      recover(g);
      break;
    case BossState::OrbWindup:
      // The orbs copy the warned set now, before the windup that follows the Orbs state clears it.
      spawn_orbs(g);
      set_state(g, BossState::Orbs, 0.85);
      break;
    case BossState::Orbs:
      windup(g, BossState::Windup, 1.2);
      break;
    case BossState::Recover:
      start_cycle(g);
      break;
    case BossState::Dormant:
    case BossState::Defeated:
      break;
  }
}

// Opens the window in which bites count. Orbs of the round have normally run out by now: 0.85 +
// 1.2 + 0.95 = 3.0 s have passed since the volley, against 2.8 s of life.
void BossEncounters::recover(GuardianRecord& g) {
  clear_orbs();
  set_state(g, BossState::Recover, g.kind == GuardianKind::Angler ? 2.7 : 2.4);
  g.status.attack_radius = 0.0;
  g.warned.clear();
  g.status.weakpoint = weakpoint_of(g.status);
}

// Pulls the target back onto the arena circle first, then lets the coast stop the body on the way
// there. With an arena of 20, a target 25 from home is scaled by 0.8 to a distance of 20.
Vec2 BossEncounters::bounded_move(const GuardianRecord& g, Vec2 target) const {
  const BossStatus& s = g.status;
  const Vec2 offset = target - s.home;
  const double length = offset.length();
  if (length > s.arena) target = s.home + offset * (s.arena / length);
  return world_->open_move_circle(s.pos, target, 0.66 * s.radius);
}

// Hurts every warned shark near the path from..to that has the guardian's end point on screen and
// in a clear line. A slam passes the same point twice, which makes the path a circle.
void BossEncounters::damage_sweep(GuardianRecord& g, Vec2 from, Vec2 to, double radius) {
  const BossStatus& s = g.status;
  for (size_t i = 0; i < living_count_; ++i) {
    const Living& l = living_[i];
    SharkController& shark = *l.shark;
    if (!g.warned.contains(l.owner) || !on_screen(to, shark)) continue;
    // The shark's size widens the reach, with a floor for small ones: scale 2 adds 1.3, scale 0.4
    // would add 0.26 and gets 0.35.
    const double reach = radius + std::max(0.35, 0.65 * shark.visual_scale());
    if (!(segment_distance(shark.position, from, to) <= reach)) continue;
    if (!world_->open_clear_line(to, shark.position)) continue;
    // The sweep repeats on each step of the attack; a step whose damage the shark refuses leaves
    // no cause and no event.
    if (!shark.damage(g.damage, true)) continue;
    shark.last_damage.assign(s.name);
    BossEvent& e = push_event(events_, "damaged", g);
    e.owner = l.owner;
    e.damage = g.damage;
  }
}

void BossEncounters::spawn_orbs(const GuardianRecord& g) {
  const BossStatus& s = g.status;
  const int count = s.phase == 2 ? 5 : 3;
  const double step = s.phase == 2 ? 0.32 : 0.42;
  for (int i = 0; i < count; ++i) {
    // Spreads the volley evenly around the heading: three orbs at -0.42, 0 and 0.42 radians, five
    // from -0.64 to 0.64 in steps of 0.32.
    const Vec2 direction = unit(s.heading + (i - (count - 1) / 2.0) * step);
    const Vec2 start = s.pos + direction * (0.7 * s.radius);
    // An orb that would start behind an obstacle is not fired, so a volley can be smaller than
    // `count`.
    if (!world_->open_clear_line(s.pos, start)) continue;
    BossOrb& orb = add_orb();
    orb.pos = start;
    orb.velocity = direction * ORB_SPEED;
    orb.radius = ORB_RADIUS;
    orb.owner_boss.assign(s.id);
    orb.color.assign(s.color);
    orb.life = ORB_LIFE;
    orb.damage = 0.6 * g.damage;
    orb.warned = g.warned;
  }
}

void BossEncounters::advance_projectiles(double dt) {
  // Backwards, because remove_orb shifts the later orbs down; those have already been handled.
  for (size_t k = projectiles.size(); k-- > 0;) {
    BossOrb& orb = projectiles[k];
    orb.life -= dt;
    const Vec2 next = orb.pos + orb.velocity * dt;
    // An orb ends when its life runs out or its path this step is blocked, before it can hit
    // anything in that step.
    if (orb.life <= 0.0 || !world_->open_clear_line(orb.pos, next)) {
      remove_orb(k);
      continue;
    }
    const Vec2 from = orb.pos;
    orb.pos = next;
    for (size_t i = 0; i < living_count_; ++i) {
      const Living& l = living_[i];
      SharkController& shark = *l.shark;
      if (!orb.warned.contains(l.owner) || !on_screen(next, shark)) continue;
      const double reach = ORB_RADIUS + std::max(0.35, 0.65 * shark.visual_scale());
      if (!(segment_distance(shark.position, from, next) <= reach)) continue;
      if (!world_->open_clear_line(next, shark.position)) continue;
      // A shark still in its hurt time absorbs the orb without an event.
      if (shark.damage(orb.damage, true)) {
        shark.last_damage.assign(ORB_CAUSE);
        // Built without push_event, as the orb knows just its guardian's id: the phase stays 1,
        // the participants stay empty and the name is the orb's cause.
        BossEvent& e = add_event(events_);
        e.type = "damaged";
        e.id = orb.owner_boss;
        e.name = ORB_CAUSE;
        e.owner = l.owner;
        e.damage = orb.damage;
      }
      // Comes after the event is filled, since `orb` names slot k and another orb may take that
      // slot. The break means one orb hits one shark, the first in list order.
      remove_orb(k);
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// Weak point and statuses

Vec2 BossEncounters::weakpoint_of(const BossStatus& s) {
  const double r = s.radius;
  const Vec2 d = unit(s.heading);
  if (s.kind == "eel") return s.pos - d * (0.25 * r);
  if (s.kind == "angler") return s.pos + Vec2{0.24 * r * d.x, 0.7 * r};
  return s.pos + Vec2{0.0, 0.48 * r};
}

void BossEncounters::fill_status(const GuardianRecord& g, BossStatus& out) const {
  out = g.status;  // string and list assignments reuse out's storage
  out.weakpoint = weakpoint_of(g.status);
}

std::vector<BossStatus> BossEncounters::statuses() const {
  std::vector<BossStatus> out;
  statuses_into(out);
  return out;
}

void BossEncounters::statuses_into(std::vector<BossStatus>& out) const {
  if (out.size() > guardians.size()) out.erase(out.begin() + static_cast<std::ptrdiff_t>(guardians.size()), out.end());
  out.resize(guardians.size());
  for (size_t i = 0; i < guardians.size(); ++i) fill_status(guardians[i], out[i]);
}

std::optional<BossStatus> BossEncounters::nearest_status(Vec2 point) const {
  BossStatus out;
  if (!nearest_status_into(point, out)) return std::nullopt;
  return out;
}

bool BossEncounters::nearest_status_into(Vec2 point, BossStatus& out) const {
  const GuardianRecord* best = nullptr;
  double best_sq = 0.0;
  for (const GuardianRecord& g : guardians) {
    if (g.status.state == BossState::Defeated) continue;
    if (g.status.active) {
      best = &g;
      break;
    }
    const double d = g.status.pos.distance_squared_to(point);
    // The distance in best_sq means nothing until a first candidate exists, hence the test of
    // `best`. On a tie the earlier guardian stays.
    if (!best || d < best_sq) {
      best = &g;
      best_sq = d;
    }
  }
  if (!best) return false;
  fill_status(*best, out);
  return true;
}

// ---------------------------------------------------------------------------
// Bites

bool BossEncounters::can_bite(Vec2 mouth, double radius) const {
  if (read_only_ || !world_ || !mouth.is_finite() || !std::isfinite(radius) || !(radius > 0.0)) return false;
  const double reach = radius + 0.9;
  for (const GuardianRecord& g : guardians) {
    const BossStatus& s = g.status;
    if (!s.active || !s.vulnerable || s.state != BossState::Recover) continue;
    const Vec2 wp = weakpoint_of(s);
    if (mouth.distance_squared_to(wp) > reach * reach) continue;
    if (world_->open_clear_line(mouth, wp)) return true;
  }
  return false;
}

BossBiteResult BossEncounters::bite(Vec2 mouth, double radius, SharkController& shark, std::string_view owner) {
  BossBiteResult result;
  if (read_only_ || !world_ || !mouth.is_finite() || !std::isfinite(radius) || !(radius > 0.0)) return result;
  if (!(shark.health > 0.0) || !shark.position.is_finite()) return result;
  // The mouth must belong to this shark: at visual scale 1 it may lie at most 5.5 units from the
  // shark's position.
  if (!(mouth.distance_to(shark.position) <= 4.5 * shark.visual_scale() + 1.0)) return result;

  GuardianRecord* bitten = nullptr;
  for (GuardianRecord& g : guardians) {
    BossStatus& s = g.status;
    if (!s.active || !s.vulnerable || s.state != BossState::Recover) continue;
    s.weakpoint = weakpoint_of(s);
    // The caller's radius counts no further than the shark's own. With a bite radius of 1.0, a
    // passed radius of 3 gives 1.05 + 0.9 = 1.95.
    const double reach = std::min(radius, shark.bite_radius() + 0.05) + 0.9;
    if (!(mouth.distance_to(s.weakpoint) <= reach)) continue;
    if (!world_->open_clear_line(mouth, s.weakpoint)) continue;
    bitten = &g;
    break;
  }
  if (!bitten) return result;
  GuardianRecord& g = *bitten;
  BossStatus& s = g.status;

  // The clock moves only in update, so a second bite by the same owner in the same tick is
  // refused. Each guardian keeps its own throttles.
  if (clock < g.bite_after.get(owner, 0.0)) return result;
  g.bite_after.set(owner, clock + std::max(0.12, shark.bite_time));
  // A biter is listed even if the join ring in update has not picked it up yet.
  add_once(s.participants, owner);

  // Growth 400 gives 22 + 0.2 * 20 = 26, and the bonus tops out at growth 1600 with 30. A
  // boosting, frenzied bite of 30 on the eel becomes 30 * 1.7 * 1.15 = 58.65.
  double damage = 22.0 + std::min(8.0, 0.2 * std::sqrt(std::max(0.0, shark.growth)));
  if (shark.boosting) damage *= g.kind == GuardianKind::Eel ? 1.7 : 1.2;
  if (shark.frenzy_time > 0.0) damage *= 1.15;
  s.health = std::max(0.0, s.health - damage);
  shark.energy = std::min(100.0, shark.energy + 2.0);

  // A bite that takes the guardian from above half to zero skips phase 2 and its event.
  if (s.phase == 1 && s.health <= s.max_health * 0.5 && s.health > 0.0) {
    s.phase = 2;
    push_event(pending_, "phase", g);
  }

  // A defeat pushes no event; the caller learns of it from the result.
  const bool defeated = s.health <= 0.0;
  if (defeated) {
    s.active = false;
    s.vulnerable = false;
    s.state = BossState::Defeated;
    s.telegraph = 0.0;
    clear_orbs();
    // Credit goes to participants whose shark, among those of the last update, is alive and within
    // arena + 8 of home at this moment. Owners not found there are dropped.
    const double credit_sq = (s.arena + 8.0) * (s.arena + 8.0);
    std::erase_if(s.participants, [&](const std::string& id) {
      for (size_t i = 0; i < living_count_; ++i) {
        const Living& l = living_[i];
        if (l.owner != id) continue;
        return !(l.shark->health > 0.0 && l.shark->position.distance_squared_to(s.home) <= credit_sq);
      }
      return true;
    });
  }

  result.hit = true;
  result.id = s.id;
  result.name = s.name;
  result.damage = damage;
  result.phase = s.phase;
  result.weakpoint = s.weakpoint;
  result.defeated = defeated;
  // Before a defeat this is everyone who has joined so far; after one it is the filtered list.
  result.participants = s.participants;
  return result;
}

// ---------------------------------------------------------------------------
// Snapshot and replica

Json BossEncounters::snapshot() const {
  Json out = Json::object();
  Json bosses = Json::array();
  for (const GuardianRecord& g : guardians) {
    // The scratch status is shared by both snapshot writers and changes although they are const,
    // so they must not run at the same time on one object.
    fill_status(g, snapshot_status_);
    bosses.push_back(to_json(snapshot_status_));
  }
  out["bosses"] = std::move(bosses);
  Json orbs = Json::array();
  for (const BossOrb& orb : projectiles) {
    orbs.push_back(engine::record_json([&orb](engine::JsonRecord& row) { put_orb(orb, row); }));
  }
  out["projectiles"] = std::move(orbs);
  return out;
}

void BossEncounters::write_snapshot(crew::JsonText& out) const {
  out.begin_object();
  out.key("bosses").begin_array();
  for (const GuardianRecord& g : guardians) {
    fill_status(g, snapshot_status_);
    crew::write_record(out, [this](crew::JsonTextRecord& fields) { put_status(snapshot_status_, fields); });
  }
  out.end_array();
  out.key("projectiles").begin_array();
  for (const BossOrb& orb : projectiles) {
    crew::write_record(out, [&orb](crew::JsonTextRecord& fields) { put_orb(orb, fields); });
  }
  out.end_array();
  out.end_object();
}

void BossEncounters::apply_snapshot(const Json& value) {
  // A numbered snapshot that is not newer than the last one applied changes nothing.
  if (const Json* sequence = engine::find_key(value, "sequence")) {
    // A snapshot without a usable number is applied regardless and leaves the last number as it
    // was.
    if (const std::optional<int64_t> n = engine::as_whole(*sequence)) {
      if (*n <= last_sequence_) return;
      last_sequence_ = *n;
    }
  }
  read_only_ = true;
  pending_.clear();
  clear_orbs();
  guardians.clear();
  living_count_ = 0;

  const std::vector<BossRow>& rows = DepthsContent::BOSSES();
  const Json* bosses = engine::find_key(value, "bosses");
  // A `bosses` value of the wrong type leaves the replica empty. If the key is missing, the orbs
  // are still looked at but none finds its guardian.
  if (bosses && !bosses->is_array()) return;
  if (bosses) {
    const size_t count = std::min(bosses->size(), rows.size());
    for (size_t i = 0; i < count; ++i) {
      const Json& row = (*bosses)[i];
      if (!row.is_object()) continue;
      const Json* id_value = engine::find_key(row, "id");
      if (!id_value || !id_value->is_string()) continue;
      const std::string& id = id_value->get_ref<const std::string&>();
      // The table size stands for "not found", so ids without a row are skipped.
      size_t table_index = rows.size();
      for (size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].id == id) table_index = k;
      }
      if (table_index == rows.size()) continue;
      const bool taken =
          std::any_of(guardians.begin(), guardians.end(), [&](const GuardianRecord& g) { return g.status.id == id; });
      if (taken) continue;

      // Name, radius, colour, arena and maximum health come from the local table; the snapshot
      // supplies the changing fields alone.
      GuardianRecord g = build_record(table_index);
      BossStatus& s = g.status;
      // Read first, because the attack points fall back to it and the weak point is computed from
      // it.
      s.pos = read_point(engine::find_key(row, "pos"), s.home);
      s.heading = read_number(engine::find_key(row, "heading"), engine::PI, -engine::TAU, engine::TAU);
      s.health = read_number(engine::find_key(row, "health"), s.max_health, 0.0, s.max_health);
      s.state = BossState::Dormant;
      if (const Json* state = engine::find_key(row, "state"); state && state->is_string()) {
        BossState named;
        if (boss_state_from_name(state->get_ref<const std::string&>(), named)) s.state = named;
      }
      // Zero health overrides whatever state was named, and the active flag below is then refused.
      if (s.health <= 0.0) s.state = BossState::Defeated;
      s.active = read_bool(row, "active") && s.state != BossState::Dormant && s.state != BossState::Defeated;
      // Rounded down, so 1.9 is still phase 1.
      s.phase = static_cast<int>(std::floor(read_number(engine::find_key(row, "phase"), 1.0, 1.0, 2.0)));
      s.telegraph = read_number(engine::find_key(row, "telegraph"), 0.0, 0.0, 1.0);
      // Derived from state and activity instead of being read, so the three cannot disagree.
      s.vulnerable = s.state == BossState::Recover && s.active;
      s.discovered = read_bool(row, "discovered");
      s.attack_from = read_point(engine::find_key(row, "attack_from"), s.pos);
      s.attack_end = read_point(engine::find_key(row, "attack_end"), s.pos);
      s.attack_radius = read_number(engine::find_key(row, "attack_radius"), 0.0, 0.0, 6.0);
      s.weakpoint = weakpoint_of(s);
      guardians.push_back(std::move(g));
    }
  }

  const Json* orbs = engine::find_key(value, "projectiles");
  if (!orbs || !orbs->is_array()) return;
  // Five is also the size of the largest volley, the one of phase 2.
  const size_t count = std::min(orbs->size(), SNAPSHOT_ORB_LIMIT);
  for (size_t i = 0; i < count; ++i) {
    const Json& row = (*orbs)[i];
    if (!row.is_object()) continue;
    const Json* owner = engine::find_key(row, "owner_boss");
    if (!owner || !owner->is_string()) continue;
    const std::string& owner_id = owner->get_ref<const std::string&>();
    // Needs the guardians rebuilt above; an orb whose owner was not accepted is dropped.
    const bool known = std::any_of(guardians.begin(), guardians.end(),
                                   [&](const GuardianRecord& g) { return g.status.id == owner_id; });
    if (!known) continue;
    BossOrb& orb = add_orb();
    orb.pos = read_point(engine::find_key(row, "pos"), Vec2{0.0, 0.0});
    orb.velocity = read_velocity(engine::find_key(row, "velocity"));
    orb.radius = ORB_RADIUS;
    orb.owner_boss.assign(owner_id);
    orb.color.assign(REPLICA_ORB_COLOR);
    orb.life = ORB_LIFE;
    // Replica orbs are for show: they carry no damage and no warned sharks, and a fixed life and
    // colour stand in for values that are not read.
    orb.damage = 0.0;
    orb.warned.clear();
  }
}

}  // namespace tavrik
