// The room session's ENet transport against a real ENet listener on loopback.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "engine/net/EnetHost.h"
#include "sdk/orvane_room_session.h"
#include "tests/sdk/relay/RelayHarness.h"

namespace {

using Steady = std::chrono::steady_clock;

// Closing right after a send, before the server's acknowledgement is back,
// still tells the server at once: a host that leaves ends its room for the
// others now, not when the server's silence limit runs out.
TEST(RoomTransport, ClosingWithUnacknowledgedPacketsReachesTheServerAtOnce) {
  engine::EnetHost server;
  const int port = relay_test::free_port(SOCK_DGRAM);
  ASSERT_TRUE(server.create_server("127.0.0.1", port, 4));
  int connects = 0, disconnects = 0;
  server.connected.connect([&](int64_t) { ++connects; });
  server.disconnected.connect([&](int64_t) { ++disconnects; });

  auto transport = orvane_make_enet_room_transport();
  ASSERT_TRUE(transport->open("127.0.0.1", port));
  const auto until = Steady::now() + std::chrono::seconds(5);
  while ((transport->state() != OrvaneRoomTransport::State::Connected || connects == 0) && Steady::now() < until) {
    server.poll(1);
    transport->poll();
  }
  ASSERT_EQ(transport->state(), OrvaneRoomTransport::State::Connected);

  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(transport->send(R"({"type":"state","state":{"n":1}})"));
    server.poll(1);  // the server receives and acknowledges; the client never reads the acknowledgement
  }
  transport->close();
  EXPECT_EQ(transport->state(), OrvaneRoomTransport::State::Disconnected);

  const auto within = Steady::now() + std::chrono::seconds(1);
  while (disconnects == 0 && Steady::now() < within) server.poll(5);
  EXPECT_EQ(disconnects, 1) << "the server did not learn that the client closed";
}

}  // namespace
