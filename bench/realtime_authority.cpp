// Load on the realtime remote-call authority: the dots game (one dot per
// player, a full snapshot to each player at 30 Hz and a delta in between, so
// a state message every 60 Hz server frame) in a server process of its own,
// with 32 players on loopback each sending an input every 60th of a second
// and a ping ten times a second. In the same run the same player traffic
// goes through a raw ENet echo (a child process that returns each packet to
// its sender on the same channel, unparsed) as the transport's own cost.
//
// Reported: the ping round trip through the authority and through the echo
// (p50/p99) and their difference, the authority-added round trip; the
// server's CPU per message (each message received or sent counts once) and
// in % of a core; messages per CPU-second against the echo's; snapshots and
// deltas each player received per second. Loopback only; stops by itself.
//
// Run:
//   cmake --build --preset dev --target bench_realtime_authority
//   build/dev/bench/bench_realtime_authority --seconds 20 --clients 32
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "engine/net/EnetHost.h"
#include "sdk/orvane_realtime_protocol.h"
#include "sdk/orvane_realtime_transport.h"
#include "sdk/orvane_remote_call_authority.h"
#include "tests/sdk/realtime/DotsGame.h"

using engine::Json;

namespace {

// Set once by `take_flags` before the benchmark starts, then only read. `seconds` and `warmup`
// apply to each of the two paths in turn, not to the run as a whole.
struct Options {
  double seconds = 20;
  double warmup = 3;
  int clients = 32;
};
Options g_options;

// Integer division gives 16666 us, a hair under a true 60th of a second. Server and players share
// the constant, so both keep the same pace; `FRAME_MS` is the unrounded length and serves only the
// printed target.
constexpr int64_t FRAME_US = 1000000 / 60;  // the server's frame and the players' input period
constexpr int64_t PING_PERIOD_US = 100000;
constexpr double FRAME_MS = 1000.0 / 60.0;

int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleep_us(int64_t us) {
  if (us <= 0) return;
  // Splits the time because `tv_nsec` must stay below one second: 1500000 us becomes 1 s and
  // 500000000 ns.
  timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
  ::nanosleep(&ts, nullptr);
}

// Binds to port 0 so that the kernel picks a free port, reads the number back and releases the
// socket for the server to bind. `type` has to match the server's own socket, which is UDP for
// ENet. Returns 0 when the bind fails.
int free_port(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return 0;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// CPU time of a process (all its threads), in nanoseconds.
int64_t process_cpu_ns(pid_t pid) {
  // The first number in schedstat is the time spent on the CPU. If the file can't be read, `ns`
  // stays 0 and the report's per-core figures fall back to 0 through their guards.
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

double percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<size_t>(
      std::min<double>(static_cast<double>(v.size() - 1), std::floor(p * static_cast<double>(v.size() - 1) + 0.5)));
  return static_cast<double>(v[i]) / 1000.0;
}

// The handler does nothing but set this flag, which is all a signal handler may do without care.
// The server loops test it and leave by their normal path, so the exit status can be 0.
volatile std::sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }

// Waits for the network until `until_us`, handling what arrives as it comes.
template <typename Poll>
void serve_until(int64_t until_us, Poll poll) {
  for (;;) {
    // Poll timeouts are whole milliseconds, so a wait of 16666 us first polls for up to 16 ms. The
    // last part under 1 ms is slept off, since a timeout of 0 would spin, and one final poll picks
    // up what came in meanwhile.
    const int64_t left = until_us - now_us();
    if (left <= 0 || g_stop) return;
    if (left < 1000) {
      sleep_us(left);
      poll(0);
      return;
    }
    poll(static_cast<int>(left / 1000));
  }
}

// The dots game on the remote-call authority, on a transport the server
// opened itself; the game admits every player (no website in this run).
[[noreturn]] void run_authority(int port) {
  std::signal(SIGTERM, on_term);
  OrvaneRealtimeTransport transport;
  // `_exit` ends the forked child without running the exit handlers or flushing the stdio buffers
  // it inherited from the benchmark process. The 64 places match the configured capacity and the
  // upper limit of `--clients`.
  if (!transport.create_server("127.0.0.1", port, 64)) ::_exit(3);
  engine::SceneTree tree;
  auto* root = tree.set_current_scene(std::make_unique<engine::Node>("Main"));
  auto* authority = root->emplace_child<OrvaneRemoteCallAuthority>();
  authority->set_output([](bool, std::string_view) {});
  // `game_key` and `protocol_version` are the same strings the players put in their admission
  // request in `run_path`; change them together.
  authority->configure(Json{{"server_id", "bench-srv"},
                            {"game_key", "dots"},
                            {"protocol_version", "dots-rt-v1"},
                            {"capacity", 64},
                            {"heartbeat_enabled", false}});
  authority->use_transport(&transport);
  dots::DotsGame game;
  game.send_snapshot = [authority](int64_t p, const Json& s) { authority->send_snapshot(p, s); };
  game.send_delta = [authority](int64_t p, const Json& s) { authority->send_delta(p, s); };
  game.send_event = [authority](int64_t p, const Json& s) { authority->send_reliable_event(p, s); };
  // Admission goes through in two steps: the request is answered at once with an allocation made
  // from the peer id, such as "bench-7" for peer 7, and the player joins the game only when
  // `admission_accepted` fires.
  authority->admission_requested.connect([authority](int64_t p, const Json&) {
    authority->accept_admission(
        p, Json{{"allocation_id", "bench-" + std::to_string(p)}, {"account_id", p}, {"lobby_id", "bench"}});
  });
  authority->admission_accepted.connect([&game](int64_t p, const Json&) { game.join(p); });
  authority->peer_session_disconnected.connect([&game](int64_t p, const Json&) { game.leave(p); });
  authority->input_received.connect([&game](int64_t p, const Json& in) { game.input(p, in); });
  int64_t next = now_us();
  while (!g_stop) {
    // The next frame is counted from the schedule, not from the current time, so a late frame
    // doesn't shift those after it. When the server is already behind, `serve_until` returns
    // without polling, and the poll at the end of the loop still serves the network.
    next += FRAME_US;
    serve_until(next, [&](int timeout_ms) { transport.poll(timeout_ms); });
    tree.step_frame(1.0 / 60.0);
    game.tick();
    transport.poll(0);  // sends the frame's states now
  }
  transport.close();
  ::_exit(0);
}

// The raw ENet echo: every packet back to its sender, same channel, unparsed.
[[noreturn]] void run_echo(int port) {
  std::signal(SIGTERM, on_term);
  engine::EnetHost host;
  engine::EnetHost::Options o;
  o.channels = OrvaneRealtimeProtocol::CHANNEL_COUNT;
  o.max_packet_bytes = static_cast<size_t>(OrvaneRealtimeProtocol::MAX_PACKET_BYTES) + 1;
  if (!host.create_server("127.0.0.1", port, 64, o)) ::_exit(3);
  engine::EnetHost::Packet p;
  while (!g_stop) {
    // Waits at most 10 ms, so a stop request is noticed soon even with no traffic. All waiting
    // packets are then queued back before one flush sends them.
    host.poll(10);
    while (host.get_packet(p)) host.send_on(p.peer, p.channel, p.data, p.channel == 0);
    host.flush();
  }
  host.close();
  ::_exit(0);
}

// One simulated player. `next_input` and `next_ping` are due times on the steady clock in
// microseconds, and both sequences start at 1 because they are incremented before use.
struct Player {
  OrvaneRealtimeTransport link;
  bool open = false;
  bool closed = false;
  int64_t next_input = 0;
  int64_t next_ping = 0;
  int64_t input_sequence = 0;
  int64_t ping_sequence = 0;
  // Holds only pings sent within the measuring window and not yet answered. Sequences grow with
  // the sending time, so the first entry is also the oldest.
  std::map<int64_t, int64_t> pings;  // sequence -> sent at (us)
};

// The result of one path, seen from the players: `sent` is what goes into the server and
// `received` what comes out. An empty `error` means the run is usable.
struct PathStats {
  std::vector<int64_t> round_trip_us;
  int64_t sent = 0;      // messages sent by the players in the window
  int64_t received = 0;  // messages the players received in the window
  int64_t snapshots = 0, deltas = 0;
  // Each message counts as its text plus one byte.
  int64_t sent_bytes = 0, received_bytes = 0;
  int64_t server_cpu_ns = 0;
  double window_s = 0;
  int closed = 0;
  std::string error;
};

// Runs one server in a child process and all players in this one, on a single thread: connect,
// warm up, measure, then stop the child and check its exit status.
PathStats run_path(bool authority) {
  PathStats stats;
  const int port = free_port(SOCK_DGRAM);
  // The fork comes before any player exists, so the child inherits none of their sockets.
  const pid_t child = ::fork();
  if (child < 0) {
    stats.error = "fork failed";
    return stats;
  }
  if (child == 0) {
    // Neither server function returns, so the child never reaches the player code below.
    if (authority) run_authority(port);
    run_echo(port);
  }
  // Gives the child time to bind its port before the first connection attempt.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  std::vector<std::unique_ptr<Player>> players;
  bool in_window = false;
  for (int i = 0; i < g_options.clients; ++i) {
    auto pl = std::make_unique<Player>();
    // The handlers keep this raw pointer. It stays valid when the `unique_ptr` moves into the
    // vector, because the `Player` itself doesn't move.
    Player* me = pl.get();
    me->link.connected.connect([me](int64_t) { me->open = true; });
    me->link.disconnected.connect([me](int64_t) { me->closed = true; });
    me->link.received.connect([me, &stats, &in_window](int64_t, RealtimeMessage m, std::string_view text) {
      // Warm-up traffic is left out here just as it is on the sending side, so both counts cover
      // the same window.
      if (!in_window) return;
      ++stats.received;
      stats.received_bytes += static_cast<int64_t>(text.size()) + 1;
      if (m == RealtimeMessage::client_snapshot) ++stats.snapshots;
      if (m == RealtimeMessage::client_delta) ++stats.deltas;
      // The authority answers a ping with `client_pong`, while the echo returns the `server_ping`
      // itself. Accepting both lets one handler time either path.
      if (m == RealtimeMessage::client_pong || m == RealtimeMessage::server_ping) {
        auto payload = OrvaneRealtimeProtocol::parse_payload(text);
        if (!payload) return;
        const int64_t seq = OrvaneRealtimeProtocol::sequence_of(*payload, "sequence");
        auto it = me->pings.find(seq);
        // A sequence not in the map was sent during warm-up or already dropped as lost, so it
        // gives no sample.
        if (it == me->pings.end()) return;
        stats.round_trip_us.push_back(now_us() - it->second);
        me->pings.erase(it);
      }
    });
    me->link.create_client("127.0.0.1", port);
    players.push_back(std::move(pl));
  }
  auto poll_all = [&] {
    for (auto& pl : players) pl->link.poll();
  };
  // All players share ten seconds to connect. If one is still not open afterwards, the error set
  // below keeps the measuring loop from starting.
  const int64_t connect_deadline = now_us() + 10000000;
  while (now_us() < connect_deadline) {
    poll_all();
    bool all = true;
    for (auto& pl : players) all = all && pl->open;
    if (all) break;
    sleep_us(500);
  }
  const int64_t start = now_us();
  for (size_t i = 0; i < players.size(); ++i) {
    Player& pl = *players[i];
    if (!pl.open) {
      stats.error = "a player could not connect";
      break;
    }
    pl.link.send(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_admission,
                 OrvaneRealtimeProtocol::admission_request("ticket", "alloc-" + std::to_string(i), "token", "dots",
                                                           "dots-rt-v1", "live"));
    // Spread the players over the input and ping periods.
    pl.next_input = start + FRAME_US * static_cast<int64_t>(i) / g_options.clients;
    pl.next_ping = start + PING_PERIOD_US * static_cast<int64_t>(i) / g_options.clients;
  }

  const int64_t window_start = start + static_cast<int64_t>(g_options.warmup * 1e6);
  const int64_t window_end = window_start + static_cast<int64_t>(g_options.seconds * 1e6);
  int64_t cpu_at_start = 0;
  while (stats.error.empty()) {
    const int64_t t = now_us();
    if (!in_window && t >= window_start) {
      // The CPU reading is taken in the same pass that opens the window, so CPU time and message
      // counts cover the same span.
      in_window = true;
      cpu_at_start = process_cpu_ns(child);
    }
    if (t >= window_end) {
      stats.server_cpu_ns = process_cpu_ns(child) - cpu_at_start;
      // Uses the time at which the loop really saw the end, which may be slightly past the
      // requested length, so that rates divide by the span measured.
      stats.window_s = static_cast<double>(t - window_start) / 1e6;
      break;
    }
    for (auto& p : players) {
      Player& pl = *p;
      if (t >= pl.next_input) {
        // Braced lists are evaluated left to right, so `tick` reads the sequence already
        // incremented in the pair before it.
        const Json input{{"sequence", ++pl.input_sequence},
                         {"tick", pl.input_sequence},
                         {"input", Json{{"dx", 0.5}, {"dy", -0.25}}}};
        const std::string text = engine::dump_json(input);
        if (pl.link.send_text(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_input, text) && in_window) {
          ++stats.sent;
          stats.sent_bytes += static_cast<int64_t>(text.size()) + 1;
        }
        // Advancing by one period from the due time keeps the average at 60 a second. After a 50
        // ms stall the three inputs due go out in successive passes instead of being skipped.
        pl.next_input += FRAME_US;
      }
      if (t >= pl.next_ping) {
        const Json ping{{"sequence", ++pl.ping_sequence}, {"client_time_ms", t / 1000}};
        const std::string text = engine::dump_json(ping);
        if (pl.link.send_text(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_ping, text)) {
          if (in_window) {
            ++stats.sent;
            stats.sent_bytes += static_cast<int64_t>(text.size()) + 1;
            // Reads the clock again because `t` dates from the start of the pass and other players
            // may have been served since. The reply can't be missed: it is only handled later, in
            // `poll_all`.
            pl.pings[pl.ping_sequence] = now_us();
          }
        }
        // Unanswered pings older than a second are lost.
        while (!pl.pings.empty() && pl.pings.begin()->second < t - 1000000) pl.pings.erase(pl.pings.begin());
        pl.next_ping += PING_PERIOD_US;
      }
    }
    poll_all();
    // Keeps the loop from using a full core. The delay it adds to noticing a reply is in both
    // paths' round trips, so it largely cancels in the difference.
    sleep_us(100);
  }
  // Counted before the players are destroyed and the server is stopped, so only links lost during
  // the run are included.
  for (auto& pl : players) stats.closed += pl->closed ? 1 : 0;
  players.clear();
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  // An earlier error is kept, so a server that couldn't bind its port shows up as a player that
  // could not connect. A child ended by a signal counts as failed too.
  if (stats.error.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
    stats.error = authority ? "the authority process failed" : "the echo process failed";
  return stats;
}

void BM_RealtimeAuthorityLoad(benchmark::State& state) {
  PathStats echo, auth;
  for (auto _ : state) {
    echo = run_path(false);
    auth = run_path(true);
    // Only the authority's window is reported as the benchmark's time; the echo run and both
    // warm-ups are left out.
    state.SetIterationTime(auth.window_s);
  }
  for (const auto* s : {&echo, &auth}) {
    if (!s->error.empty()) {
      state.SkipWithError(s->error.c_str());
      return;
    }
  }
  const double auth_p50 = percentile(auth.round_trip_us, 0.50), auth_p99 = percentile(auth.round_trip_us, 0.99);
  const double echo_p50 = percentile(echo.round_trip_us, 0.50), echo_p99 = percentile(echo.round_trip_us, 0.99);
  // Messages in plus messages out, as the server handles them. For 89600 messages in a 20 s window
  // at 0.5 s of CPU, the figures below come to 179200 messages per CPU-second, 5.58 us per message
  // and 2.5 % of a core.
  auto messages = [](const PathStats& s) { return static_cast<double>(s.sent + s.received); };
  auto cpu_s = [](const PathStats& s) { return static_cast<double>(s.server_cpu_ns) / 1e9; };
  const double auth_per_core = cpu_s(auth) > 0 ? messages(auth) / cpu_s(auth) : 0;
  const double echo_per_core = cpu_s(echo) > 0 ? messages(echo) / cpu_s(echo) : 0;
  const double ratio = echo_per_core > 0 ? auth_per_core / echo_per_core : 0;
  auto us_per_msg = [&](const PathStats& s) { return messages(s) > 0 ? 1e6 * cpu_s(s) / messages(s) : 0.0; };
  auto pct = [&](const PathStats& s) { return s.window_s > 0 ? 100.0 * cpu_s(s) / s.window_s : 0.0; };
  // Player-seconds: 20 s with 32 players is 640, so 19200 snapshots make 30 a second for each
  // player.
  const double per_player_s = auth.window_s * g_options.clients;

  state.counters["auth_p99_ms"] = auth_p99;
  state.counters["echo_p99_ms"] = echo_p99;
  // The difference of the two p99 values, not the p99 of differences between single pings; the
  // pings of the two runs aren't paired.
  state.counters["added_p99_ms"] = auth_p99 - echo_p99;
  state.counters["auth_us_per_msg"] = us_per_msg(auth);
  state.counters["echo_us_per_msg"] = us_per_msg(echo);
  state.counters["per_core_ratio"] = ratio;

  std::printf(
      "\nRealtime authority load: the dots game, %d players, 60 Hz inputs, 30 Hz snapshots + 30 Hz deltas, "
      "10 Hz pings; %.1f s measured after %.1f s warm-up\n",
      g_options.clients, auth.window_s, g_options.warmup);
  std::printf("  round trip (ping)   authority p50 %6.2f ms  p99 %6.2f ms   echo p50 %6.2f ms  p99 %6.2f ms\n",
              auth_p50, auth_p99, echo_p50, echo_p99);
  std::printf("  authority-added     p50 %6.2f ms  p99 %6.2f ms  (target: p99 under one server frame, %.1f ms)\n",
              auth_p50 - echo_p50, auth_p99 - echo_p99, FRAME_MS);
  std::printf("  server CPU          authority %.2f %% of a core, %.2f us per message; echo %.2f %%, %.2f us\n",
              pct(auth), us_per_msg(auth), pct(echo), us_per_msg(echo));
  std::printf("  throughput per core authority %.0f msg/s, echo %.0f msg/s, ratio %.2f (target >= 0.5)\n",
              auth_per_core, echo_per_core, ratio);
  std::printf(
      "  messages            authority %lld in + %lld out (%.1f MB out), "
      "echo %lld in + %lld out (%.1f MB out)\n",
      static_cast<long long>(auth.sent), static_cast<long long>(auth.received),
      static_cast<double>(auth.received_bytes) / 1e6, static_cast<long long>(echo.sent),
      static_cast<long long>(echo.received), static_cast<double>(echo.received_bytes) / 1e6);
  std::printf(
      "  per player          %.1f snapshots/s, %.1f deltas/s; pings answered %zu (echo %zu); "
      "players closed %d (echo %d)\n",
      per_player_s > 0 ? static_cast<double>(auth.snapshots) / per_player_s : 0,
      per_player_s > 0 ? static_cast<double>(auth.deltas) / per_player_s : 0, auth.round_trip_us.size(),
      echo.round_trip_us.size(), auth.closed, echo.closed);
  std::fflush(stdout);
}

// Takes this program's own flags out of argv; false on a bad value.
bool take_flags(int& argc, char** argv) {
  // Arguments that aren't this program's own are moved forward and kept for the benchmark library.
  // `--seconds 5 --benchmark_format=json` leaves that last flag in `argv[1]` and `argc` at 2.
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](double lo, double hi, double& into) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      const double v = std::strtod(argv[++i], &end);
      // The whole argument must be a number, so "20s" fails. The `isfinite` test is needed because
      // NaN would pass both range comparisons.
      if (!end || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
      into = v;
      return true;
    };
    if (a == "--seconds") {
      if (!value(1, 3600, g_options.seconds)) return false;
    } else if (a == "--warmup") {
      if (!value(0, 60, g_options.warmup)) return false;
    } else if (a == "--clients") {
      double c = 0;
      // Parsed as a double like the others, so 2.5 has to be turned away explicitly.
      if (!value(1, 64, c) || std::trunc(c) != c) return false;
      g_options.clients = static_cast<int>(c);
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must run before the library sees the arguments, or `ReportUnrecognizedArguments` would reject
  // this program's own flags.
  if (!take_flags(argc, argv)) {
    std::fprintf(stderr,
                 "usage: bench_realtime_authority [--seconds 1..3600] [--clients 1..64] [--warmup 0..60] "
                 "[benchmark flags]\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  // Registered at run time because the name carries the parsed options. Seconds are cut to a whole
  // number in the name only: 2.5 shows as 2.
  const std::string name = "RealtimeAuthorityLoad/clients:" + std::to_string(g_options.clients) +
                           "/seconds:" + std::to_string(static_cast<int>(g_options.seconds));
  // One iteration is a full run of both paths, at least 46 s with the default options.
  // `UseManualTime` makes the library take the value given to `SetIterationTime`.
  benchmark::RegisterBenchmark(name.c_str(), BM_RealtimeAuthorityLoad)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kSecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
