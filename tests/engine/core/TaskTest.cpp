/*
 * Runs coroutine tasks that nodes own and checks when they resume and when they are destroyed. A
 * task runs until its first wait, then continues from a frame step, a physics step, a timer, a
 * signal or another task. Its life is tied to the owner node, so most tests free or cancel
 * something during a wait, step the tree and compare two counters: code reached after the wait,
 * and coroutine frames destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"
#include "engine/core/Task.h"

using namespace engine;

namespace {

// Counts coroutine frames that were destroyed (ended or cancelled).
struct FrameGuard {
  // Points at a counter in the test body, which must outlive the coroutine frame that holds the
  // guard.
  int* destroyed;
  ~FrameGuard() { ++*destroyed; }
};

// Signals with no, one and two arguments, because co_await gives back a different shape for each:
// nothing, a value, or a pair to unpack.
struct Emitter : Node {
  using Node::Node;
  Signal<> ping;
  Signal<int> value;
  Signal<std::string, int> pair;
};

}  // namespace

TEST(Task, FramePhysicsAndTimerAwaits) {
  SceneTree tree;
  Node* owner = tree.root()->emplace_child<Node>("owner");
  std::vector<std::string> log;
  // The lambda captures nothing and takes its state as parameters. Parameters are kept in the
  // coroutine frame, while the lambda object is a temporary that is gone after this statement, so
  // a capture would dangle at the first resumption.
  owner->start_task([](SceneTree& t, std::vector<std::string>& log) -> Task<> {
    log.push_back("start");
    co_await t.next_frame();
    log.push_back("frame " + std::to_string(t.frame_count()));
    co_await t.next_frame();
    log.push_back("frame " + std::to_string(t.frame_count()));
    co_await t.next_physics_frame();
    log.push_back("physics " + std::to_string(t.physics_frame_count()));
    // With steps of 0.1 s, frames 2, 3 and 4 add up to 0.3 s, the first total past 0.25.
    co_await t.wait(0.25);
    log.push_back("timer " + std::to_string(t.frame_count()));
  }(tree, log));
  EXPECT_EQ(log, std::vector<std::string>{"start"});  // ran up to its first wait
  EXPECT_EQ(owner->task_count(), 1u);
  for (int i = 0; i < 20; ++i) tree.step_frame(0.1);
  // Counts are of frames and steps completed before the resumption. The timer,
  // made during frame 2's physics, counts that frame's time too: 0.25 s is
  // over in frame 4.
  EXPECT_EQ(log, (std::vector<std::string>{"start", "frame 0", "frame 1", "physics 12", "timer 4"}));
  EXPECT_EQ(owner->task_count(), 0u);
}

TEST(Task, PauseAwareWaits) {
  SceneTree tree;
  Node* owner = tree.root()->emplace_child<Node>("owner");
  int aware_done = 0, through_done = 0;
  // The lambda has no captures here either; done is a reference to a counter in the test, so it
  // stays valid across the wait.
  auto wait = [](SceneTree& t, bool aware, int& done) -> Task<> {
    co_await t.wait(0.3, aware);
    ++done;
  };
  owner->start_task(wait(tree, true, aware_done));
  owner->start_task(wait(tree, false, through_done));
  tree.set_paused(true);
  // Ten paused frames make 1.0 s, far more than the 0.3 s wait. The timer that ignores the pause
  // ends, while the other one has not moved.
  for (int i = 0; i < 10; ++i) tree.step_frame(0.1);
  EXPECT_EQ(through_done, 1);
  EXPECT_EQ(aware_done, 0);
  tree.set_paused(false);
  // Three frames of 0.1 s are the whole wait, so none of the paused time was credited.
  for (int i = 0; i < 3; ++i) tree.step_frame(0.1);
  EXPECT_EQ(aware_done, 1);
}

TEST(Task, AwaitSignalResumesWithArguments) {
  SceneTree tree;
  auto* e = tree.root()->emplace_child<Emitter>("e");
  std::vector<std::string> got;
  e->start_task([](Emitter& e, std::vector<std::string>& got) -> Task<> {
    co_await e.ping;
    got.push_back("ping");
    int v = co_await e.value;
    got.push_back("value " + std::to_string(v));
    // Two signal arguments arrive together and are unpacked by a structured binding.
    auto [text, n] = co_await e.pair;
    got.push_back(text + " " + std::to_string(n));
  }(*e, got));
  e->value.emit(1);  // not awaited yet: missed
  e->ping.emit();
  e->ping.emit();  // one shot: the task moved on
  e->value.emit(7);
  e->pair.emit("pair", 3);
  EXPECT_EQ(got, (std::vector<std::string>{"ping", "value 7", "pair 3"}));
  // Each wait connects for one emission; the sum is 0 only if none of the three signals kept a
  // connection.
  EXPECT_EQ(e->ping.connection_count() + e->value.connection_count() + e->pair.connection_count(), 0u);
}

TEST(Task, FreedWhileAwaitingNeverResumes) {
  SceneTree tree;
  auto* e = tree.root()->emplace_child<Emitter>("emitter");
  int resumed = 0, destroyed = 0;
  struct Owner : Node {
    using Node::Node;
  };
  auto* on_timer = tree.root()->emplace_child<Owner>("on_timer");
  auto* on_signal = tree.root()->emplace_child<Owner>("on_signal");
  auto* on_frame = tree.root()->emplace_child<Owner>("on_frame");
  on_timer->start_task([](SceneTree& t, int& resumed, int& destroyed) -> Task<> {
    // Made before the wait, so its destructor runs when the frame is destroyed, even if the task
    // never gets past co_await.
    FrameGuard g{&destroyed};
    co_await t.wait(0.5);
    ++resumed;
  }(tree, resumed, destroyed));
  on_signal->start_task([](Emitter& e, int& resumed, int& destroyed) -> Task<> {
    FrameGuard g{&destroyed};
    co_await e.value;
    ++resumed;
  }(*e, resumed, destroyed));
  on_frame->start_task([](SceneTree& t, int& resumed, int& destroyed) -> Task<> {
    FrameGuard g{&destroyed};
    co_await t.next_physics_frame();
    ++resumed;
  }(tree, resumed, destroyed));

  for (Node* n : {static_cast<Node*>(on_timer), static_cast<Node*>(on_signal), static_cast<Node*>(on_frame)})
    n->queue_free();
  EXPECT_EQ(destroyed, 0);  // cancelled with the node, at the end of the frame
  // A step of zero seconds still reaches the end of the frame, where queued nodes are freed, and
  // lets no time pass for the timer.
  tree.step_frame(0.0);
  EXPECT_EQ(destroyed, 3);
  e->value.emit(1);
  // Six seconds of frames give the 0.5 s timer and the physics wait ample chance to resume a dead
  // task.
  for (int i = 0; i < 60; ++i) tree.step_frame(0.1);
  EXPECT_EQ(resumed, 0);
  EXPECT_EQ(e->value.connection_count(), 0u);
}

namespace {
// a and b are taken by value, so their copies live in the coroutine frame and are still there
// after the wait.
Task<int> add_later(SceneTree& t, int a, int b, int& destroyed) {
  FrameGuard g{&destroyed};
  co_await t.next_frame();
  co_return a + b;
}
// Has no co_await, so the awaiting task gets its result without another frame passing.
Task<int> immediate(int v) { co_return v * 2; }
Task<int> throws_later(SceneTree& t) {
  co_await t.next_frame();
  throw std::runtime_error("boom");
}
}  // namespace

TEST(Task, TasksAwaitTasksAndCancelTogether) {
  SceneTree tree;
  Node* owner = tree.root()->emplace_child<Node>("owner");
  int result = 0, inner_destroyed = 0;
  owner->start_task([](SceneTree& t, int& result, int& d) -> Task<> {
    int a = co_await add_later(t, 2, 3, d);
    int b = co_await immediate(a);  // finishes without waiting
    result = b;
  }(tree, result, inner_destroyed));
  tree.step_frame(0.016);
  // add_later gives 2 + 3 = 5 and immediate doubles it to 10, all within the one step.
  EXPECT_EQ(result, 10);
  EXPECT_EQ(inner_destroyed, 1);

  // Cancelling the outer task destroys the inner one it waits on.
  result = 0;
  inner_destroyed = 0;
  owner->start_task([](SceneTree& t, int& result, int& d) -> Task<> { result = co_await add_later(t, 1, 1, d); }(
                                                              tree, result, inner_destroyed));
  // Unlike queue_free, this acts at once: the inner frame is gone before any step, and the owner
  // lives on.
  owner->cancel_tasks();
  EXPECT_EQ(inner_destroyed, 1);
  tree.step_frame(0.016);
  EXPECT_EQ(result, 0);
}

TEST(Task, ExceptionsReachTheAwaiterOrTheLog) {
  LogCapture log;
  SceneTree tree;
  Node* owner = tree.root()->emplace_child<Node>("owner");
  std::string caught;
  owner->start_task([](SceneTree& t, std::string& caught) -> Task<> {
    try {
      // The exception is raised a frame later, inside the inner task, and comes out of this
      // co_await as if thrown here.
      co_await throws_later(t);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  }(tree, caught));
  // Nobody awaits this outer task and it catches nothing, so its exception ends in the log instead
  // of leaving step_frame.
  owner->start_task([](SceneTree& t) -> Task<> { co_await throws_later(t); }(tree));
  tree.step_frame(0.016);
  EXPECT_EQ(caught, "boom");
  EXPECT_TRUE(log.contains("task failed: boom", LogLevel::Error));
  // A task that failed leaves its owner's list just like one that finished.
  EXPECT_EQ(owner->task_count(), 0u);
}

TEST(Task, NodeFreesItselfFromItsTask) {
  SceneTree tree;
  auto* self = tree.root()->emplace_child<Node>("self");
  int after_free = 0, resumed = 0, destroyed = 0;
  self->start_task([](Node& n, int& after_free, int& resumed, int& destroyed) -> Task<> {
    FrameGuard g{&destroyed};
    SceneTree* t = n.tree();
    co_await t->next_frame();
    n.queue_free();
    ++after_free;  // still valid for the rest of this frame
    co_await t->next_frame();
    ++resumed;
  }(*self, after_free, resumed, destroyed));
  // One step does both halves: it resumes the task, which queues its own node, and then frees that
  // node at the end of the frame. That is why after_free and destroyed are both 1 already.
  tree.step_frame(0.016);
  EXPECT_EQ(after_free, 1);
  EXPECT_EQ(destroyed, 1);
  tree.step_frame(0.016);
  EXPECT_EQ(resumed, 0);
}

TEST(Task, EmitterFreedWhileAwaitedLeavesTaskWaiting) {
  SceneTree tree;
  auto* e = tree.root()->emplace_child<Emitter>("e");
  Node* owner = tree.root()->emplace_child<Node>("owner");
  int resumed = 0, destroyed = 0;
  owner->start_task([](Emitter& e, int& resumed, int& destroyed) -> Task<> {
    FrameGuard g{&destroyed};
    co_await e.ping;
    ++resumed;
  }(*e, resumed, destroyed));
  e->queue_free();
  tree.step_frame(0.016);
  // The death of the emitter neither resumes nor cancels the task. It stays with its owner,
  // waiting for a signal that can't come, until the owner is freed.
  EXPECT_EQ(owner->task_count(), 1u);
  owner->queue_free();
  tree.step_frame(0.016);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(resumed, 0);
}

TEST(Task, ResumedTaskFreesAnotherWaiterOfTheSameFrame) {
  // Two tasks wait for the same frame; the first one's owner frees the second
  // owner outright (remove_child + destroy): the second must not resume.
  SceneTree tree;
  Node* a = tree.root()->emplace_child<Node>("a");
  Node* b = tree.root()->emplace_child<Node>("b");
  int b_resumed = 0;
  a->start_task([](SceneTree& t, Node* b) -> Task<> {
    co_await t.next_frame();
    // remove_child hands over ownership, and reset() destroys b on the spot, while the waiters of
    // this frame are still being resumed.
    t.root()->remove_child(b).reset();
  }(tree, b));
  b->start_task([](SceneTree& t, int& r) -> Task<> {
    co_await t.next_frame();
    ++r;
  }(tree, b_resumed));
  tree.step_frame(0.016);
  EXPECT_EQ(b_resumed, 0);
  // Only a is left, which shows that the removal ran and that b_resumed is not 0 merely because
  // nothing happened.
  EXPECT_EQ(tree.root()->child_count(), 1u);
}

TEST(Task, OwnerFreedByAnEarlierReceiverOfTheSameEmission) {
  SceneTree tree;
  auto* e = tree.root()->emplace_child<Emitter>("e");
  Node* owner = tree.root()->emplace_child<Node>("owner");
  int resumed = 0, destroyed = 0;
  // Connected before the task's wait, so it runs first in the emission.
  e->ping.connect([&] { tree.root()->remove_child(owner).reset(); });
  owner->start_task([](Emitter& e, int& resumed, int& destroyed) -> Task<> {
    FrameGuard g{&destroyed};
    co_await e.ping;
    ++resumed;
  }(*e, resumed, destroyed));
  // When this emission starts, the task's wait is already connected as the second receiver. The
  // first receiver destroys the owner, and with it the task, so the wait must be skipped when its
  // turn comes.
  e->ping.emit();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(resumed, 0);
}

TEST(Task, OneEmissionResumesOneWait) {
  SceneTree tree;
  auto* e = tree.root()->emplace_child<Emitter>("e");
  int n = 0;
  e->start_task([](Emitter& e, int& n) -> Task<> {
    for (;;) {
      co_await e.ping;  // waits again inside the emission that resumed it
      ++n;
    }
  }(*e, n));
  e->ping.emit();
  // If the new wait joined the running emission, the loop would resume itself again and n would
  // pass 1.
  EXPECT_EQ(n, 1);
  e->ping.emit();
  e->ping.emit();
  EXPECT_EQ(n, 3);
  // Three waits have been used up and dropped; the one left is the wait now pending.
  EXPECT_EQ(e->ping.connection_count(), 1u);
  // The handle does not keep the node alive, so it can show that the node is gone after the step.
  NodeHandle h = e;
  e->queue_free();
  tree.step_frame(0.0);  // the endless task ends with its node
  EXPECT_EQ(h.get(), nullptr);
}
