// Engine core speed: signal emission and one frame of a 10,000-node tree.
// Run: build/core/bench/bench_engine_core
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/core/Signal.h"

using namespace engine;

namespace {

struct Sink : Object {
  int64_t total = 0;
  void take(int v) { total += v; }
};

void BM_SignalEmit(benchmark::State& state) {
  const int receivers = static_cast<int>(state.range(0));
  Signal<int> signal;
  std::vector<std::unique_ptr<Sink>> sinks;
  for (int i = 0; i < receivers; ++i) {
    sinks.push_back(std::make_unique<Sink>());
    signal.connect(sinks.back().get(), &Sink::take);
  }
  int v = 0;
  for (auto _ : state) {
    signal.emit(++v);
  }
  benchmark::DoNotOptimize(sinks.front()->total);
  state.SetItemsProcessed(state.iterations() * receivers);
}
BENCHMARK(BM_SignalEmit)->Arg(1)->Arg(10);

void BM_SignalEmitUntracked(benchmark::State& state) {
  const int receivers = static_cast<int>(state.range(0));
  Signal<int> signal;
  int64_t total = 0;
  for (int i = 0; i < receivers; ++i) signal.connect([&total](int x) { total += x; });
  int v = 0;
  for (auto _ : state) signal.emit(++v);
  benchmark::DoNotOptimize(total);
  state.SetItemsProcessed(state.iterations() * receivers);
}
BENCHMARK(BM_SignalEmitUntracked)->Arg(1)->Arg(10);

struct Worker : Node {
  using Node::Node;
  double acc = 0.0;
  void process(double dt) override { acc += dt; }
  void physics_process(double dt) override { acc -= dt * 0.5; }
};

// 10,000 nodes: 100 groups of 99 workers under the scene, a wide and a deep part.
void BM_TreeFrame10k(benchmark::State& state) {
  SceneTree tree;
  Node* scene = tree.set_current_scene(std::make_unique<Node>("Main"));
  int count = 1;
  for (int g = 0; g < 100 && count < 10000; ++g) {
    Node* group = scene->emplace_child<Node>("group");
    ++count;
    for (int i = 0; i < 99 && count < 10000; ++i, ++count) group->emplace_child<Worker>("w");
  }
  tree.step_frame(1.0 / 60.0);                       // builds the process list once
  for (auto _ : state) tree.step_frame(1.0 / 60.0);  // one physics step and one process pass
  state.counters["nodes"] = count;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_TreeFrame10k)->Unit(benchmark::kMicrosecond);

// The same frame when the tree changed since the last one (a node added and freed).
void BM_TreeFrame10kChanging(benchmark::State& state) {
  SceneTree tree;
  Node* scene = tree.set_current_scene(std::make_unique<Node>("Main"));
  for (int g = 0; g < 100; ++g) {
    Node* group = scene->emplace_child<Node>("group");
    for (int i = 0; i < 99; ++i) group->emplace_child<Worker>("w");
  }
  for (auto _ : state) {
    scene->emplace_child<Worker>("temp")->queue_free();
    tree.step_frame(1.0 / 60.0);
  }
}
BENCHMARK(BM_TreeFrame10kChanging)->Unit(benchmark::kMicrosecond);

}  // namespace
