// Guardian step on the shipped coast, as the hunt calls it every tick: one
// `update` plus `statuses_into` for the view. Idle (a lone shark far from the
// lairs), a solo fight through the angler's whole cycle (orb volleys, lunges,
// recoveries) and a crew of eight in the same fight. Heap allocations inside
// the timed calls are counted and reported per step (none is the goal;
// tests/bench_promises checks the same ticks on every test run).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "game/hunt/BossEncounters.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "steps/GuardianScene.h"

#include "AllocationCounter.h"

namespace {

using engine::Vec2;
using tavrik::SharkController;
using tavrik::bench_steps::angler_arena;
using tavrik::bench_steps::GuardianScene;

void run(benchmark::State& state, GuardianScene& scene) {
  g_allocations = 0;
  int64_t steps = 0;
  g_counting = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.tick());
    ++steps;
  }
  g_counting = false;
  state.counters["allocs_per_step"] = static_cast<double>(g_allocations.load()) / static_cast<double>(steps);
  state.counters["orbs"] = static_cast<double>(scene.boss.projectiles.size());
  bool fighting = false;
  for (const auto& g : scene.boss.guardians) fighting = fighting || g.status.active;
  state.counters["fighting"] = fighting ? 1.0 : 0.0;
}

void BM_GuardiansIdle(benchmark::State& state) {
  GuardianScene scene(1, SharkController::START_POSITION + Vec2{10.0, 0.0}, true);
  run(state, scene);
}
BENCHMARK(BM_GuardiansIdle)->Unit(benchmark::kMicrosecond);

void BM_GuardianFightSolo(benchmark::State& state) {
  GuardianScene scene(1, angler_arena(), true);
  run(state, scene);
}
BENCHMARK(BM_GuardianFightSolo)->Unit(benchmark::kMicrosecond);

void BM_GuardianFightCrew(benchmark::State& state) {
  GuardianScene scene(8, angler_arena(), false);
  run(state, scene);
}
BENCHMARK(BM_GuardianFightCrew)->Unit(benchmark::kMicrosecond);

}  // namespace
