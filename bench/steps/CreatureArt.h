#pragma once
// The guardian and wildlife art in a steady frame, as the creature art
// benchmark times it: 80 wildlife actors with their shots, the three
// guardians with cues, orbs and caches, and three animated reef-shark models
// posed into the hunters' batch. Each scene syncs once on construction, so
// the rigs exist before anything is counted. Shared with the allocation
// checks in tests/bench_promises.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/art/BossArt.h"
#include "game/art/WildLifeArt.h"
#include "engine/render/Camera3D.h"
#include "engine/render/SkinnedBatch.h"
#include "game/art/ProductionShark3D.h"
#include "game/model/DepthsContent.h"

namespace tavrik::bench_steps {

inline const engine::Rect2 ART_VIEW(0, -15.5, 55, 31);
constexpr double ART_FRAME = 1.0 / 60.0;

// A root with the hunt's camera.
inline std::unique_ptr<engine::Node3D> art_root() {
  auto root = std::make_unique<engine::Node3D>("Root");
  auto* cam = root->emplace_child<engine::Camera3D>();
  cam->set_orthographic(31.0f, 0.1f, 120);
  cam->set_position({27.5f, 0, 36});
  cam->make_current();
  return root;
}

inline std::vector<WildlifeActor> art_actors() {
  std::vector<WildlifeActor> out;
  for (int i = 0; i < 80; ++i) {
    const SpeciesRow& row = WildLifeContent::SPECIES[size_t(i) % WildLifeContent::SPECIES_COUNT];
    WildlifeActor a;
    a.kind = row.id;
    a.species = int64_t(size_t(i) % WildLifeContent::SPECIES_COUNT);
    a.id = "slot:" + std::to_string(i);
    const int column = i % 10, row_of_ten = i / 10;
    a.pos = {2.0 + double(column) * 5.5, -13.0 + double(row_of_ten) * 3.6};
    a.heading = i % 2 ? engine::PI : 0.0;
    a.velocity = engine::Vec2::from_angle(a.heading) * row.speed;
    a.hostile = row.hostile();
    a.phase = double(i);
    if (row.hostile() && i % 3 == 0) {
      a.state = ActorState::Windup;
      a.attack_from = a.pos;
      a.attack_end = a.pos + engine::Vec2{6, -1};
    }
    if (row.id == "skier") a.tow_from = a.pos + engine::Vec2{7, 0};
    out.push_back(a);
  }
  return out;
}

// Twelve shots, of every kind in turn.
inline std::vector<WildlifeShot> art_shots() {
  std::vector<WildlifeShot> out(12);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].kind = i % 3 == 0 ? AttackKind::Harpoon : i % 3 == 1 ? AttackKind::Ink : AttackKind::Orb;
    out[i].pos = {3.0 + 4.0 * double(i), 10};
  }
  return out;
}

struct WildlifeArtFrame {
  std::unique_ptr<engine::Node3D> root = art_root();
  WildLifeArt* art = root->emplace_child<WildLifeArt>();
  std::vector<WildlifeActor> list = art_actors();
  std::vector<WildlifeShot> shots = art_shots();

  WildlifeArtFrame() { sync(); }
  void sync() { art->sync(list, shots, ART_FRAME, ART_VIEW, false); }
};

// The three guardians mid-attack, each with its cue and weak point.
inline std::vector<BossStatus> art_guardians() {
  std::vector<BossStatus> out;
  const BossState states[] = {BossState::Windup, BossState::SlamWindup, BossState::OrbWindup};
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
    s.attack_end = s.pos + engine::Vec2{-8, 0};
    s.attack_radius = 2.0;
    s.vulnerable = true;
    s.weakpoint = s.pos;
    out.push_back(s);
  }
  return out;
}

// Every expedition cache, every other one locked.
inline std::vector<TreasureArtRow> art_caches() {
  std::vector<TreasureArtRow> out;
  for (size_t i = 0; i < DepthsContent::TREASURES().size(); ++i) {
    TreasureArtRow t;
    t.id = DepthsContent::TREASURES()[i].id;
    t.pos = {4.0 + 8.0 * double(i), -12};
    t.locked = i % 2 == 0;
    out.push_back(t);
  }
  return out;
}

struct GuardianArtFrame {
  std::unique_ptr<engine::Node3D> root = art_root();
  BossArt* art = root->emplace_child<BossArt>();
  std::vector<BossStatus> statuses = art_guardians();
  std::vector<BossOrb> orbs = std::vector<BossOrb>(10);
  std::vector<TreasureArtRow> caches = art_caches();

  GuardianArtFrame() {
    for (size_t i = 0; i < orbs.size(); ++i) orbs[i].pos = {3.0 + 5.0 * double(i), 8};
    sync();
  }
  void sync() { art->sync(statuses, orbs, ART_FRAME, ART_VIEW, false, caches); }
};

// Three animated reef-shark models and their shared batch; `loaded` is false
// when the shark model is not in the build tree.
struct HunterPoseFrame {
  std::unique_ptr<engine::Node3D> root = art_root();
  engine::SkinnedBatch* batch = root->emplace_child<engine::SkinnedBatch>("HunterBatch");
  std::vector<ProductionShark3D*> sharks;
  bool loaded = true;

  HunterPoseFrame() {
    for (int i = 0; i < 3; ++i) {
      auto* s = root->emplace_child<ProductionShark3D>();
      s->build();
      if (!s->skeleton) {
        loaded = false;
        return;
      }
      s->set_position({10.0f + 12.0f * float(i), -4.0f, -0.4f});
      s->set_motion(0.35, 0.0, 0.0);
      batch->add_member(s);
      sharks.push_back(s);
    }
    for (int f = 0; f < 10; ++f)
      for (auto* s : sharks) s->process(ART_FRAME);
    batch->refresh();
  }
  void frame() {
    for (auto* s : sharks) s->process(ART_FRAME);
    batch->refresh();
  }
};

}  // namespace tavrik::bench_steps
