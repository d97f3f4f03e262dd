// The secure WebSocket front of the room servers: a browser build's room
// session joins a relay room through it and plays with an ENet member;
// messages pass one for one with their frame kind; both ends close together;
// wrong subprotocols, unknown targets, untrusting clients and silent
// connections are refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/core/SceneTree.h"
#include "engine/net/WebSocketClient.h"
#include "engine/net/WebSocketServer.h"
#include "sdk/orvane_lobby_session.h"
#include "sdk/orvane_websocket_room_transport.h"
#include "services/BrowserRoomFront.h"
#include "services/RoomRoutes.h"
#include "tests/support/TempFolder.h"
#include "tests/sdk/relay/RelayHarness.h"
#include "tests/support/TestCa.h"

using engine::Json;
using tavrik::services::BrowserRoomFront;
using P = OrvaneRoomProtocol;

namespace {

// Runs the front on loopback with a certificate from a throwaway CA and drives it over real
// sockets. One fixture puts the relay harness and the services behind it, the other a plain
// WebSocket listener that records what gets through. Front, rooms and clients share the test's
// thread, so nothing moves unless a pump polls it, and a condition that waits on a client must
// have that client stepped too. The base SetUp has to run first, because listen needs its
// certificate files; derived fixtures then check whether it skipped or failed.
struct TlsFiles : ::testing::Test {
  engine::testing::TempFolder dir;
  tavrik_test::TestCa ca;

  void SetUp() override {
    if (!tavrik_test::openssl_available()) GTEST_SKIP() << "the openssl tool is not installed";
    ASSERT_TRUE(ca.make(dir.path()));
  }
};

// ---- against the real relay and the services' allocation

struct FrontAndRelay : TlsFiles {
  // Filled in SetUp, so a skipped test builds no relay. Members are destroyed in reverse order:
  // front goes before h, which holds the services that the front's resolver refers to.
  std::unique_ptr<relay_test::Harness> h;
  BrowserRoomFront front;

  void SetUp() override {
    TlsFiles::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    h = std::make_unique<relay_test::Harness>();
    ASSERT_TRUE(front.listen("127.0.0.1", 0, ca.certificate_file, ca.key_file)) << front.last_error();
    auto& realtime = h->services.rooms()->realtime();
    realtime.offer_server(relay_test::Harness::SERVER_ID);
    ASSERT_TRUE(realtime.set_web_port(relay_test::Harness::SERVER_ID, h->web_port));
    // The two lookups run in opposite directions: the services ask the front which address to hand
    // to a browser, and the front asks the services where the server id in a path leads.
    realtime.set_browser_front([this](const std::string& id) { return front.endpoint_for(id); });
    front.set_resolver([&realtime](const std::string& id) -> std::optional<BrowserRoomFront::Target> {
      auto t = realtime.web_target(id);
      if (!t) return std::nullopt;
      return BrowserRoomFront::Target{t->port, t->subprotocol};
    });
    // The room server's first heartbeat tells the services its protocol.
    ASSERT_TRUE(pump([&] {
      auto r = h->services.server_record(relay_test::Harness::SERVER_ID);
      return r && r->heartbeats > 0;
    }));
  }

  bool pump(const std::function<bool()>& done, int rounds = 1500) {
    return h->pump(
        [&] {
          // The front is not part of the harness, so it is polled from inside the condition,
          // before done() looks at the result.
          front.poll(0);
          return done();
        },
        rounds);
  }

