// Load generator for the room relay: the dedicated server binary, the local
// services command (HTTPS with a CA made for the run) and simulated crews on
// loopback. Rooms of 4: the host sends a 16 KiB "state" at 10 Hz, each other
// member a 512-byte "action" at 20 Hz, over ENet and WebSocket (transports
// alternate within each room). In the same run the same traffic goes through
// a raw ENet echo (a child process that passes each packet along the same
// routes, unparsed) as the transport's own cost.
//
// Reported: relay latency and the raw echo's (sender to receiver, p50/p99) and
// their difference, the relay-added latency; server CPU per forwarded message
// (one delivery to one player) and in % of a core; forwarding throughput per
// core against the raw echo's; the server's RSS; messages lost and players
// dropped. Runs for a bounded time, loopback only, and stops by itself.
//
// Run (full two-minute run; --seconds 20 for a quick check):
//   cmake --build build/dev --target bench_room_relay tavrik_server tavrik_local_services
//   build/dev/bench/bench_room_relay --seconds 120 --rooms 8
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BuildEnvironment.h"
#include "engine/data/Json.h"
#include "engine/net/EnetHost.h"
#include "engine/net/HttpClient.h"
#include "engine/net/WebSocketClient.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_room_server.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCa.h"

using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

struct Options {
  double seconds = 120;
  int rooms = 8;
  double warmup = 3;
};
Options g_options;

constexpr size_t STATE_BYTES = 16384;
constexpr size_t ACTION_BYTES = 512;
constexpr int64_t STATE_PERIOD_US = 100000;
constexpr int64_t ACTION_PERIOD_US = 50000;
constexpr int64_t PING_PERIOD_US = 3000000;
constexpr int ROOM_SIZE = 4;
constexpr const char* SERVER_ID = "srv-bench";
constexpr double FRAME_MS = 1000.0 / OrvaneRoomServer::MAX_FRAMES_PER_SECOND;

int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int free_port(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// CPU time of every thread of a process, in nanoseconds.
int64_t process_cpu_ns(pid_t pid) {
  int64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(tasks.c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    long long ns = 0;
    if (in >> ns) total += ns;
  }
  ::closedir(d);
  return total;
}

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM").
int64_t status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
  }
  return 0;
}

double percentile(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())) - 1));
  return static_cast<double>(v[i]) / 1000.0;
}

// ------------------------------------------------------------ the raw echo

std::atomic<bool> g_echo_stop{false};
void on_echo_signal(int) { g_echo_stop = true; }

// The raw ENet echo, run in a child process: the first packet of a peer
// names its room and seat; from then on the host's packets go to the other
// three seats and the others' packets to the host, as bytes.
[[noreturn]] void run_echo(int port, double limit_seconds) {
  std::signal(SIGTERM, on_echo_signal);
  engine::EnetHost host;
  engine::EnetHost::Options o;
  o.max_packet_bytes = P::MAX_PACKET_BYTES;
  if (!host.create_server("127.0.0.1", port, 256, o)) _exit(3);
  std::map<int64_t, std::pair<int, int>> seat_of;
  std::map<std::pair<int, int>, int64_t> peer_at;
  const int64_t until = now_us() + static_cast<int64_t>(limit_seconds * 1e6);
  engine::EnetHost::Packet p;
  while (!g_echo_stop && now_us() < until) {
    host.poll(10);  // returns as soon as a packet is whole
    while (host.get_packet(p)) {
      auto it = seat_of.find(p.peer);
      if (it == seat_of.end()) {
        int room = 0, seat = 0;
        if (std::sscanf(p.data.c_str(), "J %d %d", &room, &seat) == 2) {
          seat_of[p.peer] = {room, seat};
          peer_at[{room, seat}] = p.peer;
        }
        continue;
      }
      const auto [room, seat] = it->second;
      if (seat == 0) {
        for (int s = 1; s < ROOM_SIZE; ++s) {
          auto to = peer_at.find({room, s});
          if (to != peer_at.end()) host.send(to->second, p.data);
        }
      } else if (auto to = peer_at.find({room, 0}); to != peer_at.end()) {
        host.send(to->second, p.data);
      }
    }
    host.flush();
  }
  host.close();
  _exit(0);
}

