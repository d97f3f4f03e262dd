// One movement step of the shark on the shipped coast: swimming up through a
// launch current while boosting, breaching, flying, falling back and swimming
// on, over and over. Also counts heap allocations made inside the timed loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"

#include "AllocationCounter.h"

namespace {

using engine::Vec2;
using tavrik::CoastData;
using tavrik::SharkController;

constexpr double STEP = 1.0 / 60.0;
constexpr int CYCLE = 600;  // steps between restarts below the current

void BM_SharkUpdate(benchmark::State& state) {
  static const CoastData coast;
  if (!coast.load_error.empty()) {
    state.SkipWithError(coast.load_error.c_str());
    return;
  }
  // Start below the first launch current, or in open water beside the start.
  Vec2 start = SharkController::START_POSITION;
  if (!coast.launch_currents.empty()) {
    const auto& current = coast.launch_currents.front();
    start = coast.valid_position(current.position - Vec2{0.0, 0.5 * current.radius}, 1.0);
  }
  SharkController shark;
  shark.configure_loadout(tavrik::VoyageContent::crew_loadout());
  shark.reset(start);

  const Vec2 input = Vec2{-0.3, 1.0}.normalized();
  int step = 0;
  long long breaches = 0;
  long long in_water = 0;
  const long long before = g_allocations.load();
  for (auto _ : state) {
    if (step == CYCLE) {
      step = 0;
      shark.reset(start);
      shark.energy = 100.0;
      shark.health = 100.0;
    }
    // Up through the current for the first second (a breach and a flight
    // of about six seconds), then back down along the coast, swimming on
    // once the shark falls back in.
    shark.update(STEP, step < 60 ? input : Vec2{-1.0, -0.3}, true, coast);
    if (shark._launch_time > 0.34) ++breaches;
    if (shark.medium == "water") ++in_water;
    ++step;
    benchmark::DoNotOptimize(shark.position);
  }
  const long long allocations = g_allocations.load() - before;
  state.counters["allocs_per_step"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["breaches"] = static_cast<double>(breaches);
  state.counters["water_share"] =
      benchmark::Counter(static_cast<double>(in_water), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SharkUpdate);

}  // namespace
