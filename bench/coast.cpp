// Coast world queries on the shipped data/coast.json. Every simulation asks
// these many times per step, so each benchmark also counts heap allocations
// made inside its timed loop and fails when there is any.
//
// Targets: a 100-unit clear_line under 4 us, a ground-height miss under 60 ns,
// no allocation in any query after loading.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "game/model/CoastData.h"

#include "AllocationCounter.h"

namespace {

using engine::Vec2;
using tavrik::CoastData;

const CoastData& coast() {
  static const CoastData world =
      CoastData::from_path(std::string(TAVRIK_SOURCE_DIR) + "/data/coast.json");
  return world;
}

// Runs body in the timed loop and reports the allocations made inside it.
template <typename Body>
void run_counted(benchmark::State& state, Body&& body) {
  const CoastData& w = coast();
  if (!w.load_error.empty()) {
    state.SkipWithError(w.load_error.c_str());
    return;
  }
  const long long before = g_allocations.load();
  for (auto _ : state) body(w);
  const long long made = g_allocations.load() - before;
  state.counters["allocations"] = static_cast<double>(made);
  if (made > 0) state.SkipWithError("a query allocated on the heap");
}

void BM_GroundHit(benchmark::State& state) {
  (void)coast().character_floor_at(2050.25);
  run_counted(state, [](const CoastData& w) {
    benchmark::DoNotOptimize(w.character_floor_at(2050.25));
  });
}
BENCHMARK(BM_GroundHit);

void BM_GroundMiss(benchmark::State& state) {
  // A new x every call, over the landforms of the city: every call computes
  // the height and, once the cache is full, forgets the oldest entry.
  double x = 1900.0;
  run_counted(state, [&x](const CoastData& w) {
    x += 0.000123;
    if (x > 2200.0) x = 1900.0 + (x - 2200.0) * 0.5;
    benchmark::DoNotOptimize(w.character_floor_at(x));
  });
}
BENCHMARK(BM_GroundMiss);

void BM_FloorAt(benchmark::State& state) {
  double x = 0.0;
  run_counted(state, [&x](const CoastData& w) {
    x += 0.731;
    if (x > 6000.0) x -= 6000.0;
    benchmark::DoNotOptimize(w.floor_at(x));
  });
}
BENCHMARK(BM_FloorAt);

void BM_MoveCircleSubstep(benchmark::State& state) {
  // One substep (0.15 units, radius 0.8) near the reef's coral heads, with
  // the final placement; the same move every time, so the ground is cached.
  run_counted(state, [](const CoastData& w) {
    benchmark::DoNotOptimize(w.move_circle({318.0, -22.0}, {318.15, -22.05}, 0.8));
  });
}
BENCHMARK(BM_MoveCircleSubstep);

void BM_MoveCircleSubstepCold(benchmark::State& state) {
  // The same substep at a fresh x every time: every ground sample misses.
  double x = 400.0;
  run_counted(state, [&x](const CoastData& w) {
    x += 0.0137;
    if (x > 520.0) x = 400.0 + (x - 520.0) * 0.5;
    benchmark::DoNotOptimize(w.move_circle({x, -22.0}, {x + 0.15, -22.05}, 0.8));
  });
}
BENCHMARK(BM_MoveCircleSubstepCold);

void BM_CharacterMove(benchmark::State& state) {
  // The shark's main swept move of one step: 0.25 units at radius 0.78.
  run_counted(state, [](const CoastData& w) {
    benchmark::DoNotOptimize(w.character_move({600.0, -30.0}, {600.25, -29.9}, 0.78));
  });
}
BENCHMARK(BM_CharacterMove);

void BM_ClearLine100(benchmark::State& state) {
  // 100 units across open bluewater: 223 steps, every sample tested.
  if (!coast().clear_line({400.0, -15.0}, {500.0, -17.0})) {
    state.SkipWithError("the benchmark line is not clear");
    return;
  }
  run_counted(state, [](const CoastData& w) {
    benchmark::DoNotOptimize(w.clear_line({400.0, -15.0}, {500.0, -17.0}));
  });
}
BENCHMARK(BM_ClearLine100);

void BM_ClearLine100Cold(benchmark::State& state) {
  // The same length at a slightly different place every time: every sample
  // misses the ground cache.
  double shift = 0.0;
  run_counted(state, [&shift](const CoastData& w) {
    shift += 0.0191;
    if (shift > 10.0) shift -= 10.0;
    benchmark::DoNotOptimize(w.clear_line({400.0 + shift, -15.0}, {500.0 + shift, -17.0}));
  });
}
BENCHMARK(BM_ClearLine100Cold);

void BM_PointIsClear(benchmark::State& state) {
  run_counted(state, [](const CoastData& w) {
    benchmark::DoNotOptimize(w.point_is_clear({560.0, -36.0}, 1.0));
  });
}
BENCHMARK(BM_PointIsClear);

void BM_BiomeAndRegion(benchmark::State& state) {
  run_counted(state, [](const CoastData& w) {
    benchmark::DoNotOptimize(w.biome_at({4490.0, 14.0}));
    benchmark::DoNotOptimize(w.region_at(4490.0));
    benchmark::DoNotOptimize(w.surface_kind_at(4490.0));
    benchmark::DoNotOptimize(w.can_eat("tuna", 600.0));
  });
}
BENCHMARK(BM_BiomeAndRegion);

}  // namespace
