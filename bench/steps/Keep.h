#pragma once
// Keeps a result the optimiser would otherwise drop, the way the benchmark
// library's DoNotOptimize does, so the step bodies in this folder build both
// into the benchmarks and into test programs that do not link that library.

namespace tavrik::bench_steps {

template <typename T>
inline void keep(const T& value) {
  asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace tavrik::bench_steps
