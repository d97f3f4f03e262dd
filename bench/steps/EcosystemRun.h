#pragma once
// The fish ecosystem at full population, as the ecosystem benchmark times
// it: the scene (shipped coast, or a small built-in one when that does not
// load), and the run of steps with the population restored every
// RESTORE_EVERY steps. Shared with the allocation checks in
// tests/bench_promises, which run a few rounds of the same steps.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"

namespace tavrik::bench_steps {

using engine::Vec2;

constexpr double ECOSYSTEM_STEP = 1.0 / 60.0;

constexpr const char* FALLBACK_COAST = R"({
  "species": {
    "sardine": {"name": "Sardine", "length": 0.3, "mesh_length": 1, "speed": 2.4, "food": 2, "points": 5},
    "anchovy": {"name": "Anchovy", "length": 0.25, "mesh_length": 1, "speed": 2.6, "food": 2, "points": 5},
    "clownfish": {"name": "Clownfish", "length": 0.35, "mesh_length": 1, "speed": 1.8, "food": 3, "points": 8},
    "tang": {"name": "Tang", "length": 0.5, "mesh_length": 1, "speed": 2.0, "food": 4, "points": 10},
    "mackerel": {"name": "Mackerel", "length": 0.8, "mesh_length": 1, "speed": 3.0, "food": 6, "points": 14},
    "parrotfish": {"name": "Parrotfish", "length": 1.0, "mesh_length": 1, "speed": 1.6, "food": 8, "points": 20},
    "reef_shark": {"name": "Reef shark", "length": 2.4, "mesh_length": 1, "speed": 4.0, "required": 300,
                   "damage": 12, "food": 30, "points": 80}
  },
  "regions": [
    {"id": "shallows", "name": "Shallows", "start": 0, "end": 400, "relic": [50, -10], "species": ["sardine"]},
    {"id": "pier", "name": "Pier", "start": 400, "end": 800, "threat_level": 2, "relic": [450, -10],
     "species": ["sardine", "anchovy", "tang"], "predators": ["reef_shark"], "predator_density": 2.0},
    {"id": "reef", "name": "Reef", "start": 800, "end": 1200, "relic": [850, -10], "species": ["sardine"]},
    {"id": "bluewater", "name": "Blue", "start": 1200, "end": 1400, "relic": [1250, -10], "species": ["tang"]},
    {"id": "wreck", "name": "Wreck", "start": 1400, "end": 1550, "relic": [1450, -10], "species": ["mackerel"]},
    {"id": "trench", "name": "Trench", "start": 1550, "end": 6000, "relic": [1700, -10], "species": ["sardine"]}
  ],
  "floor": [[0, -40], [500, -55], [700, -35], [6000, -60]],
  "landforms": [{"kind": "beach", "points": [[660, -40], [680, -8], [690, -12], [700, -35]]}],
  "obstacles": [{"rect": [560, -50, 6, 10]}, {"rect": [640, -30, 4, 12]}],
  "width": 6000,
  "shark_model_length": 4.0
})";

struct EcosystemScene {
  CoastData coast;
  std::string label;
  CoastalEcosystem eco;
  SharkController shark;
  Vec2 home;

  EcosystemScene() {
    coast.load_path(CoastData::default_path());
    label = "shipped coast";
    if (!coast.load_error.empty()) {
      coast.load_text(FALLBACK_COAST);
      label = "built-in coast (shipped coast: " + coast.load_error + ")";
    }
    if (!coast.load_error.empty()) {
      std::fprintf(stderr, "bench coast does not load: %s\n", coast.load_error.c_str());
      std::abort();
    }
    home = pick_home();
    shark.configure_loadout(engine::Json::object());
    shark.reset(home);
    shark.position = home;
    eco.initialize(coast, home);
    eco.elapsed = 30.0;
    fill();
  }

  // A point in deep water of the first region that has predators.
  Vec2 pick_home() const {
    for (const tavrik::RegionRow& r : coast.regions) {
      if (r.predators.empty()) continue;
      for (double x = r.start + 60.0; x < r.end - 60.0; x += 10.0) {
        const Vec2 p{x, (coast.character_floor_at(x) + coast.surface()) * 0.5};
        if (coast.surface() - coast.character_floor_at(x) > 20.0 && coast.point_is_clear(p, 3.0)) return p;
      }
    }
    return coast.valid_position({300.0, -20.0}, 3.0);
  }

  void fill() {
    // 64 viewer schools holding 80 fish.
    for (int i = 0; eco.viewer_fish_count() < CoastalEcosystem::VIEWER_LIMIT && i < 2000; ++i) {
      const Vec2 near = home + Vec2(-40.0 + (i % 64) * 1.3, -2.0 - (i % 7) * 1.5);
      eco.receive_twitch_chat("viewer_" + std::to_string(i % 64), near);
    }
    // Ambient fish up to their cap.
    for (int i = 0; eco.ambient_count() < CoastalEcosystem::AMBIENT_LIMIT && i < 400; ++i) {
      const Vec2 at = home + Vec2(-45.0 + (i % 15) * 6.0, 6.0 - (i / 15 % 6) * 3.0);
      const std::string& key = coast.regions[static_cast<size_t>(coast.region_at(at.x))].species.front();
      eco._new_school(key, at, 10);
    }
    // Three hunters.
    std::string hunter;
    for (const auto& s : coast.species)
      if (s.is_hunter()) hunter = s.id;
    for (int i = 0; eco.hunter_count() < CoastalEcosystem::HUNTER_LIMIT && i < 200 && !hunter.empty(); ++i)
      eco._add_fish(hunter, 0, home + Vec2(-30.0 + i * 3.0, -3.0 + (i % 3)));
  }

  void move_shark(int64_t step) {
    const double t = static_cast<double>(step) * ECOSYSTEM_STEP;
    shark.position = home + Vec2(std::sin(t * 0.4) * 10.0, std::sin(t * 0.7) * 3.0);
    eco.set_visible_water(engine::Rect2(shark.position.x - 16.0, shark.position.y - 9.0, 32.0, 18.0));
  }
};

// Hunters eat and fish swim off, so every RESTORE_EVERY steps the scene goes
// back to its full population (untimed, and outside the allocation count).
constexpr int64_t RESTORE_EVERY = 90;

// A run of ecosystem steps from a warmed scene (hunters have picked prey).
// Each step is `prepare` (the shark moves; in a steady run the population
// clock is held so no pass falls) then `advance` (the ecosystem's update, the
// call that is counted); `restore_due` says when the population goes back to
// full, which the caller does untimed and uncounted.
struct EcosystemRun {
  EcosystemScene s;
  CoastalEcosystem full;
  bool steady;
  int64_t step = 0;

  explicit EcosystemRun(bool steady_steps) : steady(steady_steps) {
    for (int i = 0; i < 30; ++i) s.eco.update(ECOSYSTEM_STEP, s.shark);
    full = s.eco;
  }
  bool restore_due() const { return step % RESTORE_EVERY == 0; }
  void restore() {
    s.eco = full;
    if (!steady) s.eco.population_clock = 0.75;  // a pass falls mid-way through every round
  }
  void prepare() {
    if (steady) s.eco.population_clock = 0.0;
    s.move_shark(step++);
  }
  void advance() { s.eco.update(ECOSYSTEM_STEP, s.shark); }
};

}  // namespace tavrik::bench_steps
