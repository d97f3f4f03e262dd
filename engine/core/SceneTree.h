#pragma once
// The scene tree: a root node, the current scene under it, and the frame.
//
// One frame, step_frame(dt):
//   1. fixed physics steps from an accumulator (60 Hz by default, at most
//      max_physics_steps() per frame; time beyond that is dropped): each step
//      resumes tasks waiting for a physics frame, then runs physics_process;
//   2. timers count down (pause-aware ones not while paused) and fire;
//      tasks waiting for the next frame resume; process(dt) runs;
//   3. deferred calls run (calls they defer in turn run too, a bounded number
//      of rounds);
//   4. nodes freed with queue_free are destroyed;
//   5. a scene change asked for during the frame takes place.
// Input events are delivered by push_input when they arrive (before the frame
// they belong to): first to input_arrived (every event, whatever takes it),
// then to the input filter (the UI), then to the nodes, deepest and last
// nodes first, until one is marked handled.
// Waits for the next frame or physics frame resume whether or not the tree is
// paused (the frame still happens); for time that stops with the pause, wait
// on a pause-aware timer.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/SceneTreeTimer.h"
#include "engine/core/Signal.h"

namespace engine {

struct InputEvent;
class SceneTree;

using SceneFactory = std::function<std::unique_ptr<Node>()>;

namespace detail {
struct FrameWaiter {
  std::coroutine_handle<> handle;
};
}  // namespace detail

// co_await tree.next_frame() / tree.next_physics_frame().
class FrameAwaiter {
 public:
  FrameAwaiter(SceneTree& tree, bool physics) : tree_(&tree), physics_(physics) {}
  FrameAwaiter(const FrameAwaiter&) = delete;
  FrameAwaiter& operator=(const FrameAwaiter&) = delete;
  ~FrameAwaiter() {
    if (waiter_) waiter_->handle = nullptr;
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle);
  void await_resume() const noexcept {}

 private:
  SceneTree* tree_;
  bool physics_;
  std::shared_ptr<detail::FrameWaiter> waiter_;
};

// co_await tree.wait(seconds, pause_aware).
class TimerAwaiter {
 public:
  explicit TimerAwaiter(std::shared_ptr<SceneTreeTimer> timer) : timer_(std::move(timer)), inner_(timer_->timeout) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { inner_.await_suspend(handle); }
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<SceneTreeTimer> timer_;
  Signal<>::Awaiter inner_;
};

class SceneTree {
 public:
  static constexpr int DEFAULT_PHYSICS_TICKS = 60;
  static constexpr int DEFAULT_MAX_PHYSICS_STEPS = 8;
  static constexpr int DEFERRED_ROUNDS = 16;

  // clock: nullptr uses the system clock; the tree does not own it.
  explicit SceneTree(Clock* clock = nullptr);
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  Node* root() const { return root_.get(); }

  // ---- scenes
  Node* current_scene() const { return current_scene_; }
  // Now: frees the old current scene at the end of this frame, adds the new one under the root.
  Node* set_current_scene(std::unique_ptr<Node> scene);
  // At the end of the frame: the old scene leaves and is freed, the new one enters.
  void change_scene(std::unique_ptr<Node> scene);
  // Same, building the scene from a factory that reload_current_scene can call again.
  void change_scene(SceneFactory factory);
  // Rebuilds the current scene from its factory at the end of the frame; false without one.
  bool reload_current_scene();
  bool scene_change_pending() const { return change_pending_; }

  // ---- pause
  bool paused() const { return paused_; }
  void set_paused(bool paused);

  // ---- deferred calls (end of this frame)
  void call_deferred(std::function<void()> fn);
  // Skipped when the receiver was freed by then.
  void call_deferred(const Object* receiver, std::function<void()> fn);
  void call_deferred(Tracker receiver, std::function<void()> fn);

  // ---- timers and waits
  std::shared_ptr<SceneTreeTimer> create_timer(double seconds, bool pause_aware = true);
  FrameAwaiter next_frame() { return FrameAwaiter(*this, false); }
  FrameAwaiter next_physics_frame() { return FrameAwaiter(*this, true); }
  TimerAwaiter wait(double seconds, bool pause_aware = true) {
    return TimerAwaiter(create_timer(seconds, pause_aware));
  }

  // ---- the frame
  // Runs one frame of dt seconds (non-finite or negative dt counts as 0).
  void step_frame(double dt);
  // Delivers an input event now (see the top of this file).
  void push_input(const InputEvent& event);
  // Sees every input event before the nodes do (the UI's dispatch); an event
  // it reports as consumed goes no further. An empty function removes it.
  void set_input_filter(std::function<bool(const InputEvent&)> filter) { input_filter_ = std::move(filter); }
  void set_input_as_handled() { input_handled_ = true; }
  bool is_input_handled() const { return input_handled_; }

