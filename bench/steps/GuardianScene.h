#pragma once
// The guardians on the shipped coast as the guardian benchmark times them:
// one `update` plus `statuses_into` per tick, idle or in the angler's fight
// with one shark or eight. Shared with the allocation checks in
// tests/bench_promises.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "game/hunt/BossEncounters.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"

namespace tavrik::bench_steps {

using engine::Vec2;

constexpr double GUARDIAN_STEP = 1.0 / 60.0;
inline const std::array<std::string, 8> GUARDIAN_OWNERS = {"solo", "2", "3", "4", "5", "6", "7", "8"};

inline const tavrik::CoastData& guardian_coast() {
  static const tavrik::CoastData coast;
  return coast;
}

// Where the fights are set: in the angler's arena, moved clear of rock.
inline Vec2 angler_arena() { return guardian_coast().move_circle({775.0, -68.0}, {775.0, -68.0}, 2.5); }

inline engine::Rect2 view_around(Vec2 c) { return {c.x - 27.0, c.y - 15.5, 54.0, 31.0}; }

struct GuardianScene {
  std::array<SharkController, 8> sharks;
  std::vector<WildlifeHunter> hunters;
  BossEncounters boss;
  std::vector<BossStatus> statuses;
  engine::Rect2 view;

  GuardianScene(size_t crew, Vec2 around, bool solo_view) {
    for (size_t i = 0; i < crew; ++i) {
      sharks[i].position = around + Vec2{-10.0 + 2.5 * static_cast<double>(i), i % 2 ? 2.0 : -2.0};
      sharks[i].hurt_time = 1e9;  // attacks still sweep, but no hit is accepted
      hunters.push_back({GUARDIAN_OWNERS[i], &sharks[i]});
    }
    boss.initialize(guardian_coast());
    view = solo_view ? view_around(sharks[0].position) : engine::Rect2{};
    // Past engagement and a few cycles, so every list has grown to its size.
    for (int i = 0; i < 60 * 30; ++i) tick();
  }

  size_t tick() {
    const size_t n = boss.update(GUARDIAN_STEP, hunters, view).size();
    boss.statuses_into(statuses);
    return n;
  }
};

}  // namespace tavrik::bench_steps