  Json post(const std::string& path, const std::string& token, Json body) {
    tavrik::services::HttpRequest r;
    r.method = "POST";
    r.path = r.target = path;
    r.headers["authorization"] = "Bearer " + token;
    body["game_key"] = h->server->game_key();
    body["protocol_version"] = h->protocol();
    r.body = engine::dump_json(body);
    return *engine::parse_json(h->services.handle(r).body);
  }
};

// Follows a game from lobby to farewell: create, allocate a seat, join by the seat's address,
// exchange state and an action with a second player, leave. The browser session lives in a scene
// tree of its own, which step_client moves from within the pump conditions.
TEST_F(FrontAndRelay, TheBrowserRoomSessionHostsARoomThroughTheFrontWithAnEnetMember) {
  const std::string token = *h->services.issue_account_token(9, "Browser host", h->server->game_key());
  const Json lobby =
      post("/api/games/rooms/create", token, {{"max_players", 4}, {"mode", "pve"}, {"visibility", "public"}});
  ASSERT_TRUE(lobby.value("ok", false)) << lobby.dump();
  const std::string lobby_id = lobby["lobby"]["lobby_id"];
  const Json seat = post("/api/games/realtime/allocate", token, {{"lobby_id", lobby_id}});
  ASSERT_TRUE(seat.value("ok", false)) << seat.dump();
  const std::string url = seat["server"]["websocket_endpoint"];
  EXPECT_EQ(url, "wss://127.0.0.1:" + std::to_string(front.port()) + "/tavrik/ws/" + relay_test::Harness::SERVER_ID);
  EXPECT_EQ(seat["server"]["web_endpoint"], url);

  engine::ManualClock client_clock{0};
  engine::SceneTree client{&client_clock};
  OrvaneRoomSessionSettings s;
  s.game_key = h->server->game_key();
  s.web = true;  // the browser build's branch: the room address must be wss://
  auto made = std::make_unique<OrvaneRoomSession>(s);
  OrvaneRoomSession* session = made.get();
  const std::string ca_file = ca.ca_file;
  // Set before the seat is handed over, so that the session builds its transport here. Without the
  // CA file the transport would not trust the front's test certificate.
  session->web_transport_factory = [session, ca_file]() -> std::unique_ptr<OrvaneRoomTransport> {
    auto t = std::make_unique<OrvaneWebSocketRoomTransport>(session->protocol());
    t->set_ca_file(ca_file);
    return t;
  };
  int tick = 0;
  std::vector<std::pair<Json, std::string>> actions;
  session->scene_hooks = [&](engine::Node*) {
    OrvaneSceneHooks hooks;
    hooks.capture = [&] { return Json{{"tick", ++tick}}; };
    hooks.action = [&](const Json& a, const std::string& id) { actions.emplace_back(a, id); };
    return hooks;
  };
  client.root()->add_child(std::move(made));
  std::vector<bool> started;
  session->session_started.connect([&](bool is_host) { started.push_back(is_host); });
  auto step_client = [&] {
    client_clock.advance_ms(5);
    client.step_frame(0.005);
  };

  // Raises the signal directly with the allocated seat, which sets the session off to connect to
  // the address in it.
  session->managed->admission_ready.emit(seat);
  ASSERT_TRUE(pump([&] {
    step_client();
    return !started.empty();
  }));
  EXPECT_TRUE(started.front());
  // One bridged connection shows that the session came through the front and not straight to the
  // relay's web port.
  EXPECT_EQ(front.bridged_count(), 1u);

  // An ENet member of the same lobby gets the browser host's state through
  // the front, and the host gets the member's action.
  relay_test::Player& member = h->join(relay_test::Link::Enet, lobby_id, 2, 9, "Swimmer");
  ASSERT_TRUE(member.last("joined")) << (member.last("error") ? member.last("error")->dump() : "");
  EXPECT_EQ((*member.last("joined"))["players"].size(), 2u);
  ASSERT_TRUE(pump([&] {
    step_client();
    return member.last("state") != nullptr;
  }));
  EXPECT_TRUE((*member.last("state"))["state"].contains("tick"));
  const std::string member_id = P::player_id_text((*member.last("joined"))["player_id"]);
  ASSERT_TRUE(member.send(P::action(Json{{"steer", 0.5}})));
  ASSERT_TRUE(pump([&] {
    step_client();
    return !actions.empty();
  }));
  EXPECT_EQ(actions.front().first["steer"], 0.5);
  EXPECT_EQ(actions.front().second, member_id);
  EXPECT_EQ(session->get_players().size(), 2u);

  // The browser leaving closes the room connection too: the relay ends the
  // room for the member, and the front holds nothing.
  session->leave_room();
  // Both effects are awaited together, as they may fall in different rounds. The client is still
  // stepped after leaving so that its close can go out.
  ASSERT_TRUE(pump([&] {
    step_client();
    return member.last("ended") != nullptr && front.connection_count() == 0;
  }));
}

// ---- against a stand-in room listener that shows what arrives

struct FrontAndListener : TlsFiles {
  static constexpr const char* PROTOCOL = "front-test-rooms-v3";
  engine::WebSocketServer room;
  BrowserRoomFront front;
  std::vector<engine::WebSocketServer::Packet> arrived;
  // Entries are never removed, so the first peer stays at index 0 and an empty list proves that no
  // connection reached the room.
  std::vector<int64_t> room_peers;
  int room_disconnects = 0;

