// The remote-call authority's own rules, on a transport the game opened
// itself (no website admission: the game decides).
#include <gtest/gtest.h>

#include "tests/sdk/realtime/RealtimeHarness.h"

using engine::Json;

TEST(RemoteCallAuthority, PingsAdmissionsAndTimeouts) {
  realtime_test::Harness h;
  OrvaneRealtimeTransport server;
  ASSERT_TRUE(server.create_server("127.0.0.1", h.port, 8));
  h.authority->configure(Json{{"server_id", "own"}, {"game_key", "dots"}, {"protocol_version", "p"}});
  h.authority->use_transport(&server);
  std::vector<int64_t> requested;
  std::vector<std::string> rejected;
  h.authority->admission_requested.connect([&](int64_t p, const Json&) { requested.push_back(p); });
  h.authority->admission_rejected.connect([&](int64_t, const std::string& r) { rejected.push_back(r); });
  OrvaneRealtimeTransport client, late;
  std::vector<std::pair<RealtimeMessage, std::string>> got;
  client.received.connect([&](int64_t, RealtimeMessage m, std::string_view t) { got.emplace_back(m, std::string(t)); });
  ASSERT_TRUE(client.create_client("127.0.0.1", h.port));
  ASSERT_TRUE(late.create_client("127.0.0.1", h.port));
  bool open = false, late_open = false, late_closed = false;
  client.connected.connect([&](int64_t) { open = true; });
  late.connected.connect([&](int64_t) { late_open = true; });
  late.disconnected.connect([&](int64_t) { late_closed = true; });
  auto pump = [&](const std::function<bool()>& done, int step_ms = 5) {
    return h.pump(
        [&] {
          server.poll();
          client.poll();
          late.poll();
          return done();
        },
        400, step_ms);
  };
  ASSERT_TRUE(pump([&] { return open && late_open; }));
  auto pongs = [&] {
    size_t n = 0;
    for (auto& g : got) n += g.first == RealtimeMessage::client_pong;
    return n;
  };
  // Not admitted: a ping draws nothing.
  client.send(1, RealtimeMessage::server_ping, Json{{"sequence", 1}});
  client.send(1, RealtimeMessage::server_admission, Json{{"ticket", "x"}});
  ASSERT_TRUE(pump([&] { return !requested.empty(); }));
  EXPECT_EQ(pongs(), 0u);
  h.authority->accept_admission(requested[0], Json{{"allocation_id", "a1"}, {"account_id", 5}, {"lobby_id", "L"}});
  // A ping over the packet limit is not echoed; one within it comes back unchanged.
  client.send(1, RealtimeMessage::server_ping, Json{{"sequence", 2}, {"pad", std::string(70000, 'p')}});
  client.send(1, RealtimeMessage::server_ping, Json{{"sequence", 3}, {"client_time_ms", 12}});
  ASSERT_TRUE(pump([&] { return pongs() == 1; }));
  pump([] { return false; });
  EXPECT_EQ(pongs(), 1u);
  for (auto& g : got) {
    if (g.first == RealtimeMessage::client_pong) {
      EXPECT_EQ(g.second, R"({"sequence":3,"client_time_ms":12})");
    }
  }
  // Events to one lobby reach only its members.
  EXPECT_TRUE(h.authority->broadcast_reliable_event(Json{{"n", 1}}, "other"));
  EXPECT_TRUE(h.authority->broadcast_reliable_event(Json{{"n", 2}}, "L"));
  EXPECT_FALSE(h.authority->broadcast_snapshot(Json{{"pad", std::string(70000, 'p')}}));
  // A second admission of an admitted client is refused and closes it.
  client.send(1, RealtimeMessage::server_admission, Json{{"ticket", "x"}});
  ASSERT_TRUE(pump([&] { return !rejected.empty(); }));
  EXPECT_EQ(rejected[0], "duplicate_admission");
  EXPECT_FALSE(h.authority->is_admitted(requested[0]));
  // The late client never asks: refused when its 15 s run out.
  ASSERT_TRUE(pump([&] { return late_closed; }, 100));
  EXPECT_EQ(rejected.back(), "admission_timeout");
  size_t events = 0;
  for (auto& g : got) events += g.first == RealtimeMessage::client_reliable_event && g.second == R"({"n":2})";
  EXPECT_EQ(events, 1u);
  for (auto& g : got) EXPECT_NE(g.second, R"({"n":1})");
  h.authority->use_transport(nullptr);
}
