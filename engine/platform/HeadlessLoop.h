#pragma once
// Runs a SceneTree with no window, GL or sound: for tests and the dedicated
// server. Frames are paced by the tree's clock at a fixed rate (real time), or
// stepped by hand with step(). The loop stops after the frame in which the tree
// asked to quit and returns the tree's exit code.
#include <cstdint>
#include <functional>

#include "engine/core/SceneTree.h"

namespace engine {

class HeadlessLoop {
 public:
  struct Options {
    double frames_per_second = 60.0;  // pacing of run(); <= 0 or non-finite runs flat out
    int64_t max_frames = 0;           // run() stops after this many frames (0: no limit)
  };
  // Called between frames with the microseconds left until the next one; the
  // default sleeps on the tree's clock. A server can block in its network poll here.
  using IdleHandler = std::function<void(int64_t wait_us)>;

  explicit HeadlessLoop(SceneTree& tree);
  HeadlessLoop(SceneTree& tree, Options options);

  // Runs frames until the tree asks to quit (or max_frames). Each frame's dt is
  // the measured time since the previous frame. Returns the exit code.
  int run();
  // One frame of dt seconds by hand; false once the tree asked to quit.
  bool step(double dt);
  // Several frames of dt each; stops early on quit. Returns frames run.
  int64_t step_frames(int64_t count, double dt);

  void set_idle_handler(IdleHandler handler) { idle_ = std::move(handler); }
  int64_t frames_run() const { return frames_run_; }
  int exit_code() const { return tree_.exit_code(); }
  SceneTree& tree() { return tree_; }

 private:
  SceneTree& tree_;
  Options options_;
  IdleHandler idle_;
  int64_t frames_run_ = 0;
};

}  // namespace engine
