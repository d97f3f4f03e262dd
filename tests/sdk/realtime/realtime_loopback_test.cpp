// The realtime stack end to end on loopback: allocation through the local
// website, admission, play with inputs, snapshots, deltas and events, a
// dropped connection that resumes its allocation, and a drain.
#include <gtest/gtest.h>

#include "tests/sdk/realtime/RealtimeHarness.h"

using engine::Json;
using realtime_test::Harness;

TEST(RealtimeLoopback, AllocateAdmitPlayResumeAndDrain) {
  Harness h;
  ASSERT_TRUE(h.start_server());
  auto& a = h.add_client(501);
  auto& b = h.add_client(502);
  ASSERT_EQ(a.allocate_and_connect("lobby-one"), OrvaneError::Ok);
  ASSERT_EQ(b.allocate_and_connect("lobby-one"), OrvaneError::Ok);
  ASSERT_TRUE(h.pump([&] { return a.is_ready_for_gameplay() && b.is_ready_for_gameplay(); }));
  EXPECT_EQ(h.authority->admitted_count(), 2u);
  EXPECT_TRUE(h.log(0).saw("allocating") && h.log(0).saw("connecting") && h.log(0).saw("transport_connected"));
  EXPECT_EQ(h.log(0).states.back(), std::make_pair(std::string("ready"), std::string("lobby-one")));
  const std::string first_allocation = a.allocation()["allocation_id"];
  EXPECT_TRUE(h.services.allocation_consumed(first_allocation));

  // Play: a moves right, b sends a reliable boost; both see snapshots with
  // their acknowledged inputs, deltas in between and the boost event.
  int64_t last_input = 0;
  ASSERT_TRUE(h.pump(
      [&] {
        last_input = a.send_input(Json{{"dx", 1}});
        return !h.log(0).acks.empty() && h.log(0).acks.back() >= 10 && !h.log(1).deltas.empty();
      },
      800, 5, true));
  EXPECT_GT(last_input, 10);
  b.send_reliable_event(Json{{"type", "boost"}});
  ASSERT_TRUE(h.pump([&] { return !h.log(0).events.empty() && !h.log(1).events.empty(); }, 400, 5, true));
  EXPECT_EQ(h.log(0).events.back()["type"], "boosted");
  const Json& snap = h.log(0).snapshots.back();
  ASSERT_TRUE(snap.contains("dots"));
  EXPECT_GE(h.game.dot(h.peers[501])->x, 10.0);
  // Pings answered after a second of play give a ping time.
  ASSERT_TRUE(h.pump([&] { return a.metrics().ping_ms() >= 0; }, 600, 5, true));
  EXPECT_EQ(a.snapshot_buffer().size() <= OrvaneMultiplayer::MAX_SNAPSHOTS, true);

  // The server drops a: it sees the notice, reconnects after 500 ms and is
  // admitted again on a resumed allocation; the old session is reported.
  h.authority->disconnect_peer(h.peers[501], "test_restart");
  ASSERT_TRUE(h.pump([&] { return h.log(0).saw("reconnecting"); }));
  bool noticed = false;
  for (const auto& e : h.log(0).events) noticed |= e.value("type", "") == "disconnect_notice";
  EXPECT_TRUE(noticed);
  EXPECT_EQ(a.reconnect_attempt(), 1);
  ASSERT_TRUE(h.pump([&] { return a.is_ready_for_gameplay(); }, 800));
  EXPECT_EQ(a.reconnect_attempt(), 0);
  EXPECT_EQ(a.metrics().reconnects(), 1);
  EXPECT_NE(a.allocation()["allocation_id"].get<std::string>(), first_allocation);
  EXPECT_TRUE(h.routes->released(first_allocation));
  ASSERT_TRUE(h.pump([&] { return h.services.allocation_disconnected(first_allocation); }));
  EXPECT_EQ(h.authority->admitted_count(), 2u);

  // Drain: the registry hears it, and a dropped player finds no server.
  h.authority->begin_drain();
  ASSERT_TRUE(h.pump([&] { return h.services.server_record(Harness::SERVER_ID)->status == "draining"; }));
  h.authority->disconnect_peer(h.peers[502], "server_draining");
  ASSERT_TRUE(h.pump([&] { return b.reconnect_attempt() >= 2; }, 1200));
  EXPECT_FALSE(b.is_ready_for_gameplay());
  // Its resume names a draining server: the website refuses it, and the
  // client forgets the allocation so that its next try asks afresh.
  EXPECT_NE(h.log(1).states.back().second.find("no longer available for reconnect"), std::string::npos);
  EXPECT_TRUE(b.allocation().empty());

  // A requested disconnect releases the allocation and stops reconnecting.
  const std::string a_alloc = a.allocation()["allocation_id"];
  a.disconnect_from_server();
  EXPECT_EQ(h.log(0).states.back(), std::make_pair(std::string("disconnected"), std::string("client_request")));
  ASSERT_TRUE(h.pump([&] { return h.routes->released(a_alloc); }));
  EXPECT_FALSE(a.reconnect_enabled());
}

TEST(RealtimeLoopback, InputsCarryNoResumeTokenAndOversizedOnesAreNumberedNotSent) {
  Harness h;
  ASSERT_TRUE(h.start_server());
  auto& a = h.add_client(601);
  EXPECT_EQ(a.send_input(Json{{"dx", 1}}), -1);  // not admitted: nothing numbered
  EXPECT_EQ(a.input_sequence(), 0);
  ASSERT_EQ(a.allocate_and_connect("lobby-two"), OrvaneError::Ok);
  ASSERT_TRUE(h.pump([&] { return a.is_ready_for_gameplay(); }));
  std::vector<Json> inputs;
  h.authority->input_received.connect([&](int64_t, const Json& in) { inputs.push_back(in); });
  EXPECT_EQ(a.send_input(Json{{"big", std::string(70000, 'x')}}), 1);
  EXPECT_EQ(a.send_input(Json{{"dx", 1}}), 2);
  ASSERT_TRUE(h.pump([&] { return !inputs.empty(); }));
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0]["sequence"], 2);
  EXPECT_FALSE(inputs[0].contains("resume"));
  EXPECT_FALSE(a.send_reliable_event(Json{{"big", std::string(70000, 'x')}}));
}

TEST(RealtimeLoopback, ResumeRejectionAsksForAFreshAllocation) {
  Harness h;
  ASSERT_TRUE(h.start_server());
  auto& a = h.add_client(701);
  ASSERT_EQ(a.allocate_and_connect("lobby-three"), OrvaneError::Ok);
  ASSERT_TRUE(h.pump([&] { return a.is_ready_for_gameplay(); }));
  // A website failure naming the resume as expired, in any case, forgets the
  // allocation so the next try does not resume.
  a.ticket_client()->allocation_failed.emit("Your Allocation EXPIRED.");
  EXPECT_TRUE(a.allocation().empty());
  EXPECT_TRUE(a.session_resume_token().empty());
  ASSERT_TRUE(h.pump([&] { return a.is_ready_for_gameplay(); }, 800));
  EXPECT_FALSE(a.allocation()["allocation_id"].get<std::string>().empty());
}