  // Frames completed so far, and fixed physics steps run so far.
  uint64_t frame_count() const { return frame_count_; }
  uint64_t physics_frame_count() const { return physics_frame_count_; }
  bool in_physics_step() const { return in_physics_; }

  int physics_ticks_per_second() const { return physics_ticks_; }
  void set_physics_ticks_per_second(int ticks);
  double physics_step() const { return 1.0 / physics_ticks_; }
  int max_physics_steps() const { return max_physics_steps_; }
  void set_max_physics_steps(int steps) { max_physics_steps_ = steps < 1 ? 1 : steps; }
  // Fraction of a physics step left in the accumulator after this frame's steps.
  double physics_interpolation_fraction() const { return accumulator_ * physics_ticks_; }

  // ---- time
  // dt of the frame being run (or the last one).
  double frame_delta() const { return frame_delta_; }
  // Seconds of frames run so far (the sum of their dt).
  double process_time() const { return process_time_; }
  Clock& clock() const { return *clock_; }
  void set_clock(Clock* clock) { clock_ = clock ? clock : &system_clock(); }
  int64_t monotonic_ms() const { return clock_->monotonic_ms(); }
  double wall_clock() const { return clock_->wall_clock(); }

  // ---- quitting (the loop stops after the frame)
  void quit(int exit_code = 0);
  bool quit_requested() const { return quit_requested_; }
  int exit_code() const { return exit_code_; }

  // Emitted for every input event before the input filter and the nodes see
  // it, and whether or not one of them takes it (a held button's release
  // over a control still ends the hold).
  Signal<const InputEvent&> input_arrived;
  // Emitted at the start of each frame and after each frame's end-of-frame work.
  Signal<> process_frame;
  Signal<> frame_finished;

 private:
  friend class Node;
  friend class FrameAwaiter;
  struct ProcessEntry {
    Node* node;
    ObjectId id;
    bool always;
  };
  struct Deferred {
    std::function<void()> fn;
    Tracker receiver;
  };

  void structure_changed() { ++structure_version_; }
  void node_entered(Node* node);
  void node_exiting(Node* node);
  void queue_node_free(NodePtr node);
  void add_waiter(bool physics, std::shared_ptr<detail::FrameWaiter> waiter);
  std::shared_ptr<const std::vector<ProcessEntry>> process_list();
  // The process list without the nodes whose callback of that kind is the
  // default (see Node::process).
  std::shared_ptr<const std::vector<ProcessEntry>> run_list(bool physics);
  void callback_unused(bool physics) { (physics ? physics_run_ : frame_run_).stale = true; }
  bool should_run(const ProcessEntry& e) const;
  void run_physics_step(double step);
  void run_timers(double dt);
  static void resume_waiters(std::vector<std::shared_ptr<detail::FrameWaiter>>& waiters);
  void flush_deferred();
  void flush_frees();
  void apply_scene_change();

  Clock* clock_;
  NodePtr root_;
  Node* current_scene_ = nullptr;
  SceneFactory current_factory_;

  NodePtr pending_scene_;
  SceneFactory pending_factory_;
  bool change_pending_ = false;

  bool paused_ = false;
  bool input_handled_ = false;
  bool in_physics_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;

  int physics_ticks_ = DEFAULT_PHYSICS_TICKS;
  int max_physics_steps_ = DEFAULT_MAX_PHYSICS_STEPS;
  double accumulator_ = 0.0;
  double frame_delta_ = 0.0;
  double process_time_ = 0.0;
  uint64_t frame_count_ = 0;
  uint64_t physics_frame_count_ = 0;

  uint64_t structure_version_ = 1;
  uint64_t list_version_ = 0;
  std::shared_ptr<const std::vector<ProcessEntry>> process_list_;
  // The walk's stack, kept between rebuilds of the list.
  struct ProcessWalkItem {
    Node* node;
    bool always;
  };
  std::vector<ProcessWalkItem> process_walk_;
  struct RunList {
    std::shared_ptr<const std::vector<ProcessEntry>> list;
    uint64_t version = 0;
    bool stale = false;
  };
  RunList frame_run_;
  RunList physics_run_;

  std::vector<std::shared_ptr<SceneTreeTimer>> timers_;
  std::vector<std::shared_ptr<detail::FrameWaiter>> frame_waiters_;
  std::vector<std::shared_ptr<detail::FrameWaiter>> physics_waiters_;
  std::vector<Deferred> deferred_;
  std::vector<NodePtr> free_queue_;
  std::function<bool(const InputEvent&)> input_filter_;
};

}  // namespace engine
