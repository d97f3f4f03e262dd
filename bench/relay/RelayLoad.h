#pragma once
// The relay benchmark's run: the local services, the relay child and the raw
// echo started, the crews seated, the traffic through its warm-up, measured
// window and tail, and what it found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/relay/RelayPlayers.h"
#include "bench/relay/RelayProcesses.h"

namespace tavrik::bench_relay {

struct Report {
  std::string error;
  double window_s = 0;
  PathStats relay, raw;
  int64_t server_cpu_ns = 0, echo_cpu_ns = 0;
  int64_t rss_kb = 0, hwm_kb = 0;
  int dropped = 0;
  std::vector<std::string> drop_reasons;
  int players = 0;
  std::vector<FrameRecord> frames;  // the relay's frames inside the window
  int64_t applies = 0, apply_us = 0, apply_max_us = 0, parses = 0, parse_us = 0;
  int64_t controls_made = 0;
  size_t crew_fish = 0, crew_wildlife = 0;
  int64_t throttled_states = -1, throttled_actions = -1;  // over the whole run
};

Report run_load();

}  // namespace tavrik::bench_relay
