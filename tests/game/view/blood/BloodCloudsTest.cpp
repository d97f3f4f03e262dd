// Blood clouds: slots, budgets, feeding, recycling, culling, pauses and the
// instance buffer handed to the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/view/BloodClouds.h"

namespace tavrik::test {
namespace {

using engine::Rect2;
using engine::Vec2;

const Rect2 VIEW(0, -50, 200, 100);

// Emits n clouds 3 units apart along x, each aged a little more than the next.
void fill(BloodClouds& b, int n, double gap = 0.05) {
  for (int i = 0; i < n; ++i) {
    b.emit_cloud({3.0 * i, 0}, 1.0);
    b.advance(gap, VIEW);
  }
}

int live_slots(const BloodClouds& b) {
  int n = 0;
  for (int i = 0; i < BloodClouds::MAX_CLOUDS; ++i) n += b.slot(i).alive ? 1 : 0;
  return n;
}

TEST(BloodClouds, BuildsOneHiddenBatchOfTwentyWhiteInstances) {
  BloodClouds b;
  b.advance(0.0, VIEW);
  ASSERT_NE(b.batch(), nullptr);
  EXPECT_FALSE(b.batch()->is_visible());
  const auto& mm = b.batch()->multimesh();
  EXPECT_EQ(mm->instance_count(), 20);
  EXPECT_EQ(mm->visible_instance_count(), 0);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(mm->instance_color(i), glm::vec4(1.0f));
  EXPECT_EQ(b.batch()->material_override(), b.material());
  ASSERT_TRUE(b.batch()->custom_aabb);
  EXPECT_EQ(b.batch()->custom_aabb->position, glm::vec3(-20000.0f, -1000.0f, 2.95f));
  EXPECT_EQ(b.get_cloud_budget(), 20);
}

TEST(BloodClouds, OneCloudIsWrittenIntoTheBuffer) {
  BloodClouds b;
  b.advance(0.0, VIEW);
  b.emit_cloud({10, -5}, 1.0, {2, 0});
  b.advance(0.0, VIEW);
  EXPECT_EQ(b.get_active_count(), 1);
  EXPECT_EQ(b.get_visible_count(), 1);
  EXPECT_TRUE(b.batch()->is_visible());
  EXPECT_EQ(b.batch()->multimesh()->visible_instance_count(), 1);

  const BloodClouds::Slot s = b.slot(0);
  EXPECT_NEAR(s.duration, 2.6, 1e-12);
  const double seed = 0.61803398875;
  EXPECT_NEAR(s.seed, seed, 1e-12);
  // Drift: direction cut to length 1 times 0.42, plus the sideways and rising parts.
  EXPECT_NEAR(s.drift.x, 0.42 + (seed - 0.5) * 0.16, 1e-12);
  EXPECT_NEAR(s.drift.y, 0.13, 1e-12);

  const float* inst = b.instance_buffer().data();
  const double radius = (0.68 + 0.85) * 0.78 * 1.04;  // strength 1, life 0
  const double angle = 2.0 * engine::PI * seed;
  EXPECT_NEAR(inst[0], std::cos(angle) * radius * (1.02 + 0.14 * seed), 1e-5);
  EXPECT_NEAR(inst[1], -std::sin(angle) * radius * 0.87, 1e-5);
  EXPECT_NEAR(inst[3], 10.0, 1e-5);
  EXPECT_NEAR(inst[7], -5.0, 1e-5);
  EXPECT_NEAR(inst[11], 3.2, 1e-6);
  EXPECT_EQ(inst[12], 1.0f);
  EXPECT_EQ(inst[16], 0.0f);
  EXPECT_NEAR(inst[17], seed, 1e-6);
  EXPECT_NEAR(inst[18], 0.5, 1e-6);
  EXPECT_EQ(inst[19], 1.0f);
  // The batch holds the same floats.
  EXPECT_EQ(b.batch()->multimesh()->buffer()[3], inst[3]);

  // Gentle: slower drift, no turn over life, fainter.
  b.advance(1.0, VIEW, true);
  EXPECT_NEAR(inst[3], 10.0 + s.drift.x * 0.55, 1e-4);
  EXPECT_NEAR(inst[18], 0.5 * 0.72, 1e-6);
  EXPECT_EQ(std::get<bool>(*b.material()->uniform("gentle")), true);

  // It dies at its duration (2.6 s).
  b.advance(1.0, VIEW, true);
  EXPECT_EQ(b.get_active_count(), 1);
  b.advance(0.6, VIEW, true);
  EXPECT_EQ(b.get_active_count(), 0);
  EXPECT_FALSE(b.batch()->is_visible());
}

TEST(BloodClouds, NearbyYoungCloudsTakeTheEmission) {
  BloodClouds b;
  b.advance(0.0, VIEW);
  b.emit_cloud({10, 0}, 1.0);
  b.emit_cloud({11, 0}, 1.0);  // 1 unit away: feeds the first
  EXPECT_EQ(live_slots(b), 1);
  EXPECT_NEAR(b.slot(0).strength, 1.32, 1e-12);
  EXPECT_NEAR(b.slot(0).position.x, 10.18, 1e-12);
  EXPECT_EQ(b.get_emission_count(), 2);
  b.emit_cloud({21.2, 0}, 1.0);
  b.emit_cloud({22.4, 0}, 1.0);  // 1.2 apart: two clouds
  EXPECT_EQ(live_slots(b), 3);
  // Old clouds are not fed.
  b.advance(0.4, VIEW);
  b.emit_cloud({10.5, 0}, 1.0);
  EXPECT_EQ(live_slots(b), 4);
}

TEST(BloodClouds, FullBudgetRecyclesTheMostAgedCloud) {
  // Quality 2: the 21st cloud while 20 live recycles the one nearest its end.
  BloodClouds b;
  b.advance(0.0, VIEW);
  fill(b, 20);
  EXPECT_EQ(b.get_active_count(), 20);
  b.emit_cloud({100, 0}, 1.0);
  EXPECT_EQ(live_slots(b), 20);
  EXPECT_EQ(b.slot(0).position, Vec2(100, 0));
  EXPECT_EQ(b.slot(0).age, 0.0);

  // Quality 0: the 9th live cloud recycles the most aged though 12 slots are free.
  BloodClouds low;
  low.set_quality(0);
  low.advance(0.0, VIEW);
  EXPECT_EQ(low.get_cloud_budget(), 8);
  fill(low, 8);
  low.emit_cloud({100, 0}, 1.0);
  EXPECT_EQ(live_slots(low), 8);
  EXPECT_EQ(low.slot(0).position, Vec2(100, 0));
  EXPECT_FALSE(low.slot(8).alive);
}

TEST(BloodClouds, LoweringTheQualityTrimsTheMostAged) {
  BloodClouds b;
  b.set_quality(3);
  b.advance(0.0, VIEW);
  fill(b, 15);
  EXPECT_EQ(b.get_active_count(), 15);
  b.set_quality(0);
  EXPECT_EQ(b.get_active_count(), 8);
  EXPECT_EQ(b.get_visible_count(), 8);
  EXPECT_EQ(std::get<int>(*b.material()->uniform("detail_level")), 0);
  // The seven oldest (slots 0..6) went.
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(b.slot(i).alive) << i;
  for (int i = 7; i < 15; ++i) EXPECT_TRUE(b.slot(i).alive) << i;
  b.set_quality(-4);
  EXPECT_EQ(b.quality(), 0);
  b.set_quality(9);
  EXPECT_EQ(b.get_cloud_budget(), 20);
}

TEST(BloodClouds, BadInputAndPausesAreIgnored) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  BloodClouds b;
  b.advance(0.0, VIEW);
  b.emit_cloud({nan, 0}, 1.0);
  b.emit_cloud({0, 0}, 0.0);
  b.emit_cloud({0, 0}, -1.0);
  b.emit_cloud({0, 0}, nan);
  b.emit_cloud({-20.0 - 6.5, 0}, 1.0);  // beyond the last view grown by 6
  EXPECT_EQ(b.get_emission_count(), 0);
  b.emit_cloud({-1.0, 0}, 1.0, {nan, 1});  // a non-finite direction counts as none
  EXPECT_EQ(b.get_emission_count(), 1);
  EXPECT_NEAR(b.slot(0).drift.y, 0.13, 1e-12);

