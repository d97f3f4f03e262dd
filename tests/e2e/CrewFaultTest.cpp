// The online stack's own parts failing as they do in deployment, with the
// real processes on loopback, each scenario on a stack of its own: a room
// server killed in the middle of a crew hunt of four, a member's game killed
// while it holds a lobby, and the host's game killed. Each player hears how
// its room ended, is back on the shore and keeps what it hunted; the website
// stops handing out the dead server once its heartbeat is stale, and a game
// started again leaves the lobby it held when it was killed. And the website
// services stopped and started again while lobbies hunt: each lobby drops at
// its next heartbeat, its room ends, and afterwards lobbies are made and
// played again.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/CrewStack.h"

namespace {

using namespace crew_e2e;

constexpr const char* CONNECTION_ENDED = "The room connection ended. Open Rooms to rejoin.";
constexpr const char* STOPPED_RESPONDING = "The room stopped responding. Open Rooms and try again.";
constexpr const char* UNREACHABLE = "The room could not be reached. Please try again.";
// A lobby sends its heartbeat every 30 s.
constexpr double LOBBY_HEARTBEAT_SECONDS = 30;
// How long a heartbeat keeps a server allocatable here: the shortest the
// services take, so the dead server drops out in seconds.
constexpr int FRESH_SECONDS = 16;
// The room session gives up on a silent room after 20 s; the transport
// usually notices a dead peer sooner.
constexpr double ROOM_TIMEOUT_SECONDS = 20;

class CrewFaults : public CrewStack {
 protected:
  CrewFaults() { extra_services_args_ = {"--server-fresh-seconds", std::to_string(FRESH_SECONDS)}; }

  // The player's room ended by itself: the end, one of `sentences` on its
  // status line, and the shore. The sentence it heard.
  std::string room_ended(Player& p, const std::vector<std::string>& sentences, double seconds) {
    const size_t from = p.cursor;
    EXPECT_TRUE(p.wait_line("ENDED", seconds)) << p.tail();
    const size_t after = p.cursor;
    std::string heard;
    for (const auto& s : sentences) {
      p.cursor = from;
      if (p.wait_line("STATUS " + s, 2)) {
        heard = s;
        break;
      }
    }
    p.cursor = std::max(p.cursor, after);
    EXPECT_FALSE(heard.empty()) << p.tail();
    expect_on_shore(p);
    return heard;
  }

  // The host makes a public lobby, the members join it and the crew plays;
  // its room code. The room's endpoint goes to `endpoint_`.
  std::string hunt(Player& host, const std::vector<Player*>& members) {
    std::string code = create(host, "pve", "public");
    EXPECT_FALSE(code.empty());
    if (code.empty()) return {};
    endpoint_ = engine::text_or(started(host), "endpoint", "");
    for (Player* m : members) join(*m, code, "pve");
    expect_crew_plays(host, members, "pve");
    return code;
  }
  std::string endpoint_;

