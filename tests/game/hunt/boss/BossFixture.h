#pragma once
// Shared set-up of the guardian tests: the shipped coast (open water around
// all three lairs), sharks placed by hand, and a stepper that records every
// event and lets a test move its sharks between steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/hunt/BossEncounters.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"

namespace tavrik::bosstest {

inline constexpr double DT = 1.0 / 60.0;
inline constexpr size_t CRAB = 0;
inline constexpr size_t EEL = 1;
inline constexpr size_t ANGLER = 2;

inline const CoastData& shipped_coast() {
  static const CoastData coast;
  return coast;
}

// A simulation rectangle of the usual size centred on a point.
inline engine::Rect2 view_around(engine::Vec2 c) { return {c.x - 27.0, c.y - 15.5, 54.0, 31.0}; }

inline bool all_finite(const BossStatus& s) {
  const double values[] = {s.pos.x,        s.pos.y,        s.home.x,        s.home.y,        s.heading,
                           s.radius,       s.health,       s.max_health,    s.timer,         s.duration,
                           s.telegraph,    s.weakpoint.x,  s.weakpoint.y,   s.attack_from.x, s.attack_from.y,
                           s.attack_end.x, s.attack_end.y, s.attack_radius, s.arena};
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

class BossFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(shipped_coast().load_error, "");
    boss_.initialize(shipped_coast());
  }

  const BossStatus& g(size_t i) const { return boss_.guardians[i].status; }
  engine::Vec2 home(size_t i) const { return g(i).home; }

  // One step; the events are appended to `events`.
  const std::vector<BossEvent>& step(std::initializer_list<WildlifeHunter> hunters, engine::Rect2 view = {},
                                     double dt = DT) {
    const std::vector<BossEvent>& out = boss_.update(dt, hunters, view);
    events_.insert(events_.end(), out.begin(), out.end());
    return out;
  }

  // Steps until the predicate holds (true) or the time runs out (false).
  bool run_until(std::initializer_list<WildlifeHunter> hunters, const std::function<bool()>& done, double seconds,
                 const std::function<engine::Rect2()>& view = {}, const std::function<void()>& before = {}) {
    std::vector<WildlifeHunter> list(hunters);
    for (double t = 0.0; t < seconds; t += DT) {
      if (before) before();
      const std::vector<BossEvent>& out =
          boss_.update(DT, std::span<const WildlifeHunter>(list), view ? view() : engine::Rect2{});
      events_.insert(events_.end(), out.begin(), out.end());
      if (done()) return true;
    }
    return false;
  }

  // Engages a guardian with the shark (crew step, the shark kept unhurt) and
  // runs the fight to its first recovery.
  void fight_to_recovery(size_t kind, SharkController& shark, std::string_view owner = "solo") {
    shark.position = home(kind) + engine::Vec2{-10.0, 0.0};
    const bool done = run_until(
        {{owner, &shark}}, [&] { return g(kind).state == BossState::Recover; }, 10.0, {},
        [&] {
          shark.health = 100.0;
          shark.hurt_time = 1.0;
        });
    ASSERT_TRUE(done);
    shark.hurt_time = 0.0;
  }

  size_t count(std::string_view type) const {
    size_t n = 0;
    for (const BossEvent& e : events_) n += e.type == type ? 1 : 0;
    return n;
  }

  BossEncounters boss_;
  std::vector<BossEvent> events_;
};

}  // namespace tavrik::bosstest
