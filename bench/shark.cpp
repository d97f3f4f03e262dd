// One movement step of the shark on the shipped coast: swimming up through a
// launch current while boosting, breaching, flying, falling back and swimming
// on, over and over. Also counts heap allocations made inside the timed loop
// (none is the goal; tests/bench_promises checks the same steps on every
// test run).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "steps/SharkRun.h"

#include "AllocationCounter.h"

namespace {

using tavrik::CoastData;
using tavrik::bench_steps::SharkRun;

void BM_SharkUpdate(benchmark::State& state) {
  static const CoastData coast;
  if (!coast.load_error.empty()) {
    state.SkipWithError(coast.load_error.c_str());
    return;
  }
  SharkRun run(coast);
  const long long before = g_allocations.load();
  for (auto _ : state) {
    run.step();
    benchmark::DoNotOptimize(run.shark.position);
  }
  const long long allocations = g_allocations.load() - before;
  state.counters["allocs_per_step"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["breaches"] = static_cast<double>(run.breaches);
  state.counters["water_share"] =
      benchmark::Counter(static_cast<double>(run.in_water), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SharkUpdate);

}  // namespace
