// Load generator for the room relay with the game's own traffic: the local
// services command (HTTPS with a CA made for the run), the relay (the room
// server's scene and 30 Hz loop, run by this program in a child process so
// that every frame's work is timed) and simulated crews on loopback. Rooms
// of 4 (ENet and WebSocket players alternate within each room): each host
// sends, every 0.1 s, the capture of a real host hunt (a crew of four on the
// busy middle coast, written by the hunt's own capture code), each other
// member the "swim" control packet of a real member hunt as the hunt sends
// it: each member runs frames of jittered length (10 to 45 ms) with the
// hunt's 60 Hz steps inside them and sends when the hunt would (its 0.05 s
// step clock and its send gate: one packet a frame, 50 ms apart on its own
// clock); now and then a packet carries a one-shot bite press. Every received state is parsed as a member's room
// session does, and one member's hunt applies its room's states; every
// received control reaches the real host hunt through its action hook. In the
// same run the same traffic goes through a raw ENet echo (a child process
// that passes each packet along the same routes, unparsed) as the
// transport's own cost.
//
// Reported: the relay's work per frame (CPU per frame period and the frame's
// own time, mean and max); relay latency beside the raw echo's (p50/p99) and
// their difference, the relay-added latency; the crew path member → host →
// member (a control leaving a member, taken by the host hunt's next step,
// carried by the host's next state back to that member); server CPU per
// forwarded message and in % of a core; throughput per core against the raw
// echo's; the server's RSS; messages lost and players dropped; the relay's
// throttle drops by kind, and bite requests lost on the way. Runs for a
// bounded time, loopback only, and stops by itself.
//
// Run (full two-minute run; --seconds 20 for a quick check):
//   cmake --build --preset dev --target bench_room_relay tavrik_local_services tavrik_resources
//   ALSOFT_DRIVERS=null build/dev/bench/bench_room_relay --seconds 120 --rooms 8
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/relay/RelayBench.h"
#include "bench/relay/RelayLoad.h"
#include "bench/relay/RelayProcesses.h"

namespace tavrik::bench_relay {
namespace {

double percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())) - 1));
  return static_cast<double>(v[i]) / 1000.0;
}

