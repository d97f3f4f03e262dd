// The browser build's room transport against the relay's WebSocket side:
// admitted with its ticket, packets both ways, the room session's browser
// branch end to end, and a refused subprotocol.
#include <gtest/gtest.h>

#include "RelayHarness.h"
#include "engine/core/SceneTree.h"
#include "sdk/orvane_lobby_session.h"
#include "sdk/orvane_websocket_room_transport.h"

using namespace relay_test;
using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

std::vector<Json> drain(OrvaneRoomTransport& t) {
  std::vector<Json> out;
  int64_t peer = 0;
  std::string data;
  while (t.get_packet(peer, data)) {
    EXPECT_EQ(peer, 1);
    if (auto p = P::parse_packet(data)) out.push_back(*p);
  }
  return out;
}

bool has(const std::vector<Json>& got, const std::string& type) {
  for (const Json& p : got)
    if (p.value("type", "") == type) return true;
  return false;
}

TEST(WebSocketRoomTransport, JoinsTheRelayAndCarriesPacketsBothWays) {
  Harness h;
  Player& host = h.join(Link::Enet, "lobby-w", 1, 1, "Host");
  ASSERT_TRUE(host.last("joined"));

  OrvaneWebSocketRoomTransport web(h.protocol());
  ASSERT_TRUE(web.open("127.0.0.1", h.web_port));
  EXPECT_EQ(web.state(), OrvaneRoomTransport::State::Connecting);
  ASSERT_TRUE(h.pump([&] {
    web.poll();
    return web.state() == OrvaneRoomTransport::State::Connected;
  }));
  const auto a = h.allocation("lobby-w", 2, 1, "Browser");
  ASSERT_TRUE(web.send(P::encode(P::hello(h.protocol(), a.ticket, a.allocation_id, a.allocation_token))));
  std::vector<Json> got;
  ASSERT_TRUE(h.pump([&] {
    web.poll();
    for (auto& p : drain(web)) got.push_back(p);
    return has(got, "joined");
  }));
  EXPECT_FALSE(got.front().value("is_host", true));

  host.send(P::state(Json{{"tick", 5}}));
  ASSERT_TRUE(h.pump([&] {
    web.poll();
    for (auto& p : drain(web)) got.push_back(p);
    return has(got, "state");
  }));
  ASSERT_TRUE(web.send(P::encode(P::action(Json{{"steer", 0.25}}))));
  ASSERT_TRUE(h.pump([&] {
    web.poll();
    return host.last("action") != nullptr;
  }));
  EXPECT_EQ((*host.last("action"))["action"]["steer"], 0.25);

  web.close();
  EXPECT_EQ(web.state(), OrvaneRoomTransport::State::Disconnected);
  EXPECT_FALSE(web.send(P::encode(P::ping())));
}

TEST(WebSocketRoomTransport, AnotherSubprotocolIsRefusedAndEndsAsDisconnected) {
  Harness h;
  OrvaneWebSocketRoomTransport web("someone-elses-rooms-v1");
  ASSERT_TRUE(web.open("127.0.0.1", h.web_port));
  EXPECT_TRUE(h.pump([&] {
    web.poll();
    return web.state() == OrvaneRoomTransport::State::Disconnected;
  }));
  OrvaneWebSocketRoomTransport unusable(h.protocol());
  EXPECT_FALSE(unusable.open_url("not a url"));
  EXPECT_FALSE(unusable.open("", 1));
}

TEST(WebSocketRoomTransport, TheRoomSessionOfTheBrowserBuildJoinsOverWebSocket) {
  Harness h;
  engine::ManualClock client_clock{0};
  engine::SceneTree client{&client_clock};
  OrvaneRoomSessionSettings s;
  s.game_key = h.server->game_key();
  s.web = true;
  auto made = std::make_unique<OrvaneRoomSession>(s);
  auto* session = made.get();
  std::string opened_url;
  // The browser's client speaks wss:// through the site's TLS proxy; here the
  // same transport reaches the relay's plain loopback listener.
  session->web_transport_factory = [&]() -> std::unique_ptr<OrvaneRoomTransport> {
    struct Loopback final : OrvaneRoomTransport {
      OrvaneWebSocketRoomTransport inner;
      std::string* seen;
      Loopback(const std::string& protocol, std::string* url) : inner(protocol), seen(url) {}
      bool open(const std::string& host, int port) override { return inner.open(host, port); }
      bool open_url(const std::string& url) override {
        *seen = url;
        return inner.open_url("ws://" + url.substr(6));
      }
      void poll() override { inner.poll(); }
      State state() const override { return inner.state(); }
      bool get_packet(int64_t& peer, std::string& data) override { return inner.get_packet(peer, data); }
      bool send(std::string_view data) override { return inner.send(data); }
      void close() override { inner.close(); }
    };
    return std::make_unique<Loopback>(session->protocol(), &opened_url);
  };
  client.root()->add_child(std::move(made));
  std::vector<bool> started;
  session->session_started.connect([&](bool is_host) { started.push_back(is_host); });

  const auto a = h.allocation("lobby-s", 9, 9, "Browser host");
  const std::string url = "wss://127.0.0.1:" + std::to_string(h.web_port) + "/";
  session->managed->admission_ready.emit(
      Json{{"ok", true},
           {"allocation_id", a.allocation_id},
           {"allocation_token", a.allocation_token},
           {"server", {{"protocol_version", h.protocol()}, {"websocket_endpoint", url}, {"endpoint", "enet://x:1"}}},
           {"ticket", {{"ticket", a.ticket}}}});
  EXPECT_EQ(opened_url, url);
  ASSERT_TRUE(h.pump([&] {
    client_clock.advance_ms(5);
    client.step_frame(0.005);
    return !started.empty();
  }));
  EXPECT_TRUE(started.front());
  EXPECT_TRUE(session->is_host());
  session->leave_room();
}

}  // namespace
