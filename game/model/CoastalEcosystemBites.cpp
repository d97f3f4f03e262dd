// What the shark's bite takes from the fish layer, what a hunter fish's
// rushing mouth reaches, and the removal of an eaten fish with its school and
// viewer counts.
#include <algorithm>
#include <cmath>
#include <utility>

#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"

namespace tavrik {

using engine::Vec2;

// ------------------------------------------------------------------ bites and threats

Vec2 CoastalEcosystem::_bite_sweep_start(Vec2 mouth, Vec2 previous_mouth) const {
  if (previous_mouth.is_finite() && previous_mouth.distance_squared_to(mouth) <= MAX_MOUTH_SWEEP * MAX_MOUTH_SWEEP &&
      previous_mouth != mouth && world && clear(previous_mouth, mouth))
    return previous_mouth;
  return mouth;
}

bool CoastalEcosystem::_meal_intersects_bite(Vec2 point, Vec2 mouth, Vec2 start, double reach) const {
  const double reach2 = reach * reach;
  if (mouth.distance_squared_to(point) <= reach2 && clear(mouth, point)) return true;
  const Vec2 sweep = mouth - start;
  const double len2 = sweep.length_squared();
  if (len2 <= 0.000001) return false;
  const double t = engine::clampd((point - start).dot(sweep) / len2, 0.0, 1.0);
  const Vec2 contact = start + sweep * t;
  return contact.distance_squared_to(point) <= reach2 && clear(contact, point);
}

template <typename OnCatch>
void CoastalEcosystem::walk_bite(Vec2 mouth, double radius, double growth, Vec2 previous_mouth,
                                 OnCatch&& on_catch) const {
  if (!world || !mouth.is_finite() || !std::isfinite(radius) || radius < 0.0) return;
  const Vec2 start = _bite_sweep_start(mouth, previous_mouth);
  // The box around the sweep: a fish farther than its reach outside it can
  // meet neither the mouth nor the sweep, so the exact test (and its line of
  // sight) is never asked for it. A position that is not finite is never outside.
  const double low_x = std::min(start.x, mouth.x);
  const double high_x = std::max(start.x, mouth.x);
  const double low_y = std::min(start.y, mouth.y);
  const double high_y = std::max(start.y, mouth.y);
  // Every crew shark walks the whole list each step, and nearly every fish
  // lies far outside its box: a first box as wide as the longest species
  // turns those away on their position alone, before their species is read.
  // It holds every fish box below, so it turns away no fish they would let
  // through. (A length that is not a number reaches nothing, so it is left out.)
  double longest = 1.0;  // the length of a species that is not in the table
  for (const CoastSpeciesRow& row : world->species) longest = std::max(longest, row.length);
  const double outer = radius + longest * 0.18 + 1e-6;
  const double outer_low_x = low_x - outer;
  const double outer_high_x = high_x + outer;
  const double outer_low_y = low_y - outer;
  const double outer_high_y = high_y + outer;
  for (size_t i = 0; i < fish.size(); ++i) {
    const Vec2 at = fish[i].pos;
    if (at.x < outer_low_x || at.x > outer_high_x || at.y < outer_low_y || at.y > outer_high_y) continue;
    const int32_t index = species_index_of(fish[i]);
    if (!world->can_eat_index(index, growth)) continue;
    const double reach = radius + species_length(index) * 0.18;
    const Vec2 p = fish[i].pos;
    // A hair wider than the reach, so rounding never turns away a fish the
    // exact test would take.
    const double box = reach + 1e-6;
    if (p.x < low_x - box || p.x > high_x + box || p.y < low_y - box || p.y > high_y + box) continue;
    if (_meal_intersects_bite(p, mouth, start, reach) && !on_catch(i)) return;
  }
}

std::vector<FishRecord> CoastalEcosystem::bite_near(Vec2 mouth, double radius, double growth, Vec2 previous_mouth) {
  std::vector<FishRecord> meals;
  walk_bite(mouth, radius, growth, previous_mouth, [&](size_t i) {
    meals.push_back(fish[i]);
    return static_cast<int64_t>(meals.size()) < MEAL_LIMIT;
  });
  for (FishRecord& meal : meals) {
    const SchoolRecord* school = find_school(meal.school);
    meal.school_completed = school != nullptr && school->alive == 1;
    _remove(meal.id, SHARK_EATER);
  }
  return meals;
}

bool CoastalEcosystem::meal_in_reach(Vec2 mouth, double radius, double growth, Vec2 previous_mouth) const {
  bool found = false;
  walk_bite(mouth, radius, growth, previous_mouth, [&](size_t) {
    found = true;
    return false;
  });
  return found;
}

const FishRecord* CoastalEcosystem::threat_at(Vec2 point, double radius, double growth) const {
  if (!world || !point.is_finite() || !std::isfinite(radius) || radius < 0.0) return nullptr;
  const bool screen = solo_screen();
  const engine::Rect2 inner = visible_water_rect.grow(-1.0);
  for (const FishRecord& f : fish) {
    if (f.state != FishState::Rush || !f.windup_seen) continue;
    const int32_t index = species_index_of(f);
    if (!species_is_hunter(index) || world->can_eat_index(index, growth)) continue;
    if (screen && !inner.has_point(f.pos)) continue;
    const double length = species_length(index);
    const Vec2 mouth = f.pos + f.direction * (length * 0.35);
    if (point.distance_to(mouth) < radius + length * 0.16 && clear(point, mouth)) return &f;
  }
  return nullptr;
}

const FishRecord* CoastalEcosystem::nearest_food(const SharkController& player, double max_distance) const {
  // A negative limit would square to a positive one; NaN reaches nothing.
  // An infinite limit reaches every fish.
  if (!world || !(max_distance > 0.0)) return nullptr;
  const double growth = _growth_of(player);
  const FishRecord* best = nullptr;
  double best_d2 = max_distance * max_distance;
  for (const FishRecord& f : fish) {
    if (!world->can_eat_index(species_index_of(f), growth)) continue;
    const double d2 = player.position.distance_squared_to(f.pos);
    if (d2 < best_d2 && clear(player.position, f.pos)) {
      best = &f;
      best_d2 = d2;
    }
  }
  return best;
}

void CoastalEcosystem::_remove(int64_t id, std::string_view eater) {
  for (size_t i = fish.size(); i-- > 0;) {
    if (fish[i].id != id) continue;
    const int64_t school_id = fish[i].school;
    std::string owner = std::move(fish[i].owner);
    fish.erase(fish.begin() + static_cast<std::ptrdiff_t>(i));
    if (SchoolRecord* school = find_school(school_id)) {
      school->alive = std::max<int64_t>(0, school->alive - 1);
      if (school->alive == 0) _erase_school(school_id);
    }
    if (!owner.empty()) {
      for (ViewerRecord& v : viewers) {
        if (v.key != owner) continue;
        if (v.alive > 0) {
          --v.alive;
          if (v.alive == 0) {
            last_school_event.assign(eater);
            last_school_event += " finished ";
            last_school_event += v.name;
            last_school_event += "'s school. Their next chat starts a new generation.";
          }
        }
        break;
      }
    }
    return;
  }
}

}  // namespace tavrik
