// Wildlife step on the shipped coast: one `update` with 80 actors, 24
// projectiles and 8 sharks, and one population pass (filling empty slots, and
// over slots that are all taken). Heap allocations inside the timed calls are
// counted by a replaced global operator new and reported per call.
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

#include "AllocationCounter.h"

namespace {

using tavrik::SharkController;
using tavrik::WildLife;
using tavrik::WildlifeHunter;
using engine::Vec2;

constexpr double STEP = 1.0 / 60.0;
const std::array<std::string, 8> OWNERS = {"solo", "2", "3", "4", "5", "6", "7", "8"};

const tavrik::CoastData& shipped_coast() {
  static const tavrik::CoastData coast;
  return coast;
}

struct Scene {
  std::array<SharkController, 8> sharks;
  std::vector<WildlifeHunter> hunters;
  WildLife wild;

  explicit Scene(size_t crew = 8) {
    for (size_t i = 0; i < crew; ++i) {
      sharks[i].position = {120.0 + 40.0 * static_cast<double>(i), i % 2 ? -6.0 : -14.0};
      sharks[i].growth = 150;
      sharks[i].hurt_time = 1e9;  // bites and shots still land, but the sharks never die
      hunters.push_back({OWNERS[i], &sharks[i]});
    }
    wild.initialize(shipped_coast());
  }

  void populate_and_warm() {
    wild.update(STEP, hunters);
    for (int i = 0; i < 90; ++i) wild.update(STEP, hunters);
    // Top the list up to the limit with birds over the crew, and keep 24 shots in the air.
    for (int i = 0; wild.actors.size() < WildLife::ACTOR_LIMIT; ++i) {
      wild.actors.push_back(WildLife::make_actor("bench:" + std::to_string(i), "gull",
                                                 {130.0 + 3.1 * i, 12.0 + (i % 5)}, i % 2 ? 1.0 : -1.0, 0.1 * (i % 10)));
    }
    while (wild.projectiles.size() < WildLife::PROJECTILE_LIMIT) {
      const size_t i = wild.projectiles.size();
      tavrik::WildlifeShot& s = wild.projectiles.emplace_back();
      s.id = ++wild._projectile_sequence;
      s.kind = i % 3 == 0 ? tavrik::AttackKind::ink : tavrik::AttackKind::harpoon;
      s.water = s.kind == tavrik::AttackKind::ink;
      s.pos = {125.0 + 12.0 * static_cast<double>(i), s.water ? -9.0 : 3.0};
      s.velocity = {i % 2 ? 14.0 : -14.0, 0.0};
      s.radius = 0.65;
      s.life = 1e6;
      s.damage = 20;
      s.cause = "Ink squid";
      s.source = "bench";
      for (const std::string& owner : OWNERS) s.seen.set(owner, 1.0);
    }
    wild.population_clock = 0.0;  // the timed step runs no population pass
  }
};

void BM_WildlifeUpdate(benchmark::State& state) {
  Scene base;
  base.populate_and_warm();
  Scene scene;
  int64_t steps = 0;
  size_t actors = 0, shots = 0;
  g_allocations = 0;
  g_counting = false;
  for (auto _ : state) {
    state.PauseTiming();
    scene.wild = base.wild;
    for (size_t i = 0; i < scene.sharks.size(); ++i) {
      scene.sharks[i].position = base.sharks[i].position;
      scene.sharks[i].health = base.sharks[i].health;
    }
    actors = scene.wild.actors.size();
    shots = scene.wild.projectiles.size();
    g_counting = true;
    state.ResumeTiming();
    benchmark::DoNotOptimize(scene.wild.update(STEP, scene.hunters).size());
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
  Scene scene;
  scene.populate_and_warm();
  for (int i = 0; i < 600; ++i) scene.wild.update(STEP, scene.hunters);  // steady state
  g_allocations = 0;
  g_counting = false;
  int64_t steps = 0;
  g_counting = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.wild.update(STEP, scene.hunters).size());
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
  Scene scene;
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
  Scene scene(2);
  scene.wild.update(STEP, scene.hunters);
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
