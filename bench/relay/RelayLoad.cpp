// The relay benchmark's run, from the services' start to the relay's drain.
#include "bench/relay/RelayLoad.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BuildEnvironment.h"
#include "bench/BenchOut.h"
#include "bench/relay/CrewHunts.h"
#include "bench/relay/RelayBench.h"
#include "bench/relay/RelayPlayers.h"
#include "bench/relay/RelayProcesses.h"
#include "engine/data/Json.h"
#include "engine/net/HttpClient.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/WildLife.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_room_server.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCa.h"

namespace tavrik::bench_relay {
namespace {

// Goes two levels up from the running binary, so a binary at /b/bench/x gives /b. When the link
// cannot be read the path is empty, and so is the result.
std::string build_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path().string();
}

// Sends one POST and waits for it on this thread, for at most 15 s. An unfinished call, a failed
// one and any status but 200 all give nullopt, so the caller sees a single kind of failure.
std::optional<Json> post_json(engine::HttpClient& client, const std::string& url, const engine::HttpHeaders& headers,
                              const Json& body) {
  auto call = client.send({"POST", url, headers, engine::dump_json(body), 10.0});
  const int64_t until = now_us() + 15000000;
  while (!call->done() && now_us() < until) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!call->done() || !call->response().ok || call->response().status != 200) return std::nullopt;
  return engine::parse_json(call->response().body);
}

}  // namespace

