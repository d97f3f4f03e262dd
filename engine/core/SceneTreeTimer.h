#pragma once
// A one-shot countdown made by SceneTree::create_timer; emits `timeout` once.
#include "engine/core/Signal.h"

namespace engine {

class SceneTreeTimer {
 public:
  SceneTreeTimer(double seconds, bool pause_aware)
      : time_left_(seconds > 0.0 ? seconds : 0.0), pause_aware_(pause_aware) {}
  SceneTreeTimer(const SceneTreeTimer&) = delete;
  SceneTreeTimer& operator=(const SceneTreeTimer&) = delete;

  double time_left() const { return time_left_; }
  void set_time_left(double seconds) { time_left_ = seconds > 0.0 ? seconds : 0.0; }
  // Pause-aware timers do not count down while the tree is paused.
  bool pause_aware() const { return pause_aware_; }
  bool fired() const { return fired_; }
  // A stopped timer never fires.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }

  Signal<> timeout;

 private:
  friend class SceneTree;
  double time_left_;
  bool pause_aware_;
  bool fired_ = false;
  bool stopped_ = false;
};

}  // namespace engine
