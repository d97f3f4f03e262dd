// The guardian and wildlife art in a steady frame: the time of one sync with
// 80 wildlife actors (mixed kinds, some winding up, a towed skier) and their
// projectiles, or the three guardians with cues, orbs and caches; the heap
// allocations per sync once the rigs exist (the goal is none, checked on every
// test run by tests/bench_promises), and the draw
// calls the frame costs (counted by the null renderer with the hunt's camera).
// BM_HunterPose is the per-frame refresh of three animated reef-shark models'
// shared batch, their joint palette and bounds (done each rendered frame,
// after the models animate, outside the view's update; the vertex shader
// poses them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/AllocationCounter.h"
#include "bench/steps/CreatureArt.h"
#include "engine/render/Renderer.h"

namespace {

using namespace tavrik::bench_steps;

void BM_WildlifeSync(benchmark::State& state) {
  WildlifeArtFrame f;
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    f.sync();
    ++frames;
  }
  state.counters["allocs_per_sync"] = double(g_allocations.load() - before) / double(std::max(1LL, frames));
  engine::NullRenderer r;
  r.render(f.root.get(), 1280, 720);
  state.counters["draw_calls"] = r.last_frame_stats().draw_calls;
  state.counters["actors"] = double(f.art->actors_drawn());
}
BENCHMARK(BM_WildlifeSync);

void BM_GuardianSync(benchmark::State& state) {
  GuardianArtFrame f;
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    f.sync();
    ++frames;
  }
  state.counters["allocs_per_sync"] = double(g_allocations.load() - before) / double(std::max(1LL, frames));
  engine::NullRenderer r;
  r.render(f.root.get(), 1280, 720);
  state.counters["draw_calls"] = r.last_frame_stats().draw_calls;
}
BENCHMARK(BM_GuardianSync);

void BM_HunterPose(benchmark::State& state) {
  HunterPoseFrame f;
  if (!f.loaded) {
    state.SkipWithError("the shark model did not load");
    return;
  }
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    f.frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(std::max(1LL, frames));
  state.counters["draws"] = double(f.batch->batches_drawn());
  size_t vertices = 0;
  for (size_t i = 0; i < f.batch->batches_drawn(); ++i)
    vertices += f.batch->batch(i)->mesh()->surface(0).vertices.size();
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_HunterPose);

}  // namespace