// ------------------------------------------------------------ players

class Link {
 public:
  virtual ~Link() = default;
  virtual void poll() = 0;
  virtual bool open() const = 0;
  virtual bool closed() const = 0;
  virtual bool send(const std::string& text) = 0;
  virtual bool next(std::string& text) = 0;
  virtual void close() = 0;
};

class EnetLink final : public Link {
 public:
  explicit EnetLink(int port) {
    host_.create_client(1);
    peer_ = host_.connect_to("127.0.0.1", port);
    host_.connected.connect([this](int64_t) { open_ = true; });
    host_.disconnected.connect([this](int64_t) {
      open_ = false;
      closed_ = true;
    });
  }
  void poll() override { host_.poll(0); }
  bool open() const override { return open_; }
  bool closed() const override { return closed_; }
  bool send(const std::string& text) override {
    const bool ok = host_.send(peer_, text);
    host_.flush();
    return ok;
  }
  bool next(std::string& text) override {
    engine::EnetHost::Packet p;
    if (!host_.get_packet(p)) return false;
    text = std::move(p.data);
    return true;
  }
  void close() override {
    host_.disconnect_peer(peer_);
    host_.flush();
  }

 private:
  engine::EnetHost host_;
  int64_t peer_ = -1;
  bool open_ = false, closed_ = false;
};

class WsLink final : public Link {
 public:
  WsLink(int port, const std::string& protocol) {
    engine::WebSocketClient::Options o;
    o.subprotocol = protocol;
    ws_.connect("ws://127.0.0.1:" + std::to_string(port) + "/", o);
  }
  void poll() override { ws_.poll(0); }
  bool open() const override { return ws_.state() == engine::WebSocketClient::State::Open; }
  bool closed() const override { return ws_.state() == engine::WebSocketClient::State::Closed; }
  bool send(const std::string& text) override { return ws_.send(text); }
  bool next(std::string& text) override { return ws_.get_packet(text); }
  void close() override { ws_.close(); }

 private:
  engine::WebSocketClient ws_;
};

// Latency samples and delivery counts of one path (relay or raw echo).
struct PathStats {
  std::vector<int64_t> latency_us;
  std::vector<int64_t> latency_enet_us, latency_ws_us;  // by the receiver's transport
  int64_t expected = 0;   // deliveries owed for messages sent in the window
  int64_t delivered = 0;  // deliveries of such messages
  int64_t misrouted = 0;
  int64_t send_failures = 0;
  int64_t expected_states = 0, delivered_states = 0;
  std::vector<int64_t> latency_state_us, latency_action_us;
};

struct Sim {
  int room = 0, seat = 0;
  bool websocket = false;
  bool relay = true;  // false: a raw echo client
  std::unique_ptr<Link> link;
  bool joined = false;
  bool dropped = false;
  std::string drop_reason;
  int64_t seq = 0;
  int64_t next_send = 0;
  int64_t next_ping = 0;
  std::string pad;  // reused

  bool host() const { return seat == 0; }
};

// One state or action of exactly its size: the ids, the send time and
// whether it counts, then numbers like a crew snapshot's (the value limits
// allow no text over 8192 characters), then a short filler text.
std::string message_text(Sim& s, int64_t t, bool in_window) {
  const size_t want = s.host() ? STATE_BYTES : ACTION_BYTES;
  Json payload = Json::object();
  payload["r"] = s.room;
  payload["i"] = s.seat;
  payload["s"] = ++s.seq;
  payload["t"] = t;
  payload["w"] = in_window ? 1 : 0;
  Json numbers = Json::array();
  payload["n"] = numbers;
  payload["f"] = "";
  auto wrap = [&](const Json& body) { return s.host() ? P::state(body) : P::action(body); };
  const size_t empty = P::encode(wrap(payload)).size();
  // Each number takes about 9 bytes ("1234.567,"); leave room for the filler.
  const size_t count = want > empty + 16 ? (want - empty - 16) / 9 : 0;
  for (size_t k = 0; k < count; ++k) {
    numbers.push_back(static_cast<double>((s.seq * 7 + static_cast<int64_t>(k) * 131) % 9000 + 1000) + 0.567);
  }
  payload["n"] = std::move(numbers);
  const size_t base = P::encode(wrap(payload)).size();
  payload["f"] = std::string(want > base ? want - base : 0, 'x');
  return P::encode(wrap(payload));
}

