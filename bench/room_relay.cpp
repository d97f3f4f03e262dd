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

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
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
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "BenchOut.h"
#include "BuildEnvironment.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "engine/input/InputEvent.h"
#include "engine/net/EnetHost.h"
#include "engine/net/HttpClient.h"
#include "engine/net/WebSocketClient.h"
#include "engine/os/OS.h"
#include "engine/platform/HeadlessLoop.h"
#include "engine/data/Rng.h"
#include "game/hunt/BeachGame.h"
#include "game/hunt/CrewSendGate.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"
#include "game/model/WildLife.h"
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
  // --ungated-members: members send whenever their step clock reaches 0.05 s,
  // without the hunt's send gate, for comparison.
  bool ungated_members = false;
};
Options g_options;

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

int64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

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

// ------------------------------------------------------------ the relay, timed

int64_t thread_cpu_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// One frame period of the relay: when it ended (steady clock, shared with the
// parent), the frame's own time and the CPU of the whole period (the network
// taken in while waiting plus the frame).
struct FrameRecord {
  int64_t at_us = 0;
  int64_t step_us = 0;
  int64_t cpu_us = 0;
};

// The child process: the dedicated server's scene and loop, exactly as its
// entry point runs them, with a timer around each frame. Written to
// `stats_file` once the drain ends the loop.
int run_relay_child(const std::string& stats_file) {
  engine::OS::get().set_dedicated_server(true);
  engine::SceneTree tree;
  auto scene = std::make_unique<OrvaneRoomServer>();
  OrvaneRoomServer* server = scene.get();
  tree.set_current_scene(std::move(scene));

  engine::HeadlessLoop::Options options;
  options.frames_per_second = OrvaneRoomServer::MAX_FRAMES_PER_SECOND;
  engine::HeadlessLoop loop(tree, options);
  engine::Clock& clock = engine::system_clock();
  std::vector<FrameRecord> frames;
  frames.reserve(static_cast<size_t>(OrvaneRoomServer::MAX_FRAMES_PER_SECOND * 4000));
  int64_t step_started = now_us();
  int64_t cpu_mark = thread_cpu_us();
  loop.set_idle_handler([&](int64_t wait_us) {
    const int64_t ended = now_us();
    const int64_t cpu = thread_cpu_us();
    if (frames.size() < frames.capacity()) frames.push_back({ended, ended - step_started, cpu - cpu_mark});
    cpu_mark = cpu;
    const int64_t deadline = clock.monotonic_us() + wait_us;
    for (;;) {
      const int64_t left = deadline - clock.monotonic_us();
      if (left <= 0) break;
      if (server->running()) {
        server->wait_for_network(static_cast<int>((left + 999) / 1000));
      } else {
        clock.sleep_us(left);
      }
    }
    step_started = now_us();
  });
  const int code = loop.run();
  std::ofstream(stats_file + ".throttles") << server->throttled_states() << ' ' << server->throttled_actions() << '\n';
  std::ofstream out(stats_file);
  for (const FrameRecord& f : frames) out << f.at_us << ' ' << f.step_us << ' ' << f.cpu_us << '\n';
  return code;
}

std::vector<FrameRecord> read_frames(const std::string& file) {
  std::vector<FrameRecord> frames;
  std::ifstream in(file);
  FrameRecord f;
  while (in >> f.at_us >> f.step_us >> f.cpu_us) frames.push_back(f);
  return frames;
}

// ------------------------------------------------------------ the hunts

// The room as a hunt sees it: four members, ids 3 to 6, host 3. The host's
// own steering goes to its hunt at once (as the room session does); a
// member's control packet is kept for the simulated members to send.
class BenchRoom final : public engine::Node, public tavrik::RoomSessionLink {
 public:
  BenchRoom(std::string id, bool host) : engine::Node(NODE_NAME), id_(std::move(id)), host_(host) {}
  bool is_active() const override { return true; }
  bool is_host() const override { return host_; }
  std::string local_player_id() const override { return id_; }
  std::string get_room_mode() const override { return "pve"; }
  Json get_players() const override {
    Json out = Json::array();
    for (int i = 0; i < ROOM_SIZE; ++i)
      out.push_back({{"id", std::to_string(3 + i)}, {"name", "Diver " + std::to_string(i)}});
    return out;
  }
  void send_action(const Json& action) override {
    if (host_) {
      if (hunt) hunt->orvane_online_action(action, id_);
    } else {
      control = action;
      ++controls;
    }
  }
  void leave_room() override {}
  engine::Signal<Json>& roster_changed() override { return roster_; }
  tavrik::BeachGame* hunt = nullptr;
  Json control = Json::object();
  int64_t controls = 0;

