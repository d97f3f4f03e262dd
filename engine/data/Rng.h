#pragma once
// Owned, seeded generator (PCG32) with our own conversions, so a seed gives
// the same numbers with every standard library.
#include <cstdint>

namespace engine {

class Rng {
 public:
  explicit Rng(uint64_t seed = 0) { set_seed(seed); }

  void set_seed(uint64_t seed) {
    state_ = 0;
    inc_ = (0xDA3E39CB94B95BDBULL << 1u) | 1u;
    next_u32();
    state_ += seed;
    next_u32();
  }

  uint32_t next_u32() {
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  // Uniform real in [0, 1], both ends included.
  double randf() { return static_cast<double>(next_u32()) / 4294967295.0; }
  // Uniform real between from and to.
  double randf_range(double from, double to) { return from + (to - from) * randf(); }
  // Uniform whole number in [from, to], both ends included (limits may come in either order).
  int64_t randi_range(int64_t from, int64_t to) {
    if (from > to) {
      const int64_t t = from;
      from = to;
      to = t;
    }
    const uint64_t span = static_cast<uint64_t>(to) - static_cast<uint64_t>(from) + 1u;
    if (span == 0) return static_cast<int64_t>(next_u64());
    // Rejection sampling keeps every value equally likely.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    do {
      r = next_u64();
    } while (r >= limit);
    return static_cast<int64_t>(static_cast<uint64_t>(from) + r % span);
  }
  uint64_t next_u64() { return (static_cast<uint64_t>(next_u32()) << 32u) | next_u32(); }

  uint64_t state() const { return state_; }
  void set_state(uint64_t s) { state_ = s; }

 private:
  uint64_t state_ = 0;
  uint64_t inc_ = 1;
};

}  // namespace engine
