// Crew-client smoothing: blends, extrapolation limits, snaps, kind changes,
// pruning and pauses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/art/ReplicaMotion.h"

namespace tavrik::test {
namespace {

using engine::Vec2;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

void expect_near(Vec2 got, Vec2 want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

TEST(ReplicaMotion, OffUntilActiveAndClearedWhenTurnedOff) {
  ReplicaMotion m;
  m.begin_frame(false, 3, 0.0, 0.016);
  EXPECT_FALSE(m.enabled);
  m.begin_frame(true, 3, 0.0, 0.016);
  EXPECT_TRUE(m.enabled);
  m.sample(1, {5, 5}, 0.0, {1, 0});
  m.sample("baron", {1, 1}, 0.0);
  EXPECT_EQ(m.row_count(), 2u);
  m.begin_frame(false, 3, 0.0, 0.016);
  EXPECT_FALSE(m.enabled);
  EXPECT_EQ(m.row_count(), 0u);
  // On again: every creature starts afresh where it is.
  m.begin_frame(true, 4, 0.05, 0.016);
  expect_near(m.sample(1, {9, 9}, 0.0, {10, 0}).position, {9, 9});
}

TEST(ReplicaMotion, NewRowsAreDrawnWhereTheCreatureIs) {
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.05, 0.016);
  const ReplicaRow& row = m.sample(7, {3, 4}, 1.0, {500, 0}, "sardine");
  expect_near(row.position, {3, 4});
  EXPECT_EQ(row.heading, 1.0);
  EXPECT_NEAR(row.velocity.length(), ReplicaMotion::MAX_SPEED, 1e-9);
  // Non-finite input counts as the origin and heading 0.
  const ReplicaRow& odd = m.sample(8, {NaN, 1}, NaN);
  expect_near(odd.position, {0, 0});
  EXPECT_EQ(odd.heading, 0.0);
  // A row made while the snapshot is already 0.12 s old starts without velocity.
  m.begin_frame(true, 1, 0.12, 0.016);
  EXPECT_EQ(m.sample(9, {0, 0}, 0.0, {3, 0}).velocity, Vec2(0, 0));
}

TEST(ReplicaMotion, BlendsTowardTheNewSnapshotThenRunsAhead) {
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.1);
  m.sample(1, {0, 0}, 0.0, {10, 0});
  m.end_frame();

  // New snapshot at (1, 0), velocity (10, 0); age 0.04: halfway through the blend.
  m.begin_frame(true, 2, 0.04, 0.1);
  const ReplicaRow& half = m.sample(1, {1, 0}, 1.0, {10, 0});
  expect_near(half.from, {0, 0});
  expect_near(half.position, {0.5 * (1.0 + 0.4), 0});  // target = source + v * age
  EXPECT_NEAR(half.heading, 0.5, 1e-12);
  m.end_frame();

  // Age 0.1: fully blended, 1 unit ahead; age beyond 0.12 holds at 1.2 ahead.
  m.begin_frame(true, 2, 0.1, 0.1);
  expect_near(m.sample(1, {1, 0}, 1.0, {10, 0}).position, {2, 0});
  m.begin_frame(true, 2, 0.5, 0.1);
  expect_near(m.sample(1, {1, 0}, 1.0, {10, 0}).position, {2.2, 0});
  // A snapshot age that is not finite counts as 10: fully blended, 0.12 s ahead.
  m.begin_frame(true, 2, NaN, 0.1);
  expect_near(m.sample(1, {1, 0}, 1.0, {10, 0}).position, {2.2, 0});
}

TEST(ReplicaMotion, HeadingsBlendAlongTheShorterArc) {
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.1);
  m.sample(1, {0, 0}, 3.0, {0, 0});
  m.begin_frame(true, 2, 0.04, 0.1);
  const double h = m.sample(1, {0, 0}, -3.0, {0, 0}).heading;
  // From 3.0 to -3.0 the short way passes pi: halfway is 3.0 + (2pi - 6) / 2.
  EXPECT_NEAR(h, 3.0 + (2.0 * engine::PI - 6.0) / 2.0, 1e-12);
}

TEST(ReplicaMotion, ExtrapolationAndSpeedAreLimited) {
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.1);
  m.sample(1, {0, 0}, 0.0, {0, 0});
  m.begin_frame(true, 2, 0.5, 0.1);
  const ReplicaRow& row = m.sample(1, {1, 0}, 0.0, {300, 0});
  EXPECT_NEAR(row.velocity.x, 80.0, 1e-9);
  // 80 * 0.12 = 9.6 would be ahead; the prediction stops at 4 units.
  expect_near(row.position, {5, 0});
}

