// The fish ecosystem at full population: one 1/60 s step, one population
// pass, and the heap allocations of steady steps (counted by replacing the
// global operator new).
//
// Targets: update under 60 us per step, a pass under 300 us, no allocation in
// a steady step (also checked on every test run by tests/bench_promises).
// Runs on the shipped coast; when that file is missing or does
// not load, on a small built-in coast (the label says which).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "steps/EcosystemRun.h"

#include "AllocationCounter.h"

namespace {

using engine::Vec2;
using tavrik::CoastalEcosystem;
using tavrik::bench_steps::EcosystemRun;
using tavrik::bench_steps::EcosystemScene;

void report(benchmark::State& state, const EcosystemScene& s, long long allocations, int64_t steps) {
  state.SetLabel(s.label);
  state.counters["fish"] = static_cast<double>(s.eco.fish.size());
  state.counters["hunters"] = static_cast<double>(s.eco.hunter_count());
  state.counters["viewers"] = static_cast<double>(s.eco.viewers.size());
  state.counters["allocs_per_step"] = steps > 0 ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
}

// Ecosystem steps with the update alone counted.
void run_steps(benchmark::State& state, bool steady) {
  EcosystemRun run(steady);
  long long allocations = 0;
  for (auto _ : state) {
    if (run.restore_due()) {
      state.PauseTiming();
      run.restore();
      state.ResumeTiming();
    }
    run.prepare();
    const long long before = g_allocations.load();
    run.advance();
    allocations += g_allocations.load() - before;
  }
  report(state, run.s, allocations, run.step);
}

// One ecosystem step at full population (183 fish: 100 ambient, 80 viewer
// fish in 64 schools, 3 hunters), population passes included as they fall
// every 1.5 s.
void BM_EcosystemUpdate(benchmark::State& state) { run_steps(state, false); }
BENCHMARK(BM_EcosystemUpdate)->Unit(benchmark::kMicrosecond);

// The steady step: no population pass falls in it.
void BM_EcosystemSteadyStep(benchmark::State& state) { run_steps(state, true); }
BENCHMARK(BM_EcosystemSteadyStep)->Unit(benchmark::kMicrosecond);

// One population pass at the shark on a full population: the census finds
// enough food and every cap reached, so nothing is laid.
void BM_EcosystemPopulationPass(benchmark::State& state) {
  EcosystemScene s;
  const double growth = s.shark.effective_growth();
  const long long before = g_allocations.load();
  int64_t passes = 0;
  for (auto _ : state) {
    s.eco._populate(s.shark.position, growth);
    ++passes;
  }
  report(state, s, g_allocations.load() - before, passes);
}
BENCHMARK(BM_EcosystemPopulationPass)->Unit(benchmark::kMicrosecond);

// One population pass after the shark moved 60 units along the coast: far
// fish are dropped, food and ambient schools are laid, a hunter may enter.
void BM_EcosystemPopulationRefill(benchmark::State& state) {
  EcosystemScene s;
  const CoastalEcosystem full = s.eco;
  const Vec2 moved = s.coast.valid_position(s.home + Vec2(60.0, 0.0), 3.0);
  const double growth = s.shark.effective_growth();
  long long allocations = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.eco = full;
    s.eco.spawn_players = {moved};
    state.ResumeTiming();
    const long long before = g_allocations.load();
    s.eco._populate(moved, growth);
    allocations += g_allocations.load() - before;
    ++passes;
  }
  report(state, s, allocations, passes);
}
BENCHMARK(BM_EcosystemPopulationRefill)->Unit(benchmark::kMicrosecond);

}  // namespace