// Setup, traffic and drain run in order here, and a setup step that fails returns at once with
// rep.error set. Locals are destroyed in reverse order, so the scratch folder is removed after
// whatever was declared below it, and the echo child is ended after that.
Report run_load() {
  Report rep;
  const std::string build = build_dir();
  const std::string services_bin = build + "/services/tavrik_local_services";
  std::error_code ec;
  // The relay child is this same binary started again with --relay-child, so its own path must be
  // known.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (!std::filesystem::exists(services_bin) || self.empty()) {
    rep.error = "build tavrik_local_services first (" + build + ")";
    return rep;
  }
  const std::string base(BuildEnvironment::WEBSITE_BASE_URL);
  const size_t colon = base.rfind(':');
  // The local services are started on the port named in this base, so a base elsewhere leaves
  // nothing here to start.
  if (base.rfind("https://127.0.0.1:", 0) != 0 || colon == std::string::npos) {
    rep.error = "this build's website base is not local HTTPS: " + base;
    return rep;
  }
  const int services_port = std::atoi(base.c_str() + colon + 1);
  if (!tavrik_test::openssl_available()) {
    rep.error = "the openssl tool is not installed";
    return rep;
  }

  // The raw echo first, before this process holds sockets or threads.
  const int echo_port = free_port(SOCK_DGRAM);
  // The echo ends by itself after this many seconds even if no signal reaches it. A warm-up of 5
  // and a window of 60 give 185, which leaves 120 for the setup and the tail.
  const double run_bound = g_options.warmup + g_options.seconds + 120;
  const pid_t echo_pid = ::fork();
  // run_echo never returns, so the child does not go on into the setup below or run the guards
  // that belong to the parent.
  if (echo_pid == 0) run_echo(echo_port, run_bound);
  // Ends the echo on each way out of run_load, the early returns included, and waits for it so
  // that no zombie is left.
  struct EchoGuard {
    pid_t pid;
    ~EchoGuard() {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
    }
  } echo_guard{echo_pid};

  // A folder with the run's CA, the server secret, the admin key and the hunts' user data.
  std::filesystem::create_directories(tavrik::bench_out::root(), ec);
  // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
  // real folder name afterwards.
  std::string pattern = (tavrik::bench_out::root() / "relay-load-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    rep.error = "no scratch folder under bench-out";
    return rep;
  }
  const std::string dir = pattern;
  // Removes the folder, with the secret and the key in it, on each return from here on. The error
  // code overload keeps a failed removal from throwing out of a destructor.
  struct DirGuard {
    std::string d;
    ~DirGuard() {
      std::error_code e;
      std::filesystem::remove_all(d, e);
    }
  } dir_guard{dir};
  // The folder is made and put into the environment before the hunts are made, so that whatever
  // reads the variable from then on finds this run's folder and not the user's own.
  std::filesystem::create_directories(dir + "/user", ec);
  ::setenv("TAVRIK_USER_DIR", (dir + "/user").c_str(), 1);

  CrewHunts hunts;
  if (!hunts.make()) {
    rep.error = "the crew's hunts did not start (build tavrik_resources)";
    return rep;
  }
  // send_control() copies the member hunt's latest control for each packet it sends, so there must
  // be one before traffic starts.
  if (hunts.member->room->controls == 0) {
    rep.error = "the member hunt sent no control packet";
    return rep;
  }
  Traffic traffic;
  traffic.hunts = &hunts;
  // Controls made while the hunts were starting are taken off the total at the end: 3 now and 603
  // then give 600.
  const int64_t controls_before = hunts.member->room->controls;

  tavrik_test::TestCa ca;
  if (!ca.make(dir)) {
    rep.error = "the test CA could not be made";
    return rep;
  }
  // Keeps only the letters and digits among the random bytes, so the text can stand in a file or
  // an HTTP header without quoting. Under the C locale 62 of 256 byte values pass, so about four
  // bytes are read for each character.
  auto random_text = [](size_t n) {
    std::string s;
    std::ifstream in("/dev/urandom", std::ios::binary);
    while (s.size() < n) {
      const int c = in.get();
      if (std::isalnum(c)) s.push_back(static_cast<char>(c));
    }
    return s;
  };
  const std::string secret = random_text(56);
  const std::string admin_key = random_text(32);
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // child process is told to read it.
  std::ofstream(dir + "/secret") << secret << "\n";
  std::ofstream(dir + "/admin") << admin_key << "\n";

  tavrik_test::ChildProcess services;
  services.start(services_bin,
                 {"--port", std::to_string(services_port), "--server", SERVER_ID, "--secret-file", dir + "/secret",
                  "--admin-key-file", dir + "/admin", "--tls-cert", ca.certificate_file, "--tls-key", ca.key_file},
                 {}, dir + "/services.out", dir + "/services.err");
  // The relay is given these services as its API base, so it is started only after they report
  // that they listen.
  if (!services.wait_for_text(false, 10,
                              [](const std::string& o) { return o.find("listening") != std::string::npos; })) {
    rep.error =
        "the local services did not start on port " + std::to_string(services_port) + ": " + services.read(true);
    return rep;
  }

  // The ENet links use the UDP port and the WebSocket links the TCP one.
  const int udp = free_port(SOCK_DGRAM);
  const int web = free_port(SOCK_STREAM);
  tavrik_test::ChildProcess server;
  // The child writes its frame times to the frames path, and its throttle counts beside it, when
  // its loop ends. The drain file is only named here; it is written after the traffic.
  server.start(self, {"--relay-child", dir + "/frames"},
               {{"GAME_SERVER_ENVIRONMENT", std::string(BuildEnvironment::ENVIRONMENT)},
                {"GAME_SERVER_PORT", std::to_string(udp)},
                {"GAME_SERVER_WEB_PORT", std::to_string(web)},
                {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
                {"GAME_SERVER_API_BASE_URL", base},
                {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", dir + "/secret"},
                {"GAME_SERVER_ID", SERVER_ID},
                {"GAME_SERVER_PUBLIC_ENDPOINT", "enet://127.0.0.1:" + std::to_string(udp)},
                {"GAME_SERVER_CA_BUNDLE", ca.ca_file},
                {"GAME_SERVER_DRAIN_FILE", dir + "/drain"}},
               dir + "/server.out", dir + "/server.err");
  // Waits for an accepted heartbeat before any allocation is asked for, since the allocations name
  // this server's id.
  if (!server.wait_for_text(false, 15, [](const std::string& o) {
        return o.find("ORVANE_SERVER_REGISTRY | heartbeat_ok") != std::string::npos;
      })) {
    rep.error = "the server did not come online: " + server.read(true);
    return rep;
  }

  const RoomServerSettings settings = OrvaneRoomServer::default_settings();
  const std::string game_key = settings.game_key;
  // The allocation, the WebSocket subprotocol and the hello all use this one string, built from
  // the room server's own default settings.
  const std::string protocol = P::protocol_string(game_key, settings.protocol);
  engine::HttpClient::Options http_options;
  http_options.ca_file = ca.ca_file;
  engine::HttpClient http(http_options);

  // Players: relay crews, then echo crews of the same shape.
  std::vector<std::unique_ptr<Sim>> sims;
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < g_options.rooms; ++r) {
      for (int i = 0; i < ROOM_SIZE; ++i) {
        auto s = std::make_unique<Sim>();
        s->room = r;
        s->seat = i;
        s->relay = pass == 0;
        // Transports alternate by room and seat: room 0 has its host on ENet and seat 1 on
        // WebSocket, room 1 the reverse. take_state() counts the states of odd rooms as WebSocket
        // ones, so it depends on this rule.
        s->websocket = s->relay && (r + i) % 2 == 1;
        sims.push_back(std::move(s));
      }
    }
  }
  // Takes what arrives while the players are seated and while they leave, which keeps it out of
  // the report.
  PathStats warm_relay, warm_raw;
  // Hands each waiting message to take() with its own arrival time. Players whose link is not made
  // yet are skipped.
  auto poll_all = [&](PathStats& relay_stats, PathStats& raw_stats) {
    std::string text;
    for (auto& s : sims) {
      if (!s->link) continue;
      s->link->poll();
      while (s->link->next(text)) take(*s, text, s->relay ? relay_stats : raw_stats, traffic, now_us());
      // A transport that closes after admission counts as a drop. A reason already given by the
      // relay's error or ended packet is kept, because dropped is set by then.
      if (s->relay && s->joined && !s->dropped && s->link->closed()) {
        s->dropped = true;
        s->drop_reason = "transport closed";
      }
    }
  };
  // Keeps polling all the players while one of them is waited for, so those already seated stay
  // served. The condition is tested once more after the time is up.
  auto wait_until = [&](double seconds, auto done) {
    const int64_t until = now_us() + static_cast<int64_t>(seconds * 1e6);
    while (now_us() < until) {
      poll_all(warm_relay, warm_raw);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  };

  // Seats: hosts first (a room exists once its host is in), then the rest.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& s : sims) {
      // The first pass takes hosts only, the second members only; echo clients are connected
      // further down.
      if (!s->relay || (pass == 0) != s->host()) continue;
      // Each room has its own block of account ids. With a ROOM_SIZE of 4, room 2 has its host at
      // 1008 and its seat 3 at 1011.
      const int64_t host_account = 1000 + s->room * ROOM_SIZE;
      const int64_t me = host_account + s->seat;
      Json spec = Json::object();
      spec["lobby_id"] = "bench-lobby-" + std::to_string(s->room);
      spec["account_id"] = me;
      spec["display_name"] = "Bench " + std::to_string(s->room) + "." + std::to_string(s->seat);
      spec["host_account_id"] = host_account;
      spec["max_players"] = ROOM_SIZE;
      spec["server_id"] = SERVER_ID;
      spec["game_key"] = game_key;
      spec["protocol_version"] = protocol;
      auto a = post_json(http, base + "/api/local/admin/allocations", {{"X-Local-Admin-Key", admin_key}}, spec);
      if (!a) {
        rep.error = "an allocation could not be made";
        return rep;
      }
      if (s->websocket) s->link = std::make_unique<WsLink>(web, protocol);
      else s->link = std::make_unique<EnetLink>(udp);
      Sim* raw = s.get();
      if (!wait_until(5, [&] { return raw->link->open(); })) {
        rep.error = "a player could not connect";
        return rep;
      }
      const Json* ticket = engine::find_key(*a, "ticket");
      s->link->send(
          P::encode(P::hello(protocol, ticket ? engine::text_or(*ticket, "ticket", "") : "",
                             engine::text_or(*a, "allocation_id", ""), engine::text_or(*a, "allocation_token", ""))));
      // take() sets joined and player_id together when the joined packet arrives, so the id is
      // valid once this wait succeeds.
      if (!wait_until(5, [&] { return raw->joined || raw->dropped; }) || raw->dropped) {
        rep.error = "a player was not admitted: " + raw->drop_reason;
        return rep;
      }
      // The relay names a control's sender by its player id. Without this entry take() could not
      // find the seat and would count the control as misrouted.
      traffic.seat_of[{s->room, s->player_id}] = s->seat;
    }
  }
  for (auto& s : sims) {
    if (s->relay) continue;
    s->link = std::make_unique<EnetLink>(echo_port);
    Sim* raw = s.get();
    if (!wait_until(5, [&] { return raw->link->open(); })) {
      rep.error = "an echo client could not connect";
      return rep;
    }
    // The echo has no admission: this first packet tells it the peer's room and seat, and no
    // answer is awaited.
    s->link->send("J " + std::to_string(s->room) + " " + std::to_string(s->seat));
  }
  rep.players = g_options.rooms * ROOM_SIZE;

  // Traffic: warm-up, the measured window, then a tail for what is in flight.
  const int64_t start = now_us();
  const int64_t window_start = start + static_cast<int64_t>(g_options.warmup * 1e6);
  const int64_t window_end = window_start + static_cast<int64_t>(g_options.seconds * 1e6);
  // For these 2 s nothing new is sent, but arrivals are still taken, so a message sent late in the
  // window can still be counted.
  const int64_t tail_end = window_end + 2000000;
  for (size_t k = 0; k < sims.size(); ++k) {
    Sim& s = *sims[k];
    const int64_t period = s.host() ? STATE_PERIOD_US : ACTION_PERIOD_US;
    // Sim 3 starts 23757 µs in, if its period is longer than that, so the players do not all send
    // in the same pass.
    s.next_send = start + static_cast<int64_t>((k * 7919) % static_cast<size_t>(period));  // spread the phases
    s.next_ping = start + PING_PERIOD_US;
    // Fixed seeds give each player the same sequence of random draws in every run.
    s.rng.set_seed(k + 1);
    s.frame_at = start;
    s.next_frame = s.next_send;
    s.next_press = start + s.rng.randi_range(PRESS_MIN_US, PRESS_MAX_US);
  }
  int64_t next_hunt_step = start;
  bool window_open = false;
  int64_t cpu_at_start = 0, echo_cpu_at_start = 0;
  for (;;) {
    const int64_t t = now_us();
    if (!window_open && t >= window_start) {
      window_open = true;
      cpu_at_start = process_cpu_ns(server.pid());
      echo_cpu_at_start = process_cpu_ns(echo_pid);
    }
    // A window_s of 0 marks the window as not closed yet, so this runs once. The length is the
    // time really elapsed, because a pass may come late and the CPU readings cover that extra time
    // too.
    if (window_open && t >= window_end && rep.window_s == 0) {
      rep.window_s = static_cast<double>(t - window_start) / 1e6;
      rep.server_cpu_ns = process_cpu_ns(server.pid()) - cpu_at_start;
      rep.echo_cpu_ns = process_cpu_ns(echo_pid) - echo_cpu_at_start;
      // Memory is read while the child is alive, as its /proc entry goes away with it.
      rep.rss_kb = status_kb(server.pid(), "VmRSS");
      rep.hwm_kb = status_kb(server.pid(), "VmHWM");
    }
    if (t >= tail_end) break;
    // The hunts keep their 60 Hz (a late loop catches up by a few steps, then lets time go).
    for (int k = 0; k < 3 && t >= next_hunt_step; ++k) {
      // The controls that arrived before this step are then marked as taken in, so the next state
      // sent for their room is credited with carrying them.
      hunts.step();
      traffic.hunt_stepped();
      next_hunt_step += HUNT_STEP_US;
    }
    // Ten steps late, three are run and seven remain, so the schedule jumps to now. Five late
    // leaves two, which later passes make up.
    if (t - next_hunt_step > 4 * HUNT_STEP_US) next_hunt_step = t;
    if (t < window_end) {
      for (auto& sp : sims) {
        Sim& s = *sp;
        if (!s.link || s.dropped) continue;
        // The flag is stored with each message sent, so an arrival is judged by when its message
        // left and not by when it came in.
        const bool in_window = t >= window_start;
        PathStats& stats = s.relay ? rep.relay : rep.raw;
        // A state is owed to each member of the room and a control to the host alone: with a
        // ROOM_SIZE of 4 that is 3 deliveries against 1.
        auto count_send = [&](bool sent) {
          if (sent) {
            if (in_window) stats.expected += s.host() ? ROOM_SIZE - 1 : 1;
            if (in_window && s.host()) stats.expected_states += ROOM_SIZE - 1;
            if (in_window && s.host() && s.websocket) stats.expected_states_ws += ROOM_SIZE - 1;
          } else if (in_window) {
            ++stats.send_failures;
          }
        };
        if (s.host() && t >= s.next_send) {
          count_send(send_state(s, traffic, stats, now_us(), in_window));
          // Like the room session's clock, which starts again from 0 at each
          // send: a late send never brings the next one closer.
          s.next_send = t + STATE_PERIOD_US;
        }
        if (!s.host() && t >= s.next_frame) {
          // One member frame: a press since the last, then the hunt's steps,
          // each advancing the step clock; the send gate lets one packet out.
          if (t >= s.next_press) {
            // The press stays queued until a control is really sent, so a closed gate delays it.
            // Two presses before one send become one.
            s.bite_queued = true;
            s.next_press = t + s.rng.randi_range(PRESS_MIN_US, PRESS_MAX_US);
          }
          s.step_backlog_us += static_cast<double>(t - s.frame_at);
          s.frame_at = t;
          ++s.frame;
          // Real time is turned into whole steps and the rest is kept: a frame lasting 1.2 steps
          // runs one and leaves 0.2 for the next.
          for (int k = 0; k < MEMBER_MAX_STEPS && s.step_backlog_us >= HUNT_STEP_US; ++k) {
            s.step_backlog_us -= HUNT_STEP_US;
            s.send_clock += HUNT_STEP_US / 1e6;
            const int64_t ms = t / 1000;
            const bool gate_open = g_options.ungated_members || s.gate.ready(ms, s.frame);
            // The clock keeps adding up while the gate is closed, so the control goes out on the
            // first step that finds it open.
            if (s.send_clock >= tavrik::BeachGame::CONTROL_PERIOD && gate_open) {
              s.send_clock = 0;
              s.gate.sent(ms, s.frame);
              count_send(send_control(s, traffic, stats, now_us(), in_window));
            }
          }
          if (s.step_backlog_us >= HUNT_STEP_US) s.step_backlog_us = 0;  // time beyond the steps is dropped
          s.next_frame = t + s.rng.randi_range(MEMBER_FRAME_MIN_US, MEMBER_FRAME_MAX_US);
        }
        // Only relay players ping. The echo would pass a ping on to the room like any other
        // packet.
        if (s.relay && t >= s.next_ping) {
          s.link->send(P::encode(P::ping()));
          s.next_ping += PING_PERIOD_US;
        }
      }
    }
    poll_all(rep.relay, rep.raw);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Drops are counted before the links are closed, because the polling after that would mark the
  // players who leave as dropped too.
  for (auto& s : sims) {
    if (s->relay && s->dropped) {
      ++rep.dropped;
      rep.drop_reasons.push_back(std::to_string(s->room) + "." + std::to_string(s->seat) + " " + s->drop_reason);
    }
  }
  rep.applies = traffic.applies;
  rep.apply_us = traffic.apply_us;
  rep.apply_max_us = traffic.apply_max_us;
  rep.parses = traffic.parses;
  rep.parse_us = traffic.parse_us;
  rep.controls_made = hunts.member->room->controls - controls_before;
  rep.crew_fish = hunts.host->game->ecosystem->fish.size();
  rep.crew_wildlife = hunts.host->game->wildlife->actors.size();

  // Leave, then drain the server: with no players left it ends at once.
  for (auto& s : sims) s->link->close();
  // The condition never holds, so this simply polls for half a second to let the disconnects go
  // out.
  wait_until(0.5, [] { return false; });
  sims.clear();
  std::ofstream(dir + "/drain") << "now";
  // The child writes its files after its loop ends, so they are read only once it has exited.
  const auto code = server.wait(15);
  if (code != 0) rep.error = "the server did not end its drain with exit code 0";
  {
    // If the file is missing, both counts keep their -1, which tells no reading from a reading of
    // zero.
    std::ifstream throttles(dir + "/frames.throttles");
    throttles >> rep.throttled_states >> rep.throttled_actions;
  }
  for (const FrameRecord& f : read_frames(dir + "/frames")) {
    // The child stamps its frames with now_us() as well, and this comparison relies on both
    // processes sharing that time base.
    if (f.at_us >= window_start && f.at_us < window_end) rep.frames.push_back(f);
  }
  if (rep.error.empty() && rep.frames.empty()) rep.error = "the relay wrote no frame times";
  services.signal(SIGTERM);
  services.wait(5);
  return rep;
}

}  // namespace tavrik::bench_relay
