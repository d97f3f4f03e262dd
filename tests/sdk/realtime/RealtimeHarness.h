/*
 * Builds a whole realtime stack in one process: local website services, an authority node that
 * carries the dots game, and as many clients as a test adds. The constructor wires the authority's
 * signals into the game and the game's send functions back into the authority. A test then calls
 * start_server, adds clients and drives everything through pump, which alone moves the shared
 * clock. What each client receives lands in its own log for the test to inspect.
 */
#pragma once
// The dots game on a remote-call authority, the local website services with
// their realtime allocation routes, and realtime clients, all on loopback and
// stepped by hand in one thread with a manual clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "sdk/orvane_multiplayer.h"
#include "sdk/orvane_remote_call_authority.h"
#include "services/LocalWebsiteServices.h"
#include "services/RealtimeRoutes.h"
#include "tests/sdk/realtime/DotsGame.h"

namespace realtime_test {

using engine::Json;

// Binding to port 0 lets the system choose a free port, and getsockname reads back which one. The
// type matters because UDP and TCP ports are separate: SOCK_DGRAM serves the ENet side and
// SOCK_STREAM the WebSocket side. The socket is closed before returning, so the port is free to
// bind but not reserved. Returns 0 when the bind fails.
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

struct ClientLog {
  std::vector<std::pair<std::string, std::string>> states, admissions;
  std::vector<Json> snapshots, deltas, events;
  std::vector<int64_t> acks;
  // Searches the whole history, so a state that has since been left still counts. Admission states
  // are kept apart and are not searched.
  bool saw(const std::string& state) const {
    for (const auto& s : states)
      if (s.first == state) return true;
    return false;
  }
};

struct Harness {
  static constexpr const char* SERVER_ID = "rt-srv-1";
  static constexpr const char* GAME = "dots";
  static constexpr const char* PROTOCOL = "dots-rt-v1";
  std::string secret = std::string(56, 's');
  // Declared ahead of the services, routes and tree that hold its address, so it is destroyed
  // after them.
  engine::ManualClock clock{0, 1700000000.0};
  tavrik::services::LocalWebsiteServices services;
  std::unique_ptr<tavrik::services::RealtimeRoutes> routes;
  std::unique_ptr<engine::SceneTree> tree;
  OrvaneRemoteCallAuthority* authority = nullptr;
  dots::DotsGame game;
  // The scene tree owns the client nodes; these pointers are valid only while the scene lives.
  std::vector<OrvaneMultiplayer*> clients;
  std::vector<std::unique_ptr<ClientLog>> logs;
  int port = 0;
  std::map<int64_t, int64_t> peers;  // account -> its latest admitted peer

  Harness() {
    tavrik::services::LocalServicesOptions so;
    so.clock = &clock;
    services.start(so);
    // The authority gets this same id and secret in its options below; the two must be changed
    // together.
    services.register_server(SERVER_ID, secret);
    routes = std::make_unique<tavrik::services::RealtimeRoutes>(services, &clock);
    routes->install();
    routes->offer_server(SERVER_ID);
    port = free_port(SOCK_DGRAM);
    tree = std::make_unique<engine::SceneTree>(&clock);
    auto root = std::make_unique<engine::Node>("Main");
    auto* main = tree->set_current_scene(std::move(root));
    authority = main->emplace_child<OrvaneRemoteCallAuthority>();
    authority->set_clock(&clock);
    // An empty sink keeps the authority's output out of the test log.
    authority->set_output([](bool, std::string_view) {});
    Json o = Json::object();
    o["server_id"] = SERVER_ID;
    o["game_key"] = GAME;
    o["protocol_version"] = PROTOCOL;
    o["region_id"] = "local";
    o["endpoint"] = "enet://127.0.0.1:" + std::to_string(port);
    o["registry_api_base_url"] = services.base_url();
    o["server_auth_secret"] = secret;
    o["capacity"] = 40;
    authority->configure(o);
    game.send_snapshot = [this](int64_t p, const Json& s) { authority->send_snapshot(p, s); };
    game.send_delta = [this](int64_t p, const Json& s) { authority->send_delta(p, s); };
    game.send_event = [this](int64_t p, const Json& s) { authority->send_reliable_event(p, s); };
    authority->admission_accepted.connect([this](int64_t p, const Json& claims) {
      game.join(p);
      // A later admission of the same account overwrites the earlier peer. Claims without an
      // account id are filed under 0.
      peers[engine::whole_or(claims, "account_id", 0)] = p;
    });
    authority->peer_session_disconnected.connect([this](int64_t p, const Json&) { game.leave(p); });
    authority->input_received.connect([this](int64_t p, const Json& in) { game.input(p, in); });
    authority->reliable_event_received.connect([this](int64_t p, const Json& e) { game.event(p, e); });
  }

  bool start_server() {
    if (authority->start(port, "127.0.0.1") != OrvaneError::Ok) return false;
    // A started authority is not enough: this waits until the website services have counted a
    // heartbeat from it. With the default 600 rounds of 5 ms, it gives up after 3 seconds of clock
    // time.
    return pump([&] { return services.server_record(SERVER_ID)->heartbeats > 0; });
  }

  // Only configures the client; the test itself calls allocate_and_connect. Logs follow the order
  // of these calls, so log(0) belongs to the first client added.
  OrvaneMultiplayer& add_client(int64_t account) {
    const std::string token = "player-token-" + std::to_string(account);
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
    logs.push_back(std::make_unique<ClientLog>());
    // The handlers keep this raw pointer. It survives growth of the vector, which moves the owning
    // pointers but not the logs.
    ClientLog* log = logs.back().get();
    c->connection_state_changed.connect(
        [log](const std::string& s, const std::string& d) { log->states.emplace_back(s, d); });
    c->admission_state_changed.connect(
        [log](const std::string& s, const std::string& d) { log->admissions.emplace_back(s, d); });
    c->authoritative_snapshot_received.connect([log](const Json& s) { log->snapshots.push_back(s); });
    c->authoritative_delta_received.connect([log](const Json& s) { log->deltas.push_back(s); });
    c->reliable_event_received.connect([log](const Json& e) { log->events.push_back(e); });
    c->reconciliation_requested.connect([log](const Json&, int64_t ack) { log->acks.push_back(ack); });
    clients.push_back(c);
    return *c;
  }
  ClientLog& log(size_t i) { return *logs[i]; }

  // One frame of step_ms: services answer, the game ticks, the tree runs.
  bool pump(const std::function<bool()>& done, int rounds = 600, int step_ms = 5, bool play = false) {
    for (int i = 0; i < rounds; ++i) {
      services.poll(0);
      // Checked before time moves, so a condition that already holds costs no frame. The callback
      // runs again in each round, and tests use that to poll their own sockets or send input.
      if (done && done()) return true;
      clock.advance_ms(step_ms);
      // One tick per round whatever step_ms is, so the tick rate follows the rounds and not the
      // clock.
      if (play) game.tick();
      tree->step_frame(step_ms / 1000.0);
      services.poll(1);
    }
    // The last round may have met the condition, hence one more check. Without a condition, all
    // rounds run and the result is true.
    return done ? done() : true;
  }
};

}  // namespace realtime_test
