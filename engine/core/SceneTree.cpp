/*
 * Runs a tree of nodes one frame at a time, along with the timers, suspended coroutines, deferred
 * calls, frees and scene changes tied to it. Callbacks may alter the tree or ask for more work
 * during a walk, so walks hold a shared list and recheck entries by id, and queues are swapped out
 * before they are worked through. A version counter tells when the cached lists need a rebuild.
 */
#include "engine/core/SceneTree.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/input/InputEvent.h"

namespace engine {

void FrameAwaiter::await_suspend(std::coroutine_handle<> handle) {
  // The awaiter and the tree share this waiter. If the coroutine is destroyed while suspended, the
  // awaiter's destructor clears the handle and resume_waiters passes over the entry.
  waiter_ = std::make_shared<detail::FrameWaiter>(detail::FrameWaiter{handle});
  tree_->add_waiter(physics_, waiter_);
}

SceneTree::SceneTree(Clock* clock) : clock_(clock ? clock : &system_clock()) {
  root_ = NodePtr(new Node("root"));
  root_->propagate_enter(this);
  root_->propagate_ready();
}

SceneTree::~SceneTree() {
  // Hooks run while every node is whole; then the subtree goes.
  if (root_) root_->propagate_exit();
  current_scene_ = nullptr;
  pending_scene_.reset();
  free_queue_.clear();
  flush_frees();
  root_.reset();
  timers_.clear();
  frame_waiters_.clear();
  physics_waiters_.clear();
  deferred_.clear();
}

Node* SceneTree::set_current_scene(std::unique_ptr<Node> scene) {
  // queue_free keeps the old scene a valid object until the frame ends, so one of its own
  // callbacks may call this. Without a factory, reload_current_scene then returns false.
  if (current_scene_) current_scene_->queue_free();
  current_scene_ = nullptr;
  current_factory_ = nullptr;
  if (!scene) return nullptr;
  Node* raw = root_->add_child(std::move(scene));
  current_scene_ = raw;
  return raw;
}

void SceneTree::change_scene(std::unique_ptr<Node> scene) {
  pending_scene_ = NodePtr(scene.release());
  pending_factory_ = nullptr;
  change_pending_ = true;
}

void SceneTree::change_scene(SceneFactory factory) {
  pending_scene_.reset();
  pending_factory_ = std::move(factory);
  change_pending_ = true;
}

bool SceneTree::reload_current_scene() {
  if (!current_factory_) return false;
  change_scene(current_factory_);
  return true;
}

void SceneTree::apply_scene_change() {
  if (!change_pending_) return;
  // The request is moved into locals before any hook or factory runs, so a change_scene made by
  // one of them stays pending until the end of the next frame.
  change_pending_ = false;
  NodePtr scene = std::move(pending_scene_);
  SceneFactory factory = std::move(pending_factory_);
  pending_factory_ = nullptr;
  if (current_scene_) {
    Node* old = current_scene_;
    current_scene_ = nullptr;
    NodePtr gone = root_->remove_child(old);
    gone.reset();
  }
  if (factory) {
    scene = NodePtr(factory().release());
    if (!scene) Log::error("the scene factory made no scene");
  }
  if (!scene) {
    current_factory_ = nullptr;
    return;
  }
  Node* raw = root_->add_child(std::move(scene));
  current_scene_ = raw;
  current_factory_ = std::move(factory);
}

void SceneTree::set_paused(bool paused) { paused_ = paused; }

void SceneTree::call_deferred(std::function<void()> fn) { deferred_.push_back({std::move(fn), Tracker{}}); }

void SceneTree::call_deferred(const Object* receiver, std::function<void()> fn) {
  deferred_.push_back({std::move(fn), Tracker::of(receiver)});
}

void SceneTree::call_deferred(Tracker receiver, std::function<void()> fn) {
  deferred_.push_back({std::move(fn), std::move(receiver)});
}

std::shared_ptr<SceneTreeTimer> SceneTree::create_timer(double seconds, bool pause_aware) {
  // NaN fails the comparison and becomes 0, as does negative infinity; positive infinity becomes
  // 1e300, a finite wait that does not run out in practice.
  if (!std::isfinite(seconds)) seconds = seconds > 0 ? 1e300 : 0.0;
  auto timer = std::make_shared<SceneTreeTimer>(seconds, pause_aware);
  timers_.push_back(timer);
  return timer;
}

void SceneTree::set_physics_ticks_per_second(int ticks) { physics_ticks_ = ticks < 1 ? 1 : ticks; }

void SceneTree::quit(int exit_code) {
  quit_requested_ = true;
  exit_code_ = exit_code;
}

void SceneTree::node_entered(Node*) { structure_changed(); }

void SceneTree::node_exiting(Node* node) {
  structure_changed();
  if (node == current_scene_) {
    current_scene_ = nullptr;
    current_factory_ = nullptr;
  }
}

void SceneTree::queue_node_free(NodePtr node) { free_queue_.push_back(std::move(node)); }

void SceneTree::add_waiter(bool physics, std::shared_ptr<detail::FrameWaiter> waiter) {
  (physics ? physics_waiters_ : frame_waiters_).push_back(std::move(waiter));
}

std::shared_ptr<const std::vector<SceneTree::ProcessEntry>> SceneTree::process_list() {
  if (process_list_ && list_version_ == structure_version_) return process_list_;
  // A list no walk holds any more is refilled in place: a tree whose nodes
  // come and go every few frames rebuilds its list without allocating.
  std::shared_ptr<std::vector<ProcessEntry>> list;
  if (process_list_ && process_list_.use_count() == 1) {
    list = std::const_pointer_cast<std::vector<ProcessEntry>>(process_list_);
    list->clear();
  } else {
    list = std::make_shared<std::vector<ProcessEntry>>();
    list->reserve(process_list_ ? process_list_->size() : 64);
  }
  // Pre-order walk with an explicit stack: deep trees must not overflow.
  std::vector<ProcessWalkItem>& stack = process_walk_;
  stack.clear();
  stack.push_back({root_.get(), false});
  while (!stack.empty()) {
    const ProcessWalkItem it = stack.back();
    stack.pop_back();
    bool always = it.always;
    // Inherit keeps the parent's value: under an Always node, an Inherit child gets true and a
    // Pausable child false. The walk starts from false, so a root set to Inherit is pausable.
    if (it.node->process_mode_ == ProcessMode::Always) always = true;
    if (it.node->process_mode_ == ProcessMode::Pausable) always = false;
    list->push_back({it.node, it.node->object_id(), always});
    const auto& ch = it.node->children_;
    // Pushed last to first so that the first child is popped first: a root with children menu and
    // world, menu holding button, lists root, menu, button, world.
    for (size_t i = ch.size(); i-- > 0;) stack.push_back({ch[i].get(), always});
  }
  process_list_ = std::move(list);
  list_version_ = structure_version_;
  return process_list_;
}

std::shared_ptr<const std::vector<SceneTree::ProcessEntry>> SceneTree::run_list(bool physics) {
  const std::shared_ptr<const std::vector<ProcessEntry>> all = process_list();
  RunList& run = physics ? physics_run_ : frame_run_;
  if (run.list && run.version == list_version_ && !run.stale) return run.list;
  std::shared_ptr<std::vector<ProcessEntry>> list;
  if (run.list && run.list.use_count() == 1) {
    list = std::const_pointer_cast<std::vector<ProcessEntry>>(run.list);
    list->clear();
  } else {
    list = std::make_shared<std::vector<ProcessEntry>>();
    list->reserve(all->size());
  }
  for (const ProcessEntry& e : *all) {
    // The id is resolved before e.node is read, since the pointer may outlive its node.
    if (Object::from_id(e.id) != e.node) continue;
    if (physics ? e.node->no_physics_process_ : e.node->no_process_) continue;
    list->push_back(e);
  }
  run.list = std::move(list);
  run.version = list_version_;
  run.stale = false;
  return run.list;
}

bool SceneTree::should_run(const ProcessEntry& e) const {
  if (paused_ && !e.always) return false;
  // Freed, detached or queued since the list was built: skip.
  if (Object::from_id(e.id) != e.node) return false;
  return e.node->tree_ == this && !e.node->queued_free_;
}

void SceneTree::run_physics_step(double step) {
  in_physics_ = true;
  resume_waiters(physics_waiters_);
  // Holding the pointer raises its use count, so a rebuild during the walk makes a new list
  // instead of refilling this one. Nodes added by a callback wait for the next step.
  auto list = run_list(true);
  for (const ProcessEntry& e : *list)
    if (should_run(e)) e.node->physics_process(step);
  ++physics_frame_count_;
  in_physics_ = false;
}

void SceneTree::run_timers(double dt) {
  const size_t count = timers_.size();
  std::vector<std::shared_ptr<SceneTreeTimer>> fired;
  for (size_t i = 0; i < count; ++i) {
    SceneTreeTimer& t = *timers_[i];
    if (t.stopped_) continue;
    if (t.pause_aware_ && paused_) continue;
    t.time_left_ -= dt;
    // With dt 0.1, a 0.5 s timer can be left with a tiny positive remainder after five frames; the
    // margin makes it fire then and not on the sixth.
    if (t.time_left_ <= 1e-9) {  // sums of frame times carry rounding
      t.time_left_ = 0.0;
      t.fired_ = true;
      fired.push_back(timers_[i]);
    }
  }
  std::erase_if(timers_, [](const std::shared_ptr<SceneTreeTimer>& t) { return t->fired_ || t->stopped_; });
  for (auto& t : fired) t->timeout.emit();
}

void SceneTree::resume_waiters(std::vector<std::shared_ptr<detail::FrameWaiter>>& waiters) {
  if (waiters.empty()) return;
  std::vector<std::shared_ptr<detail::FrameWaiter>> now;
  now.swap(waiters);  // waits begun while resuming belong to the next frame
  for (auto& w : now) {
    // Read only at the moment of resuming: a coroutine resumed earlier in this loop may have
    // destroyed this one, whose awaiter then cleared the handle. Nulling it here rules out a
    // second resume.
    std::coroutine_handle<> h = std::exchange(w->handle, nullptr);
    if (h) h.resume();
  }
}

void SceneTree::step_frame(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  frame_delta_ = dt;
  process_frame.emit();

  // 1. Fixed steps. The epsilon keeps 1/60 s frames from losing a step to rounding.
  const double step = physics_step();
  accumulator_ += dt;
  double whole = std::floor(accumulator_ / step + 1e-9);
  // At 60 ticks and from an empty accumulator, a dt of 0.25 gives 15 whole steps: with the default
  // limit 8 run, all 15 are subtracted, and 7 are lost.
  if (whole > double(max_physics_steps_)) {
    // Too far behind: run the allowed steps and drop the rest, keeping the fraction.
    accumulator_ -= whole * step;
    whole = double(max_physics_steps_);
  } else {
    accumulator_ -= whole * step;
  }
  // The epsilon can count a step that is a hair short, which leaves the accumulator just below
  // zero.
  if (accumulator_ < 0.0) accumulator_ = 0.0;
  const int steps = static_cast<int>(whole);
  for (int i = 0; i < steps; ++i) run_physics_step(step);

  // 2. Timers, frame waiters, process.
  run_timers(dt);
  resume_waiters(frame_waiters_);
  {
    auto list = run_list(false);
    for (const ProcessEntry& e : *list)
      if (should_run(e)) e.node->process(dt);
  }
  process_time_ += dt;

  // 3-5. End of frame.
  flush_deferred();
  flush_frees();
  // Comes after the deferred calls, so a change one of them asks for still happens in this frame.
  // The second flush destroys nodes that were queued during the change.
  apply_scene_change();
  flush_frees();
  ++frame_count_;
  frame_finished.emit();
}

void SceneTree::push_input(const InputEvent& event) {
  input_handled_ = false;
  input_arrived.emit(event);
  if (input_filter_) {
    auto filter = input_filter_;  // the filter may replace itself
    if (filter(event)) {
      input_handled_ = true;
      return;
    }
  }
  auto list = process_list();
  // Going backwards over root, menu, button, world, the event reaches world, button, menu, then
  // root.
  for (size_t i = list->size(); i-- > 0;) {
    const ProcessEntry& e = (*list)[i];
    if (!should_run(e)) continue;
    e.node->input(event);
    if (input_handled_) break;
  }
}

void SceneTree::flush_deferred() {
  // A call that defers another adds to the emptied deferred_, run in the next round. After 16
  // rounds the rest wait for the next frame, so a call that keeps deferring itself cannot hang
  // this one.
  for (int round = 0; round < DEFERRED_ROUNDS && !deferred_.empty(); ++round) {
    std::vector<Deferred> now;
    now.swap(deferred_);
    for (auto& d : now)
      if (d.fn && d.receiver.alive()) d.fn();
  }
}

void SceneTree::flush_frees() {
  while (!free_queue_.empty()) {
    // Swapped out because a destructor that queues a node pushes into free_queue_, which must not
    // be the vector being cleared.
    std::vector<NodePtr> doomed;
    doomed.swap(free_queue_);
    doomed.clear();  // destructors may free more: loop
  }
  Node::flush_orphan_frees();
}

}  // namespace engine
