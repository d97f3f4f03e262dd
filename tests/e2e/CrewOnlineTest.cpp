// The whole online stack end to end on loopback: the local services command
// over HTTPS (a CA made for the run), two room-server processes, and four
// headless copies of the game (tavrik_crew_client, each its own process with
// its own user folder, so profile, account link and cloud cache are its own).
// Accounts are linked by pairing, approved on the services' approval page.
//
// One scenario, in order: a pve lobby of four (joined by list and by code)
// hunts, then a pvp lobby in which a member leaves and another joins late,
// and in both the host's leaving ends the room for everyone; then the server
// holding a running hunt is drained, the next lobby goes to the other server,
// and the drained one ends its hunt and exits. Afterwards every member's
// profile holds the banked result of every crew hunt it took part in.
#include <gtest/gtest.h>

#include "tests/e2e/CrewStack.h"

namespace {

using namespace crew_e2e;
using CrewOnline = CrewStack;

TEST_F(CrewOnline, FourGamesHuntAsCrewsAcrossTwoServersAndKeepEveryResult) {
  link_all();
  if (HasFatalFailure()) return;
  mark("four accounts linked");

  // ---- a public pve lobby: one joins from the list, two by the code.
  const std::string code1 = create(P(0), "pve", "public");
  ASSERT_FALSE(code1.empty());
  const Json host1 = started(P(0));
  ASSERT_EQ(host1["host"], true);
  const std::string first_endpoint = host1["endpoint"];
  wait_idle(P(1));
  P(1).send("list pve");
  auto listed = P(1).wait_line("LOBBIES ");
  ASSERT_TRUE(listed) << P(1).tail();
  std::string picked;
  for (const Json& row : engine::parse_json(*listed).value_or(Json::array())) {
    if (engine::text_or(row, "room_code", "") == code1) picked = code1;
  }
  ASSERT_EQ(picked, code1) << "the public lobby is not listed: " << *listed;
  P(1).send("pick " + code1);
  for (int i = 1; i < 4; ++i) {
    const Json s = i == 1 ? started(P(1)) : join(P(i), code1, "pve");
    EXPECT_EQ(s["host"], false);
    EXPECT_EQ(s["mode"], "pve");
    EXPECT_EQ(s["endpoint"], first_endpoint) << "a lobby's members share its server";
  }
  mark("a crew of four in a pve room");
  expect_crew_plays(P(0), {&P(1), &P(2), &P(3)}, "pve");
  if (HasFatalFailure()) return;
  mark("the pve crew played");
  host_leaves(P(0), {&P(1), &P(2), &P(3)});
  if (HasFatalFailure()) return;
  mark("the pve host left");

  // ---- a pvp lobby by code: a member leaves, another joins late.
  const std::string code2 = create(P(0), "pvp", "code");
  ASSERT_FALSE(code2.empty());
  ASSERT_EQ(started(P(0))["mode"], "pvp");
  join(P(1), code2, "pvp");
  join(P(2), code2, "pvp");
  expect_crew_plays(P(0), {&P(1), &P(2)}, "pvp");
  if (HasFatalFailure()) return;
  const Json leaving = P(2).report();
  const std::string left_id = leaving["id"];
  P(2).send("leave");
  ASSERT_TRUE(P(2).wait_line("ENDED")) << P(2).tail();
  for (Player* p : {&P(0), &P(1)}) {
    const Json r = wait_report(*p, [&](const Json& j) {
      return j["players"].size() == 2 && j["hunt"].is_object() && !j["hunt"]["sharks"].contains(left_id);
    });
    EXPECT_EQ(r["players"].size(), 2u) << p->name << " still lists the member who left";
    EXPECT_FALSE(r["hunt"]["sharks"].contains(left_id)) << p->name << " still hunts with the member who left";
  }
  expect_on_shore(P(2));
  join(P(3), code2, "pvp");
  expect_crew_plays(P(0), {&P(1), &P(3)}, "pvp");
  if (HasFatalFailure()) return;
  EXPECT_NE(P(3).report()["id"], left_id);
  host_leaves(P(0), {&P(1), &P(3)});
  if (HasFatalFailure()) return;
  mark("the pvp room: a member left, one joined late, the host left");

  // ---- a hunt runs on the first server while that server is drained; the
  // next lobby goes to the other server.
  const std::string code3 = create(P(0), "pve", "public");
  ASSERT_FALSE(code3.empty());
  const Json host3 = started(P(0));
  const std::string drained_endpoint = host3["endpoint"];
  join(P(1), code3, "pve");
  expect_crew_plays(P(0), {&P(1)}, "pve");
  if (HasFatalFailure()) return;
  RoomServer* drained = nullptr;
  RoomServer* other = nullptr;
  for (auto& s : servers_) (s->endpoint() == drained_endpoint ? drained : other) = s.get();
  ASSERT_TRUE(drained && other) << drained_endpoint;
  mark("a hunt on the first server");
  std::ofstream(drained->drain_file) << "now\n";
  for (Player* p : {&P(0), &P(1)}) {
    ASSERT_TRUE(p->wait_line("STATUS " + std::string(DRAIN_NOTICE))) << p->tail();
    p->report();
  }

  const std::string code4 = create(P(2), "pve", "code");
  ASSERT_FALSE(code4.empty());
  const Json host4 = started(P(2));
  EXPECT_EQ(host4["endpoint"], other->endpoint()) << "a draining server got a new lobby";
  join(P(3), code4, "pve");
  // The drained server's hunt keeps running until the server ends it.
  for (Player* p : {&P(0), &P(1)}) {
    ASSERT_TRUE(p->wait_lines("STATUS " + std::string(DRAIN_ENDED), "ENDED")) << p->tail();
  }
  EXPECT_EQ(drained->process.wait(STEP_SECONDS), std::optional<int>(0)) << "the drained server did not exit cleanly";
  expect_crew_plays(P(2), {&P(3)}, "pve");
  if (HasFatalFailure()) return;
  host_leaves(P(2), {&P(3)});
  if (HasFatalFailure()) return;
  mark("drained: its hunt ended, the next lobby played on the other server");

  // ---- the website was told: no ended lobby is still listed.
  wait_idle(P(0));
  P(0).send("list pve");
  auto remaining = P(0).wait_line("LOBBIES ");
  ASSERT_TRUE(remaining) << P(0).tail();
  for (const Json& row : engine::parse_json(*remaining).value_or(Json::array())) {
    const std::string code = engine::text_or(row, "room_code", "");
    EXPECT_TRUE(code != code1 && code != code3 && code != code4) << "an ended lobby is still open: " << *remaining;
  }

  // ---- nothing is lost: each profile holds every crew hunt it was in.
  quit_and_check_profiles();
  std::printf("crew end-to-end scenario: %.1f s\n", since(began_));
}

}  // namespace
