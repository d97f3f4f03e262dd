#pragma once
// The counters of the counting allocator (AllocationCounter.h), on their own
// so that every file of a program can read them while exactly one file
// replaces operator new.
#include <atomic>

inline std::atomic<long long> g_allocations{0};
inline std::atomic<bool> g_counting{true};

namespace bench_alloc {
// Heap allocations made by `body()`, counted whether or not the caller was
// counting before; leaves `g_counting` as it found it.
template <typename Body>
long long allocations_in(Body&& body) {
  const bool was = g_counting.exchange(true);
  const long long before = g_allocations.load();
  body();
  const long long made = g_allocations.load() - before;
  g_counting = was;
  return made;
}
}  // namespace bench_alloc