  void SetUp() override {
    TlsFiles::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    engine::WebSocketServer::Options o;
    o.subprotocols = {PROTOCOL};
    ASSERT_TRUE(room.listen("127.0.0.1", 0, o));
    room.connected.connect([this](int64_t p) { room_peers.push_back(p); });
    room.disconnected.connect([this](int64_t) { ++room_disconnects; });
    start_front(BrowserRoomFront::Options{});
  }

  // SetUp calls this with the default options, and the time-out test calls it again with its own.
  // The port may change then, so url() asks for it on every call. The room must already be
  // listening, because its port is copied into the resolver.
  void start_front(const BrowserRoomFront::Options& options) {
    ASSERT_TRUE(front.listen("127.0.0.1", 0, ca.certificate_file, ca.key_file, options)) << front.last_error();
    const int port = room.port();
    front.set_resolver([port](const std::string& id) -> std::optional<BrowserRoomFront::Target> {
      if (id != "srv-a") return std::nullopt;
      return BrowserRoomFront::Target{port, PROTOCOL};
    });
  }

  std::string url(const std::string& path = "/tavrik/ws/srv-a") const {
    return "wss://127.0.0.1:" + std::to_string(front.port()) + path;
  }

  // The limit is real time in milliseconds, not rounds. Packets are drained into arrived before
  // done() is asked, and done() gets a last look after the deadline. A client that is not passed
  // in is not polled here.
  bool pump(const std::function<bool()>& done, engine::WebSocketClient* client = nullptr, int ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      front.poll(1);
      room.poll(0);
      if (client) client->poll(0);
      engine::WebSocketServer::Packet p;
      while (room.get_packet(p)) arrived.push_back(p);
      if (done()) return true;
    }
    return done();
  }

  engine::WebSocketClient::Options client_options(const std::string& subprotocol = PROTOCOL) const {
    engine::WebSocketClient::Options o;
    o.subprotocol = subprotocol;
    o.ca_file = ca.ca_file;
    return o;
  }
};

using State = engine::WebSocketClient::State;

TEST_F(FrontAndListener, MessagesPassOneForOneWithTheirKindAndBothEndsCloseTogether) {
  engine::WebSocketClient browser;
  ASSERT_TRUE(browser.connect(url(), client_options()));
  ASSERT_TRUE(pump([&] { return browser.state() == State::Open; }, &browser)) << browser.last_error();
  EXPECT_EQ(browser.subprotocol(), PROTOCOL);
  // Checked without another pump: once the browser is open, its room connection must already
  // exist.
  ASSERT_EQ(room_peers.size(), 1u);
  EXPECT_EQ(room.peer_subprotocol(room_peers[0]), PROTOCOL);

  // The length is spelled out because the data begins with a zero byte, where a plain C string
  // would end: 2 leading bytes and 15 of JSON make 17.
  const std::string binary("\x00\x01{\"type\":\"ping\"}", 17);
  const std::string big(262144, 'x');
  ASSERT_TRUE(browser.send(R"({"type":"hello"})"));
  ASSERT_TRUE(browser.send_binary(binary));
  ASSERT_TRUE(browser.send(big));
  // Waiting for exactly 3 guards the one-for-one rule: a merged pair would stay below it, and a
  // split message would upset the count or the contents compared next.
  ASSERT_TRUE(pump([&] { return arrived.size() == 3; }, &browser));
  EXPECT_EQ(arrived[0].data, R"({"type":"hello"})");
  EXPECT_FALSE(arrived[0].binary);
  EXPECT_EQ(arrived[1].data, binary);
  EXPECT_TRUE(arrived[1].binary);
  EXPECT_EQ(arrived[2].data.size(), big.size());

  // The client's get_packet hands back just the bytes, so this direction checks content and order
  // but not the frame kind.
  std::vector<std::string> got;
  ASSERT_TRUE(room.send(room_peers[0], R"({"type":"joined"})"));
  ASSERT_TRUE(room.send_binary(room_peers[0], R"({"type":"roster"})"));
  ASSERT_TRUE(pump(
      [&] {
        std::string s;
        while (browser.get_packet(s)) got.push_back(s);
        return got.size() == 2;
      },
      &browser));
  EXPECT_EQ(got[0], R"({"type":"joined"})");
  EXPECT_EQ(got[1], R"({"type":"roster"})");

  // The room server's farewell arrives before its close reaches the browser.
  ASSERT_TRUE(room.send(room_peers[0], R"({"type":"error","message":"bye"})"));
  // Closing right after the send, with no pump between, means the front can meet the message and
  // the close together; dropping queued data on a close would lose the farewell.
  room.disconnect_peer(room_peers[0]);
  ASSERT_TRUE(pump(
      [&] {
        // Draining comes before the state check, so a message that arrives in the same poll as the
        // close is still counted.
        std::string s;
        while (browser.get_packet(s)) got.push_back(s);
        return browser.state() == State::Closed && front.connection_count() == 0;
      },
      &browser));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], R"({"type":"error","message":"bye"})");

  // A browser that closes closes its room connection.
  engine::WebSocketClient second;
  ASSERT_TRUE(second.connect(url(), client_options()));
  ASSERT_TRUE(pump([&] { return second.state() == State::Open && room.peer_count() == 1; }, &second));
  second.close();
  ASSERT_TRUE(pump([&] { return room_disconnects == 1 && front.connection_count() == 0; }, &second));
}

