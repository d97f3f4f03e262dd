#pragma once
// The shark's movement steps the shark benchmark times: swimming up through
// a launch current while boosting, breaching, flying, falling back and
// swimming on, restarting below the current every CYCLE steps. Shared with the
// allocation checks in tests/bench_promises, which run a few cycles of it.
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"

namespace tavrik::bench_steps {

struct SharkRun {
  static constexpr double STEP = 1.0 / 60.0;
  static constexpr int CYCLE = 600;  // steps between restarts below the current

  const CoastData& coast;
  SharkController shark;
  engine::Vec2 start = SharkController::START_POSITION;
  engine::Vec2 input = engine::Vec2{-0.3, 1.0}.normalized();
  int step_in_cycle = 0;
  long long breaches = 0;
  long long in_water = 0;

  // The coast must have loaded (see `coast.load_error`).
  explicit SharkRun(const CoastData& c) : coast(c) {
    // Start below the first launch current, or in open water beside the start.
    if (!coast.launch_currents.empty()) {
      const auto& current = coast.launch_currents.front();
      start = coast.valid_position(current.position - engine::Vec2{0.0, 0.5 * current.radius}, 1.0);
    }
    shark.configure_loadout(VoyageContent::crew_loadout());
    shark.reset(start);
  }

  void step() {
    if (step_in_cycle == CYCLE) {
      step_in_cycle = 0;
      shark.reset(start);
      shark.energy = 100.0;
      shark.health = 100.0;
    }
    // Up through the current for the first second (a breach and a flight of
    // about six seconds), then back down along the coast, swimming on once
    // the shark falls back in.
    shark.update(STEP, step_in_cycle < 60 ? input : engine::Vec2{-1.0, -0.3}, true, coast);
    if (shark._launch_time > 0.34) ++breaches;
    if (shark.medium == "water") ++in_water;
    ++step_in_cycle;
  }
};

}  // namespace tavrik::bench_steps