  // The lobby with this code as the public list shows it; null when unlisted.
  Json listed(Player& p, const std::string& code) {
    wait_idle(p);
    p.send("list pve");
    auto rows = p.wait_line("LOBBIES ");
    EXPECT_TRUE(rows) << p.tail();
    for (const Json& row : engine::parse_json(rows.value_or("[]")).value_or(Json::array())) {
      if (engine::text_or(row, "room_code", "") == code) return row;
    }
    return nullptr;
  }
};

TEST_F(CrewFaults, KilledServerEndsTheHuntForEveryMemberAndTheNextLobbyGoesToTheOther) {
  link_all();
  if (HasFatalFailure()) return;

  // ---- a crew of four hunts on one server, which is then killed.
  const std::string code1 = hunt(P(0), {&P(1), &P(2), &P(3)});
  if (HasFatalFailure()) return;
  const std::string endpoint1 = endpoint_;
  RoomServer* dead = nullptr;
  RoomServer* other = nullptr;
  for (auto& s : servers_) (s->endpoint() == endpoint1 ? dead : other) = s.get();
  ASSERT_TRUE(dead && other) << endpoint1;
  for (auto& p : players_) p->report();  // the hunt as each last saw it
  const auto killed = Steady::now();
  ::kill(dead->process.pid(), SIGKILL);
  mark("a crew of four hunted on " + dead->id + ", now killed");
  for (auto& p : players_) {
    const std::string heard = room_ended(*p, {CONNECTION_ENDED, STOPPED_RESPONDING}, ROOM_TIMEOUT_SECONDS + 10);
    mark(p->name + " heard \"" + heard + "\" after " + std::to_string(since(killed)) + " s, back on the shore");
  }
  if (HasFailure()) return;

  // ---- once the dead server's heartbeat is stale, new lobbies go to the
  // other one and play.
  const auto stale = killed + std::chrono::seconds(FRESH_SECONDS + 1);
  if (Steady::now() < stale) std::this_thread::sleep_until(stale);
  const std::string code2 = hunt(P(1), {&P(2), &P(3)});
  if (HasFatalFailure()) return;
  EXPECT_EQ(endpoint_, other->endpoint()) << "the dead server still gets lobbies";
  mark("the next lobby went to " + other->id + " and plays");
  host_leaves(P(1), {&P(2), &P(3)});
  if (HasFatalFailure()) return;

  // ---- nothing is left behind on the website once every lobby session's
  // clean-up ran dry, nothing lost in a profile.
  for (auto& p : players_) wait_idle(*p);
  EXPECT_TRUE(listed(P(0), code1).is_null()) << "the killed server's lobby is still listed";
  EXPECT_TRUE(listed(P(0), code2).is_null()) << "the next lobby is still listed";
  quit_and_check_profiles();
  const auto seats = open_seats();
  EXPECT_TRUE(seats.empty()) << "seats left open: " << seats_text(seats);
  mark("every profile holds its crew hunts");
}

TEST_F(CrewFaults, KilledMemberLeavesTheRoomPlayingAndStartedAgainLeavesItsLobby) {
  link_all();
  if (HasFatalFailure()) return;
  // Reef stays on the shore and watches the public list.
  const std::string code = hunt(P(1), {&P(2), &P(3)});
  if (HasFatalFailure()) return;

  // ---- a member's game is killed while it holds the lobby: the room goes
  // on without it; started again, the game leaves the lobby it held.
  const std::string gone = P(3).report()["id"];
  P(3).kill_now();
  const auto member_killed = Steady::now();
  for (Player* p : {&P(1), &P(2)}) {
    const Json r = wait_report(*p, [&](const Json& j) {
      return j["players"].size() == 2 && j["hunt"].is_object() && !j["hunt"]["sharks"].contains(gone);
    });
    EXPECT_EQ(r["players"].size(), 2u) << p->name << " still lists the killed member";
    EXPECT_TRUE(r["hunt"].is_object()) << p->name << "'s hunt did not go on";
  }
  mark("the room dropped the killed member after " + std::to_string(since(member_killed)) + " s");
  EXPECT_EQ(listed(P(0), code).value("player_count", 0), 3) << "the website dropped the member by itself";
  ASSERT_TRUE(P(3).start());
  ASSERT_TRUE(P(3).wait_line("READY")) << P(3).tail();
  wait_idle(P(3));
  EXPECT_EQ(listed(P(0), code).value("player_count", 0), 2) << "the started game did not leave its old lobby";
  mark("started again, the killed member left the lobby it held");
  join(P(3), code, "pve");
  expect_crew_plays(P(1), {&P(2), &P(3)}, "pve");
  if (HasFatalFailure()) return;
  host_leaves(P(1), {&P(2), &P(3)});
  if (HasFatalFailure()) return;

  for (auto& p : players_) wait_idle(*p);
  EXPECT_TRUE(listed(P(0), code).is_null()) << "the lobby is still listed";
  quit_and_check_profiles({&P(0)});
  const auto seats = open_seats();
  EXPECT_TRUE(seats.empty()) << "seats left open: " << seats_text(seats);
  mark("every profile holds its crew hunts");
}

TEST_F(CrewFaults, KilledHostEndsTheRoomForEveryoneWithTheirGainsBanked) {
  link_all();
  if (HasFatalFailure()) return;
  const std::string code = hunt(P(1), {&P(2), &P(3)});
  if (HasFatalFailure()) return;

  // ---- the host's game is killed: the room ends for everyone.
  for (Player* p : {&P(2), &P(3)}) p->report();
  P(1).kill_now();
  const auto host_killed = Steady::now();
  for (Player* p : {&P(2), &P(3)}) {
    const std::string heard = room_ended(*p, {HOST_LEFT, LOBBY_GONE}, ROOM_TIMEOUT_SECONDS + 10);
    EXPECT_EQ(heard, HOST_LEFT) << p->name;
    mark(p->name + " heard \"" + heard + "\" after " + std::to_string(since(host_killed)) + " s, back on the shore");
  }
  ASSERT_TRUE(P(1).start());
  ASSERT_TRUE(P(1).wait_line("READY")) << P(1).tail();
  wait_idle(P(1));

  // ---- nothing is left behind on the website, nothing lost in a profile.
  EXPECT_TRUE(listed(P(0), code).is_null()) << "the killed host's lobby is still listed";
  quit_and_check_profiles({&P(0), &P(1)});
  const auto seats = open_seats();
  EXPECT_TRUE(seats.empty()) << "seats left open: " << seats_text(seats);
  mark("every profile holds its crew hunts");
}

TEST_F(CrewFaults, WebsiteRestartDropsEachLobbyAtItsNextHeartbeatAndPlayResumes) {
  link_all();
  if (HasFatalFailure()) return;
  // Two lobbies hunt, each a crew of two.
  const std::string code1 = create(P(0), "pve", "public");
  ASSERT_FALSE(code1.empty());
  started(P(0));
  join(P(1), code1, "pve");
  const std::string code2 = create(P(2), "pve", "public");
  ASSERT_FALSE(code2.empty());
  started(P(2));
  join(P(3), code2, "pve");
  expect_crew_plays(P(0), {&P(1)}, "pve");
  expect_crew_plays(P(2), {&P(3)}, "pve");
  if (HasFatalFailure()) return;
  for (auto& p : players_) p->report();

  // The services stop for a few seconds and start again with their database.
  services_.signal(SIGTERM);
  ASSERT_EQ(services_.wait(STEP_SECONDS), std::optional<int>(0)) << services_.read(true);
  const auto stopped = Steady::now();
  mark("two crews hunt; the website services stopped");
  std::this_thread::sleep_for(std::chrono::seconds(5));
  start_services();
  if (HasFatalFailure()) return;
  mark("the website services started again");

  // Each lobby's next heartbeat fails, which drops it and ends its room.
  for (auto& p : players_) {
    const std::string heard =
        room_ended(*p, {LOBBY_GONE, UNREACHABLE, HOST_LEFT}, LOBBY_HEARTBEAT_SECONDS + ROOM_TIMEOUT_SECONDS);
    mark(p->name + " heard \"" + heard + "\" " + std::to_string(since(stopped)) + " s after the stop, on the shore");
  }
  for (auto& s : servers_) EXPECT_TRUE(s->process.running()) << s->id << " did not outlive the outage";
  if (HasFailure()) return;

  // Once the clean-up queues ran dry, lobbies are listed, made and joined.
  for (auto& p : players_) wait_idle(*p);
  EXPECT_TRUE(listed(P(1), code1).is_null()) << "a lobby from before the restart is listed";
  const std::string code3 = create(P(1), "pve", "public");
  ASSERT_FALSE(code3.empty());
  started(P(1));
  EXPECT_FALSE(listed(P(0), code3).is_null()) << "the new lobby is not listed";
  join(P(0), code3, "pve");
  join(P(3), code3, "pve");
  expect_crew_plays(P(1), {&P(0), &P(3)}, "pve");
  if (HasFatalFailure()) return;
  host_leaves(P(1), {&P(0), &P(3)});
  if (HasFatalFailure()) return;
  mark("after the restart a new lobby of three played");

  for (const std::string& code : {code1, code2, code3})
    EXPECT_TRUE(listed(P(2), code).is_null()) << "lobby " << code << " is left on the website";
  quit_and_check_profiles();
  const auto seats = open_seats();
  EXPECT_TRUE(seats.empty()) << "seats left open: " << seats_text(seats);
}

}  // namespace