void BM_RoomRelayLoad(benchmark::State& state) {
  Report rep;
  for (auto _ : state) {
    rep = run_load();
    state.SetIterationTime(rep.window_s);
  }
  if (!rep.error.empty()) {
    state.SkipWithError(rep.error.c_str());
    return;
  }
  const double relay_p50 = percentile(rep.relay.latency_us, 0.50);
  const double relay_p99 = percentile(rep.relay.latency_us, 0.99);
  const double raw_p50 = percentile(rep.raw.latency_us, 0.50);
  const double raw_p99 = percentile(rep.raw.latency_us, 0.99);
  const double trip_p50 = percentile(rep.relay.round_trip_us, 0.50);
  const double trip_p99 = percentile(rep.relay.round_trip_us, 0.99);
  const double server_cpu_s = static_cast<double>(rep.server_cpu_ns) / 1e9;
  const double echo_cpu_s = static_cast<double>(rep.echo_cpu_ns) / 1e9;
  const double cpu_percent = rep.window_s > 0 ? 100.0 * server_cpu_s / rep.window_s : 0;
  const double relay_per_core = server_cpu_s > 0 ? static_cast<double>(rep.relay.delivered) / server_cpu_s : 0;
  const double raw_per_core = echo_cpu_s > 0 ? static_cast<double>(rep.raw.delivered) / echo_cpu_s : 0;
  const double cpu_us_per_msg = rep.relay.delivered ? 1e6 * server_cpu_s / static_cast<double>(rep.relay.delivered) : 0;
  const double raw_us_per_msg = rep.raw.delivered ? 1e6 * echo_cpu_s / static_cast<double>(rep.raw.delivered) : 0;
  const int64_t lost = rep.relay.expected - rep.relay.delivered;
  const int64_t raw_lost = rep.raw.expected - rep.raw.delivered;
  double work_mean = 0, work_max = 0, step_mean = 0, step_max = 0;
  std::vector<int64_t> work_us;
  for (const FrameRecord& f : rep.frames) {
    work_us.push_back(f.cpu_us);
    work_mean += static_cast<double>(f.cpu_us);
    step_mean += static_cast<double>(f.step_us);
    work_max = std::max(work_max, static_cast<double>(f.cpu_us));
    step_max = std::max(step_max, static_cast<double>(f.step_us));
  }
  const double frames = static_cast<double>(rep.frames.size());
  work_mean = frames > 0 ? work_mean / frames / 1000.0 : 0;
  step_mean = frames > 0 ? step_mean / frames / 1000.0 : 0;
  work_max /= 1000.0;
  step_max /= 1000.0;
  auto mean_bytes = [](int64_t bytes, int64_t count) {
    return count ? static_cast<double>(bytes) / static_cast<double>(count) : 0.0;
  };

  state.counters["work_ms_mean"] = work_mean;
  state.counters["work_ms_max"] = work_max;
  state.counters["relay_p50_ms"] = relay_p50;
  state.counters["relay_p99_ms"] = relay_p99;
  state.counters["raw_p50_ms"] = raw_p50;
  state.counters["raw_p99_ms"] = raw_p99;
  state.counters["added_p50_ms"] = relay_p50 - raw_p50;
  state.counters["added_p99_ms"] = relay_p99 - raw_p99;
  state.counters["crew_p99_ms"] = trip_p99;
  state.counters["cpu_pct_core"] = cpu_percent;
  state.counters["cpu_us_per_msg"] = cpu_us_per_msg;
  state.counters["rss_mb"] = static_cast<double>(rep.rss_kb) / 1024.0;
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["dropped"] = rep.dropped;
  state.counters["throttled_states"] = static_cast<double>(rep.throttled_states);
  state.counters["throttled_actions"] = static_cast<double>(rep.throttled_actions);
  state.counters["bites_lost"] = static_cast<double>(rep.relay.bites_sent - rep.relay.bites_delivered);
  state.counters["per_core_ratio"] = raw_per_core > 0 ? relay_per_core / raw_per_core : 0;

  std::printf("\nRoom relay load: %d rooms x %d players (%d), %.1f s measured after %.1f s warm-up%s\n",
              g_options.rooms, ROOM_SIZE, rep.players, rep.window_s, g_options.warmup,
              g_options.ungated_members ? " (members without the send gate)" : "");
  std::printf(
      "  game traffic         host state %.0f bytes (a crew of %d, %zu fish, %zu wildlife) every %.0f ms; "
      "member control %.0f bytes every %.0f ms\n",
      mean_bytes(rep.relay.state_bytes, rep.relay.states_sent), ROOM_SIZE, rep.crew_fish, rep.crew_wildlife,
      STATE_PERIOD_US / 1000.0, mean_bytes(rep.relay.action_bytes, rep.relay.actions_sent), ACTION_PERIOD_US / 1000.0);
  std::printf(
      "  relay work per frame CPU mean %.3f ms, p99 %.3f ms, max %.3f ms; frame itself mean %.3f ms, max %.3f ms "
      "(%zu frames; target < 2 ms)\n",
      work_mean, percentile(work_us, 0.99), work_max, step_mean, step_max, rep.frames.size());
  {
    std::vector<FrameRecord> heaviest = rep.frames;
    std::sort(heaviest.begin(), heaviest.end(),
              [](const FrameRecord& a, const FrameRecord& b) { return a.cpu_us > b.cpu_us; });
    std::printf("    heaviest frames    ");
    for (size_t i = 0; i < heaviest.size() && i < 5; ++i) {
      std::printf(" %.3f ms at +%.1f s;", static_cast<double>(heaviest[i].cpu_us) / 1000.0,
                  static_cast<double>(heaviest[i].at_us - rep.frames.front().at_us) / 1e6);
    }
    std::printf("\n");
  }
  std::printf("  relay latency        p50 %7.2f ms  p99 %7.2f ms  (ENet receivers p99 %.2f, WebSocket p99 %.2f)\n",
              relay_p50, relay_p99, percentile(rep.relay.latency_enet_us, 0.99),
              percentile(rep.relay.latency_ws_us, 0.99));
  std::printf("  relay by kind        states p50 %.2f p99 %.2f ms, controls p50 %.2f p99 %.2f ms\n",
              percentile(rep.relay.latency_state_us, 0.50), percentile(rep.relay.latency_state_us, 0.99),
              percentile(rep.relay.latency_action_us, 0.50), percentile(rep.relay.latency_action_us, 0.99));
  std::printf("  raw ENet echo        p50 %7.2f ms  p99 %7.2f ms\n", raw_p50, raw_p99);
  std::printf("  relay-added          p50 %7.2f ms  p99 %7.2f ms  (target: p99 within one frame, %.1f ms)\n",
              relay_p50 - raw_p50, relay_p99 - raw_p99, FRAME_MS);
  std::printf(
      "  member->host->member relay p50 %.2f ms p99 %.2f ms, raw echo p50 %.2f ms p99 %.2f ms "
      "(%zu controls; target p99 < 100 ms)\n",
      trip_p50, trip_p99, percentile(rep.raw.round_trip_us, 0.50), percentile(rep.raw.round_trip_us, 0.99),
      rep.relay.round_trip_us.size());
  std::printf(
      "    of which            the wait at the host for its next state p50 %.2f ms p99 %.2f ms; the rest "
      "(both legs and the host hunt's step) relay p50 %.2f ms p99 %.2f ms, raw echo p50 %.2f ms p99 %.2f ms\n",
      percentile(rep.relay.host_hold_us, 0.50), percentile(rep.relay.host_hold_us, 0.99),
      percentile(rep.relay.round_trip_legs_us, 0.50), percentile(rep.relay.round_trip_legs_us, 0.99),
      percentile(rep.raw.round_trip_legs_us, 0.50), percentile(rep.raw.round_trip_legs_us, 0.99));
  std::printf("  server CPU           %.2f %% of a core (target < 5 %%), %.1f us per forwarded message\n", cpu_percent,
              cpu_us_per_msg);
  std::printf("  raw echo CPU         %.2f %% of a core, %.1f us per message\n",
              rep.window_s > 0 ? 100.0 * echo_cpu_s / rep.window_s : 0, raw_us_per_msg);
  std::printf("  throughput per core  relay %.0f msg/s, raw echo %.0f msg/s, ratio %.2f (target >= 1)\n",
              relay_per_core, raw_per_core, raw_per_core > 0 ? relay_per_core / raw_per_core : 0);
  std::printf("  server RSS           %.1f MiB (peak %.1f MiB)\n", static_cast<double>(rep.rss_kb) / 1024.0,
              static_cast<double>(rep.hwm_kb) / 1024.0);
  std::printf(
      "  messages             relay %lld delivered of %lld (lost %lld, misrouted %lld, send failures %lld); "
      "raw %lld of %lld (lost %lld); target: none lost\n",
      static_cast<long long>(rep.relay.delivered), static_cast<long long>(rep.relay.expected),
      static_cast<long long>(lost), static_cast<long long>(rep.relay.misrouted),
      static_cast<long long>(rep.relay.send_failures), static_cast<long long>(rep.raw.delivered),
      static_cast<long long>(rep.raw.expected), static_cast<long long>(raw_lost));
  std::printf("  relay losses by kind states %lld (from ENet hosts %lld, WebSocket hosts %lld), controls %lld\n",
              static_cast<long long>(rep.relay.expected_states - rep.relay.delivered_states),
              static_cast<long long>((rep.relay.expected_states - rep.relay.expected_states_ws) -
                                     (rep.relay.delivered_states - rep.relay.delivered_states_ws)),
              static_cast<long long>(rep.relay.expected_states_ws - rep.relay.delivered_states_ws),
              static_cast<long long>((rep.relay.expected - rep.relay.expected_states) -
                                     (rep.relay.delivered - rep.relay.delivered_states)));
  std::printf(
      "  member hunts         %lld states applied (mean %.3f ms, max %.3f ms), %lld parsed (mean %.3f ms); "
      "%lld control packets made\n",
      static_cast<long long>(rep.applies),
      rep.applies ? static_cast<double>(rep.apply_us) / 1000.0 / static_cast<double>(rep.applies) : 0.0,
      static_cast<double>(rep.apply_max_us) / 1000.0, static_cast<long long>(rep.parses),
      rep.parses ? static_cast<double>(rep.parse_us) / 1000.0 / static_cast<double>(rep.parses) : 0.0,
      static_cast<long long>(rep.controls_made));
  std::printf("  relay throttles      ignored %lld states (66 ms rule) and %lld actions (25 ms rule) over the run\n",
              static_cast<long long>(rep.throttled_states), static_cast<long long>(rep.throttled_actions));
  std::printf(
      "  bite requests        %lld sent by members with jittered frames (%.0f-%.0f ms), %lld reached the host, "
      "lost %lld (target: none)\n",
      static_cast<long long>(rep.relay.bites_sent), MEMBER_FRAME_MIN_US / 1000.0, MEMBER_FRAME_MAX_US / 1000.0,
      static_cast<long long>(rep.relay.bites_delivered),
      static_cast<long long>(rep.relay.bites_sent - rep.relay.bites_delivered));
  std::printf("  players dropped      %d\n", rep.dropped);
  for (const auto& r : rep.drop_reasons) std::printf("    %s\n", r.c_str());
  std::fflush(stdout);
}

