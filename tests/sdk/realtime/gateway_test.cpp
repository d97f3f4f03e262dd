// Browser-style players reach the dots game through the WebSocket gateway
// beside an ENet player on the remote-call authority.
#include <gtest/gtest.h>

#include "engine/net/WebSocketClient.h"
#include "sdk/orvane_binary_value.h"
#include "sdk/orvane_websocket_gateway.h"
#include "tests/sdk/realtime/RealtimeHarness.h"

using engine::Json;
using realtime_test::Harness;

namespace {

// Gateway peer 3 plays as 1000003. The offset keeps browser ids apart from ENet peers and tells
// the send functions which way to route, so ENet peer ids must stay below it.
constexpr int64_t WEB = 1000000;  // game ids of browser peers

struct Browser {
  engine::WebSocketClient ws;
  std::vector<Json> frames;
  // Only begins the connection; it opens or closes during later calls to poll.
  Browser(int port, const std::string& subprotocol) {
    engine::WebSocketClient::Options o;
    o.subprotocol = subprotocol;
    o.max_queued_packets = 256;
    ws.connect("ws://127.0.0.1:" + std::to_string(port) + "/", o);
  }
  // Empties the whole queue on each call. Packets that do not decode are skipped without a trace
  // in frames.
  void poll() {
    ws.poll(0);
    std::string s;
    while (ws.get_packet(s))
      if (auto f = OrvaneBinaryValue::decode(s)) frames.push_back(*f);
  }
  bool send(const Json& frame) { return ws.send_binary(OrvaneBinaryValue::encode(frame)); }
  bool open() const { return ws.state() == engine::WebSocketClient::State::Open; }
  bool closed() const { return ws.state() == engine::WebSocketClient::State::Closed; }
  size_t count(const std::string& type) const {
    size_t n = 0;
    for (const auto& f : frames) n += f.value("type", "") == type;
    return n;
  }
};

// A reliable event frame of exactly `bytes` encoded bytes.
Json event_of_bytes(size_t bytes) {
  // Encodes the event with an empty text to learn the fixed cost, then adds one character for each
  // missing byte. The size asked for must be at least that cost, because the subtraction is
  // unsigned and would wrap around.
  Json f{{"type", "reliable_event"}, {"event", Json{{"t", ""}}}};
  const size_t base = OrvaneBinaryValue::encode(f).size();
  f["event"]["t"] = std::string(bytes - base, 'x');
  return f;
}

struct GatewayHarness : Harness {
  OrvaneWebSocketGateway* gateway = nullptr;
  std::vector<std::unique_ptr<Browser>> browsers;
  // A TCP port, separate from the UDP port that the base harness picked for ENet.
  int web_port = realtime_test::free_port(SOCK_STREAM);

  GatewayHarness() {
    gateway = tree->current_scene()->emplace_child<OrvaneWebSocketGateway>();
    // The colon, space and exclamation mark are stripped from the name, which leaves the
    // dots-webv1 that browser() asks for by default.
    gateway->configure(Json{{"subprotocol", "dots-web:v1 !"}, {"max_packet_bytes", 4096}});
    // The game's own browser admission: any ticket will do here.
    gateway->admission_requested.connect([this](int64_t p, const Json& payload) {
      const bool ok = !engine::text_or(payload, "ticket", "").empty();
      // The answer goes out before the player joins. The game sends only to players who have
      // joined, so no state can come ahead of the admission result.
      gateway->send_admission_result(p, ok ? Json{{"ok", true}} : Json{{"ok", false}, {"reason", "no_ticket"}});
      if (ok) game.join(WEB + p);
    });
    gateway->input_received.connect([this](int64_t p, const Json& in) { game.input(WEB + p, in); });
    gateway->ping_received.connect([this](int64_t p, const Json& ping) { gateway->send_pong(p, ping); });
    gateway->peer_closed.connect([this](int64_t p) { game.leave(WEB + p); });
    // Copies the sends that the base constructor installed before they are replaced, so ENet
    // players still reach the authority through them.
    auto enet_snapshot = game.send_snapshot;
    auto enet_delta = game.send_delta;
    game.send_snapshot = [this, enet_snapshot](int64_t p, const Json& s) {
      // The gateway call returns a value and the ENet one does not; the cast to void gives both
      // branches the same type.
      p >= WEB ? void(gateway->send_snapshot(p - WEB, s)) : enet_snapshot(p, s);
    };
    game.send_delta = [this, enet_delta](int64_t p, const Json& s) {
      p >= WEB ? void(gateway->send_delta(p - WEB, s)) : enet_delta(p, s);
    };
  }
  Browser& browser(const std::string& subprotocol = "dots-webv1") {
    // Held by pointer so that the returned reference stays valid when more browsers are added.
    browsers.push_back(std::make_unique<Browser>(web_port, subprotocol));
    return *browsers.back();
  }
  bool run(const std::function<bool()>& done, int rounds = 600, bool play = false) {
    return pump(
        [&] {
          // Browsers are not part of the scene tree, so they are polled here, ahead of the test's
          // own condition.
          for (auto& b : browsers) b->poll();
          return done();
        },
        rounds, 5, play);
  }
};

}  // namespace

