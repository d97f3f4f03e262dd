// The ground cache on its own: when it computes, what it holds and in which
// order it forgets, checked against a plain first-in first-out model.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <set>
#include <vector>

#include "engine/data/Rng.h"
#include "game/model/GroundCache.h"

namespace tavrik {
namespace {

// A height function that counts its calls; the height is a function of x so
// every answer can be checked.
struct CountingGround {
  int calls = 0;
  double operator()(double x) {
    ++calls;
    return x * 0.5 - 3.0;
  }
};

double ask(GroundCache& cache, CountingGround& ground, double x) {
  uint32_t slot = 0;
  return cache.lookup(x, slot, ground);
}

TEST(GroundCache, ComputesOnlyOnAMissAndHitsChangeNothing) {
  GroundCache cache;
  cache.prepare();
  CountingGround ground;
  uint32_t first = 0, again = 0;
  EXPECT_EQ(cache.lookup(12.5, first, ground), 3.25);
  EXPECT_EQ(cache.lookup(12.5, again, ground), 3.25);
  EXPECT_EQ(ground.calls, 1);
  EXPECT_EQ(first, again);
  EXPECT_EQ(cache.size(), 1);
  EXPECT_EQ(cache.cursor(), 1);
  // 0 and -0 are one key, whichever comes first.
  (void)ask(cache, ground, -0.0);
  (void)ask(cache, ground, 0.0);
  EXPECT_EQ(ground.calls, 2);
  EXPECT_TRUE(cache.contains(0.0));
  EXPECT_TRUE(cache.contains(-0.0));
  EXPECT_FALSE(cache.contains(12.5000001));
}

TEST(GroundCache, NonFiniteXAndAnUnpreparedCacheComputeEveryTimeAndHoldNothing) {
  CountingGround ground;
  uint32_t slot = 0;
  GroundCache unprepared;
  EXPECT_FALSE(unprepared.ready());
  EXPECT_EQ(unprepared.lookup(4.0, slot, ground), -1.0);
  EXPECT_EQ(unprepared.lookup(4.0, slot, ground), -1.0);
  EXPECT_EQ(slot, GroundCache::NO_SLOT);
  EXPECT_EQ(ground.calls, 2);
  EXPECT_EQ(unprepared.size(), 0);
  EXPECT_FALSE(unprepared.contains(4.0));

  GroundCache cache;
  cache.prepare();
  ground.calls = 0;
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, inf}) {
    (void)cache.lookup(x, slot, ground);
    EXPECT_EQ(slot, GroundCache::NO_SLOT);
    EXPECT_FALSE(cache.contains(x));
  }
  EXPECT_EQ(ground.calls, 4);
  EXPECT_EQ(cache.size(), 0);
  EXPECT_EQ(cache.cursor(), 0);
}

TEST(GroundCache, ASlotHoldsItsXUntilTheLimitOfLaterMissesForgetsIt) {
  GroundCache cache;
  cache.prepare();
  CountingGround ground;
  uint32_t slot = 0;
  (void)cache.lookup(7.0, slot, ground);
  // Hits on the held x itself never make it older or younger.
  for (int64_t i = 1; i < GroundCache::LIMIT; ++i) {
    (void)ask(cache, ground, 1000.0 + static_cast<double>(i));
    (void)ask(cache, ground, 7.0);
    ASSERT_TRUE(cache.holds(slot, 7.0)) << i;
  }
  EXPECT_EQ(cache.size(), GroundCache::LIMIT);
  EXPECT_EQ(cache.cursor(), 0);
  (void)ask(cache, ground, -5.0);  // the limit's miss past a full ring
  EXPECT_FALSE(cache.holds(slot, 7.0));
  EXPECT_TRUE(cache.holds(slot, -5.0));
  EXPECT_FALSE(cache.contains(7.0));
  EXPECT_EQ(cache.size(), GroundCache::LIMIT);
}

TEST(GroundCache, HoldsExactlyTheNewestMissesUnderChurn) {
  // Keys from a pool a little larger than the limit, many of them a few
  // ulps apart (neighbouring reals hash close): the cache must hold exactly
  // the last LIMIT distinct misses, answer every x right, and compute only
  // on a miss.
  engine::Rng rng(11);
  std::vector<double> pool;
  pool.reserve(6000);
  for (int i = 0; i < 3000; ++i) pool.push_back(rng.randf_range(-500.0, 500.0));
  for (int i = 0; i < 3000; ++i) pool.push_back(std::nextafter(pool[static_cast<size_t>(i)], 1e9));
  GroundCache cache;
  cache.prepare();
  CountingGround ground;
  std::deque<double> order;
  std::set<double> held;
  int misses = 0;
  for (int i = 0; i < 120000; ++i) {
    const double x = pool[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(pool.size()) - 1))];
    if (!held.count(x)) {
      ++misses;
      if (static_cast<int64_t>(order.size()) == GroundCache::LIMIT) {
        held.erase(order.front());
        order.pop_front();
      }
      order.push_back(x);
      held.insert(x);
    }
    ASSERT_EQ(ask(cache, ground, x), x * 0.5 - 3.0) << i;
    ASSERT_EQ(ground.calls, misses) << i;
    ASSERT_EQ(cache.size(), static_cast<int64_t>(order.size())) << i;
    ASSERT_EQ(cache.cursor(), misses % GroundCache::LIMIT) << i;
    if (i % 997 == 0) {
      for (double k : pool) ASSERT_EQ(cache.contains(k), held.count(k) == 1) << i << " " << k;
    }
  }
}

TEST(GroundCache, PrepareAndClearForgetEverything) {
  GroundCache cache;
  cache.prepare();
  CountingGround ground;
  for (int i = 0; i < 10; ++i) (void)ask(cache, ground, static_cast<double>(i));
  cache.prepare();
  EXPECT_EQ(cache.size(), 0);
  EXPECT_EQ(cache.cursor(), 0);
  EXPECT_FALSE(cache.contains(3.0));
  (void)ask(cache, ground, 3.0);
  EXPECT_EQ(ground.calls, 11);
  cache.clear();
  EXPECT_FALSE(cache.ready());
  EXPECT_EQ(cache.size(), 0);
  EXPECT_FALSE(cache.contains(3.0));
}

}  // namespace
}  // namespace tavrik