 private:
  std::string id_;
  bool host_;
  engine::Signal<Json> roster_;
};

engine::Task<void> run_begin(tavrik::BeachGame* game, tavrik::VoyageSave* profile, bool* done) {
  co_await game->begin(*profile, false);
  *done = true;
}

struct Hunt {
  std::unique_ptr<tavrik::VoyageSave> profile;
  std::unique_ptr<engine::SceneTree> tree;
  BenchRoom* room = nullptr;
  tavrik::BeachGame* game = nullptr;
  bool ready = false;

  Hunt(engine::Clock* clock, const std::string& id, bool host) {
    profile = std::make_unique<tavrik::VoyageSave>();
    tree = std::make_unique<engine::SceneTree>(clock);
    room = tree->root()->add_child(std::make_unique<BenchRoom>(id, host));
    auto node = std::make_unique<tavrik::BeachGame>();
    game = node.get();
    room->hunt = game;
    tree->set_current_scene(std::move(node));
    bool done = false;
    game->start_task(run_begin(game, profile.get(), &done));
    for (int i = 0; i < 600 && !done; ++i) tree->step_frame(HUNT_STEP_US / 1e6);
    ready = done && game->initialized;
    if (ready) game->_change_setting("sound", false);
  }
};

// The crew's two real hunts: the host that captures the state and takes the
// members' controls, and one member that steers (its control packets are
// what every simulated member sends) and applies the states of its room.
struct CrewHunts {
  engine::ManualClock clock{1000000};
  std::unique_ptr<Hunt> host;
  std::unique_ptr<Hunt> member;
  int64_t steps = 0;

  bool make() {
    host = std::make_unique<Hunt>(&clock, "3", true);
    member = std::make_unique<Hunt>(&clock, "4", false);
    if (!host->ready || !member->ready) return false;
    for (int i = 0; i < 60; ++i) step();
    // The crew spreads over the busy middle coast, then the coast fills around it.
    tavrik::BeachGame& g = *host->game;
    for (size_t i = 0; i < g.online_sharks.size(); ++i) {
      g.online_sharks[i].shark->reset(g.world->character_position({560.0 + 12.0 * double(i), -30.0}, 1.0));
    }
    for (int i = 0; i < 60 * 20; ++i) step();
    return g.online_sharks.size() == ROOM_SIZE;
  }
  // One 60 Hz step of both hunts; the member steers in a slow weave, the
  // sharks are kept alive so that the crew stays whole all run.
  void step() {
    clock.advance_us(HUNT_STEP_US);
    const int64_t phase = (steps / 90) % 4;
    if (steps % 90 == 0) {
      tavrik::BeachGame& m = *member->game;
      m.input_state.release_all();
      const engine::Key turn = phase % 2 == 0 ? engine::Key::D : engine::Key::A;
      m.input_state.feed(engine::KeyEvent{turn, true});
      if (phase < 2) m.input_state.feed(engine::KeyEvent{engine::Key::W, true});
      if (phase == 3) m.input_state.feed(engine::KeyEvent{engine::Key::Space, true});
    }
    for (const tavrik::CrewShark& s : host->game->online_sharks) {
      s.shark->health = 100.0;
      s.shark->hunger = 100.0;
    }
    host->tree->step_frame(HUNT_STEP_US / 1e6);
    member->tree->step_frame(HUNT_STEP_US / 1e6);
    ++steps;
  }
};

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
  int64_t expected = 0;                                 // deliveries owed for messages sent in the window
  int64_t delivered = 0;                                // deliveries of such messages
  int64_t misrouted = 0;
  int64_t send_failures = 0;
  int64_t expected_states = 0, delivered_states = 0;
  // States by the host's transport (hosts of odd rooms use WebSocket).
  int64_t expected_states_ws = 0, delivered_states_ws = 0;
  std::vector<int64_t> latency_state_us, latency_action_us;
  // A control leaving a member until the host's state that carries it reaches that member.
  std::vector<int64_t> round_trip_us;
  std::vector<int64_t> round_trip_legs_us, host_hold_us;
  int64_t state_bytes = 0, states_sent = 0, action_bytes = 0, actions_sent = 0;
  int64_t bites_sent = 0, bites_delivered = 0;  // controls with a bite press, in the window
};

