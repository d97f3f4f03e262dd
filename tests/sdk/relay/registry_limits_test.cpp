/*
 * Checks how the server's registry counts failed heartbeats up to its exit, and what a heartbeat
 * reports under load and while draining. Both tests first wait for one successful heartbeat, then
 * make the services fail or drive the registry directly, pumping until the effect shows.
 */
#include <gtest/gtest.h>

#include "RelayHarness.h"

using namespace relay_test;

TEST(RegistryLimits, TwelveFailuresAfterASuccessEndWithSeventyEight) {
  Harness h;
  ASSERT_TRUE(h.pump([&] { return h.server->registry()->any_success(); }));
  // Status 200 with a body that isn't JSON still counts as a failure. Eleven take about 15 + 10 *
  // 3 = 45 s of room time, well within the 200 s pumped.
  h.services.fail_heartbeats(11, 200, "not json");
  // Heartbeats fall due every 15 s, then every 3 s after a failure.
  ASSERT_TRUE(h.pump([&] { return h.server->registry()->consecutive_failures() == 11; }, 4000, 50));
  EXPECT_FALSE(h.server->registry()->exit_scheduled());
  // A success sets the count back to 0.
  ASSERT_TRUE(h.pump([&] { return h.server->registry()->consecutive_failures() == 0; }, 4000, 50));
  // More failures than the limit needs, so no success can reset the count before the twelfth.
  h.services.fail_heartbeats(100, 503);
  ASSERT_TRUE(h.pump([&] { return h.tree->quit_requested(); }, 8000, 50));
  EXPECT_EQ(h.tree->exit_code(), 78);
  EXPECT_EQ(h.server->registry()->consecutive_failures(), 12);
  bool saw_no_json = false, saw_limit = false;
  for (const auto& l : h.err_lines) {
    // Comes from the first batch; the limit line comes from the second.
    saw_no_json |= l.find("error=no_json_error") != std::string::npos;
    saw_limit |= l == "ORVANE_SERVER_REGISTRY | heartbeat_failure_limit | failures=12 | exiting=78";
  }
  EXPECT_TRUE(saw_no_json);
  EXPECT_TRUE(saw_limit);
  for (const auto& l : h.out_lines) EXPECT_EQ(l.find(h.secret), std::string::npos);
  for (const auto& l : h.err_lines) EXPECT_EQ(l.find(h.secret), std::string::npos);
}

TEST(RegistryLimits, HeartbeatReportsDrainingAndCapsSessions) {
  Harness h;
  ASSERT_TRUE(h.pump([&] { return h.server->registry()->any_success(); }));
  auto* reg = h.server->registry();
  reg->set_external_session_count(40);
  // 40 external sessions are reported as 32.
  EXPECT_EQ(reg->heartbeat_body()["current_sessions"], 32);
  // A drain that begins while a heartbeat is in flight sends no report; the
  // next heartbeat says "draining".
  reg->send_heartbeat();
  ASSERT_TRUE(reg->request_in_flight());
  reg->begin_drain();
  EXPECT_EQ(reg->heartbeat_body()["status"], "draining");
  // The pending request must finish before the next heartbeat is sent.
  ASSERT_TRUE(h.pump([&] { return !reg->request_in_flight(); }));
  reg->send_heartbeat();
  ASSERT_TRUE(h.pump([&] { return h.services.server_record(Harness::SERVER_ID)->status == "draining"; }));
  EXPECT_EQ(h.services.server_record(Harness::SERVER_ID)->drain_reports, 0);
  EXPECT_EQ(reg->post_signed("/api/games/anything", engine::Json::object()), OrvaneError::Unauthorized);
}
