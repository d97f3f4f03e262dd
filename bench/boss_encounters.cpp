// Guardian step on the shipped coast, as the hunt calls it every tick: one
// `update` plus `statuses_into` for the view. Idle (a lone shark far from the
// lairs), a solo fight through the angler's whole cycle (orb volleys, lunges,
// recoveries) and a crew of eight in the same fight. Heap allocations inside
// the timed calls are counted and reported per step.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "game/hunt/BossEncounters.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"

#include "AllocationCounter.h"

namespace {

using engine::Vec2;
using tavrik::BossEncounters;
using tavrik::BossStatus;
using tavrik::SharkController;
using tavrik::WildlifeHunter;

constexpr double STEP = 1.0 / 60.0;
const std::array<std::string, 8> OWNERS = {"solo", "2", "3", "4", "5", "6", "7", "8"};

const tavrik::CoastData& shipped_coast() {
  static const tavrik::CoastData coast;
  return coast;
}

engine::Rect2 view_around(Vec2 c) { return {c.x - 27.0, c.y - 15.5, 54.0, 31.0}; }

struct Scene {
  std::array<SharkController, 8> sharks;
  std::vector<WildlifeHunter> hunters;
  BossEncounters boss;
  std::vector<BossStatus> statuses;
  engine::Rect2 view;

  Scene(size_t crew, Vec2 around, bool solo_view) {
    for (size_t i = 0; i < crew; ++i) {
      sharks[i].position = around + Vec2{-10.0 + 2.5 * static_cast<double>(i), i % 2 ? 2.0 : -2.0};
      sharks[i].hurt_time = 1e9;  // attacks still sweep, but no hit is accepted
      hunters.push_back({OWNERS[i], &sharks[i]});
    }
    boss.initialize(shipped_coast());
    view = solo_view ? view_around(sharks[0].position) : engine::Rect2{};
    // Past engagement and a few cycles, so every list has grown to its size.
    for (int i = 0; i < 60 * 30; ++i) tick();
  }

  size_t tick() {
    const size_t n = boss.update(STEP, hunters, view).size();
    boss.statuses_into(statuses);
    return n;
  }
};

void run(benchmark::State& state, Scene& scene) {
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
  Scene scene(1, SharkController::START_POSITION + Vec2{10.0, 0.0}, true);
  run(state, scene);
}
BENCHMARK(BM_GuardiansIdle)->Unit(benchmark::kMicrosecond);

void BM_GuardianFightSolo(benchmark::State& state) {
  Scene scene(1, shipped_coast().move_circle({775.0, -68.0}, {775.0, -68.0}, 2.5), true);
  run(state, scene);
}
BENCHMARK(BM_GuardianFightSolo)->Unit(benchmark::kMicrosecond);

void BM_GuardianFightCrew(benchmark::State& state) {
  Scene scene(8, shipped_coast().move_circle({775.0, -68.0}, {775.0, -68.0}, 2.5), false);
  run(state, scene);
}
BENCHMARK(BM_GuardianFightCrew)->Unit(benchmark::kMicrosecond);

}  // namespace