// Takes one received message: admission, the end of the room, or a
// forwarded state or action with its latency.
void take(Sim& s, const std::string& text, PathStats& stats, int64_t t) {
  auto packet = P::parse_packet(text);
  if (!packet) return;
  const std::string type = engine::text_or(*packet, "type", "");
  if (type == "joined") {
    s.joined = true;
    return;
  }
  if (type == "error" || type == "ended") {
    s.dropped = true;
    s.drop_reason = type + ": " + engine::text_or(*packet, "message", "");
    return;
  }
  if (type != "state" && type != "action") return;
  const Json* payload = engine::find_key(*packet, type);
  if (!payload || !payload->is_object()) return;
  const int64_t room = engine::whole_or(*payload, "r", -1, -1, 1 << 20);
  const int64_t seat = engine::whole_or(*payload, "i", -1, -1, 16);
  const int64_t sent = engine::whole_or(*payload, "t", 0, 0, INT64_MAX);
  const bool right = room == s.room && ((type == "state" && seat == 0 && !s.host()) ||
                                        (type == "action" && seat > 0 && s.host()));
  if (!right) {
    ++stats.misrouted;
    return;
  }
  if (engine::whole_or(*payload, "w", 0, 0, 1) != 1) return;
  ++stats.delivered;
  stats.latency_us.push_back(t - sent);
  if (type == "state") {
    ++stats.delivered_states;
    stats.latency_state_us.push_back(t - sent);
  } else {
    stats.latency_action_us.push_back(t - sent);
  }
  (s.websocket ? stats.latency_ws_us : stats.latency_enet_us).push_back(t - sent);
}

// ------------------------------------------------------------ the run

struct Report {
  std::string error;
  double window_s = 0;
  PathStats relay, raw;
  int64_t server_cpu_ns = 0, echo_cpu_ns = 0;
  int64_t rss_kb = 0, hwm_kb = 0;
  int dropped = 0;
  std::vector<std::string> drop_reasons;
  int players = 0;
};

std::string build_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return exe.parent_path().parent_path().string();
}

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

