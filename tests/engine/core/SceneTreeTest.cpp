/*
 * Steps a SceneTree frame by frame and checks what runs, how often and in which order. Small nodes
 * count their callbacks or write them into a shared journal, which each test compares with the
 * expected sequence. Within a frame the physics steps come before process, then the deferred calls
 * run, and queued nodes are destroyed after them. Input is pushed separately from frames: it
 * passes the input_arrived signal, then the filter, then the nodes from last to first. Pausing
 * limits frames, physics, input and pause-aware timers alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/input/InputEvent.h"

using namespace engine;

namespace {

struct Counter : Node {
  using Node::Node;
  int frames = 0, physics = 0, inputs = 0;
  bool handle_input = false;
  // Optional and not owned: while null, the node only counts. Frames and input events share it, so
  // a test that sets it uses just one of the two.
  std::vector<std::string>* order = nullptr;
  void process(double) override {
    ++frames;
    if (order) order->push_back(name());
  }
  void physics_process(double) override { ++physics; }
  void input(const InputEvent&) override {
    ++inputs;
    if (order) order->push_back(name());
    // Set after the count and the journal entry, so the node that takes an event still records it.
    if (handle_input) tree()->set_input_as_handled();
  }
};

}  // namespace

TEST(SceneTree, PauseModes) {
  SceneTree tree;
  // root
  //   plain (inherit -> pausable)
  //     plain_kid
  //   always (always)
  //     always_kid (inherit -> always)
  //     stop (pausable under always)
  //       stop_kid (inherit -> pausable)
  auto* plain = tree.root()->emplace_child<Counter>("plain");
  auto* plain_kid = plain->emplace_child<Counter>("plain_kid");
  auto* always = tree.root()->emplace_child<Counter>("always");
  always->set_process_mode(ProcessMode::Always);
  auto* always_kid = always->emplace_child<Counter>("always_kid");
  auto* stop = always->emplace_child<Counter>("stop");
  stop->set_process_mode(ProcessMode::Pausable);
  auto* stop_kid = stop->emplace_child<Counter>("stop_kid");
  Counter* all[] = {plain, plain_kid, always, always_kid, stop, stop_kid};

  tree.step_frame(1.0 / 60.0);
  for (Counter* c : all) EXPECT_EQ(c->frames, 1) << c->name();

  tree.set_paused(true);
  tree.step_frame(1.0 / 60.0);
  tree.push_input(KeyEvent{Key::Space, true});
  // In the order of all[]. Each node had one frame before the pause; only always and always_kid
  // get a second one.
  const int want_frames[] = {1, 1, 2, 2, 1, 1};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(all[i]->frames, want_frames[i]) << all[i]->name();
    EXPECT_EQ(all[i]->physics, want_frames[i]) << all[i]->name();  // one physics step per 1/60 s frame
    EXPECT_EQ(all[i]->can_process(), want_frames[i] == 2) << all[i]->name();
    EXPECT_EQ(all[i]->inputs, want_frames[i] == 2 ? 1 : 0) << all[i]->name();
  }

  // A mode changed while paused takes effect at once.
  plain_kid->set_process_mode(ProcessMode::Always);
  // The tree is still paused: plain_kid runs although its parent plain stands still.
  tree.step_frame(1.0 / 60.0);
  EXPECT_EQ(plain_kid->frames, 2);
  tree.set_paused(false);
  tree.step_frame(1.0 / 60.0);
  // One frame before the pause and one after it; the two paused frames are not made up for.
  EXPECT_EQ(plain->frames, 2);
}

TEST(SceneTree, FixedStepCountsUnderUnevenFrames) {
  SceneTree tree;
  auto* c = tree.root()->emplace_child<Counter>("c");
  ASSERT_EQ(tree.max_physics_steps(), 8);
  struct Case {
    double dt;
    int steps;
  };
  // 60 Hz: 0.01 s runs nothing (0.01 banked), 0.05 s banks 0.06 -> 3 steps
  // (0.01 left), 0.5 s banks 0.51 -> 30 owed, 8 run, the rest dropped
  // (0.01 left), 1/60 s + 0.01 carried -> 1 step, and so on.
  const Case cases[] = {
      {0.01, 0},
      {0.05, 3},
      {0.5, 8},
      {1.0 / 60.0, 1},
      {0.0, 0},
      {0.007, 1},
      {1e6, 8},
      {-1.0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  // The later rows go on from the 0.01 s left over: a frame of 0.0 adds nothing, then 0.007 makes
  // 0.017, just over 1/60, for one step. A huge frame is capped at 8 steps, while negative, NaN
  // and infinite ones run none.
  uint64_t total = 0;
  for (const Case& k : cases) {
    const uint64_t before = tree.physics_frame_count();
    tree.step_frame(k.dt);
    EXPECT_EQ(tree.physics_frame_count() - before, uint64_t(k.steps)) << "dt " << k.dt;
    total += k.steps;
    // The fraction stays below one step even after a capped frame, because the steps that were
    // owed but not run are dropped.
    EXPECT_GE(tree.physics_interpolation_fraction(), 0.0);
    EXPECT_LT(tree.physics_interpolation_fraction(), 1.0);
  }
  EXPECT_EQ(uint64_t(c->physics), total);
  // Frames whose time is rejected still count as frames.
  EXPECT_EQ(tree.frame_count(), std::size(cases));

  // Steady 60 Hz frames never lose a step to rounding.
  SceneTree steady;
  for (int i = 0; i < 600; ++i) steady.step_frame(1.0 / 60.0);
  EXPECT_EQ(steady.physics_frame_count(), 600u);
  // 144 Hz frames: 60 steps a second on average.
  SceneTree fast;
  for (int i = 0; i < 144 * 5; ++i) fast.step_frame(1.0 / 144.0);
  // Five seconds at 60 steps each. One step of slack allows for time still banked at the end.
  EXPECT_NEAR(double(fast.physics_frame_count()), 300.0, 1.0);
}

TEST(SceneTree, TimersAndPauseAwareness) {
  SceneTree tree;
  // The second argument decides whether the timer stands still while the tree is paused. After the
  // first 0.1 s frame both have 0.4 s left; the five paused frames then use up only through's
  // time.
  auto aware = tree.create_timer(0.5, true);
  auto through = tree.create_timer(0.5, false);
  auto instant = tree.create_timer(0.0);
  int aware_fired = 0, through_fired = 0, instant_fired = 0;
  aware->timeout.connect([&] { ++aware_fired; });
  through->timeout.connect([&] { ++through_fired; });
  instant->timeout.connect([&] { ++instant_fired; });

  tree.step_frame(0.1);
  EXPECT_EQ(instant_fired, 1);  // zero seconds: the next frame
  tree.set_paused(true);
  for (int i = 0; i < 5; ++i) tree.step_frame(0.1);
  EXPECT_EQ(through_fired, 1);
  EXPECT_EQ(aware_fired, 0);
  EXPECT_NEAR(aware->time_left(), 0.4, 1e-9);
  tree.set_paused(false);
  for (int i = 0; i < 3; ++i) tree.step_frame(0.1);
  EXPECT_EQ(aware_fired, 0);
  tree.step_frame(0.1);
  EXPECT_EQ(aware_fired, 1);
  for (int i = 0; i < 5; ++i) tree.step_frame(0.1);
  EXPECT_EQ(aware_fired + through_fired + instant_fired, 3);  // one shot each

  auto stopped = tree.create_timer(0.1);
  int stopped_fired = 0;
  stopped->timeout.connect([&] { ++stopped_fired; });
  // The frame that follows is ten times the timer's length, so only the stop can keep it from
  // firing.
  stopped->stop();
  tree.step_frame(1.0);
  EXPECT_EQ(stopped_fired, 0);
}

TEST(SceneTree, SceneChangeAtEndOfFrame) {
  SceneTree tree;
  Node* first = tree.set_current_scene(std::make_unique<Node>("First"));
  NodeHandle old = first;
  int built = 0;
  struct Asker : Node {
    using Node::Node;
    int seen_during_frame = 0;
    std::function<void()> on_process;
    void process(double) override {
      if (on_process) on_process();
    }
  };
  auto* asker = first->emplace_child<Asker>("asker");
  Node* seen_after_ask = nullptr;
  asker->on_process = [&] {
    // The factory is not called here but when the frame ends, so the asking node can finish its
    // process before its own scene is freed.
    tree.change_scene([&]() -> std::unique_ptr<Node> {
      ++built;
      return std::make_unique<Node>("Second");
    });
    seen_after_ask = tree.current_scene();  // unchanged until the frame ends
  };
  tree.step_frame(0.016);
  EXPECT_EQ(seen_after_ask, first);
  EXPECT_EQ(old.get(), nullptr);  // the old scene is freed with the change
  ASSERT_NE(tree.current_scene(), nullptr);
  EXPECT_EQ(tree.current_scene()->name(), "Second");
  // The new scene takes the old one's place under the root and does not stand beside it.
  EXPECT_EQ(tree.root()->child_count(), 1u);
  EXPECT_EQ(built, 1);

  NodeHandle second = tree.current_scene();
  // Reloading is queued like any other change: the same scene stays current until the next frame
  // ends, and then the kept factory runs a second time.
  EXPECT_TRUE(tree.reload_current_scene());
  EXPECT_EQ(tree.current_scene(), second.get());
  tree.step_frame(0.016);
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(tree.current_scene()->name(), "Second");

  // A scene handed over directly has no factory to reload from.
  tree.change_scene(std::make_unique<Node>("Third"));
  tree.step_frame(0.016);
  EXPECT_EQ(tree.current_scene()->name(), "Third");
  EXPECT_FALSE(tree.reload_current_scene());
  // Freeing the current scene clears it.
  tree.current_scene()->queue_free();
  // Cleared at once, with no frame needed, since queue_free detaches the node immediately.
  EXPECT_EQ(tree.current_scene(), nullptr);
}

TEST(SceneTree, FrameOrderAndDeferredCalls) {
  SceneTree tree;
  std::vector<std::string> log;
  struct Step : Node {
    using Node::Node;
    std::vector<std::string>* log;
    void physics_process(double) override { log->push_back("physics"); }
    void process(double) override {
      log->push_back("process");
      SceneTree* t = tree();
      t->call_deferred([this, t] {
        log->push_back("deferred");  // detached by now, but not yet destroyed
        // Captures the journal pointer by value, so this later call needs neither the node nor the
        // outer lambda.
        t->call_deferred([l = log] { l->push_back("deferred again"); });
      });
      // A call bound to a node runs only if that node still exists when its turn comes. This one
      // is queued for deletion but not yet destroyed, so the call runs.
      tree()->call_deferred(this, [l = log] { l->push_back("deferred on live node"); });
      queue_free();
    }
    void _exit_tree() override { log->push_back("exit"); }
  };
  auto* s = tree.root()->emplace_child<Step>("s");
  s->log = &log;
  Node* gone = tree.root()->emplace_child<Node>("gone");
  tree.call_deferred(gone, [&] { log.push_back("deferred on freed node"); });
  // Destroyed before the frame starts, so the call bound to it is dropped and leaves no line in
  // the log.
  tree.root()->remove_child(gone).reset();
  NodeHandle hs = s;
  tree.step_frame(1.0 / 60.0);
  // The exit comes before the deferred lines although those calls were queued first, because
  // queue_free detaches during process. A call queued by a deferred call waits for the next round,
  // so "deferred again" comes last.
  EXPECT_EQ(log, (std::vector<std::string>{"physics", "process", "exit", "deferred", "deferred on live node",
                                           "deferred again"}));
  EXPECT_EQ(hs.get(), nullptr);  // freed after the deferred calls ran

  // A call that keeps deferring itself cannot hang the frame.
  int rounds = 0;
  std::function<void()> again = [&] {
    ++rounds;
    tree.call_deferred(again);
  };
  tree.call_deferred(again);
  tree.step_frame(0.0);
  // Each round runs the one waiting call, which queues the next. At the limit the leftover call
  // stays queued for the next frame, which again runs a full set of rounds.
  EXPECT_EQ(rounds, SceneTree::DEFERRED_ROUNDS);
  tree.step_frame(0.0);
  EXPECT_EQ(rounds, 2 * SceneTree::DEFERRED_ROUNDS);
}

TEST(SceneTree, InputGoesDeepestLastFirstUntilHandled) {
  SceneTree tree;
  std::vector<std::string> order;
  auto* a = tree.root()->emplace_child<Counter>("a");
  auto* a1 = a->emplace_child<Counter>("a1");
  auto* b = tree.root()->emplace_child<Counter>("b");
  for (Counter* c : {a, a1, b}) c->order = &order;
  MouseButtonEvent click;
  click.button = MouseButton::Left;
  click.pressed = true;
  tree.push_input(click);
  // The reverse of tree order: b is the last sibling, and a1 comes before its parent a.
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a1", "a"}));
  order.clear();
  a1->handle_input = true;
  tree.push_input(CloseRequestEvent{});
  // Once a1 has taken the event, a no longer gets it.
  EXPECT_EQ(order, (std::vector<std::string>{"b", "a1"}));
  EXPECT_TRUE(tree.is_input_handled());
}

TEST(SceneTree, NodesAddedDuringFrameStartNextFrame) {
  struct Spawner : Node {
    using Node::Node;
    Counter* spawned = nullptr;
    void process(double) override {
      // Adds to the root's children while the frame is walking the tree. The check for null keeps
      // it to one spawned node over both frames.
      if (!spawned) spawned = tree()->root()->emplace_child<Counter>("late");
    }
  };
  SceneTree tree;
  auto* sp = tree.root()->emplace_child<Spawner>("spawner");
  tree.step_frame(0.016);
  ASSERT_NE(sp->spawned, nullptr);
  EXPECT_EQ(sp->spawned->frames, 0);
  tree.step_frame(0.016);
  EXPECT_EQ(sp->spawned->frames, 1);
}

// Every event reaches input_arrived first, also one the filter or a node takes.
TEST(SceneTree, InputArrivedSeesEveryEventBeforeTheFilterAndTheNodes) {
  SceneTree tree;
  std::vector<std::string> order;
  auto* node = tree.root()->emplace_child<Counter>("node");
  node->order = &order;
  node->handle_input = true;
  bool filter_takes = true;
  tree.set_input_filter([&](const InputEvent&) {
    // Returning true takes the event: it counts as handled and no node sees it.
    order.push_back("filter");
    return filter_takes;
  });
  tree.input_arrived.connect([&](const InputEvent& e) {
    order.push_back(e.is<KeyEvent>() ? "arrived:key" : "arrived");
    // This also holds for the second event, so the handled mark left by the first must be cleared
    // before the signal goes out.
    EXPECT_FALSE(tree.is_input_handled()) << "nothing has taken it yet";
  });
  tree.push_input(KeyEvent{Key::Space, true});
  EXPECT_TRUE(tree.is_input_handled());
  filter_takes = false;
  tree.push_input(KeyEvent{Key::Space, false});
  EXPECT_TRUE(tree.is_input_handled());
  // The first key stops at the filter; the second passes it and is taken by the node.
  EXPECT_EQ(order, (std::vector<std::string>{"arrived:key", "filter", "arrived:key", "filter", "node"}));
}

// The walks pass over nodes without callbacks of their own; the nodes that
// have them keep their tree order, each kind on its own, also when plain
// nodes and new processing nodes arrive later between them.
TEST(SceneTree, PlainNodesAreSkippedWithoutChangingWhoRunsOrTheOrder) {
  struct FrameOnly : Node {
    using Node::Node;
    std::vector<std::string>* order = nullptr;
    void process(double) override { order->push_back(name()); }
  };
  struct PhysicsOnly : Node {
    using Node::Node;
    std::vector<std::string>* order = nullptr;
    void physics_process(double) override { order->push_back(name()); }
  };
  SceneTree tree;
  std::vector<std::string> frames, physics;
  Node* plain = tree.root()->emplace_child<Node>("plain");
  auto* a = plain->emplace_child<FrameOnly>("a");
  a->order = &frames;
  auto* p = tree.root()->emplace_child<PhysicsOnly>("p");
  p->order = &physics;
  for (int i = 0; i < 3; ++i) tree.step_frame(1.0 / 60.0);
  EXPECT_EQ(frames, (std::vector<std::string>{"a", "a", "a"}));
  EXPECT_EQ(physics, (std::vector<std::string>{"p", "p", "p"}));

  // A processing node under a plain one, placed before a; another plain node.
  frames.clear();
  plain->emplace_child<Node>("plain_too");
  auto* b = tree.root()->emplace_child<FrameOnly>("b");
  b->order = &frames;
  // b was added last but now stands before plain, so it must run before a. The order follows the
  // tree, not the time of adding.
  tree.root()->move_child(b, 0);
  tree.step_frame(1.0 / 60.0);
  tree.step_frame(1.0 / 60.0);
  EXPECT_EQ(frames, (std::vector<std::string>{"b", "a", "b", "a"}));
  // Three steps from before the change and two after it: p kept its one step per frame.
  EXPECT_EQ(physics.size(), 5u);
}