// Takes this program's own flags out of argv; false on a bad value.
bool take_flags(int& argc, char** argv) {
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](double lo, double hi, double& into) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const double v = std::strtod(argv[++i], &end);
      if (!end || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
      into = v;
      return true;
    };
    if (a == "--seconds") {
      if (!value(1, 3600, g_options.seconds)) return false;
    } else if (a == "--warmup") {
      if (!value(0, 60, g_options.warmup)) return false;
    } else if (a == "--ungated-members") {
      g_options.ungated_members = true;
    } else if (a == "--rooms") {
      double r = 0;
      if (!value(1, 64, r)) return false;
      g_options.rooms = static_cast<int>(r);
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return true;
}

}  // namespace
}  // namespace tavrik::bench_relay

int main(int argc, char** argv) {
  using namespace tavrik::bench_relay;
  if (argc == 3 && std::string(argv[1]) == "--relay-child") return run_relay_child(argv[2]);
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!take_flags(argc, argv)) {
    std::fprintf(stderr,
                 "usage: bench_room_relay [--seconds 1..3600] [--rooms 1..64] [--warmup 0..60] [--ungated-members] "
                 "[benchmark flags]\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  const std::string name = "RoomRelayLoad/rooms:" + std::to_string(g_options.rooms) +
                           "/seconds:" + std::to_string(static_cast<int>(g_options.seconds));
  benchmark::RegisterBenchmark(name.c_str(), BM_RoomRelayLoad)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