TEST_F(FrontAndListener, RefusesWrongSubprotocolsUnknownTargetsAndUntrustingClients) {
  struct Case {
    const char* what;
    std::string path;
    std::string subprotocol;
    bool trust;
  };
  // Each row departs from a valid connection in one thing: the subprotocol, the path or the trust
  // in the CA.
  const std::vector<Case> cases = {
      {"another subprotocol", "/tavrik/ws/srv-a", "someone-elses-rooms-v1", true},
      {"no subprotocol", "/tavrik/ws/srv-a", "", true},
      {"an unknown server", "/tavrik/ws/srv-b", PROTOCOL, true},
      {"a host and port in the path", "/tavrik/ws/127.0.0.1:22", PROTOCOL, true},
      {"a climb out of the prefix", "/tavrik/ws/../srv-a", PROTOCOL, true},
      {"another path", "/srv-a", PROTOCOL, true},
      {"a client without the local CA", "/tavrik/ws/srv-a", PROTOCOL, false},
  };
  // front.refused() keeps a running total across the loop, so the six trusting rows expect 1 to 6
  // in turn.
  int64_t refusals = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::WebSocketClient browser;
    auto o = client_options(c.subprotocol);
    if (!c.trust) o.ca_file.clear();
    ASSERT_TRUE(browser.connect(url(c.path), o));
    ASSERT_TRUE(pump([&] { return browser.state() == State::Closed; }, &browser));
    EXPECT_FALSE(browser.last_error().empty());
    // Without the CA it is the client that rejects the certificate, so the front's refusal count
    // is left unchecked for that row.
    if (c.trust) {
      EXPECT_EQ(front.refused(), ++refusals);
    }
    ASSERT_TRUE(pump([&] { return front.connection_count() == 0; }));
  }
  // None of them reached the room listener.
  EXPECT_TRUE(room_peers.empty());
}

TEST_F(FrontAndListener, AConnectionThatDoesNotOpenInTimeIsDropped) {
  BrowserRoomFront::Options quick;
  quick.handshake_timeout_seconds = 0.3;
  start_front(quick);
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(front.port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The system can complete connect() from the listen queue before the front accepts, so the count
  // has to be waited for.
  ASSERT_TRUE(pump([&] { return front.connection_count() == 1; }));
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump([&] { return front.connection_count() == 0; }));
  // Timing starts after the front was seen to hold the connection, so the measured span can fall a
  // little short of 300 ms. The bound of 200 ms allows for that and still catches an instant drop.
  EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(200));
  char byte = 0;
  // recv gives 0 for an orderly close by the other side; a reset would give -1.
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);  // the front hung up
  ::close(fd);
  EXPECT_TRUE(room_peers.empty());
}

}  // namespace