TEST(WebSocketGateway, ConfigureAndStartRules) {
  OrvaneWebSocketGateway g;
  EXPECT_EQ(g.subprotocol(), "orvane-game-v1");
  g.configure(Json{{"subprotocol", " Game.One_2:x y!"}});
  // Dots and underscores stay, while spaces, the colon and the exclamation mark go.
  EXPECT_EQ(g.subprotocol(), "Game.One_2xy");
  EXPECT_EQ(g.start(0), OrvaneError::InvalidParameter);
  EXPECT_EQ(g.start(65536), OrvaneError::InvalidParameter);
  // Nothing of this name survives the stripping, so start refuses it even on a usable port.
  g.configure(Json{{"subprotocol", "::: !"}});
  EXPECT_EQ(g.start(realtime_test::free_port(SOCK_STREAM)), OrvaneError::InvalidParameter);
  EXPECT_FALSE(g.is_started());
  g.configure(Json{{"max_packet_bytes", 1e12}});
  // An oversized limit is lowered to the maximum instead of being refused.
  EXPECT_EQ(g.max_packet_bytes(), 262144);
}

TEST(WebSocketGateway, BinaryValuesRoundTripAndRefuseObjectsAndJunk) {
  const Json v = Json{{"a", 1}, {"b", Json::array({1.5, "x", nullptr, true})}, {"c", Json{{"d", -7}}}};
  EXPECT_EQ(OrvaneBinaryValue::decode(OrvaneBinaryValue::encode(v)), v);
  EXPECT_FALSE(OrvaneBinaryValue::decode(std::string(1, char(OrvaneBinaryValue::Object))));
  // A value cut short and a value with one byte left over are both refused: decoding must use up
  // the input exactly.
  EXPECT_FALSE(OrvaneBinaryValue::decode(OrvaneBinaryValue::encode(v).substr(0, 10)));
  EXPECT_FALSE(OrvaneBinaryValue::decode(OrvaneBinaryValue::encode(v) + "x"));
  EXPECT_FALSE(OrvaneBinaryValue::decode(std::string("\x06\xff\xff\xff\xff", 5)));
}

TEST(WebSocketGateway, BrowsersPlayBesideEnetPlayers) {
  GatewayHarness h;
  ASSERT_EQ(h.gateway->start(h.web_port), OrvaneError::Ok);
  ASSERT_TRUE(h.start_server());
  auto& native = h.add_client(801);
  ASSERT_EQ(native.allocate_and_connect("mixed"), OrvaneError::Ok);
  Browser& web = h.browser();
  Browser& stranger = h.browser("another-protocol");
  // The stranger offers a subprotocol that the gateway does not speak, so its connection ends as
  // closed while the other opens.
  ASSERT_TRUE(h.run([&] { return native.is_ready_for_gameplay() && web.open() && stranger.closed(); }));
  web.send(Json{{"type", "admission"}, {"payload", Json{{"ticket", "t"}}}});
  ASSERT_TRUE(h.run([&] { return web.count("admission_result") == 1; }));
  // The native client and the admitted browser; the stranger never joined.
  EXPECT_EQ(h.game.players(), 2u);
  // Play: the browser moves, pings, and both players see both dots.
  ASSERT_TRUE(h.run(
      [&] {
        // Sent again every round with the same sequence. The game moves the dot each time, but its
        // acknowledgement stays at 1.
        web.send(Json{{"type", "input"}, {"packet", Json{{"sequence", 1}, {"input", Json{{"dy", 1}}}}}});
        // Every second tick sends a snapshot and the others a delta, so more than three of each
        // takes at least eight ticks.
        return web.count("delta") > 3 && web.count("snapshot") > 3 && !h.log(0).snapshots.empty() &&
               h.log(0).snapshots.back()["dots"].size() == 2;
      },
      600, true));
  web.send(Json{{"type", "ping"}, {"payload", Json{{"sequence", 9}}}});
  ASSERT_TRUE(h.run([&] { return web.count("pong") == 1; }));
  // Frames of another type, and members that are not dictionaries, are ignored.
  web.send(Json{{"type", "hello"}});
  web.send(Json{{"type", "input"}, {"packet", 5}});
  // The condition never holds, so this simply runs 20 rounds, time enough for a wrongful close to
  // show.
  h.run([] { return false; }, 20);
  EXPECT_TRUE(web.open());
  // A frame that is a list closes the sender.
  web.send(Json::array({1, 2}));
  ASSERT_TRUE(h.run([&] { return web.closed(); }));
  // Closing the browser fires peer_closed, which takes its dot out of the game; the ENet player is
  // untouched.
  EXPECT_EQ(h.game.players(), 1u);
  EXPECT_TRUE(native.is_ready_for_gameplay());
}