TEST(ReplicaMotion, LargeMovesSnap) {
  // A move of more than 8 units between snapshots snaps.
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.1);
  m.sample(1, {0, 0}, 0.0, {0, 0});
  m.begin_frame(true, 2, 0.0, 0.1);
  const ReplicaRow& jumped = m.sample(1, {8.5, 0}, 2.0, {0, 0});
  expect_near(jumped.position, {8.5, 0});
  expect_near(jumped.from, {8.5, 0});
  EXPECT_EQ(jumped.heading, 2.0);

  // A new position more than 8 units from where the row is drawn also snaps,
  // though the move between the two snapshots is short.
  ReplicaMotion n;
  n.begin_frame(true, 1, 0.0, 0.1);
  n.sample(1, {0, 0}, 0.0, {80, 0});
  n.begin_frame(true, 1, 0.12, 0.1);
  n.sample(1, {0, 0}, 0.0, {80, 0});  // drawn 4 units ahead at (4, 0)
  n.begin_frame(true, 2, 0.0, 0.1);
  expect_near(n.sample(1, {-4.5, 0}, 0.0, {0, 0}).position, {-4.5, 0});

  // 7.9 units blends.
  ReplicaMotion k;
  k.begin_frame(true, 1, 0.0, 0.1);
  k.sample(1, {0, 0}, 0.0, {0, 0});
  k.begin_frame(true, 2, 0.0, 0.1);
  expect_near(k.sample(1, {7.9, 0}, 0.0, {0, 0}).position, {0, 0});
}

TEST(ReplicaMotion, UnknownVelocityComesFromTheMovementBetweenArrivals) {
  struct Case {
    double frame_time;
    double expected_interval;
  };
  for (Case c : {Case{0.1, 0.1}, Case{0.01, 0.04}, Case{0.25, 0.25}}) {
    ReplicaMotion m;
    m.begin_frame(true, 1, 0.0, 0.0);
    m.sample("orca", {0, 0}, 0.0);
    m.begin_frame(true, 2, 0.0, c.frame_time);
    const ReplicaRow& row = m.sample("orca", {1, 0.5}, 0.0);
    expect_near(row.velocity, Vec2(1, 0.5) / c.expected_interval);
  }
  // Several frames between arrivals add up, to at most 0.35 s.
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.0);
  m.sample("orca", {0, 0}, 0.0);
  for (int i = 0; i < 3; ++i) m.begin_frame(true, 1, 0.0, 0.2);
  m.begin_frame(true, 2, 0.0, 0.2);
  expect_near(m.sample("orca", {0.7, 0}, 0.0).velocity, {2, 0});
}

TEST(ReplicaMotion, AChangeOfKindStartsAfresh) {
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.1);
  m.sample("ironjaw", {0, 0}, 0.0, {0, 0}, "stalk");
  m.begin_frame(true, 2, 0.0, 0.1);
  const ReplicaRow& row = m.sample("ironjaw", {3, 0}, 1.0, {0, 0}, "charge");
  expect_near(row.position, {3, 0});
  expect_near(row.from, {3, 0});
  EXPECT_EQ(row.kind, "charge");
  EXPECT_EQ(row.heading, 1.0);
}

TEST(ReplicaMotion, RowsNotSampledInANewSnapshotFrameAreDropped) {
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.1);
  m.sample(1, {0, 0}, 0.0, {5, 0});
  m.sample(2, {0, 0}, 0.0, {5, 0});
  m.end_frame();
  // No new snapshot: nothing is dropped although 2 is not sampled.
  m.begin_frame(true, 1, 0.05, 0.1);
  m.sample(1, {0, 0}, 0.0, {5, 0});
  m.end_frame();
  EXPECT_NE(m.row(2), nullptr);
  // A new snapshot: 2 is dropped.
  m.begin_frame(true, 2, 0.0, 0.1);
  m.sample(1, {1, 0}, 0.0, {5, 0});
  m.end_frame();
  EXPECT_EQ(m.row(2), nullptr);
  EXPECT_NE(m.row(1), nullptr);
  // Sampled again it starts afresh, without velocity history.
  m.begin_frame(true, 2, 0.2, 0.1);
  const ReplicaRow& back = m.sample(2, {6, 0}, 0.0);
  expect_near(back.position, {6, 0});
  EXPECT_EQ(back.velocity, Vec2(0, 0));
}

TEST(ReplicaMotion, PausedRowsHoldTheirPose) {
  ReplicaMotion m;
  m.begin_frame(true, 1, 0.0, 0.1);
  m.sample(1, {0, 0}, 0.0, {10, 0});
  m.begin_frame(true, 2, 0.04, 0.1);
  const Vec2 held = m.sample(1, {1, 0}, 0.0, {10, 0}).position;
  m.end_frame();
  // Paused frames with a new sequence: the row keeps its pose and is kept.
  m.begin_frame(true, 3, 0.09, 0.1, true);
  expect_near(m.sample(1, {2, 0}, 0.0, {10, 0}).position, held);
  m.end_frame();
  m.begin_frame(true, 4, 0.09, 0.1, true);
  m.sample(1, {2, 0}, 0.0, {10, 0});
  m.end_frame();
  ASSERT_NE(m.row(1), nullptr);
  expect_near(m.row(1)->position, held);
  // Unpaused, the row takes in the snapshot it missed.
  m.begin_frame(true, 4, 0.0, 0.1);
  const ReplicaRow& row = m.sample(1, {2, 0}, 0.0, {10, 0});
  expect_near(row.source, {2, 0});
  expect_near(row.position, held);
}

}  // namespace
}  // namespace tavrik::test
