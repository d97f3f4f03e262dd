#pragma once
// Shared set-up of the wildlife tests: a small flat-bottomed coast (deep water
// everywhere but a beach at x 410..470 and a cliff at 605..895, a wall at
// x 240, floor at -100) and helpers to place sharks and actors by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"

namespace tavrik::wildtest {

inline std::string fixture_text() {
  std::ifstream in(std::string(TAVRIK_TEST_DIR) + "/wild_coast.json");
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline const CoastData& fixture_coast() {
  static const CoastData coast = CoastData::from_text(fixture_text());
  return coast;
}

class WildFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(fixture_coast().load_error, "");
    wild_.initialize(fixture_coast());
  }

  // A hand-placed actor of a kind at a point.
  WildlifeActor& place(std::string_view id, std::string_view kind, engine::Vec2 at, double facing = 1.0) {
    wild_.actors.push_back(WildLife::make_actor(id, kind, at, facing, 0.0));
    return wild_.actors.back();
  }

  // One step with the population clock held back, so no pass spawns anything.
  void step(double dt, std::initializer_list<WildlifeHunter> hunters, engine::Rect2 view = {}) {
    wild_.population_clock = -1000.0;
    last_events_ = wild_.update(dt, hunters, view);
  }

  WildLife wild_;
  std::vector<WildlifeEvent> last_events_;
};

}  // namespace tavrik::wildtest
