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

// Adding matches setting the value read plus the seconds, for an owner held
// inline, one spilled past the inline entries, and one not held yet (appended
// in order).
TEST(OwnerTimes, AddEqualsSetOfTheValueReadPlusTheSeconds) {
  OwnerTimes added;
  OwnerTimes set;
  const size_t count = OwnerTimes::INLINE_OWNERS + 2;
  for (size_t i = 0; i < count; ++i) {
    const std::string owner = "player-" + std::to_string(i);
    added.set(owner, 0.1 * static_cast<double>(i));
    set.set(owner, 0.1 * static_cast<double>(i));
  }
  for (const char* owner : {"player-0", "player-9", "solo", "solo"}) {
    added.add(owner, 1.0 / 60.0);
    set.set(owner, set.get(owner) + 1.0 / 60.0);
  }
  ASSERT_EQ(added.size(), set.size());
  EXPECT_EQ(added.size(), count + 1);
  for (size_t i = 0; i < set.size(); ++i) {
    EXPECT_EQ(added.owner_at(i), set.owner_at(i));
    EXPECT_EQ(added.seconds_at(i), set.seconds_at(i)) << set.owner_at(i);
  }
}

// A copy holds the source's owners and no others, whatever the target held:
// fewer or more owners, inline or spilled past the inline entries.
TEST(OwnerTimes, CopiesHoldTheSourceOwnersOnly) {
  const auto filled = [](size_t count, double base) {
    OwnerTimes times;
    for (size_t i = 0; i < count; ++i) times.set("p" + std::to_string(i), base + static_cast<double>(i));
    return times;
  };
  const auto expect_same = [](const OwnerTimes& copy, const OwnerTimes& source) {
    ASSERT_EQ(copy.size(), source.size());
    for (size_t i = 0; i < source.size(); ++i) {
      EXPECT_EQ(copy.owner_at(i), source.owner_at(i));
      EXPECT_EQ(copy.seconds_at(i), source.seconds_at(i));
    }
  };
  const size_t big = OwnerTimes::INLINE_OWNERS + 2;
  const struct {
    size_t target, source;
  } cases[] = {{0, 3}, {3, 0}, {big, 2}, {2, big}, {big, big}, {OwnerTimes::INLINE_OWNERS, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " <- " << c.source);
    const OwnerTimes source = filled(c.source, 100.0);
    OwnerTimes target = filled(c.target, 0.0);
    target = source;
    expect_same(target, source);
    EXPECT_FALSE(c.source < c.target && target.contains("p" + std::to_string(c.source)));
    OwnerTimes constructed(source);
    expect_same(constructed, source);
    // Set after the copy, each copy takes new owners without touching the source.
    target.set("late", 1.0);
    constructed.set("later", 2.0);
    EXPECT_EQ(target.size(), source.size() + 1);
    EXPECT_EQ(constructed.size(), source.size() + 1);
    EXPECT_FALSE(source.contains("late") || source.contains("later"));
  }
  OwnerTimes self = filled(big, 5.0);
  const OwnerTimes before = self;
  self = *&self;
  expect_same(self, before);
}

}  // namespace
}  // namespace tavrik