Report run_load() {
  Report rep;
  const std::string build = build_dir();
  const std::string server_bin = build + "/app/tavrik_server";
  const std::string services_bin = build + "/services/tavrik_local_services";
  if (!std::filesystem::exists(server_bin) || !std::filesystem::exists(services_bin)) {
    rep.error = "build tavrik_server and tavrik_local_services first (" + build + ")";
    return rep;
  }
  const std::string base(BuildEnvironment::WEBSITE_BASE_URL);
  const size_t colon = base.rfind(':');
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
  const double run_bound = g_options.warmup + g_options.seconds + 60;
  const pid_t echo_pid = ::fork();
  if (echo_pid == 0) run_echo(echo_port, run_bound);
  struct EchoGuard {
    pid_t pid;
    ~EchoGuard() {
      ::kill(pid, SIGTERM);
      int st = 0;
      ::waitpid(pid, &st, 0);
    }
  } echo_guard{echo_pid};

  // A folder with the run's CA, the server secret and the admin key.
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrik-relay-load-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    rep.error = "no temporary folder";
    return rep;
  }
  const std::string dir = pattern;
  struct DirGuard {
    std::string d;
    ~DirGuard() {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  } dir_guard{dir};
  tavrik_test::TestCa ca;
  if (!ca.make(dir)) {
    rep.error = "the test CA could not be made";
    return rep;
  }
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
  std::ofstream(dir + "/secret") << secret << "\n";
  std::ofstream(dir + "/admin") << admin_key << "\n";

  tavrik_test::ChildProcess services;
  services.start(services_bin,
                 {"--port", std::to_string(services_port), "--server", SERVER_ID, "--secret-file", dir + "/secret",
                  "--admin-key-file", dir + "/admin", "--tls-cert", ca.certificate_file, "--tls-key", ca.key_file},
                 {}, dir + "/services.out", dir + "/services.err");
  if (!services.wait_for_text(false, 10, [](const std::string& o) { return o.find("listening") != std::string::npos; })) {
    rep.error = "the local services did not start on port " + std::to_string(services_port) + ": " +
                services.read(true);
    return rep;
  }

  const int udp = free_port(SOCK_DGRAM);
  const int web = free_port(SOCK_STREAM);
  tavrik_test::ChildProcess server;
  server.start(server_bin, {},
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
  if (!server.wait_for_text(false, 15, [](const std::string& o) {
        return o.find("ORVANE_SERVER_REGISTRY | heartbeat_ok") != std::string::npos;
      })) {
    rep.error = "the server did not come online: " + server.read(true);
    return rep;
  }

  const RoomServerSettings settings = OrvaneRoomServer::default_settings();
  const std::string game_key = settings.game_key;
  const std::string protocol = P::protocol_string(game_key, settings.protocol);
  engine::HttpClient::Options http_options;
  http_options.ca_file = ca.ca_file;
  engine::HttpClient http(http_options);

  // Players: relay crews, then echo crews of the same shape.
  std::vector<std::unique_ptr<Sim>> sims;
  for (int r = 0; r < g_options.rooms; ++r) {
    for (int i = 0; i < ROOM_SIZE; ++i) {
      auto s = std::make_unique<Sim>();
      s->room = r;
      s->seat = i;
      s->websocket = (r + i) % 2 == 1;
      sims.push_back(std::move(s));
    }
  }
  for (int r = 0; r < g_options.rooms; ++r) {
    for (int i = 0; i < ROOM_SIZE; ++i) {
      auto s = std::make_unique<Sim>();
      s->room = r;
      s->seat = i;
      s->relay = false;
      sims.push_back(std::move(s));
    }
  }
  auto poll_all = [&](PathStats* relay_stats, PathStats* raw_stats) {
    const int64_t t = now_us();
    std::string text;
    for (auto& s : sims) {
      if (!s->link) continue;
      s->link->poll();
      while (s->link->next(text)) take(*s, text, s->relay ? *relay_stats : *raw_stats, now_us());
      if (s->relay && s->joined && !s->dropped && s->link->closed()) {
        s->dropped = true;
        s->drop_reason = "transport closed";
      }
    }
    (void)t;
  };
  PathStats warm_relay, warm_raw;
  auto wait_until = [&](double seconds, auto done) {
    const int64_t until = now_us() + static_cast<int64_t>(seconds * 1e6);
    while (now_us() < until) {
      poll_all(&warm_relay, &warm_raw);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  };

  // Seats: hosts first (a room exists once its host is in), then the rest.
  int64_t account = 1000;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& s : sims) {
      if (!s->relay || (pass == 0) != s->host()) continue;
      const int64_t host_account = 1000 + s->room * ROOM_SIZE;
      const int64_t me = host_account + s->seat;
      (void)account;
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
      s->link->send(P::encode(P::hello(protocol, ticket ? engine::text_or(*ticket, "ticket", "") : "",
                                       engine::text_or(*a, "allocation_id", ""),
                                       engine::text_or(*a, "allocation_token", ""))));
      if (!wait_until(5, [&] { return raw->joined || raw->dropped; }) || raw->dropped) {
        rep.error = "a player was not admitted: " + raw->drop_reason;
        return rep;
      }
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
    s->link->send("J " + std::to_string(s->room) + " " + std::to_string(s->seat));
  }
  rep.players = g_options.rooms * ROOM_SIZE;

  // Traffic: warm-up, the measured window, then a tail for what is in flight.
  const int64_t start = now_us();
  const int64_t window_start = start + static_cast<int64_t>(g_options.warmup * 1e6);
  const int64_t window_end = window_start + static_cast<int64_t>(g_options.seconds * 1e6);
  const int64_t tail_end = window_end + 2000000;
  for (size_t k = 0; k < sims.size(); ++k) {
    Sim& s = *sims[k];
    const int64_t period = s.host() ? STATE_PERIOD_US : ACTION_PERIOD_US;
    s.next_send = start + static_cast<int64_t>((k * 7919) % static_cast<size_t>(period));  // spread the phases
    s.next_ping = start + PING_PERIOD_US;
  }
  bool window_open = false;
  int64_t cpu_at_start = 0, echo_cpu_at_start = 0;
  for (;;) {
    const int64_t t = now_us();
    if (!window_open && t >= window_start) {
      window_open = true;
      cpu_at_start = process_cpu_ns(server.pid());
      echo_cpu_at_start = process_cpu_ns(echo_pid);
    }
    if (window_open && t >= window_end && rep.window_s == 0) {
      rep.window_s = static_cast<double>(t - window_start) / 1e6;
      rep.server_cpu_ns = process_cpu_ns(server.pid()) - cpu_at_start;
      rep.echo_cpu_ns = process_cpu_ns(echo_pid) - echo_cpu_at_start;
      rep.rss_kb = status_kb(server.pid(), "VmRSS");
      rep.hwm_kb = status_kb(server.pid(), "VmHWM");
    }
    if (t >= tail_end) break;
    if (t < window_end) {
      for (auto& sp : sims) {
        Sim& s = *sp;
        if (!s.link || s.dropped) continue;
        if (t >= s.next_send) {
          const bool in_window = t >= window_start;
          PathStats& stats = s.relay ? rep.relay : rep.raw;
          if (s.link->send(message_text(s, now_us(), in_window))) {
            if (in_window) stats.expected += s.host() ? ROOM_SIZE - 1 : 1;
            if (in_window && s.host()) stats.expected_states += ROOM_SIZE - 1;
          } else if (in_window) {
            ++stats.send_failures;
          }
          s.next_send += s.host() ? STATE_PERIOD_US : ACTION_PERIOD_US;
        }
        if (s.relay && t >= s.next_ping) {
          s.link->send(P::encode(P::ping()));
          s.next_ping += PING_PERIOD_US;
        }
      }
    }
    poll_all(&rep.relay, &rep.raw);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (auto& s : sims) {
    if (s->relay && s->dropped) {
      ++rep.dropped;
      rep.drop_reasons.push_back(std::to_string(s->room) + "." + std::to_string(s->seat) + " " + s->drop_reason);
    }
  }

  // Leave, then drain the server: with no players left it ends at once.
  for (auto& s : sims) s->link->close();
  wait_until(0.5, [] { return false; });
  sims.clear();
  std::ofstream(dir + "/drain") << "now";
  const auto code = server.wait(15);
  if (code != 0) rep.error = "the server did not end its drain with exit code 0";
  services.signal(SIGTERM);
  services.wait(5);
  return rep;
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
  const double server_cpu_s = static_cast<double>(rep.server_cpu_ns) / 1e9;
  const double echo_cpu_s = static_cast<double>(rep.echo_cpu_ns) / 1e9;
  const double cpu_percent = rep.window_s > 0 ? 100.0 * server_cpu_s / rep.window_s : 0;
  const double relay_per_core = server_cpu_s > 0 ? static_cast<double>(rep.relay.delivered) / server_cpu_s : 0;
  const double raw_per_core = echo_cpu_s > 0 ? static_cast<double>(rep.raw.delivered) / echo_cpu_s : 0;
  const double cpu_us_per_msg = rep.relay.delivered ? 1e6 * server_cpu_s / static_cast<double>(rep.relay.delivered) : 0;
  const double raw_us_per_msg = rep.raw.delivered ? 1e6 * echo_cpu_s / static_cast<double>(rep.raw.delivered) : 0;
  const int64_t lost = rep.relay.expected - rep.relay.delivered;
  const int64_t raw_lost = rep.raw.expected - rep.raw.delivered;

  state.counters["relay_p50_ms"] = relay_p50;
  state.counters["relay_p99_ms"] = relay_p99;
  state.counters["raw_p50_ms"] = raw_p50;
  state.counters["raw_p99_ms"] = raw_p99;
  state.counters["added_p50_ms"] = relay_p50 - raw_p50;
  state.counters["added_p99_ms"] = relay_p99 - raw_p99;
  state.counters["cpu_pct_core"] = cpu_percent;
  state.counters["cpu_us_per_msg"] = cpu_us_per_msg;
  state.counters["rss_mb"] = static_cast<double>(rep.rss_kb) / 1024.0;
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["dropped"] = rep.dropped;
  state.counters["per_core_ratio"] = raw_per_core > 0 ? relay_per_core / raw_per_core : 0;

  std::printf("\nRoom relay load: %d rooms x %d players (%d), %.1f s measured after %.1f s warm-up\n", g_options.rooms,
              ROOM_SIZE, rep.players, rep.window_s, g_options.warmup);
  std::printf("  relay latency        p50 %7.2f ms  p99 %7.2f ms  (ENet receivers p99 %.2f, WebSocket p99 %.2f)\n",
              relay_p50, relay_p99, percentile(rep.relay.latency_enet_us, 0.99),
              percentile(rep.relay.latency_ws_us, 0.99));
  std::printf("  relay by kind        states p50 %.2f p99 %.2f ms, actions p50 %.2f p99 %.2f ms\n",
              percentile(rep.relay.latency_state_us, 0.50), percentile(rep.relay.latency_state_us, 0.99),
              percentile(rep.relay.latency_action_us, 0.50), percentile(rep.relay.latency_action_us, 0.99));
  std::printf("  relay by receiver    ENet p50 %.2f ms, WebSocket p50 %.2f ms\n",
              percentile(rep.relay.latency_enet_us, 0.50), percentile(rep.relay.latency_ws_us, 0.50));
  std::printf("  raw ENet echo        p50 %7.2f ms  p99 %7.2f ms\n", raw_p50, raw_p99);
  std::printf("  relay-added          p50 %7.2f ms  p99 %7.2f ms  (target: p99 within one frame, %.1f ms)\n",
              relay_p50 - raw_p50, relay_p99 - raw_p99, FRAME_MS);
  std::printf("  server CPU           %.2f %% of a core (target < 5 %%), %.1f us per forwarded message\n", cpu_percent,
              cpu_us_per_msg);
  std::printf("  raw echo CPU         %.2f %% of a core, %.1f us per message\n",
              rep.window_s > 0 ? 100.0 * echo_cpu_s / rep.window_s : 0, raw_us_per_msg);
  std::printf("  throughput per core  relay %.0f msg/s, raw echo %.0f msg/s, ratio %.2f (target >= 0.5)\n",
              relay_per_core, raw_per_core, raw_per_core > 0 ? relay_per_core / raw_per_core : 0);
  std::printf("  server RSS           %.1f MiB (peak %.1f MiB)\n", static_cast<double>(rep.rss_kb) / 1024.0,
              static_cast<double>(rep.hwm_kb) / 1024.0);
  std::printf("  messages             relay %lld delivered of %lld (lost %lld, misrouted %lld, send failures %lld); "
              "raw %lld of %lld (lost %lld)\n",
              static_cast<long long>(rep.relay.delivered), static_cast<long long>(rep.relay.expected),
              static_cast<long long>(lost), static_cast<long long>(rep.relay.misrouted),
              static_cast<long long>(rep.relay.send_failures), static_cast<long long>(rep.raw.delivered),
              static_cast<long long>(rep.raw.expected), static_cast<long long>(raw_lost));
  std::printf("  relay losses by kind states %lld, actions %lld\n",
              static_cast<long long>(rep.relay.expected_states - rep.relay.delivered_states),
              static_cast<long long>((rep.relay.expected - rep.relay.expected_states) -
                                     (rep.relay.delivered - rep.relay.delivered_states)));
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

int main(int argc, char** argv) {
  if (!take_flags(argc, argv)) {
    std::fprintf(stderr, "usage: bench_room_relay [--seconds 1..3600] [--rooms 1..64] [--warmup 0..60] "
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
