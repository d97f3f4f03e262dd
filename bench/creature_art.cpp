// The guardian and wildlife art in a steady frame: the time of one sync with
// 80 wildlife actors (mixed kinds, some winding up, a towed skier) and their
// projectiles, or the three guardians with cues, orbs and caches; the heap
// allocations per sync once the rigs exist (the goal is none), and the draw
// calls the frame costs (counted by the null renderer with the hunt's camera).
// BM_HunterPose is the per-frame CPU posing of three animated reef-shark
// models into the hunters' shared batch (done each rendered frame, after the
// models animate, outside the view's update).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "art/BossArt.h"
#include "art/WildLifeArt.h"
#include "bench/AllocationCounter.h"
#include "engine/render/Camera3D.h"
#include "engine/render/Renderer.h"
#include "engine/render/SkinnedBatch.h"
#include "g1/ProductionShark3D.h"
#include "game/model/DepthsContent.h"

namespace {

using namespace tavrik;
using engine::Rect2;
using engine::Vec2;

const Rect2 VIEW(0, -15.5, 55, 31);

std::unique_ptr<engine::Node3D> scene() {
  auto root = std::make_unique<engine::Node3D>("Root");
  auto* cam = root->emplace_child<engine::Camera3D>();
  cam->set_orthographic(31.0f, 0.1f, 120);
  cam->set_position({27.5f, 0, 36});
  cam->make_current();
  return root;
}

std::vector<WildlifeActor> actors() {
  std::vector<WildlifeActor> out;
  for (int i = 0; i < 80; ++i) {
    const SpeciesRow& row = WildLifeContent::SPECIES[size_t(i) % WildLifeContent::SPECIES_COUNT];
    WildlifeActor a;
    a.kind = row.id;
    a.species = int64_t(size_t(i) % WildLifeContent::SPECIES_COUNT);
    a.id = "slot:" + std::to_string(i);
    a.pos = {2.0 + double(i % 10) * 5.5, -13.0 + double(i / 10) * 3.6};
    a.heading = i % 2 ? engine::PI : 0.0;
    a.velocity = Vec2::from_angle(a.heading) * row.speed;
    a.hostile = row.hostile();
    a.phase = double(i);
    if (row.hostile() && i % 3 == 0) {
      a.state = ActorState::windup;
      a.attack_from = a.pos;
      a.attack_end = a.pos + Vec2{6, -1};
    }
    if (row.id == "skier") a.tow_from = a.pos + Vec2{7, 0};
    out.push_back(a);
  }
  return out;
}

void BM_WildlifeSync(benchmark::State& state) {
  auto root = scene();
  auto* art = root->emplace_child<WildLifeArt>();
  const std::vector<WildlifeActor> list = actors();
  std::vector<WildlifeShot> shots(12);
  for (size_t i = 0; i < shots.size(); ++i) {
    shots[i].kind = i % 3 == 0 ? AttackKind::harpoon : i % 3 == 1 ? AttackKind::ink : AttackKind::orb;
    shots[i].pos = {3.0 + 4.0 * double(i), 10};
  }
  art->sync(list, shots, 1.0 / 60.0, VIEW, false);
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    art->sync(list, shots, 1.0 / 60.0, VIEW, false);
    ++frames;
  }
  state.counters["allocs_per_sync"] = double(g_allocations.load() - before) / double(std::max(1LL, frames));
  engine::NullRenderer r;
  r.render(root.get(), 1280, 720);
  state.counters["draw_calls"] = r.last_frame_stats().draw_calls;
  state.counters["actors"] = double(art->actors_drawn());
}
BENCHMARK(BM_WildlifeSync);

void BM_GuardianSync(benchmark::State& state) {
  auto root = scene();
  auto* art = root->emplace_child<BossArt>();
  std::vector<BossStatus> statuses;
  const BossState states[] = {BossState::windup, BossState::slam_windup, BossState::orb_windup};
  int k = 0;
  for (const BossRow& row : DepthsContent::BOSSES()) {
    BossStatus s;
    s.id = row.id;
    s.kind = row.kind;
    s.pos = {10.0 + 17.0 * k, 0};
    s.radius = row.radius;
    s.state = states[k++];
    s.phase = 2;
    s.attack_from = s.pos;
    s.attack_end = s.pos + Vec2{-8, 0};
    s.attack_radius = 2.0;
    s.vulnerable = true;
    s.weakpoint = s.pos;
    statuses.push_back(s);
  }
  std::vector<BossOrb> orbs(10);
  for (size_t i = 0; i < orbs.size(); ++i) orbs[i].pos = {3.0 + 5.0 * double(i), 8};
  std::vector<TreasureArtRow> caches;
  for (size_t i = 0; i < DepthsContent::TREASURES().size(); ++i) {
    TreasureArtRow t;
    t.id = DepthsContent::TREASURES()[i].id;
    t.pos = {4.0 + 8.0 * double(i), -12};
    t.locked = i % 2 == 0;
    caches.push_back(t);
  }
  art->sync(statuses, orbs, 1.0 / 60.0, VIEW, false, caches);
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    art->sync(statuses, orbs, 1.0 / 60.0, VIEW, false, caches);
    ++frames;
  }
  state.counters["allocs_per_sync"] = double(g_allocations.load() - before) / double(std::max(1LL, frames));
  engine::NullRenderer r;
  r.render(root.get(), 1280, 720);
  state.counters["draw_calls"] = r.last_frame_stats().draw_calls;
}
BENCHMARK(BM_GuardianSync);

void BM_HunterPose(benchmark::State& state) {
  auto root = scene();
  auto* batch_parent = root.get();
  std::vector<ProductionShark3D*> sharks;
  auto* batch = batch_parent->emplace_child<engine::SkinnedBatch>("HunterBatch");
  for (int i = 0; i < 3; ++i) {
    auto* s = batch_parent->emplace_child<ProductionShark3D>();
    s->build();
    if (!s->skeleton) {
      state.SkipWithError("the shark model did not load");
      return;
    }
    s->set_position({10.0f + 12.0f * float(i), -4.0f, -0.4f});
    s->set_motion(0.35, 0.0, 0.0);
    batch->add_member(s);
    sharks.push_back(s);
  }
  for (int f = 0; f < 10; ++f)
    for (auto* s : sharks) s->process(1.0 / 60.0);
  batch->refresh();
  const long long before = g_allocations.load();
  long long frames = 0;
  for (auto _ : state) {
    for (auto* s : sharks) s->process(1.0 / 60.0);
    batch->refresh();
    ++frames;
  }
  state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / double(std::max(1LL, frames));
  state.counters["draws"] = double(batch->batches_drawn());
  size_t vertices = 0;
  for (size_t i = 0; i < batch->batches_drawn(); ++i) vertices += batch->batch(i)->mesh()->surface(0).vertices.size();
  state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_HunterPose);

}  // namespace
