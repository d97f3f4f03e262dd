#pragma once
// Small coasts for the shark's tests, each with one shape that matters:
// open deep water, a launch current, a steep beach ramp up to a dry plateau,
// and a solid block in the water.
#include <gtest/gtest.h>

#include <string_view>

#include "game/model/CoastData.h"
#include "game/model/SharkController.h"

namespace shark_test {

// Surface at -0.6, seabed at -60. A launch current deep at x = 100; a ramp
// from (400, -60) to (440, 5) and a dry plateau at y = 5 up to x = 600; a
// block from x = 700 to 710 between y = -50 and -1.
inline constexpr std::string_view FIXTURE_COAST = R"({
  "species": {"sardine": {"name": "Sardine", "length": 0.3, "mesh_length": 1.0, "food": 2, "points": 5}},
  "regions": [
    {"id": "shallows", "name": "Shallows", "start": 0, "end": 300, "relic": [50, -10], "species": ["sardine"]},
    {"id": "pier", "name": "Pier", "start": 300, "end": 600, "relic": [350, -10], "species": ["sardine"]},
    {"id": "reef", "name": "Reef", "start": 600, "end": 900, "relic": [650, -10], "species": ["sardine"]},
    {"id": "bluewater", "name": "Blue", "start": 900, "end": 1200, "relic": [950, -10], "species": ["sardine"]},
    {"id": "wreck", "name": "Wreck", "start": 1200, "end": 1500, "relic": [1250, -10], "species": ["sardine"]},
    {"id": "trench", "name": "Trench", "start": 1500, "end": 2000, "relic": [1550, -10], "species": ["sardine"]}
  ],
  "floor": [[0, -60], [2000, -60]],
  "landforms": [{"kind": "beach", "points": [[400, -60], [440, 5], [600, 5]]}],
  "obstacles": [{"rect": [700, -50, 10, 49]}],
  "launch_currents": [{"position": [100, -30], "radius": 9, "impulse": [4, 90]}],
  "width": 2000,
  "shark_model_length": 4.0
})";

inline const tavrik::CoastData& fixture_coast() {
  static const tavrik::CoastData coast = tavrik::CoastData::from_text(FIXTURE_COAST);
  return coast;
}

inline constexpr double STEP = 1.0 / 60.0;

// A shark with a neutral loadout (every multiplier 1.0) placed at a point.
inline tavrik::SharkController neutral_shark(engine::Vec2 at = {200.0, -30.0}) {
  tavrik::SharkController s;
  s.configure_loadout(engine::Json::object());
  s.reset(at);
  return s;
}

}  // namespace shark_test