  b.set_paused(true);
  b.emit_cloud({10, 0}, 1.0);
  EXPECT_EQ(b.get_emission_count(), 1);
  b.advance(1.0, VIEW);
  EXPECT_EQ(b.slot(0).age, 0.0);
  EXPECT_EQ(b.get_visible_count(), 1);  // still drawn
  b.set_paused(false);
  b.advance(nan, VIEW);
  EXPECT_EQ(b.slot(0).age, 0.0);
  b.advance(5.0, VIEW);  // at most 1 s per update
  EXPECT_EQ(b.slot(0).age, 1.0);
}

TEST(BloodClouds, CloudsOutOfViewLiveOnUndrawn) {
  BloodClouds b;
  b.advance(0.0, VIEW);
  b.emit_cloud({5, 0}, 1.0, {-1, 0});
  b.emit_cloud({50, 0}, 1.0);
  b.advance(0.1, Rect2(30, -10, 40, 20));  // the first is now far outside
  EXPECT_EQ(b.get_active_count(), 2);
  EXPECT_EQ(b.get_visible_count(), 1);
  EXPECT_NEAR(b.instance_buffer()[3], 50.0 + b.slot(1).drift.x * 0.1, 1e-4);  // packed at the front
  b.advance(0.1, Rect2(30, -10, 40, 20));
  EXPECT_NEAR(b.slot(0).age, 0.2, 1e-12);
  // An empty rectangle draws everything.
  b.advance(0.0, Rect2());
  EXPECT_EQ(b.get_visible_count(), 2);
  b.clear();
  EXPECT_EQ(b.get_active_count(), 0);
  EXPECT_FALSE(b.batch()->is_visible());
}

}  // namespace
}  // namespace tavrik::test
