/*
 * Steps a SceneTree frame by frame until it asks to quit. run() measures dt from the tree's clock
 * and passes it to step(), then waits for the next frame through the idle handler or the clock;
 * step_frames() uses a given dt and does not wait.
 */
#include "engine/platform/HeadlessLoop.h"

#include <cmath>

namespace engine {

HeadlessLoop::HeadlessLoop(SceneTree& tree) : HeadlessLoop(tree, Options{}) {}

HeadlessLoop::HeadlessLoop(SceneTree& tree, Options options) : tree_(tree), options_(options) {}

bool HeadlessLoop::step(double dt) {
  if (tree_.quit_requested()) return false;
  tree_.step_frame(dt);
  ++frames_run_;
  return !tree_.quit_requested();
}

int64_t HeadlessLoop::step_frames(int64_t count, double dt) {
  int64_t n = 0;
  while (n < count && !tree_.quit_requested()) {
    step(dt);
    ++n;
  }
  return n;
}

int HeadlessLoop::run() {
  Clock& clock = tree_.clock();
  const double fps = options_.frames_per_second;
  const bool paced = std::isfinite(fps) && fps > 0.0;
  // At 60 frames per second this is 16667 microseconds.
  const int64_t frame_us = paced ? static_cast<int64_t>(std::llround(1e6 / fps)) : 0;
  int64_t previous = clock.monotonic_us();
  int64_t next_frame = previous;
  int64_t frames = 0;
  while (!tree_.quit_requested()) {
    if (options_.max_frames > 0 && frames >= options_.max_frames) break;
    const int64_t now = clock.monotonic_us();
    const double dt = double(now - previous) / 1e6;
    previous = now;
    step(dt);
    ++frames;
    if (tree_.quit_requested()) break;
    if (paced) {
      // The schedule advances by whole frames, not from the time the work ended, so small delays
      // do not add up. If a frame due at 16667 ends at 20000, the wait is 0 and the next is still
      // due at 33334.
      next_frame += frame_us;
      int64_t after = clock.monotonic_us();
      // Fell more than a frame behind: pace from now rather than rushing to catch up.
      if (after - next_frame > frame_us) next_frame = after;
      const int64_t wait = next_frame - after;
      if (idle_) idle_(wait > 0 ? wait : 0);
      else if (wait > 0) clock.sleep_us(wait);
    } else if (idle_) {
      idle_(0);
    }
  }
  return tree_.exit_code();
}

}  // namespace engine
