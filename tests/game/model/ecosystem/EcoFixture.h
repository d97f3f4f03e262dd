#pragma once
// A small coast for the ecosystem's tests: deep open water (seabed at -60,
// surface at -0.6) in six regions that differ in what matters here (threat
// tier, predators and their density, food density), an island that rises
// above the surface, a thin solid wall, and a dry plateau at the far end.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"

namespace eco_test {

// Regions: shallows 0-400 (tier 0, no predators), pier 400-800 (tier 2, one
// predator density -> 2 hunters), reef 800-1200 (tier 11, density 2 -> 3, a
// hunter in its ambient list), bluewater 1200-1400 (tier 1, food 0.5, density
// 0.2 -> none), wreck 1400-1550 (density 0.25 -> 1), trench 1550-2000.
// Island 1600-1640 (dry from 1610 to 1630); wall x 1800-1802, y -60 to -1;
// plateau from x 1850 (y 5) to beyond the end.
inline constexpr std::string_view FIXTURE_COAST = R"({
  "species": {
    "sardine": {"name": "Sardine", "length": 0.3, "mesh_length": 1, "speed": 2.4, "food": 2, "points": 5},
    "anchovy": {"name": "Anchovy", "length": 0.25, "mesh_length": 1, "speed": 2.6, "food": 2, "points": 5},
    "clownfish": {"name": "Clownfish", "length": 0.35, "mesh_length": 1, "speed": 1.8, "food": 3, "points": 8},
    "tang": {"name": "Tang", "length": 0.5, "mesh_length": 1, "speed": 2.0, "food": 4, "points": 10},
    "mackerel": {"name": "Mackerel", "length": 0.8, "mesh_length": 1, "speed": 3.0, "food": 6, "points": 14},
    "parrotfish": {"name": "Parrotfish", "length": 1.0, "mesh_length": 1, "speed": 1.6, "food": 8, "points": 20},
    "grouper": {"name": "Grouper", "length": 2.0, "mesh_length": 1, "speed": 1.5, "required": 200, "food": 20, "points": 40},
    "reef_shark": {"name": "Reef shark", "length": 2.4, "mesh_length": 1, "speed": 4.0, "required": 300, "damage": 12, "food": 30, "points": 80}
  },
  "regions": [
    {"id": "shallows", "name": "Shallows", "start": 0, "end": 400, "threat_level": 0, "relic": [50, -10],
     "species": ["sardine", "anchovy", "clownfish"]},
    {"id": "pier", "name": "Pier", "start": 400, "end": 800, "threat_level": 2, "relic": [450, -10],
     "species": ["sardine"], "predators": ["reef_shark"], "predator_density": 1.0},
    {"id": "reef", "name": "Reef", "start": 800, "end": 1200, "threat_level": 11, "relic": [850, -10],
     "species": ["sardine", "reef_shark"], "predators": ["reef_shark"], "predator_density": 2.0},
    {"id": "bluewater", "name": "Blue", "start": 1200, "end": 1400, "threat_level": 1, "relic": [1250, -10],
     "food_density": 0.5, "species": ["tang"], "predators": ["reef_shark"], "predator_density": 0.2},
    {"id": "wreck", "name": "Wreck", "start": 1400, "end": 1550, "relic": [1450, -10],
     "species": ["mackerel"], "predators": ["reef_shark"], "predator_density": 0.25},
    {"id": "trench", "name": "Trench", "start": 1550, "end": 2000, "relic": [1700, -10], "species": ["sardine"]}
  ],
  "floor": [[0, -60], [2000, -60]],
  "landforms": [
    {"kind": "beach", "points": [[1600, -60], [1610, 3], [1630, 3], [1640, -60]]},
    {"kind": "cliff", "points": [[1840, -60], [1850, 5], [2100, 5]]}
  ],
  "obstacles": [{"rect": [1800, -60, 2, 59]}],
  "width": 2000,
  "shark_model_length": 4.0
})";

inline const tavrik::CoastData& coast() {
  static const tavrik::CoastData world = tavrik::CoastData::from_text(FIXTURE_COAST);
  if (!world.load_error.empty()) ADD_FAILURE() << "fixture coast: " << world.load_error;
  return world;
}

inline constexpr double STEP = 1.0 / 60.0;

inline tavrik::SharkController shark_at(engine::Vec2 at) {
  tavrik::SharkController s;
  s.configure_loadout(engine::Json::object());
  s.reset(at);
  s.position = at;
  return s;
}

// An ecosystem bound to the fixture coast with no fish at all.
inline void start_empty(tavrik::CoastalEcosystem& eco, engine::Vec2 at) {
  eco.initialize(coast(), at);
  eco.fish.clear();
  eco.schools.clear();
}

// Appends a fish exactly where asked (no spawn rules), facing `direction`.
inline tavrik::FishRecord& place_fish(tavrik::CoastalEcosystem& eco, std::string_view species, engine::Vec2 pos,
                                      engine::Vec2 direction = {-1.0, 0.0}, int64_t school = 0,
                                      std::string_view owner = "") {
  tavrik::FishRecord f;
  f.id = eco.next_id++;
  f.species = std::string(species);
  f.species_index = static_cast<int32_t>(coast().species_index(species));
  f.pos = pos;
  f.direction = direction;
  f.school = school;
  f.owner = std::string(owner);
  f.slot = f.id % 16;
  eco.fish.push_back(f);
  return eco.fish.back();
}

inline std::string fish_text(const tavrik::CoastalEcosystem& eco) {
  engine::Json list = engine::Json::array();
  for (const tavrik::FishRecord& f : eco.fish) list.push_back(f.to_json());
  return engine::dump_json(list);
}

}  // namespace eco_test
