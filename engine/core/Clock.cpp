/*
 * Reads time from the standard library: the steady clock for intervals, which wall-clock changes
 * do not move, and the system clock for dates.
 */
#include "engine/core/Clock.h"

#include <chrono>
#include <thread>

namespace engine {

// Whole milliseconds, rounded down: 1999 us gives 1.
int64_t SystemClock::monotonic_ms() const { return monotonic_us() / 1000; }

int64_t SystemClock::monotonic_us() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double SystemClock::wall_clock() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep_us(int64_t microseconds) {
  if (microseconds > 0) std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

Clock& system_clock() {
  // Never deleted, so static destructors can still use it at exit.
  static SystemClock* c = new SystemClock();
  return *c;
}

}  // namespace engine
