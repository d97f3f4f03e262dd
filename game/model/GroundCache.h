#pragma once
// The coast world's memory of ground heights by exact x.
//
// Contract: a lookup answers a cached x from memory and otherwise asks the
// caller's compute function once and remembers the answer; at most LIMIT x
// values are held, and the oldest is forgotten first (a hit never refreshes
// an entry, so what is held depends only on the order of misses). 0 and -0
// are one key; a non-finite x is computed every time and never held, since
// NaN equals nothing and infinities never repeat usefully. A cache that was
// never prepared (a world not loaded) holds nothing and computes every time.
// Nothing allocates after prepare().
//
// The simulations replay bit for bit against the cache's contents (which x
// are held, and the cursor), so eviction order is part of the contract, not
// an implementation detail.
//
// Layout: the ring holds the cached x values and heights in insertion order
// (the cursor names the oldest once it is full); an open addressing index
// over exact x points into it. Index slots are 32 bits (0 empty, else a used
// bit, 19 bits of the x's hash and the ring slot), so the index stays small
// and most probes never touch the ring.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace tavrik {

class GroundCache {
 public:
  static constexpr int64_t LIMIT = 4096;
  // Ring slot of no cached height (a non-finite x, or a cache not prepared).
  static constexpr uint32_t NO_SLOT = 0xFFFFFFFFu;

  // Empties the cache and makes it ready to hold heights.
  void prepare();
  // Empties the cache and releases its memory: it then holds nothing.
  void clear();
  bool ready() const { return !index_.empty(); }

  // The height at x: remembered, or compute(x) remembered now. `slot` names
  // the ring slot that holds it, or NO_SLOT when it is not held.
  template <typename Compute>
  [[gnu::always_inline]] inline double lookup(double x, uint32_t& slot, Compute&& compute);

  // Whether ring slot `slot` (from an earlier lookup) still holds x: while it
  // does, looking x up again would hit and change nothing.
  bool holds(uint32_t slot, double x) const { return ring_[slot].x == x; }

  int64_t size() const { return count_; }
  int64_t cursor() const { return cursor_; }
  bool contains(double x) const;

 private:
  // One cached height. An empty ring slot holds NaN, which no cached x can be.
  struct Entry {
    double x = std::numeric_limits<double>::quiet_NaN();
    double height = 0.0;
  };

  // Index slots: eight per cached entry. At that load most probes end at the
  // first or second slot and forgetting an entry seldom shifts any other; the
  // index (128 KiB) still sits in the processor's second-level cache.
  static constexpr int CAPACITY_BITS = 15;
  static constexpr size_t CAPACITY = size_t{1} << CAPACITY_BITS;
  static constexpr size_t MASK = CAPACITY - 1;
  // Index slots: 0 is empty; else the used bit, the top 19 bits of the x's
  // hash (of which the top 13 are its home slot) and the ring slot.
  static constexpr uint32_t SLOT_USED = 0x80000000u;
  static constexpr uint32_t SLOT_RING = 0x00000FFFu;
  static constexpr int HASH_BITS_KEPT = 19;
  static_assert(LIMIT == SLOT_RING + 1, "ring slots must fit the index slot");
  static_assert(HASH_BITS_KEPT >= CAPACITY_BITS && HASH_BITS_KEPT + 13 == 32, "index slot layout");

  // Fibonacci hashing of the bit pattern: nearby reals differ in their low
  // mantissa bits, which the multiplication carries into the top bits taken.
  static uint64_t hash_of(double x) { return std::bit_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ULL; }
  static size_t home_of(uint64_t hash) { return static_cast<size_t>(hash >> (64 - CAPACITY_BITS)); }
  // An index slot's value without its ring slot.
  static uint32_t tag_of(uint64_t hash) {
    return SLOT_USED | (static_cast<uint32_t>(hash >> (64 - HASH_BITS_KEPT)) << 12);
  }
  static size_t slot_home(uint32_t slot) {
    return static_cast<size_t>((slot & ~SLOT_USED) >> (12 + HASH_BITS_KEPT - CAPACITY_BITS));
  }

  // Index slot holding x, or CAPACITY when x is not cached.
  size_t find(double x) const;
  // Stores a height that was not cached and returns its ring slot;
  // `free_slot` is the empty index slot that ended the lookup's probe.
  uint32_t store(double x, double height, uint64_t hash, size_t free_slot);
  // Frees the index slot at i, shifting later entries of its run back.
  void unlink(size_t i);

  std::vector<Entry> ring_;
  std::vector<uint32_t> index_;
  int64_t cursor_ = 0;
  int64_t count_ = 0;
};

template <typename Compute>
[[gnu::always_inline]] inline double GroundCache::lookup(double x, uint32_t& slot, Compute&& compute) {
  if (!std::isfinite(x) || index_.empty()) {
    slot = NO_SLOT;
    return compute(x);
  }
  x += 0.0;  // one key for 0 and -0
  const uint64_t hash = hash_of(x);
  const uint32_t tag = tag_of(hash);
  const uint32_t* index = index_.data();
  const Entry* ring = ring_.data();
  size_t i = home_of(hash);
  for (uint32_t s; (s = index[i]) != 0; i = (i + 1) & MASK) {
    if ((s & ~SLOT_RING) == tag) {
      const Entry& entry = ring[s & SLOT_RING];
      if (entry.x == x) {
        slot = s & SLOT_RING;
        return entry.height;
      }
    }
  }
  const double height = compute(x);
  slot = store(x, height, hash, i);
  return height;
}

}  // namespace tavrik
