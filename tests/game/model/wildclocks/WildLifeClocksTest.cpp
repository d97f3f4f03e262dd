// The wildlife's per-owner clocks: the bite interval per owner and actor, the
// pruning of unused bite clocks, and the owner map's spill past its inline
// entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/model/WildLifeClocks.h"

namespace tavrik {
namespace {

constexpr double INTERVAL = 0.2;

TEST(BiteClocks, FirstBiteLandsAndStartsTheClock) {
  BiteClocks clocks;
  EXPECT_TRUE(clocks.empty());
  EXPECT_FALSE(clocks.last_bite("solo", "boat").has_value());
  EXPECT_TRUE(clocks.try_bite("solo", "boat", 3.5, INTERVAL));
  EXPECT_EQ(clocks.last_bite("solo", "boat"), 3.5);
  EXPECT_EQ(clocks.size(), 1u);
}

TEST(BiteClocks, SameOwnerWaitsOutTheIntervalAndARefusedBiteKeepsTheClock) {
  BiteClocks clocks;
  ASSERT_TRUE(clocks.try_bite("solo", "boat", 1.0, INTERVAL));
  // Refused bites do not restart the clock, or a shark biting every step
  // would never land a second time.
  EXPECT_FALSE(clocks.try_bite("solo", "boat", 1.0, INTERVAL));
  EXPECT_FALSE(clocks.try_bite("solo", "boat", 1.1, INTERVAL));
  EXPECT_EQ(clocks.last_bite("solo", "boat"), 1.0);
  EXPECT_TRUE(clocks.try_bite("solo", "boat", 1.25, INTERVAL));
  EXPECT_EQ(clocks.last_bite("solo", "boat"), 1.25);
  EXPECT_EQ(clocks.size(), 1u);  // one clock per owner and actor
}

TEST(BiteClocks, EachOwnerAndActorPairHasItsOwnClock) {
  BiteClocks clocks;
  ASSERT_TRUE(clocks.try_bite("solo", "boat", 2.0, INTERVAL));
  EXPECT_TRUE(clocks.try_bite("7", "boat", 2.0, INTERVAL));     // a crew mate in the same step
  EXPECT_TRUE(clocks.try_bite("solo", "gull", 2.0, INTERVAL));  // another actor
  // Owner and actor are separate keys, never one joined text.
  EXPECT_TRUE(clocks.try_bite("sol", "oboat", 2.0, INTERVAL));
  EXPECT_TRUE(clocks.try_bite("boat", "solo", 2.0, INTERVAL));
  EXPECT_EQ(clocks.size(), 5u);
  EXPECT_FALSE(clocks.try_bite("7", "boat", 2.1, INTERVAL));
}

TEST(BiteClocks, PruneDropsOnlyClocksPastTheirLife) {
  BiteClocks clocks;
  ASSERT_TRUE(clocks.try_bite("solo", "old", 1.0, INTERVAL));
  ASSERT_TRUE(clocks.try_bite("solo", "edge", 2.0, INTERVAL));
  ASSERT_TRUE(clocks.try_bite("solo", "new", 5.0, INTERVAL));
  clocks.prune(10.0, 8.0);  // 1 + 8 < 10 goes; 2 + 8 is not past 10
  EXPECT_FALSE(clocks.last_bite("solo", "old").has_value());
  EXPECT_EQ(clocks.last_bite("solo", "edge"), 2.0);
  EXPECT_EQ(clocks.last_bite("solo", "new"), 5.0);
  EXPECT_EQ(clocks.size(), 2u);

  // A pruned pair starts afresh.
  EXPECT_TRUE(clocks.try_bite("solo", "old", 10.05, INTERVAL));
  clocks.clear();
  EXPECT_TRUE(clocks.empty());
  EXPECT_TRUE(clocks.try_bite("solo", "new", 10.05, INTERVAL));
}

TEST(OwnerTimes, SetReplacesAndMissingOwnersReadTheFallback) {
  OwnerTimes times;
  EXPECT_EQ(times.get("solo"), 0.0);
  EXPECT_EQ(times.get("solo", -1.0), -1.0);
  EXPECT_FALSE(times.contains("solo"));
  times.set("solo", 0.3);
  times.set("solo", 0.45);
  EXPECT_EQ(times.size(), 1u);
  EXPECT_TRUE(times.contains("solo"));
  EXPECT_EQ(times.get("solo", -1.0), 0.45);
}

TEST(OwnerTimes, OwnersPastTheInlineOnesKeepOrderAndValues) {
  OwnerTimes times;
  const size_t count = OwnerTimes::INLINE_OWNERS + 3;
  std::vector<std::string> owners;
  for (size_t i = 0; i < count; ++i) owners.push_back("player-" + std::to_string(i));
  for (size_t i = 0; i < count; ++i) times.set(owners[i], static_cast<double>(i));
  times.set(owners[count - 1], 99.0);  // an owner kept outside the inline entries
  ASSERT_EQ(times.size(), count);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(times.owner_at(i), owners[i]);
    const double expected = i + 1 == count ? 99.0 : static_cast<double>(i);
    EXPECT_EQ(times.seconds_at(i), expected);
    EXPECT_EQ(times.get(owners[i]), expected);
  }

  // Cleared and refilled, no owner from before lingers.
  times.clear();
  EXPECT_TRUE(times.empty());
  times.set("solo", 1.0);
  EXPECT_EQ(times.size(), 1u);
  EXPECT_FALSE(times.contains(owners[0]));
  EXPECT_FALSE(times.contains(owners[count - 1]));
  EXPECT_EQ(times.owner_at(0), "solo");
}

}  // namespace
}  // namespace tavrik
