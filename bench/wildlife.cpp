// Wildlife step on the shipped coast: one `update` with 80 actors, 24
// projectiles and 8 sharks, and one population pass (filling empty slots, and
// over slots that are all taken). Heap allocations inside the timed calls are
// counted by a replaced global operator new and reported per call (none is
// the goal; tests/bench_promises checks the same steps on every test run).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"
#include "steps/WildlifeScene.h"

#include "AllocationCounter.h"

namespace {

using tavrik::bench_steps::WildlifeScene;

void BM_WildlifeUpdate(benchmark::State& state) {
  WildlifeScene base;
  base.populate_and_warm();
  WildlifeScene scene;
  int64_t steps = 0;
  size_t actors = 0, shots = 0;
  g_allocations = 0;
  g_counting = false;
  for (auto _ : state) {
    state.PauseTiming();
    scene.restore_from(base);
    actors = scene.wild.actors.size();
    shots = scene.wild.projectiles.size();
    g_counting = true;
    state.ResumeTiming();
    benchmark::DoNotOptimize(scene.step());
    state.PauseTiming();
    g_counting = false;
    ++steps;
    state.ResumeTiming();
  }
  state.counters["actors"] = static_cast<double>(actors);
  state.counters["projectiles"] = static_cast<double>(shots);
  state.counters["allocs_per_step"] = static_cast<double>(g_allocations.load()) / static_cast<double>(steps);
}
BENCHMARK(BM_WildlifeUpdate)->Unit(benchmark::kMicrosecond);

// Steps the same scene on and on (population passes included), as a hunt does.
void BM_WildlifeRunning(benchmark::State& state) {
  WildlifeScene scene;
  scene.populate_and_warm();
  scene.settle();
  g_allocations = 0;
  g_counting = false;
  int64_t steps = 0;
  g_counting = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.step());
    ++steps;
  }
  g_counting = false;
  state.counters["actors"] = static_cast<double>(scene.wild.actors.size());
  state.counters["projectiles"] = static_cast<double>(scene.wild.projectiles.size());
  state.counters["allocs_per_step"] = static_cast<double>(g_allocations.load()) / static_cast<double>(steps);
}
BENCHMARK(BM_WildlifeRunning)->Unit(benchmark::kMicrosecond);

// One population pass with every slot free: spawns up to the 80-actor limit.
void BM_PopulationPassFromEmpty(benchmark::State& state) {
  WildlifeScene scene;
  scene.wild.update(1e-9, scene.hunters);  // binds the living sharks
  size_t spawned = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.wild.actors.clear();
    state.ResumeTiming();
    scene.wild.populate();
    spawned = scene.wild.actors.size();
  }
  state.counters["spawned"] = static_cast<double>(spawned);
}
BENCHMARK(BM_PopulationPassFromEmpty)->Unit(benchmark::kMicrosecond);

// One population pass over a settled scene: a crew of two whose every slot is
// taken or blocked, below the actor limit, so the pass walks all of them.
void BM_PopulationPassSteady(benchmark::State& state) {
  WildlifeScene scene(2);
  scene.step();
  scene.wild.populate();
  const size_t count = scene.wild.actors.size();
  g_allocations = 0;
  g_counting = false;
  int64_t passes = 0;
  g_counting = true;
  for (auto _ : state) {
    scene.wild.populate();
    ++passes;
  }
  g_counting = false;
  state.counters["actors"] = static_cast<double>(count);
  state.counters["allocs_per_pass"] = static_cast<double>(g_allocations.load()) / static_cast<double>(passes);
}
BENCHMARK(BM_PopulationPassSteady)->Unit(benchmark::kMicrosecond);

}  // namespace