struct Sim {
  int room = 0, seat = 0;
  bool websocket = false;
  bool relay = true;  // false: a raw echo client
  std::unique_ptr<Link> link;
  bool joined = false;
  bool dropped = false;
  std::string drop_reason;
  int64_t player_id = -1;  // the relay's id of this player
  int64_t next_send = 0;
  int64_t next_ping = 0;
  // A member's frames, its step clock and send gate, as its hunt keeps them.
  engine::Rng rng;
  int64_t frame_at = 0, next_frame = 0;
  uint64_t frame = 0;
  double step_backlog_us = 0, send_clock = 0;
  tavrik::CrewSendGate gate;
  int64_t next_press = 0;
  bool bite_queued = false;

  bool host() const { return seat == 0; }
};

// What was sent, so that each arrival finds its send time: states by the
// capture's sequence (the host hunt numbers every capture), controls by a
// number that the bench adds to each (the hunt's reader ignores members it
// does not know; the packet stays the hunt's otherwise). The relay may drop a
// packet that follows its predecessor too closely, so order alone would not do.
struct Traffic {
  struct SentState {
    int room = 0;
    bool relay = true;
    int64_t at = 0;
    bool counted = false;
  };
  struct SentControl {
    int64_t at = 0;
    bool counted = false;
    bool bite = false;
  };
  struct Taken {
    int seat = 0;
    int64_t sent = 0;     // left the member
    int64_t arrived = 0;  // reached the host
    bool counted = false;
  };
  std::unordered_map<int64_t, SentState> states;
  // By (relay, room, seat), then by the control's bench number.
  std::map<std::tuple<bool, int, int>, std::unordered_map<int64_t, SentControl>> controls;
  int64_t control_serial = 0;
  // Controls that reached a host, before and after the host hunt's next step.
  std::map<std::pair<bool, int>, std::vector<Taken>> arrived, taken;
  // The controls each state carries back, by its sequence.
  std::unordered_map<int64_t, std::vector<Taken>> carried;
  std::map<std::pair<int, int64_t>, int> seat_of;  // (room, relay player id) -> seat

  CrewHunts* hunts = nullptr;
  std::string state_packet;  // reused
  int64_t applies = 0;
  int64_t apply_us = 0, apply_max_us = 0;
  int64_t parse_us = 0, parses = 0;

  // The host hunt has stepped: what reached it is now in its simulation.
  void hunt_stepped() {
    for (auto& [key, list] : arrived) {
      auto& into = taken[key];
      into.insert(into.end(), list.begin(), list.end());
      list.clear();
    }
  }
};

// A host's state: the host hunt's capture text at this moment, framed as the
// room session frames it.
bool send_state(Sim& s, Traffic& traffic, PathStats& stats, int64_t t, bool in_window) {
  tavrik::BeachGame& host = *traffic.hunts->host->game;
  const std::string& text = host.orvane_online_capture_text();
  const int64_t sequence = host.online_state_sequence;
  P::write_state(traffic.state_packet, text);
  if (!s.link->send(traffic.state_packet)) return false;
  traffic.states[sequence] = {s.room, s.relay, t, in_window};
  auto& taken = traffic.taken[{s.relay, s.room}];
  traffic.carried[sequence] = std::move(taken);
  taken.clear();
  stats.state_bytes += static_cast<int64_t>(traffic.state_packet.size());
  ++stats.states_sent;
  return true;
}