TEST(WebSocketGateway, SizeLimitDropsTheSender) {
  GatewayHarness h;
  ASSERT_EQ(h.gateway->start(h.web_port), OrvaneError::Ok);
  Browser& exact = h.browser();
  Browser& over = h.browser();
  ASSERT_TRUE(h.run([&] { return exact.open() && over.open(); }));
  std::vector<Json> got;
  h.gateway->reliable_event_received.connect([&](int64_t, const Json& e) { got.push_back(e); });
  // 4096 is the limit set by the harness, so one sender sits exactly on it and the other is a
  // single byte over.
  exact.send(event_of_bytes(4096));
  over.send(event_of_bytes(4097));
  ASSERT_TRUE(h.run([&] { return over.closed() && got.size() == 1; }));
  EXPECT_TRUE(exact.open());
  // No peer has this id, so the send reports failure.
  EXPECT_FALSE(h.gateway->send_snapshot(99, Json::object()));
}

TEST(WebSocketGateway, AStalledFrameKeepsAFullRateInputStreamAndDropsAByteFlood) {
  GatewayHarness h;
  // Raised so that each 60000-byte frame is within the limit; the flooder must then be dropped for
  // its total, 40 frames or 2.4 MB, and not for one frame's size.
  h.gateway->configure(Json{{"max_packet_bytes", 65536}});
  ASSERT_EQ(h.gateway->start(h.web_port), OrvaneError::Ok);
  Browser& player = h.browser();
  Browser& flood = h.browser();
  ASSERT_TRUE(h.run([&] { return player.open() && flood.open(); }));
  std::map<int64_t, int> inputs;
  // Runs beside the harness's own handler. Neither browser was admitted, so the game ignores these
  // inputs and only this count sees them.
  h.gateway->input_received.connect([&](int64_t p, const Json&) { ++inputs[p]; });
  // The server stalls for five seconds while the player keeps sending its
  // inputs at 60 Hz and the flooder sends frames near the size limit.
  constexpr int STALLED_INPUTS = 300;
  // Only the client sockets are polled in this loop. The harness is not pumped, so the gateway
  // reads nothing, and that is the stall; 300 inputs at 60 Hz stand for its five seconds.
  for (int i = 0; i < STALLED_INPUTS; ++i) {
    player.send(Json{{"type", "input"},
                     {"packet", Json{{"seq", i}, {"move", Json::array({0.7, -0.7})}, {"boost", i % 2 == 0}}}});
    if (i < 40) flood.send(event_of_bytes(60000));
    player.ws.poll(0);
    flood.ws.poll(0);
  }
  // Gives both clients time to push out what is still queued before the gateway wakes up.
  for (int i = 0; i < 40; ++i) {
    player.ws.poll(5);
    flood.ws.poll(5);
  }
  ASSERT_TRUE(h.run([&] {
    int total = 0;
    for (const auto& [peer, n] : inputs) total += n;
    return flood.closed() && total >= STALLED_INPUTS;
  }));
  EXPECT_TRUE(player.open());
  ASSERT_EQ(inputs.size(), 1u);
  // An exact count: no input was lost in the stall and none was delivered twice.
  EXPECT_EQ(inputs.begin()->second, STALLED_INPUTS);
}
