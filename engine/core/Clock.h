#pragma once
// Time sources, injectable so tests step time by hand.
#include <cmath>
#include <cstdint>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds from an arbitrary start; never goes back.
  virtual int64_t monotonic_ms() const = 0;
  virtual int64_t monotonic_us() const { return monotonic_ms() * 1000; }
  // Seconds since the Unix epoch (UTC), with fractions.
  virtual double wall_clock() const = 0;
  // Waits (the headless loop's frame pacing); a manual clock just advances.
  virtual void sleep_us(int64_t microseconds) = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t monotonic_ms() const override;
  int64_t monotonic_us() const override;
  double wall_clock() const override;
  void sleep_us(int64_t microseconds) override;
};

// The process-wide real clock.
Clock& system_clock();

// Time that moves only when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t start_us = 0, double wall_start = 1700000000.0)
      : now_us_(start_us), wall_start_(wall_start), start_us_(start_us) {}
  int64_t monotonic_ms() const override { return now_us_ / 1000; }
  int64_t monotonic_us() const override { return now_us_; }
  double wall_clock() const override { return wall_start_ + double(now_us_ - start_us_) / 1e6; }
  void sleep_us(int64_t microseconds) override { advance_us(microseconds); }

  void advance_us(int64_t us) {
    if (us > 0) now_us_ += us;
  }
  void advance_ms(int64_t ms) { advance_us(ms * 1000); }
  void advance_seconds(double s) {
    if (s > 0) now_us_ += std::llround(s * 1e6);
  }
  void set_wall_clock(double seconds) {
    wall_start_ = seconds;
    start_us_ = now_us_;
  }

 private:
  int64_t now_us_;
  double wall_start_;
  int64_t start_us_;
};

}  // namespace engine