// A member's control: the member hunt's latest "swim" packet. The raw echo
// carries it in the relay's forwarded form (the sender's id added), so that
// the echo's host reads the same bytes as the relay's host.
bool send_control(Sim& s, Traffic& traffic, PathStats& stats, int64_t t, bool in_window) {
  Json control = traffic.hunts->member->room->control;
  const int64_t serial = ++traffic.control_serial;
  control["bench"] = serial;
  const bool bite = s.bite_queued;
  control["bite"] = bite;
  const std::string text = s.relay ? P::encode(P::action(control)) : P::encode(P::forwarded_action(control, s.seat));
  if (!s.link->send(text)) return false;
  s.bite_queued = false;
  if (bite && in_window) ++stats.bites_sent;
  traffic.controls[{s.relay, s.room, s.seat}][serial] = {t, in_window, bite};
  stats.action_bytes += static_cast<int64_t>(text.size());
  ++stats.actions_sent;
  return true;
}

void count_delivery(Sim& s, PathStats& stats, bool state, int64_t latency) {
  ++stats.delivered;
  stats.latency_us.push_back(latency);
  if (state) {
    ++stats.delivered_states;
    stats.latency_state_us.push_back(latency);
  } else {
    stats.latency_action_us.push_back(latency);
  }
  (s.websocket ? stats.latency_ws_us : stats.latency_enet_us).push_back(latency);
}

// A state that reached a member: its latency, and the round trips of the
// member's controls that it carries. False when it is not this member's.
bool take_state(Sim& s, PathStats& stats, Traffic& traffic, int64_t sequence, int64_t t) {
  auto sent = traffic.states.find(sequence);
  if (s.host() || sent == traffic.states.end() || sent->second.room != s.room || sent->second.relay != s.relay) {
    ++stats.misrouted;
    return false;
  }
  if (!sent->second.counted) return true;
  count_delivery(s, stats, true, t - sent->second.at);
  if (s.relay && s.room % 2 == 1) ++stats.delivered_states_ws;
  auto carried = traffic.carried.find(sequence);
  if (carried == traffic.carried.end()) return true;
  for (const Traffic::Taken& c : carried->second) {
    if (c.seat != s.seat || !c.counted) continue;
    stats.round_trip_us.push_back(t - c.sent);
    // Without the wait at the host for its next state: the two legs and the hunt's step.
    stats.round_trip_legs_us.push_back(t - c.sent - (sent->second.at - c.arrived));
    stats.host_hold_us.push_back(sent->second.at - c.arrived);
  }
  return true;
}

