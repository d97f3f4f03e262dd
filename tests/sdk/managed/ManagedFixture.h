/*
 * Builds a complete managed-hosting setup on loopback and lets a test drive it through one manual
 * clock. The constructor starts the website services, installs the realtime routes, fills the
 * environment map from the resulting addresses, and then adds the game server and its managed
 * authority to a scene tree. start() launches the authority, allocation() and hello_of() produce
 * what a client needs for admission, and raw(), browser() and player() add the three kinds of
 * client. Nothing moves by itself: pump() polls the services and clients, advances the clock and
 * steps the tree until a condition holds.
 */
#pragma once
// The dots game's own authority on a managed authority, the local website
// services with their realtime routes, realtime clients, raw ENet clients and
// browser clients, all on loopback and stepped by hand in one thread.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/net/WebSocketClient.h"
#include "sdk/orvane_binary_value.h"
#include "sdk/orvane_multiplayer.h"
#include "services/LocalWebsiteServices.h"
#include "services/RealtimeRoutes.h"
#include "tests/sdk/managed/ManagedDotsServer.h"
#include "tests/sdk/realtime/RealtimeHarness.h"

namespace managed_test {

using engine::Json;

// One connection that speaks the realtime messages itself.
struct RawClient {
  OrvaneRealtimeTransport t;
  bool open = false, closed = false;
  std::vector<Json> results, snapshots, deltas;
  explicit RawClient(int port) {
    t.connected.connect([this](int64_t) { open = true; });
    t.disconnected.connect([this](int64_t) { closed = true; });
    t.received.connect([this](int64_t, RealtimeMessage m, std::string_view text) {
      auto p = OrvaneRealtimeProtocol::parse_payload(text);
      if (!p) return;
      if (m == RealtimeMessage::client_admission_result) results.push_back(*p);
      if (m == RealtimeMessage::client_snapshot) snapshots.push_back(*p);
      if (m == RealtimeMessage::client_delta) deltas.push_back(*p);
    });
    // Connecting comes last, with the handlers already in place, so no early event is missed.
    t.create_client("127.0.0.1", port);
  }
  void hello(const Json& payload) {
    t.send(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_admission, payload);
  }
  // Reads the latest admission result; an empty string means either that none has arrived or that
  // it carries no reason.
  std::string reason() const { return results.empty() ? "" : engine::text_or(results.back(), "reason", ""); }
  bool admitted() const { return !results.empty() && engine::bool_or(results.back(), "ok", false); }
};

// A browser player through the gateway.
struct Browser {
  engine::WebSocketClient ws;
  std::vector<Json> frames;
  Browser(int port, const std::string& subprotocol) {
    engine::WebSocketClient::Options o;
    o.subprotocol = subprotocol;
    o.max_queued_packets = 256;
    ws.connect("ws://127.0.0.1:" + std::to_string(port) + "/", o);
  }
  // Takes every packet already queued, without waiting for more. A packet that does not decode is
  // dropped and leaves no trace in frames.
  void poll() {
    ws.poll(0);
    std::string s;
    while (ws.get_packet(s))
      if (auto f = OrvaneBinaryValue::decode(s)) frames.push_back(*f);
  }
  bool send(const Json& frame) { return ws.send_binary(OrvaneBinaryValue::encode(frame)); }
  bool open() const { return ws.state() == engine::WebSocketClient::State::Open; }
  size_t count(const std::string& type) const {
    size_t n = 0;
    // The comparison adds 1 for a match and 0 otherwise; a frame without a type counts as the
    // empty string.
    for (const auto& f : frames) n += f.value("type", "") == type;
    return n;
  }
};

struct ManagedFixture {
  static constexpr const char* SERVER_ID = "managed-srv";
  static constexpr const char* GAME = "dots";
  static constexpr const char* PROTOCOL = "dots-rt-v1";
  std::string secret = std::string(56, 'm');
  engine::ManualClock clock{0, 1700000000.0};
  tavrik::services::LocalWebsiteServices services;
  std::unique_ptr<tavrik::services::RealtimeRoutes> routes;
  std::unique_ptr<engine::SceneTree> tree;
  ManagedDotsServer* server = nullptr;
  OrvaneManagedAuthority* managed = nullptr;
  std::map<std::string, std::string> env;
  std::vector<std::string> errors, lines;
  std::vector<std::pair<std::string, Json>> accepted;  // key, claims
  std::vector<Json> accepted_hellos;
  std::vector<OrvaneMultiplayer*> players;
  std::vector<std::unique_ptr<RawClient>> raws;
  std::vector<std::unique_ptr<Browser>> browsers;
  std::filesystem::path drain_file;
  // ENet runs over UDP and the WebSocket gateway over TCP, so each port is looked for with its own
  // socket type.
  int port = realtime_test::free_port(SOCK_DGRAM);
  int web_port = realtime_test::free_port(SOCK_STREAM);

