/*
 * Sets up a whole relay test in one process. Harness starts the local services first, because
 * their base URL goes into the environment map the room server reads, and then hands the server to
 * a scene tree. Nothing moves unless a test calls pump, which polls services and players, checks
 * the awaited condition and then steps the tree. Players record what arrives, so tests wait on and
 * inspect that record; connect opens a transport, and join adds the allocation and the hello.
 */
#pragma once
// A room server, the local website services and test players on loopback,
// all stepped by hand in one thread. Room time comes from a manual clock that
// each pump advances; the network itself runs in real time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/net/EnetHost.h"
#include "engine/net/WebSocketClient.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_room_server.h"
#include "services/LocalWebsiteServices.h"

namespace relay_test {

using engine::Json;

// Binds with port 0, so the kernel picks an unused port, then reads the number back. The socket is
// closed before returning so the server can bind that number itself. The result is 0 when bind
// fails.
inline int free_port(int type) {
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

// The transport a test player reaches the room server over.
enum class Link { Enet, WebSocket };

// One test player over ENet or WebSocket.
class Player {
 public:
  virtual ~Player() = default;
  virtual void poll() = 0;
  virtual bool open() const = 0;
  virtual bool closed() const = 0;
  virtual bool send_text(const std::string& text) = 0;
  bool send(const Json& p) { return send_text(OrvaneRoomProtocol::encode(p)); }
  // Holds only the packets that parsed, so an index here need not match the same index in texts.
  std::vector<Json> got;
  std::vector<std::string> texts;  // every packet's text as it came
  std::vector<std::string> types() const {
    std::vector<std::string> t;
    for (const auto& p : got) t.push_back(p.value("type", ""));
    return t;
  }
  // Searches from the newest packet back and gives null if the type never came. The pointer goes
  // into got, so a later poll that adds packets can invalidate it; call last again after pumping.
  const Json* last(const std::string& type) const {
    for (auto it = got.rbegin(); it != got.rend(); ++it)
      if (it->value("type", "") == type) return &*it;
    return nullptr;
  }
  size_t count(const std::string& type) const {
    size_t n = 0;
    for (const auto& p : got) n += p.value("type", "") == type ? 1 : 0;
    return n;
  }

 protected:
  void take(const std::string& text) {
    texts.push_back(text);
    if (auto p = OrvaneRoomProtocol::parse_packet(text)) got.push_back(*p);
  }
};

class EnetPlayer : public Player {
 public:
  // The handlers capture this, so the object must stay at one address; Harness keeps players
  // behind unique_ptr.
  explicit EnetPlayer(int port) {
    host_.create_client(1);
    peer_ = host_.connect_to("127.0.0.1", port);
    host_.connected.connect([this](int64_t) { open_ = true; });
    // Both flags are false before the connection opens, so closed() means a disconnect was seen,
    // not merely that the player isn't open.
    host_.disconnected.connect([this](int64_t) {
      closed_ = true;
      open_ = false;
    });
  }
  void poll() override {
    host_.poll(0);
    engine::EnetHost::Packet p;
    while (host_.get_packet(p)) take(p.data);
  }
  bool open() const override { return open_; }
  bool closed() const override { return closed_; }
  bool send_text(const std::string& text) override { return host_.send(peer_, text); }

 private:
  engine::EnetHost host_;
  int64_t peer_ = -1;
  bool open_ = false, closed_ = false;
};

class WsPlayer : public Player {
 public:
  WsPlayer(int port, const std::string& protocol) {
    engine::WebSocketClient::Options o;
    o.subprotocol = protocol;
    ws_.connect("ws://127.0.0.1:" + std::to_string(port) + "/", o);
  }
  void poll() override {
    ws_.poll(0);
    std::string s;
    while (ws_.get_packet(s)) take(s);
  }
  bool open() const override { return ws_.state() == engine::WebSocketClient::State::Open; }
  bool closed() const override { return ws_.state() == engine::WebSocketClient::State::Closed; }
  bool send_text(const std::string& text) override { return ws_.send(text); }
  engine::WebSocketClient& client() { return ws_; }

 private:
  engine::WebSocketClient ws_;
};

struct Harness {
  static constexpr const char* SERVER_ID = "srv-test-1";
  std::string secret = std::string(56, 'k');
  // Services, tree and server all get this clock's address. It is declared before them, so it is
  // destroyed after them.
  engine::ManualClock clock{0, 1700000000.0};
  tavrik::services::LocalWebsiteServices services;
  std::unique_ptr<engine::SceneTree> tree;
  // Not owned: the tree owns the server as its current scene. Null until start() has run.
  OrvaneRoomServer* server = nullptr;
  std::map<std::string, std::string> env;
  std::vector<std::string> out_lines, err_lines;
  // Held by pointer so that the references returned by connect and join survive growth of the
  // vector.
  std::vector<std::unique_ptr<Player>> players;
  int udp_port = 0, web_port = 0;
  int64_t next_account = 100;
  RoomServerSettings settings_;

  // With start false, a test can change env before calling start() itself; until then pump,
  // connect and allocation must not be used, as they need the tree or server.
  explicit Harness(RoomServerSettings settings = OrvaneRoomServer::default_settings(), bool start = true) {
    tavrik::services::LocalServicesOptions so;
    so.clock = &clock;
    services.start(so);
    services.register_server(SERVER_ID, secret);
    udp_port = free_port(SOCK_DGRAM);
    web_port = free_port(SOCK_STREAM);
    env = {{"GAME_SERVER_ENVIRONMENT", "sandbox"},
           {"GAME_SERVER_PORT", std::to_string(udp_port)},
           {"GAME_SERVER_WEB_PORT", std::to_string(web_port)},
           {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
           {"GAME_SERVER_API_BASE_URL", services.base_url()},
           {"GAME_REALTIME_SERVER_AUTH_SECRET", secret},
           {"GAME_SERVER_ID", SERVER_ID},
           {"GAME_SERVER_REGION", "local"},
           {"GAME_SERVER_PUBLIC_ENDPOINT", "enet://127.0.0.1:" + std::to_string(udp_port)}};
    settings_ = std::move(settings);
    if (start) this->start();
  }

  void start() {
    tree = std::make_unique<engine::SceneTree>(&clock);
    auto s = std::make_unique<OrvaneRoomServer>(settings_, RoomServerBuild{"sandbox", services.base_url()});
    // Clock, environment reader and output are set before the tree receives the scene, so they are
    // in place when it first runs.
    s->set_clock(&clock);
    // Names absent from env read as unset; this reader does not consult the process environment.
    s->set_environment_reader([this](const std::string& n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    s->set_output(
        [this](bool is_error, std::string_view line) { (is_error ? err_lines : out_lines).emplace_back(line); });
    // Taken before the move below empties s.
    server = s.get();
    tree->set_current_scene(std::move(s));
  }

  std::string protocol() const { return server->protocol(); }

  // Advances room time by step_ms per round and services everything, until
  // `done` holds or `rounds` pass.
  bool pump(const std::function<bool()>& done, int rounds = 400, int step_ms = 5) {
    // The condition is checked before time advances, so one that already holds costs no room time.
    // The defaults allow 400 rounds of 5 ms, or 2000 ms; a step of 0 services everything with the
    // clock still.
    for (int i = 0; i < rounds; ++i) {
      services.poll(0);
      for (auto& p : players) p->poll();
      if (done && done()) return true;
      clock.advance_ms(step_ms);
      tree->step_frame(step_ms / 1000.0);
      services.poll(1);
    }
    // Checks once more, since the last step may have satisfied the condition.
    return done ? done() : true;
  }
  // Integer division drops a remainder: 7500 ms in steps of 50 is 150 rounds, but 7 ms in steps of
  // 5 advances only 5.
  void pump_ms(int ms, int step_ms = 5) { pump(nullptr, ms / step_ms, step_ms); }

  Player& connect(Link link) {
    if (link == Link::WebSocket) players.push_back(std::make_unique<WsPlayer>(web_port, protocol()));
    else players.push_back(std::make_unique<EnetPlayer>(udp_port));
    Player& p = *players.back();
    // The result is ignored, so the player comes back even if it never opened.
    pump([&] { return p.open(); });
    return p;
  }

  tavrik::services::IssuedAllocation allocation(const std::string& lobby, int64_t account, int64_t host_account,
                                                const std::string& name = "Player", int64_t max_players = 4) {
    // Equal account and host_account ask for the host's seat, as in the joins with 1 and 1. The
    // server must be running, because the spec takes its game key and protocol.
    tavrik::services::AllocationSpec spec;
    spec.lobby_id = lobby;
    spec.account_id = account;
    spec.host_account_id = host_account;
    spec.display_name = name;
    spec.max_players = max_players;
    spec.server_id = SERVER_ID;
    spec.game_key = server->game_key();
    spec.protocol_version = protocol();
    return *services.create_allocation(spec);
  }

  // Connects and sends hello; waits for "joined" or "error".
  Player& join(Link link, const std::string& lobby, int64_t account, int64_t host_account,
               const std::string& name = "Player", int64_t max_players = 4) {
    Player& p = connect(link);
    auto a = allocation(lobby, account, host_account, name, max_players);
    p.send(OrvaneRoomProtocol::hello(protocol(), a.ticket, a.allocation_id, a.allocation_token));
    // Either answer ends the wait, so callers must check which one came.
    pump([&] { return p.last("joined") || p.last("error"); });
    return p;
  }
};

}  // namespace relay_test