// Takes one received message as the player's room session would: parsed
// whole, then admission, the end of the room, a state for the member's hunt
// or a control for the host's hunt.
void take(Sim& s, const std::string& text, PathStats& stats, Traffic& traffic, int64_t t) {
  // The raw echo's members only read the state's number: the echo stands for
  // the transport alone, and parsing every state twice over would load this
  // one-thread generator so much that its own delays filled both paths.
  static const std::string STATE_START = "{\"type\":\"state\",";
  if (!s.relay && text.rfind(STATE_START, 0) == 0) {
    const size_t at = text.find("\"sequence\":");
    take_state(s, stats, traffic, at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 11), t);
    return;
  }
  const int64_t parse_from = now_us();
  auto packet = P::parse_packet(text);
  if (!packet) return;
  const std::string type = engine::text_or(*packet, "type", "");
  if (type == "joined") {
    s.joined = true;
    s.player_id = engine::whole_or(*packet, "player_id", -1, -1, INT64_MAX);
    return;
  }
  if (type == "error" || type == "ended") {
    s.dropped = true;
    s.drop_reason = type + ": " + engine::text_or(*packet, "message", "");
    return;
  }
  if (type == "state") {
    const Json* state = engine::find_key(*packet, "state");
    if (s.host() || !state || !state->is_object()) {
      ++stats.misrouted;
      return;
    }
    traffic.parse_us += now_us() - parse_from;
    ++traffic.parses;
    if (!take_state(s, stats, traffic, engine::whole_or(*state, "sequence", -1, -1, INT64_MAX), t)) return;
    // One member's hunt applies its room's states, as the room's members do.
    if (s.room == 0 && s.seat == 1) {
      const int64_t from = now_us();
      traffic.hunts->member->game->orvane_online_apply(*state);
      const int64_t took = now_us() - from;
      traffic.apply_us += took;
      traffic.apply_max_us = std::max(traffic.apply_max_us, took);
      ++traffic.applies;
    }
    return;
  }
  if (type == "action") {
    const Json* control = engine::find_key(*packet, "action");
    const int64_t from = engine::whole_or(*packet, "player_id", -1, -1, INT64_MAX);
    int seat = -1;
    if (s.relay) {
      auto it = traffic.seat_of.find({s.room, from});
      if (it != traffic.seat_of.end()) seat = it->second;
    } else if (from > 0 && from < ROOM_SIZE) {
      seat = static_cast<int>(from);
    }
    auto queue = traffic.controls.find({s.relay, s.room, seat});
    const int64_t serial =
        control && control->is_object() ? engine::whole_or(*control, "bench", -1, -1, INT64_MAX) : -1;
    auto found = queue == traffic.controls.end() ? decltype(queue->second.end()){} : queue->second.find(serial);
    if (!s.host() || seat < 1 || queue == traffic.controls.end() || found == queue->second.end()) {
      ++stats.misrouted;
      return;
    }
    const Traffic::SentControl sent = found->second;
    queue->second.erase(found);
    // Into the host hunt's action hook, under that member's crew id.
    if (s.relay) traffic.hunts->host->game->orvane_online_action(*control, std::to_string(3 + seat));
    traffic.arrived[{s.relay, s.room}].push_back({seat, sent.at, t, sent.counted});
    if (sent.counted) count_delivery(s, stats, false, t - sent.at);
    if (sent.counted && sent.bite) ++stats.bites_delivered;
  }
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
  std::vector<FrameRecord> frames;  // the relay's frames inside the window
  int64_t applies = 0, apply_us = 0, apply_max_us = 0, parses = 0, parse_us = 0;
  int64_t controls_made = 0;
  size_t crew_fish = 0, crew_wildlife = 0;
  int64_t throttled_states = -1, throttled_actions = -1;  // over the whole run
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
  const std::string services_bin = build + "/services/tavrik_local_services";
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (!std::filesystem::exists(services_bin) || self.empty()) {
    rep.error = "build tavrik_local_services first (" + build + ")";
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
  const double run_bound = g_options.warmup + g_options.seconds + 120;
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

  // A folder with the run's CA, the server secret, the admin key and the hunts' user data.
  std::filesystem::create_directories(tavrik::bench_out::root(), ec);
  std::string pattern = (tavrik::bench_out::root() / "relay-load-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    rep.error = "no scratch folder under bench-out";
    return rep;
  }
  const std::string dir = pattern;
  struct DirGuard {
    std::string d;
    ~DirGuard() {
      std::error_code e;
      std::filesystem::remove_all(d, e);
    }
  } dir_guard{dir};
  std::filesystem::create_directories(dir + "/user", ec);
  ::setenv("TAVRIK_USER_DIR", (dir + "/user").c_str(), 1);

  CrewHunts hunts;
  if (!hunts.make()) {
    rep.error = "the crew's hunts did not start (build tavrik_resources)";
    return rep;
  }
  if (hunts.member->room->controls == 0) {
    rep.error = "the member hunt sent no control packet";
    return rep;
  }
  Traffic traffic;
  traffic.hunts = &hunts;
  const int64_t controls_before = hunts.member->room->controls;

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
  if (!services.wait_for_text(false, 10,
                              [](const std::string& o) { return o.find("listening") != std::string::npos; })) {
    rep.error =
        "the local services did not start on port " + std::to_string(services_port) + ": " + services.read(true);
    return rep;
  }

  const int udp = free_port(SOCK_DGRAM);
  const int web = free_port(SOCK_STREAM);
  tavrik_test::ChildProcess server;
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
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < g_options.rooms; ++r) {
      for (int i = 0; i < ROOM_SIZE; ++i) {
        auto s = std::make_unique<Sim>();
        s->room = r;
        s->seat = i;
        s->relay = pass == 0;
        s->websocket = s->relay && (r + i) % 2 == 1;
        sims.push_back(std::move(s));
      }
    }
  }
  PathStats warm_relay, warm_raw;
  auto poll_all = [&](PathStats& relay_stats, PathStats& raw_stats) {
    std::string text;
    for (auto& s : sims) {
      if (!s->link) continue;
      s->link->poll();
      while (s->link->next(text)) take(*s, text, s->relay ? relay_stats : raw_stats, traffic, now_us());
      if (s->relay && s->joined && !s->dropped && s->link->closed()) {
        s->dropped = true;
        s->drop_reason = "transport closed";
      }
    }
  };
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
      if (!s->relay || (pass == 0) != s->host()) continue;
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
      if (!wait_until(5, [&] { return raw->joined || raw->dropped; }) || raw->dropped) {
        rep.error = "a player was not admitted: " + raw->drop_reason;
        return rep;
      }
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
    if (window_open && t >= window_end && rep.window_s == 0) {
      rep.window_s = static_cast<double>(t - window_start) / 1e6;
      rep.server_cpu_ns = process_cpu_ns(server.pid()) - cpu_at_start;
      rep.echo_cpu_ns = process_cpu_ns(echo_pid) - echo_cpu_at_start;
      rep.rss_kb = status_kb(server.pid(), "VmRSS");
      rep.hwm_kb = status_kb(server.pid(), "VmHWM");
    }
    if (t >= tail_end) break;
    // The hunts keep their 60 Hz (a late loop catches up by a few steps, then lets time go).
    for (int k = 0; k < 3 && t >= next_hunt_step; ++k) {
      hunts.step();
      traffic.hunt_stepped();
      next_hunt_step += HUNT_STEP_US;
    }
    if (t - next_hunt_step > 4 * HUNT_STEP_US) next_hunt_step = t;
    if (t < window_end) {
      for (auto& sp : sims) {
        Sim& s = *sp;
        if (!s.link || s.dropped) continue;
        const bool in_window = t >= window_start;
        PathStats& stats = s.relay ? rep.relay : rep.raw;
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
            s.bite_queued = true;
            s.next_press = t + s.rng.randi_range(PRESS_MIN_US, PRESS_MAX_US);
          }
          s.step_backlog_us += static_cast<double>(t - s.frame_at);
          s.frame_at = t;
          ++s.frame;
          for (int k = 0; k < MEMBER_MAX_STEPS && s.step_backlog_us >= HUNT_STEP_US; ++k) {
            s.step_backlog_us -= HUNT_STEP_US;
            s.send_clock += HUNT_STEP_US / 1e6;
            const int64_t ms = t / 1000;
            const bool gate_open = g_options.ungated_members || s.gate.ready(ms, s.frame);
            if (s.send_clock >= tavrik::BeachGame::CONTROL_PERIOD && gate_open) {
              s.send_clock = 0;
              s.gate.sent(ms, s.frame);
              count_send(send_control(s, traffic, stats, now_us(), in_window));
            }
          }
          if (s.step_backlog_us >= HUNT_STEP_US) s.step_backlog_us = 0;  // time beyond the steps is dropped
          s.next_frame = t + s.rng.randi_range(MEMBER_FRAME_MIN_US, MEMBER_FRAME_MAX_US);
        }
        if (s.relay && t >= s.next_ping) {
          s.link->send(P::encode(P::ping()));
          s.next_ping += PING_PERIOD_US;
        }
      }
    }
    poll_all(rep.relay, rep.raw);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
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
  wait_until(0.5, [] { return false; });
  sims.clear();
  std::ofstream(dir + "/drain") << "now";
  const auto code = server.wait(15);
  if (code != 0) rep.error = "the server did not end its drain with exit code 0";
  {
    std::ifstream throttles(dir + "/frames.throttles");
    throttles >> rep.throttled_states >> rep.throttled_actions;
  }
  for (const FrameRecord& f : read_frames(dir + "/frames")) {
    if (f.at_us >= window_start && f.at_us < window_end) rep.frames.push_back(f);
  }
  if (rep.error.empty() && rep.frames.empty()) rep.error = "the relay wrote no frame times";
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

int main(int argc, char** argv) {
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
