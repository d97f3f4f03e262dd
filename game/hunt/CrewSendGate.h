#pragma once
// When a member's control packet may leave for the host. The relay ignores an
// action that follows the sender's last accepted one too closely (timed on
// arrival), and a packet it ignores takes its bite request with it; so a
// member sends no closer than MIN_INTERVAL_MS on its own monotonic clock,
// twice the relay's spacing, whatever its frame times. A frame that runs
// several physics steps to catch up still sends one packet: two in one frame
// leave together and arrive together.
#include <cstdint>

namespace tavrik {

class CrewSendGate {
 public:
  static constexpr int64_t MIN_INTERVAL_MS = 50;

  // True when a packet may leave at `now_ms` in frame `frame`.
  bool ready(int64_t now_ms, uint64_t frame) const;
  // A packet left at `now_ms` in frame `frame`.
  void sent(int64_t now_ms, uint64_t frame);

 private:
  bool any_ = false;
  int64_t last_ms_ = 0;
  uint64_t last_frame_ = 0;
};

}  // namespace tavrik
