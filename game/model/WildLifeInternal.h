#pragma once
// Small rules shared by the files that define WildLife's members (the step,
// the hostile attacks and the snapshot). Not part of the wildlife's interface:
// only those files include it.
#include <cstddef>
#include <cstdint>

#include "engine/data/Math.h"
#include "game/model/WildLifeContent.h"

namespace tavrik::wildlife_internal {

// The point of segment a..b closest to p.
inline engine::Vec2 closest_on_segment(engine::Vec2 a, engine::Vec2 b, engine::Vec2 p) {
  const engine::Vec2 ab = b - a;
  const double len_sq = ab.length_squared();
  if (!(len_sq > 0.0)) return a;
  const double t = engine::clampd((p - a).dot(ab) / len_sq, 0.0, 1.0);
  return a + ab * t;
}

// A shot's body radius: a harpoon is thin, ink and orbs are blobs. Fired shots
// and received ones take it from their kind alone.
inline double shot_radius(AttackKind kind) { return kind == AttackKind::Harpoon ? 0.32 : 0.65; }

inline const SpeciesRow& species_row(int64_t index) { return WildLifeContent::SPECIES[static_cast<size_t>(index)]; }

}  // namespace tavrik::wildlife_internal
