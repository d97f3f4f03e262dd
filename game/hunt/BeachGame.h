#pragma once
// The hunt scene's root: one voyage of the player's shark, from `begin` to
// its teardown by the shell. It owns every simulation of the voyage and
// creates its own presentation (the 3D view, the HUD, the sounds), stepping
// everything from the fixed-rate physics step.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/core/Task.h"
#include "engine/data/Json.h"

namespace tavrik {

class VoyageSave;

class BeachGame : public engine::Node {
 public:
  BeachGame();
  ~BeachGame() override;

  // ---- what the shell drives
  // Builds the voyage (resuming the profile's saved run when asked); false
  // with `load_error` when the coast or the view cannot be built.
  engine::Task<bool> begin(VoyageSave& profile, bool resume_voyage);
  bool save_progress();
  void track_expedition(std::string_view token);
  bool initialized = false;
  std::string load_error;

  engine::Signal<double, std::string> load_progress;
  engine::Signal<> return_to_shore;
  engine::Signal<> new_voyage_requested;

  // ---- scene hooks of crew play (forwarded by the shell)
  engine::Json orvane_online_capture();
  void orvane_online_apply(const engine::Json& state);
  void orvane_online_action(const engine::Json& action, std::string_view player_id);

  // ---- platform notifications (forwarded by the shell)
  void notify_focus_lost();
  void notify_application_paused();
};

}  // namespace tavrik
