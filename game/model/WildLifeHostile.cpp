// The hostile actors' attacks: a windup that follows the target until the
// lane locks, then a charge or a shot; the shots' flight; and the damage they
// deal to the sharks they reach.
#include <cmath>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"
#include "game/model/WildLifeInternal.h"

namespace tavrik {

using engine::Vec2;
using wildlife_internal::closest_on_segment;
using wildlife_internal::shot_radius;

namespace {

// Moves a hostile actor through Cruise, Windup, Charge and Recover: run_hostile acts on the
// current state, cruise picks a target and starts the windup, and recover ends an attack and sets
// the cooldown before the next. Sight decides who can be hit: the windup adds up in `seen` how
// long each shark has been in sight, and both charges and shots pass over sharks below
// SIGHT_NEEDED. Both deal their damage through hurt, which records an event only when the shark
// accepts the hit.
constexpr double SIGHT_SQ = WildLife::SIGHT_RANGE * WildLife::SIGHT_RANGE;  // 729

double shot_speed(AttackKind kind) {
  switch (kind) {
    case AttackKind::Harpoon:
      return 24.0;
    case AttackKind::Orb:
      return 18.0;
    default:
      // Ink takes this speed. In a step of 0.1 it covers 1.4 units, where a harpoon covers 2.4.
      return 14.0;
  }
}
bool shot_heavy(AttackKind kind) { return kind == AttackKind::Harpoon || kind == AttackKind::Orb; }

}  // namespace

// The sight rule shared by targeting, windup and charge. The cheap distance test comes first and
// the line walk last. When a view is set, the actor must also lie inside it by a margin of 0.5, so
// one at the very edge of the screen neither attacks nor builds up sight time.
bool WildLife::eligible(const WildlifeActor& a, const LivingShark& shark) const {
  const Vec2 sp = shark.shark->position;
  if (a.pos.distance_squared_to(sp) > SIGHT_SQ) return false;
  if (view_has_area() && !_view.grow(-0.5).has_point(a.pos)) return false;
  return line_clear(a.row().habitat, a.pos, sp);
}

const WildLife::LivingShark* WildLife::nearest_target(const WildlifeActor& a) const {
  // The nearest shark in sight, the earlier one on equal distances. Sharks
  // in range are tried nearest first, so the first that passes the sight
  // test (a line walk, the costly part) is the answer.
  constexpr size_t SORTED_LIMIT = 16;
  // Small rosters are sorted on the stack; larger ones take the scan below, which gives the same
  // answer without the fixed arrays.
  if (player_count_ <= SORTED_LIMIT) {
    double dist[SORTED_LIMIT];
    size_t order[SORTED_LIMIT];
    size_t n = 0;
    for (size_t i = 0; i < player_count_; ++i) {
      const double d = a.pos.distance_squared_to(players_[i].shark->position);
      if (!(d < SIGHT_SQ)) continue;
      // Insertion after every equal distance keeps the roster order on ties.
      size_t k = n++;
      // Distances 100, 49, 100 in roster order end as sharks 1, 0, 2: the 49 moves ahead of the
      // first 100, and the second 100 stops behind it.
      while (k > 0 && d < dist[k - 1]) {
        dist[k] = dist[k - 1];
        order[k] = order[k - 1];
        --k;
      }
      dist[k] = d;
      order[k] = i;
    }
    for (size_t k = 0; k < n; ++k) {
      if (eligible(a, players_[order[k]])) return &players_[order[k]];
    }
    return nullptr;
  }
  const LivingShark* best = nullptr;
  double best_sq = SIGHT_SQ;
  for (size_t i = 0; i < player_count_; ++i) {
    const double d = a.pos.distance_squared_to(players_[i].shark->position);
    // Only a strictly nearer shark can replace the best, so the line test
    // runs for few sharks; on equal distances the earlier one stays.
    if (d < best_sq && eligible(a, players_[i])) {
      best_sq = d;
      best = &players_[i];
    }
  }
  return best;
}

void WildLife::recover(WildlifeActor& a, double seconds) {
  a.state = ActorState::Recover;
  a.timer = seconds;
  // The cooldown starts together with the timer, so it has to include the recovery time; otherwise
  // part of the pause would be used up while the actor is still recovering.
  a.cooldown = seconds + COOLDOWN_AFTER_RECOVERY;
  a.telegraph = 0.0;
  a.velocity = {};
}

void WildLife::hurt(const LivingShark& target, double amount, std::string_view cause, Vec2 point, bool heavy) {
  SharkController* shark = target.shark;
  // Written as a negated comparison so that a NaN health counts as dead too.
  if (!shark || !(shark->health > 0.0)) return;
  // A refused hit leaves neither a cause of death nor an event behind.
  if (!shark->damage(amount, heavy)) return;
  shark->last_damage.assign(cause);
  WildlifeEvent& e = events_.emplace_back();
  e.owner.assign(target.owner);
  e.damage = amount;
  e.cause.assign(cause);
  e.pos = point;
}

void WildLife::fire(WildlifeActor& a) {
  // A full shot list or too short a sight of the target drops the shot, yet run_hostile still
  // calls recover, so the attempt costs the actor its normal pause.
  if (projectiles.size() >= PROJECTILE_LIMIT || a.seen.get(a.target) < SIGHT_NEEDED) return;
  const SpeciesRow& row = a.row();
  Vec2 direction = (a.attack_end - a.pos).normalized();
  // The locked aim point can coincide with the actor. Without a fallback direction the shot would
  // have no velocity and hang in place until its life ran out.
  if (direction == Vec2{}) direction = {0.0, 1.0};
  WildlifeShot& shot = projectiles.emplace_back();
  shot.id = ++_projectile_sequence;
  shot.kind = row.attack;
  shot.pos = a.pos;
  shot.velocity = direction * shot_speed(row.attack);
  shot.heading = direction.angle();
  shot.radius = shot_radius(row.attack);
  shot.life = SHOT_LIFE;
  shot.damage = damage_value(row, a.pos);
  shot.cause.assign(a.name);
  shot.source.assign(a.id);
  // The shot takes the sight times along, because the actor's own are cleared at its next windup
  // while the shot may still be flying.
  shot.seen = a.seen;
  shot.water = row.attack == AttackKind::Ink;
}

void WildLife::cruise(WildlifeActor& a, double dt) {
  const LivingShark* target = nearest_target(a);
  if (!target) {
    wander(a, dt, false);
    return;
  }
  const SpeciesRow& row = a.row();
  const Vec2 tp = target->shark->position;
  const Vec2 delta = tp - a.pos;
  const double reach = row.attack_reach();
  // A lunge without its own range starts at 13 units (169 squared), other attacks at 25 (625
  // squared); both lie inside the 729 of sight.
  if (delta.length_squared() <= reach * reach && a.cooldown <= 0.0) {
    a.state = ActorState::Windup;
    a.timer = WINDUP_TIME;
    a.telegraph = 0.0;
    a.velocity = {};
    a.target.assign(target->owner);
    a.attack_from = a.pos;
    a.attack_end = tp;
    // Sight times count for one windup only, so what a shark saw of an earlier attack does not
    // make it a valid victim of this one.
    a.seen.clear();
    return;
  }
  // Only water kinds close in on a target beyond reach, at three quarters of their speed. The
  // others, and water kinds still cooling down, keep wandering.
  if (row.habitat == Habitat::Water && a.cooldown <= 0.0) {
    a.velocity = delta.normalized() * (row.speed * 0.75);
    a.pos = world->move_circle(a.pos, a.pos + a.velocity * dt, a.radius * 0.7);
    a.heading = a.velocity.angle();
    return;
  }
  wander(a, dt, false);
}

void WildLife::run_hostile(WildlifeActor& a, double dt) {
  const SpeciesRow& row = a.row();
  switch (a.state) {
    case ActorState::Windup: {
      a.telegraph = engine::clampd(1.0 - a.timer / WINDUP_TIME, 0.0, 1.0);
      const LivingShark* target = nullptr;
      bool target_in_sight = false;
      // The loop runs on after the target is found, since every shark's sight time must be
      // updated. Losing sight resets it to zero, so only an unbroken stretch counts.
      for (size_t i = 0; i < player_count_; ++i) {
        const LivingShark& s = players_[i];
        const bool in_sight = eligible(a, s);
        if (in_sight) {
          a.seen.add(s.owner, dt);
        } else {
          a.seen.set(s.owner, 0.0);
        }
        if (!target && s.owner == a.target) {
          target = &s;
          target_in_sight = in_sight;
        }
      }
      // Checked before the timer, so a target that hides on the very last step still calls the
      // attack off.
      if (!target || !target_in_sight) {
        recover(a, RECOVER_CALLED_OFF);
        return;
      }
      // Once LANE_LOCK or less remains the aim point stays fixed, which lets a shark leave the
      // lane before the attack comes.
      if (a.timer > LANE_LOCK) a.attack_end = target->shark->position;
      a.heading = (a.attack_end - a.pos).angle();
      if (a.timer <= 0.0) {
        if (row.attack == AttackKind::Lunge) {
          a.state = ActorState::Charge;
          a.timer = CHARGE_TIME;
          // A kind of speed 5 charges at 5 * 2.2 + 3 = 14. The first movement comes on the next
          // call, in the Charge case.
          a.velocity = (a.attack_end - a.pos).normalized() * (row.speed * 2.2 + 3.0);
          a.struck.clear();
        } else {
          fire(a);
          recover(a, RECOVER_SHOT);
        }
      }
      return;
    }
    case ActorState::Charge: {
      const Vec2 before = a.pos;
      const Vec2 proposed = before + a.velocity * dt;
      a.pos = world->move_circle(before, proposed, a.radius * 0.7);
      for (size_t i = 0; i < player_count_; ++i) {
        const LivingShark& s = players_[i];
        if (a.struck.contains(s.owner) || a.seen.get(s.owner) < SIGHT_NEEDED || !eligible(a, s)) continue;
        const Vec2 sp = s.shark->position;
        // Testing the whole path of this step, not just its end, keeps a fast charge from jumping
        // over a shark.
        const Vec2 nearest = closest_on_segment(before, a.pos, sp);
        const double reach = a.radius + s.shark->visual_scale() * 0.8;
        if (nearest.distance_squared_to(sp) <= reach * reach) {
          // Marked before the hit is dealt, so each shark is tried at most once per charge, even
          // if it refuses the damage.
          a.struck.set(s.owner, 1.0);
          hurt(s, damage_value(row, a.pos), a.name, a.pos, false);
        }
      }
      // Ending more than 0.5 short of the proposed point means something blocked the charge: asked
      // for 1.0 and stopped at 0.4, it is 0.6 short, and 0.36 > 0.25. This comes after the hits,
      // so the blocked step can still strike.
      if (a.timer <= 0.0 || a.pos.distance_squared_to(proposed) > 0.25) recover(a, RECOVER_CHARGE);
      return;
    }
    case ActorState::Recover:
      a.telegraph = 0.0;
      if (a.timer > 0.0) return;
      a.state = ActorState::Cruise;
      // Cruising starts in the same step, so the actor does not stand still for one more.
      cruise(a, dt);
      return;
    case ActorState::Cruise:
      cruise(a, dt);
      return;
  }
}

void WildLife::move_projectiles(double dt) {
  // Walks backwards because erasing shifts only the later shots, which are already done. After an
  // erase `shot` no longer refers to this shot, so both erases leave the body at once.
  for (size_t k = projectiles.size(); k-- > 0;) {
    WildlifeShot& shot = projectiles[k];
    shot.life -= dt;
    const Vec2 before = shot.pos;
    const Vec2 after = before + shot.velocity * dt;
    const bool clear = shot.water ? world->clear_line(before, after) : world->clear_actor_line(before, after);
    if (shot.life <= 0.0 || !clear) {
      projectiles.erase(projectiles.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    shot.pos = after;
    for (size_t i = 0; i < player_count_; ++i) {
      const LivingShark& s = players_[i];
      const Vec2 sp = s.shark->position;
      if (shot.seen.get(s.owner) < SIGHT_NEEDED || after.distance_squared_to(sp) > SIGHT_SQ) continue;
      if (view_has_area() && !_view.has_point(after)) continue;
      const Vec2 nearest = closest_on_segment(before, after, sp);
      const double reach = shot.radius + s.shark->visual_scale() * 0.75;
      // With a visual scale of 1 a harpoon reaches 0.32 + 0.75 = 1.07 and ink 0.65 + 0.75 = 1.40.
      // The line from the path to the shark must also be clear, so a shot passing a wall does not
      // hit a shark behind it.
      if (nearest.distance_squared_to(sp) <= reach * reach && world->clear_actor_line(nearest, sp)) {
        hurt(s, shot.damage, shot.cause, after, shot_heavy(shot.kind));
        projectiles.erase(projectiles.begin() + static_cast<std::ptrdiff_t>(k));
        // A shot is spent on the first shark in roster order that it reaches, whether or not the
        // damage was accepted.
        break;
      }
    }
  }
}

}  // namespace tavrik