  ManagedFixture() {
    tavrik::services::LocalServicesOptions so;
    so.clock = &clock;
    // The services start first because their base_url() is needed below, both for the environment
    // and for the authority's build settings.
    services.start(so);
    services.register_server(SERVER_ID, secret);
    routes = std::make_unique<tavrik::services::RealtimeRoutes>(services, &clock);
    routes->install();
    routes->offer_server(SERVER_ID);
    static int serial = 0;
    // The process id separates test processes running side by side and the serial separates
    // fixtures within one process: process 4210 names its second file managed_drain_4210_2.
    drain_file = std::filesystem::temp_directory_path() /
                 ("managed_drain_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    // A file left by an earlier process with the same id would otherwise already be there when the
    // authority starts.
    std::filesystem::remove(drain_file);
    env = {{"GAME_SERVER_ENVIRONMENT", "live"},
           {"GAME_SERVER_PORT", std::to_string(port)},
           {"GAME_SERVER_WEB_PORT", std::to_string(web_port)},
           {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
           {"GAME_SERVER_API_BASE_URL", services.base_url() + "/"},
           {"GAME_REALTIME_SERVER_AUTH_SECRET", secret},
           {"GAME_SERVER_ID", SERVER_ID},
           {"GAME_SERVER_REGION", "local"},
           {"GAME_SERVER_PUBLIC_ENDPOINT", "enet://127.0.0.1:" + std::to_string(port)},
           {"GAME_SERVER_DRAIN_FILE", drain_file.string()}};
    tree = std::make_unique<engine::SceneTree>(&clock);
    auto* root = tree->set_current_scene(std::make_unique<engine::Node>("Main"));
    server = root->emplace_child<ManagedDotsServer>();
    server->clock = &clock;
    server->server_id = SERVER_ID;
    server->protocol = PROTOCOL;
    managed = make_managed();
    server->attach(managed);
  }
  ~ManagedFixture() {
    std::error_code ec;
    std::filesystem::remove(drain_file, ec);
  }

  // Adds an authority to the current scene, wired to the fixture's clock, environment and records.
  // A further one made by a test writes to the same lists, but its verdicts reach the game server
  // only after attach().
  OrvaneManagedAuthority* make_managed() {
    auto* m = tree->current_scene()->emplace_child<OrvaneManagedAuthority>(
        ManagedAuthorityBuild{"live", services.base_url(), "0.1.0"});
    m->set_clock(&clock);
    // The map is consulted at every read, so a test can change env after construction. An erased
    // name reads as unset, which differs from a name set to an empty string.
    m->set_environment_reader([this](const std::string& name) -> std::optional<std::string> {
      auto it = env.find(name);
      if (it == env.end()) return std::nullopt;
      return it->second;
    });
    m->set_output([this](bool is_error, std::string_view line) { (is_error ? errors : lines).emplace_back(line); });
    m->accepted.connect([this](const std::string& key, const Json& claims, const Json& hello) {
      accepted.emplace_back(key, claims);
      accepted_hellos.push_back(hello);
    });
    return m;
  }

  // Starts and waits for the first heartbeat to be recorded.
  bool start(int64_t capacity) {
    if (!managed->start(server, GAME, PROTOCOL, capacity)) return false;
    return pump([&] {
      auto r = services.server_record(SERVER_ID);
      // A recorded heartbeat alone is not enough: waiting for the reporter's request to finish too
      // means the test begins with no reply still on its way. Returns false if the authority
      // refuses to start or the default rounds run out.
      return r && r->heartbeats > 0 && !managed->reporter()->request_in_flight();
    });
  }

  // The account is also the host of its lobby. Game and protocol can be overridden, while
  // hello_of() always names GAME and PROTOCOL, so an allocation for another game yields a hello
  // that disagrees with it.
  std::optional<tavrik::services::IssuedAllocation> allocation(int64_t account, const std::string& game = GAME,
                                                               const std::string& protocol = PROTOCOL,
                                                               const std::string& lobby = "lobby-m") {
    tavrik::services::AllocationSpec spec;
    spec.lobby_id = lobby;
    spec.account_id = account;
    spec.display_name = "Player " + std::to_string(account);
    spec.host_account_id = account;
    spec.server_id = SERVER_ID;
    spec.game_key = game;
    spec.protocol_version = protocol;
    return services.create_allocation(spec);
  }
  static Json hello_of(const tavrik::services::IssuedAllocation& a) {
    return OrvaneRealtimeProtocol::admission_request(a.ticket, a.allocation_id, a.allocation_token, GAME, PROTOCOL,
                                                     "live");
  }

  RawClient& raw() {
    raws.push_back(std::make_unique<RawClient>(port));
    return *raws.back();
  }
  Browser& browser() {
    browsers.push_back(std::make_unique<Browser>(web_port, "dots-web"));
    return *browsers.back();
  }
  OrvaneMultiplayer& player(int64_t account) {
    const std::string token = "player-token-" + std::to_string(account);
    // The routes learn the token before the client is configured with it, so its first request can
    // already be matched to the account.
    routes->add_player_token(token, {account, "Player " + std::to_string(account)});
    auto* c = tree->current_scene()->emplace_child<OrvaneMultiplayer>();
    c->set_clock(&clock);
    Json o = Json::object();
    o["game_key"] = GAME;
    o["protocol_version"] = PROTOCOL;
    o["api_base_url"] = services.base_url() + "/";
    o["account_token"] = token;
    o["preferred_region"] = "local";
    c->configure(o);
    players.push_back(c);
    return *c;
  }

  size_t refusals_of(const std::string& key, const std::string& sentence) const {
    size_t n = 0;
    for (const auto& [k, s] : server->refusals) n += k == key && s == sentence;
    return n;
  }
  size_t refusals_with(const std::string& sentence) const {
    size_t n = 0;
    for (const auto& [k, s] : server->refusals) n += s == sentence;
    return n;
  }

  // One frame of step_ms: services answer, the game ticks, the tree runs.
  bool pump(const std::function<bool()>& done, int rounds = 600, int step_ms = 5, bool play = false) {
    for (int i = 0; i < rounds; ++i) {
      services.poll(0);
      for (auto& r : raws) r->t.poll();
      for (auto& b : browsers) b->poll();
      // Tested after polling but before time moves, so a condition that already holds returns
      // without advancing the clock.
      if (done && done()) return true;
      clock.advance_ms(step_ms);
      // The game ticks only on request; otherwise a test ticks it by hand or leaves it still.
      if (play) server->game.tick();
      // The tree is stepped by the same amount as the clock, 5 ms becoming 0.005 s, so frame time
      // and clock time stay together.
      tree->step_frame(step_ms / 1000.0);
      services.poll(1);
    }
    // The last round's step may have fulfilled the condition after its test, so it is checked once
    // more.
    return done ? done() : true;
  }
};

}  // namespace managed_test
