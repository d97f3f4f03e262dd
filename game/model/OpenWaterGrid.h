#pragma once
// A coarse index of where the coast is plainly open water, so that the fish
// step can answer its most frequent coast questions without asking the coast
// world for exact ground heights.
//
// Each 1-unit cell along x keeps an upper bound of the ground under it (the
// higher end of every seabed or landform segment that touches the cell) and
// whether a solid obstacle lies within a few units. A swept move or a line of
// sight that stays well above that bound, below the surface and away from
// obstacles gives exactly what the coast world's own query would give; every
// other case is handed back to the coast world. The coast world builds its
// own when it loads (CoastData::open_water). Fish x positions are
// continuous, so the coast's exact-x ground cache misses on nearly every fish
// every step; this index avoids those lookups.
#include <cstdint>
#include <vector>

#include "engine/data/Math.h"

namespace tavrik {

class CoastData;

class OpenWaterGrid {
 public:
  static constexpr double CELL_WIDTH = 1.0;
  static constexpr double OBSTACLE_MARGIN = 5.0;  // cells this near an obstacle are never open
  static constexpr double MAX_RADIUS = 4.0;       // larger bodies always ask the coast
  static constexpr double MAX_LINE_SPAN = 64.0;   // longer lines always ask the coast

  void build(const CoastData& coast);
  bool empty() const { return ground_.empty(); }

  // An upper bound of the ground height over [x0, x1]; +infinity when the
  // span leaves the index or comes near an obstacle.
  double ground_bound(double x0, double x1) const;

  // True when coast.move_circle(from, to, radius) is certain to end at
  // from + (to - from); then *out holds that point.
  bool open_move(engine::Vec2 from, engine::Vec2 to, double radius, engine::Vec2* out) const;
  // True when coast.clear_line(a, b) is certain to be true.
  bool open_line(engine::Vec2 a, engine::Vec2 b) const { return open_below(a, b, surface_); }
  // True when coast.clear_actor_line(a, b) is certain to be true.
  bool open_actor_line(engine::Vec2 a, engine::Vec2 b) const { return open_below(a, b, sky_ceiling_); }

 private:
  std::vector<double> ground_;  // per cell: upper bound of the ground, +inf near obstacles
  // A line clear of the ground and obstacles that stays at or below `ceiling`.
  bool open_below(engine::Vec2 a, engine::Vec2 b, double ceiling) const;

  double surface_ = 0.0;
  double sky_ceiling_ = 0.0;
  double placement_width_ = 0.0;  // the width valid_position clamps to
  double line_width_ = 0.0;       // the width line tests hold to
};

}  // namespace tavrik
