#pragma once
// What every part of the relay benchmark shares: the run's options, the
// traffic's periods and the room's shape, and the steady clock they all read.
#include <chrono>
#include <cstdint>

#include "engine/data/Json.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_room_server.h"

namespace tavrik::bench_relay {

using engine::Json;
using P = OrvaneRoomProtocol;

struct Options {
  double seconds = 120;
  int rooms = 8;
  double warmup = 3;
  // --ungated-members: members send whenever their step clock reaches 0.05 s,
  // without the hunt's send gate, for comparison.
  bool ungated_members = false;
};
inline Options g_options;

constexpr int64_t STATE_PERIOD_US = 100000;  // the room session's snapshot period
constexpr int64_t ACTION_PERIOD_US = 50000;  // the hunt's control period
constexpr int64_t PING_PERIOD_US = 3000000;
constexpr int64_t HUNT_STEP_US = 16667;  // the hunts' 60 Hz physics step
// A member's frames: jittered lengths, and at most this many steps a frame.
constexpr int64_t MEMBER_FRAME_MIN_US = 10000;
constexpr int64_t MEMBER_FRAME_MAX_US = 45000;
constexpr int MEMBER_MAX_STEPS = 8;
// One-shot bite presses, this far apart on each member.
constexpr int64_t PRESS_MIN_US = 450000;
constexpr int64_t PRESS_MAX_US = 900000;
constexpr int ROOM_SIZE = 4;
constexpr const char* SERVER_ID = "srv-bench";
constexpr double FRAME_MS = 1000.0 / OrvaneRoomServer::MAX_FRAMES_PER_SECOND;

inline int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tavrik::bench_relay
