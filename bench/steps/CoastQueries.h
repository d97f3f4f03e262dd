#pragma once
// The coast queries the coast benchmarks time, one functor each: the
// benchmark runs them in its timed loop, and the allocation checks in
// tests/bench_promises run the same bodies for a few calls and fail when one
// allocates. Each functor keeps its own moving x, so a copy starts afresh.
#include <string>

#include "Keep.h"
#include "game/model/CoastData.h"

namespace tavrik::bench_steps {

inline const CoastData& shipped_coast_file() {
  static const CoastData world = CoastData::from_path(std::string(TAVRIK_SOURCE_DIR) + "/data/coast.json");
  return world;
}

struct GroundHit {
  void operator()(const CoastData& w) { keep(w.character_floor_at(2050.25)); }
};

// A new x every call, over the landforms of the city: every call computes the
// height and, once the cache is full, forgets the oldest entry.
struct GroundMiss {
  double x = 1900.0;
  void operator()(const CoastData& w) {
    x += 0.000123;
    if (x > 2200.0) x = 1900.0 + (x - 2200.0) * 0.5;
    keep(w.character_floor_at(x));
  }
};

struct FloorAt {
  double x = 0.0;
  void operator()(const CoastData& w) {
    x += 0.731;
    if (x > 6000.0) x -= 6000.0;
    keep(w.floor_at(x));
  }
};

// One substep (0.15 units, radius 0.8) near the reef's coral heads, with the
// final placement; the same move every time, so the ground is cached.
struct MoveCircleSubstep {
  void operator()(const CoastData& w) { keep(w.move_circle({318.0, -22.0}, {318.15, -22.05}, 0.8)); }
};

// The same substep at a fresh x every time: every ground sample misses.
struct MoveCircleSubstepCold {
  double x = 400.0;
  void operator()(const CoastData& w) {
    x += 0.0137;
    if (x > 520.0) x = 400.0 + (x - 520.0) * 0.5;
    keep(w.move_circle({x, -22.0}, {x + 0.15, -22.05}, 0.8));
  }
};

// The shark's main swept move of one step: 0.25 units at radius 0.78.
struct CharacterMove {
  void operator()(const CoastData& w) { keep(w.character_move({600.0, -30.0}, {600.25, -29.9}, 0.78)); }
};

// 100 units across open bluewater: 223 steps, every sample tested. The line
// must be clear for the figure to mean anything: see `line_is_clear`.
struct ClearLine100 {
  static bool line_is_clear(const CoastData& w) { return w.clear_line({400.0, -15.0}, {500.0, -17.0}); }
  void operator()(const CoastData& w) { keep(w.clear_line({400.0, -15.0}, {500.0, -17.0})); }
};

// The same length at a slightly different place every time: every sample
// misses the ground cache.
struct ClearLine100Cold {
  double shift = 0.0;
  void operator()(const CoastData& w) {
    shift += 0.0191;
    if (shift > 10.0) shift -= 10.0;
    keep(w.clear_line({400.0 + shift, -15.0}, {500.0 + shift, -17.0}));
  }
};

struct PointIsClear {
  void operator()(const CoastData& w) { keep(w.point_is_clear({560.0, -36.0}, 1.0)); }
};

struct BiomeAndRegion {
  void operator()(const CoastData& w) {
    keep(w.biome_at({4490.0, 14.0}));
    keep(w.region_at(4490.0));
    keep(w.surface_kind_at(4490.0));
    keep(w.can_eat("tuna", 600.0));
  }
};

}  // namespace tavrik::bench_steps
