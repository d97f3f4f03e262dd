#pragma once
// Counting allocator for one benchmark program: include it in exactly one
// .cpp of the program (each bench/*.cpp is a program of its own). Benchmarks
// compare `g_allocations` before and after their timed calls; `g_counting`
// lets a benchmark count only inside the calls it cares about. Other files
// of the same program read the counters through AllocationCount.h.
#include <cstdlib>
#include <new>

#include "AllocationCount.h"

namespace bench_alloc {
// Kept out of line so the compiler does not pair malloc/free across the
// replaced operators and warn about a mismatch that is not there.
[[gnu::noinline]] inline void* take(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] inline void give(void* p) noexcept { std::free(p); }
}  // namespace bench_alloc

void* operator new(std::size_t size) { return bench_alloc::take(size); }
void* operator new[](std::size_t size) { return bench_alloc::take(size); }
void operator delete(void* p) noexcept { bench_alloc::give(p); }
void operator delete[](void* p) noexcept { bench_alloc::give(p); }
void operator delete(void* p, std::size_t) noexcept { bench_alloc::give(p); }
void operator delete[](void* p, std::size_t) noexcept { bench_alloc::give(p); }
