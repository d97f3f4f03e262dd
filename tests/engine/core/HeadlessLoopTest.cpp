/*
 * Runs a SceneTree through HeadlessLoop paced by a manual clock, paced through an idle handler,
 * and stepped by hand. A node that counts its frames down and then asks the tree to quit supplies
 * the exit code; a frame limit ends the run that has no such node.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/platform/HeadlessLoop.h"

using namespace engine;

namespace {

struct QuitAfter : Node {
  int frames_left;
  int code;
  std::vector<double> dts;
  QuitAfter(int frames, int c) : Node("quitter"), frames_left(frames), code(c) {}
  void process(double dt) override {
    dts.push_back(dt);
    if (--frames_left == 0) tree()->quit(code);
  }
};

}  // namespace

TEST(HeadlessLoop, PacedRunStopsOnQuitWithExitCode) {
  ManualClock clock;
  SceneTree tree(&clock);
  auto* q = tree.root()->emplace_child<QuitAfter>(5, 78);
  HeadlessLoop loop(tree, {30.0, 0});
  EXPECT_EQ(loop.run(), 78);
  EXPECT_EQ(loop.frames_run(), 5);
  // The manual clock advances only through the loop's sleeps: one frame each.
  ASSERT_EQ(q->dts.size(), 5u);
  EXPECT_DOUBLE_EQ(q->dts[0], 0.0);
  for (size_t i = 1; i < q->dts.size(); ++i) EXPECT_NEAR(q->dts[i], 1.0 / 30.0, 1e-6);
  EXPECT_FALSE(loop.step(0.1));  // quit stays asked for
  EXPECT_EQ(tree.frame_count(), 5u);
}

TEST(HeadlessLoop, IdleHandlerAndFrameLimit) {
  ManualClock clock;
  SceneTree tree(&clock);
  HeadlessLoop loop(tree, {60.0, 4});
  std::vector<int64_t> waits;
  loop.set_idle_handler([&](int64_t us) {
    waits.push_back(us);
    // The first wait ends at 36667 us, past the second frame's due time of about 33333 us, so the
    // next wait has to shrink.
    clock.advance_us(us + 20000);  // the server's poll overslept by 20 ms
  });
  EXPECT_EQ(loop.run(), 0);
  EXPECT_EQ(loop.frames_run(), 4);
  ASSERT_EQ(waits.size(), 4u);
  EXPECT_EQ(waits[0], 16667);
  for (size_t i = 1; i < waits.size(); ++i) EXPECT_LT(waits[i], 16667);  // catches up, never negative
  for (int64_t w : waits) EXPECT_GE(w, 0);
}

TEST(HeadlessLoop, SteppedByHand) {
  SceneTree tree;
  tree.root()->emplace_child<QuitAfter>(3, 2);
  HeadlessLoop loop(tree);
  // Ten frames are allowed, but the quit in the third ends the stepping.
  EXPECT_EQ(loop.step_frames(10, 1.0 / 60.0), 3);
  EXPECT_EQ(loop.exit_code(), 2);
  EXPECT_EQ(tree.physics_frame_count(), 3u);
}
