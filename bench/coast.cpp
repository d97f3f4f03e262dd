// Coast world queries on the shipped data/coast.json. Every simulation asks
// these many times per step, so each benchmark also counts heap allocations
// made inside its timed loop and fails when there is any.
//
// Targets: a 100-unit clear_line under 4 us, a ground-height miss under 60 ns,
// no allocation in any query after loading (also checked on every test run,
// by tests/bench_promises, on the same query bodies).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "game/model/CoastData.h"
#include "steps/CoastQueries.h"

#include "AllocationCounter.h"

namespace {

using namespace tavrik::bench_steps;
using tavrik::CoastData;

const CoastData& coast() { return shipped_coast_file(); }

// Runs body in the timed loop and reports the allocations made inside it.
template <typename Body>
void run_counted(benchmark::State& state, Body body) {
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
  run_counted(state, GroundHit{});
}
BENCHMARK(BM_GroundHit);

void BM_GroundMiss(benchmark::State& state) { run_counted(state, GroundMiss{}); }
BENCHMARK(BM_GroundMiss);

void BM_FloorAt(benchmark::State& state) { run_counted(state, FloorAt{}); }
BENCHMARK(BM_FloorAt);

void BM_MoveCircleSubstep(benchmark::State& state) { run_counted(state, MoveCircleSubstep{}); }
BENCHMARK(BM_MoveCircleSubstep);

void BM_MoveCircleSubstepCold(benchmark::State& state) { run_counted(state, MoveCircleSubstepCold{}); }
BENCHMARK(BM_MoveCircleSubstepCold);

void BM_CharacterMove(benchmark::State& state) { run_counted(state, CharacterMove{}); }
BENCHMARK(BM_CharacterMove);

void BM_ClearLine100(benchmark::State& state) {
  if (!ClearLine100::line_is_clear(coast())) {
    state.SkipWithError("the benchmark line is not clear");
    return;
  }
  run_counted(state, ClearLine100{});
}
BENCHMARK(BM_ClearLine100);

void BM_ClearLine100Cold(benchmark::State& state) { run_counted(state, ClearLine100Cold{}); }
BENCHMARK(BM_ClearLine100Cold);

void BM_PointIsClear(benchmark::State& state) { run_counted(state, PointIsClear{}); }
BENCHMARK(BM_PointIsClear);

void BM_BiomeAndRegion(benchmark::State& state) { run_counted(state, BiomeAndRegion{}); }
BENCHMARK(BM_BiomeAndRegion);

}  // namespace
