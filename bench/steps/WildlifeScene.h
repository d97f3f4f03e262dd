#pragma once
// Wildlife on the shipped coast as the wildlife benchmark times it: 80
// actors, 24 projectiles and up to 8 sharks that never die, and the calls
// made on them. Shared with the allocation checks in tests/bench_promises.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"

namespace tavrik::bench_steps {

using engine::Vec2;

constexpr double WILDLIFE_STEP = 1.0 / 60.0;
inline const std::array<std::string, 8> WILDLIFE_OWNERS = {"solo", "2", "3", "4", "5", "6", "7", "8"};

inline const tavrik::CoastData& wildlife_coast() {
  static const tavrik::CoastData coast;
  return coast;
}

struct WildlifeScene {
  std::array<SharkController, 8> sharks;
  std::vector<WildlifeHunter> hunters;
  WildLife wild;

  explicit WildlifeScene(size_t crew = 8) {
    for (size_t i = 0; i < crew; ++i) {
      sharks[i].position = {120.0 + 40.0 * static_cast<double>(i), i % 2 ? -6.0 : -14.0};
      sharks[i].growth = 150;
      sharks[i].hurt_time = 1e9;  // bites and shots still land, but the sharks never die
      hunters.push_back({WILDLIFE_OWNERS[i], &sharks[i]});
    }
    wild.initialize(wildlife_coast());
  }

  void populate_and_warm() {
    wild.update(WILDLIFE_STEP, hunters);
    for (int i = 0; i < 90; ++i) wild.update(WILDLIFE_STEP, hunters);
    // Top the list up to the limit with birds over the crew, and keep 24 shots in the air.
    for (int i = 0; wild.actors.size() < WildLife::ACTOR_LIMIT; ++i) {
      wild.actors.push_back(WildLife::make_actor(
          "bench:" + std::to_string(i), "gull", {130.0 + 3.1 * i, 12.0 + (i % 5)}, i % 2 ? 1.0 : -1.0, 0.1 * (i % 10)));
    }
    while (wild.projectiles.size() < WildLife::PROJECTILE_LIMIT) {
      const size_t i = wild.projectiles.size();
      tavrik::WildlifeShot& s = wild.projectiles.emplace_back();
      s.id = ++wild._projectile_sequence;
      s.kind = i % 3 == 0 ? tavrik::AttackKind::Ink : tavrik::AttackKind::Harpoon;
      s.water = s.kind == tavrik::AttackKind::Ink;
      s.pos = {125.0 + 12.0 * static_cast<double>(i), s.water ? -9.0 : 3.0};
      s.velocity = {i % 2 ? 14.0 : -14.0, 0.0};
      s.radius = 0.65;
      s.life = 1e6;
      s.damage = 20;
      s.cause = "Ink squid";
      s.source = "bench";
      for (const std::string& owner : WILDLIFE_OWNERS) s.seen.set(owner, 1.0);
    }
    wild.population_clock = 0.0;  // the timed step runs no population pass
  }

  // Back to `base`'s wildlife, shark places and health (the sharks of this
  // scene stay the ones its hunters point at).
  void restore_from(const WildlifeScene& base) {
    wild = base.wild;
    for (size_t i = 0; i < sharks.size(); ++i) {
      sharks[i].position = base.sharks[i].position;
      sharks[i].health = base.sharks[i].health;
    }
  }

  // One step as the hunt calls it; the number of events it reported.
  size_t step() { return wild.update(WILDLIFE_STEP, hunters).size(); }

  // Steps on and on until the scene is steady (population passes included).
  void settle(int steps = 600) {
    for (int i = 0; i < steps; ++i) step();
  }
};

}  // namespace tavrik::bench_steps
