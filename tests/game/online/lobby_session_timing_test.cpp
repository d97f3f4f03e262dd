// The game's lobby session over time: the action held back until the account
// links, the heartbeat every 30 s, the retries of cleanup requests, and the
// 20 s limit of a request. The local website services answer; a small front
// in between records every request and answers some of them by script (what
// the services would not say: a room server's allocation, a 503). Time is
// the session's frame time and a manual clock for the account and the
// services, never real waiting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "game/online/TavrikLobbySession.h"
#include "sdk/orvane_account_client.h"
#include "services/LocalHttpServer.h"
#include "services/LocalWebsiteServices.h"
#include "services/RoomRoutes.h"
#include "tests/support/ScopedUserFolder.h"

using engine::Json;
using namespace tavrik;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";
constexpr const char* LIST = "/api/games/rooms/list";
constexpr const char* CREATE = "/api/games/rooms/create";
constexpr const char* JOIN = "/api/games/rooms/join";
constexpr const char* HEARTBEAT = "/api/games/rooms/heartbeat";
constexpr const char* LEAVE = "/api/games/rooms/leave";
constexpr const char* ALLOCATE = "/api/games/realtime/allocate";
constexpr const char* RELEASE = "/api/games/realtime/allocation/release";

services::HttpResponse answer(int status, const Json& body) { return services::json_answer(status, body); }

// An allocation as a room server's website would hand it out.
Json usable_allocation() {
  return Json{{"ok", true},
              {"allocation_id", "alloc-1"},
              {"allocation_token", "token-1"},
              {"server", {{"protocol_version", PROTOCOL}, {"endpoint", "enet://127.0.0.1:1"}}},
              {"ticket", {{"ticket", "ticket-1"}}}};
}

struct LobbyTiming : ::testing::Test {
  std::string dir;
  // Declared before the tree: the user folder outlasts whatever writes to it.
  std::optional<engine::testing::ScopedUserFolder> user;
  engine::ManualClock clock{0, 1700000000.0};
  services::LocalWebsiteServices web;
  services::LocalHttpServer front;
  engine::SceneTree tree{&clock};
  TavrikLobbySession* session = nullptr;

  struct Seen {
    std::string method, path;
    Json body;
    std::string authorization;
  };
  std::vector<Seen> seen;
  std::map<std::string, std::deque<services::HttpResponse>> scripted;  // by path, used up in order
  // Runs once the website has taken a request of that path and before its
  // answer leaves: time can pass there, so that the answer comes too late.
  std::map<std::string, std::function<void()>> before_answer;
  // A website that does not say which device a membership came from: the
  // lobby rows of its lists carry no `device_id`.
  bool rows_without_device = false;
  std::vector<std::string> statuses;
  std::vector<Json> lists, lobbies, admissions;

  void SetUp() override {
    user.emplace("tavrik_lobby_timing");
    dir = user->path();
    ASSERT_FALSE(dir.empty());
    services::LocalServicesOptions o;
    o.clock = &clock;
    o.pairing_seconds = 60;
    ASSERT_TRUE(web.start(o)) << web.last_error();
    front.set_handler([this](const services::HttpRequest& r) {
      seen.push_back({r.method, r.path, engine::parse_json(r.body).value_or(Json()), r.header("authorization")});
      services::HttpResponse a;
      auto it = scripted.find(r.path);
      if (it != scripted.end() && !it->second.empty()) {
        a = it->second.front();
        it->second.pop_front();
      } else {
        a = web.handle(r);
      }
      if (rows_without_device && r.path == LIST) {
        Json body = engine::parse_json(a.body).value_or(Json::object());
        if (Json* rows = body.is_object() && body.contains("lobbies") ? &body["lobbies"] : nullptr;
            rows && rows->is_array())
          for (Json& row : *rows)
            if (row.is_object()) row.erase("device_id");
        a.body = body.dump();
      }
      if (auto hook = before_answer.find(r.path); hook != before_answer.end()) {
        auto run = std::move(hook->second);
        before_answer.erase(hook);
        run();
      }
      return a;
    });
    ASSERT_TRUE(front.listen("127.0.0.1", 0)) << front.last_error();
  }
  void TearDown() override {
    if (session) session->queue_free();
    tree.step_frame(0.0);
  }

  TavrikLobbySession* make(const std::string& token) {
    auto s = std::make_unique<TavrikLobbySession>();
    s->website_base_url = "http://127.0.0.1:" + std::to_string(front.port());
    auto* raw = tree.root()->add_child(std::move(s));
    if (!token.empty()) raw->account->access_token = token;
    raw->configure(GAME, PROTOCOL, 4);
    raw->status_changed.connect([this](const std::string& t) { statuses.push_back(t); });
    raw->lobbies_received.connect([this](const Json& l) { lists.push_back(l); });
    raw->lobby_changed.connect([this](const Json& l) { lobbies.push_back(l); });
    raw->admission_ready.connect([this](const Json& a) { admissions.push_back(a); });
    return raw;
  }
  // Frames without time: the requests travel, no clock moves.
  bool pump(const std::function<bool()>& done, int rounds = 600) {
    for (int i = 0; i < rounds; ++i) {
      front.poll(1);
      tree.step_frame(0.0);
      if (done()) return true;
    }
    return false;
  }
  bool quiet() const { return !session->request_in_flight() && session->cleanup_pending() == 0; }
  void settle() {
    ASSERT_TRUE(pump([&] { return quiet(); }));
  }
  // Time passes in frames of `step` seconds; whatever a frame sends is
  // answered before the next frame's time passes.
  void advance(double seconds, double step = 0.5) {
    for (double left = seconds; left > 1e-9; left -= step) {
      const double dt = left < step ? left : step;
      clock.advance_seconds(dt);
      tree.step_frame(dt);
      settle();
    }
  }
  size_t count(const std::string& path) const {
    size_t n = 0;
    for (const Seen& s : seen) n += s.path == path ? 1 : 0;
    return n;
  }
  static bool is_rooms(const std::string& path) {
    return path.rfind("/api/games/rooms/", 0) == 0 || path.rfind("/api/games/realtime/", 0) == 0;
  }
  size_t rooms_requests() const {
    size_t n = 0;
    for (const Seen& s : seen) n += is_rooms(s.path) ? 1 : 0;
    return n;
  }
  bool said(const std::string& text) const {
    return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
  }
  // A lobby made and held with a usable allocation.
  std::string hold_lobby() {
    scripted[ALLOCATE].push_back(answer(200, usable_allocation()));
    session->create_lobby();
    EXPECT_TRUE(pump([&] { return !admissions.empty() && !session->request_in_flight(); }));
    return session->current_lobby.value("lobby_id", "");
  }
};

// ------------------------------------------------------------ pairing

struct LinkCase {
  const char* name;
  const char* action;   // "list" or "create"
  const char* outcome;  // "approve", "reject" or "expire"
};

TEST_F(LobbyTiming, AnActionWaitsForTheAccountLinkAndGoesOutOnceLinkedOrIsDroppedWithTheLink) {
  const LinkCase cases[] = {
      {"list, approved", "list", "approve"},
      {"create, approved", "create", "approve"},
      {"list, rejected", "list", "reject"},
      {"create, expired", "create", "expire"},
  };
  int64_t account = 20;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(std::filesystem::path(dir) / OrvaneAccountClient::SAVE_FILE);
    seen.clear();
    statuses.clear();
    lists.clear();
    lobbies.clear();
    session = make("");
    ASSERT_FALSE(session->account->is_linked());
    if (std::string(c.action) == "list") session->list_lobbies();
    else session->create_lobby();
    // Held back: pairing starts, no rooms request goes out, the session is busy.
    ASSERT_TRUE(pump([&] { return !session->account->pair_code.empty(); }));
    const std::string code = session->account->pair_code;
    EXPECT_TRUE(said("Link code: " + code + ". Choose Open account link and approve it on ORVANE."));
    EXPECT_EQ(rooms_requests(), 0u);
    EXPECT_TRUE(session->active());
    session->list_lobbies();
    EXPECT_EQ(statuses.back(), OrvaneLobbySession::BUSY);

    const std::string outcome = c.outcome;
    if (outcome == "approve") {
      ASSERT_TRUE(web.approve_pairing(code, ++account, "Ana"));
    } else if (outcome == "reject") {
      ASSERT_TRUE(web.reject_pairing(code));
    }
    // The account polls every 2 s; an expiry needs the pairing's minute to pass.
    const double wait = outcome == "expire" ? 65.0 : 2.5;
    clock.advance_seconds(wait);
    tree.step_frame(wait);
    ASSERT_TRUE(pump([&] {
      return outcome == "approve" ? quiet() && rooms_requests() > 0 : !session->account->polling() && quiet();
    }));
    if (outcome == "approve") {
      ASSERT_TRUE(session->account->is_linked());
      // The held action itself, once, with the new token; no "linked" sentence in its place.
      const Seen* first = nullptr;
      for (const Seen& s : seen) {
        if (!first && is_rooms(s.path)) first = &s;
      }
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(first->path, std::string(c.action) == "list" ? LIST : CREATE);
      EXPECT_EQ(first->authorization, "Bearer " + session->account->access_token);
      EXPECT_FALSE(said(OrvaneLobbySession::LINKED));
      if (std::string(c.action) == "list") {
        EXPECT_EQ(lists.size(), 1u);
        EXPECT_EQ(count(LIST), 1u);
      } else {
        EXPECT_EQ(count(CREATE), 1u);
        ASSERT_FALSE(lobbies.empty());
        EXPECT_FALSE(lobbies.front().empty());
      }
    } else {
      const std::string state = outcome == "reject" ? "rejected" : "expired";
      EXPECT_TRUE(said("The account link " + state + ". Choose Link account for a new code."));
      EXPECT_EQ(rooms_requests(), 0u);
      EXPECT_FALSE(session->account->is_linked());
    }
    settle();
    if (outcome != "approve") {
      EXPECT_FALSE(session->active());
    }
    session->cancel();
    settle();
    EXPECT_FALSE(session->active());
    session->queue_free();
    tree.step_frame(0.0);
    session = nullptr;
  }
}

TEST_F(LobbyTiming, CancelWithNothingHeldEndsAHalfDoneLink) {
  session = make("");
  std::vector<std::string> states;
  session->account->link_state_changed.connect([&](const std::string& s, const Json&) { states.push_back(s); });
  int activity = 0;
  session->activity_changed.connect([&] { ++activity; });
  session->cancel();
  EXPECT_GT(activity, 0);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), "unlinked");
  EXPECT_FALSE(session->active());
}

// ------------------------------------------------------------ heartbeat

TEST_F(LobbyTiming, TheHeldLobbyGetsAHeartbeatEveryThirtySecondsOnTheSessionsClock) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  session = make(ana);
  // Over 30 s pass with no lobby: nothing is sent, the clock keeps counting.
  advance(31.0, 1.0);
  EXPECT_TRUE(seen.empty());
  const std::string id = hold_lobby();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(admissions.size(), 1u);
  // The first heartbeat goes out at the first idle frame after the allocation.
  advance(0.01);
  ASSERT_EQ(count(HEARTBEAT), 1u);
  EXPECT_EQ(seen.back().body.value("lobby_id", ""), id);
  EXPECT_EQ(seen.back().body.value("game_key", ""), GAME);
  const size_t changes = lobbies.size();
  EXPECT_EQ(lobbies.back().value("lobby_id", ""), id);  // refreshed from the answer
  // Then one every 30 s of frame time, and not before.
  advance(29.5);
  EXPECT_EQ(count(HEARTBEAT), 1u);
  advance(0.5);
  EXPECT_EQ(count(HEARTBEAT), 2u);
  advance(30.0, 2.0);
  EXPECT_EQ(count(HEARTBEAT), 3u);
  EXPECT_GT(lobbies.size(), changes);
  // The website still knows the member after 90 s: the heartbeats kept it.
  ASSERT_NE(web.rooms()->lobby(id), nullptr);

  // A failed heartbeat ends the wish: the lobby is dropped at once (the room
  // connection closes on the empty record), the allocation released, the lobby left.
  scripted[HEARTBEAT].push_back(answer(503, Json{{"ok", false}, {"error", "Rooms are resting."}}));
  scripted[RELEASE].push_back(answer(200, Json{{"ok", true}}));
  advance(30.0, 2.0);
  EXPECT_TRUE(said("Rooms are resting."));
  EXPECT_TRUE(lobbies.back().empty());
  EXPECT_EQ(count(HEARTBEAT), 4u);  // a failed heartbeat is not retried
  EXPECT_EQ(count(RELEASE), 1u);
  EXPECT_EQ(seen.back().path, LEAVE);
  EXPECT_EQ(web.rooms()->lobby(id), nullptr);
  EXPECT_FALSE(session->active());
  advance(60.0, 5.0);
  EXPECT_EQ(count(HEARTBEAT), 4u);
}

// ------------------------------------------------------------ cleanup retries

struct RetryCase {
  const char* name;
  const char* path;  // the cleanup request answered by script
  int status;
  size_t sends;
};

TEST_F(LobbyTiming, CleanupIsSentAgainOnlyAfterNoAnswerOrAServerFaultAndAtMostThreeTimes) {
  const RetryCase cases[] = {
      {"leave 503", LEAVE, 503, 3},     {"leave 500", LEAVE, 500, 3},        {"leave 404", LEAVE, 404, 1},
      {"leave 401", LEAVE, 401, 1},     {"leave 200 not ok", LEAVE, 200, 1}, {"release 503", RELEASE, 503, 3},
      {"release 409", RELEASE, 409, 1},
  };
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  for (const RetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    session = make(ana);
    seen.clear();
    statuses.clear();
    scripted.clear();
    const std::string id = hold_lobby();
    ASSERT_FALSE(id.empty());
    for (int i = 0; i < 4; ++i)
      scripted[c.path].push_back(answer(c.status, Json{{"ok", false}, {"error", "Busy here."}}));
    if (std::string(c.path) == LEAVE) scripted[RELEASE].push_back(answer(200, Json{{"ok", true}}));
    session->cancel();
    settle();
    EXPECT_EQ(count(c.path), c.sends);
    // Every failed answer put its sentence on the status line.
    EXPECT_EQ(size_t(std::count(statuses.begin(), statuses.end(), "Busy here.")), c.sends);
    // Cleanup never unlinks the account, whatever it is answered.
    EXPECT_TRUE(session->account->is_linked());
    EXPECT_FALSE(session->active());
    // The release went before the leave.
    std::vector<std::string> order;
    for (const Seen& s : seen) {
      if (s.path == RELEASE || s.path == LEAVE) order.push_back(s.path);
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), RELEASE);
    if (std::string(c.path) == RELEASE) {
      // The scripted release failures leave the lobby to the real services.
      EXPECT_EQ(web.rooms()->lobby(id), nullptr);
    } else {
      // The real lobby stays until the website drops it: leave it for the next case.
      services::HttpRequest r;
      r.method = "POST";
      r.path = LEAVE;
      r.headers["authorization"] = "Bearer " + ana;
      r.body = Json{{"game_key", GAME}, {"lobby_id", id}}.dump();
      web.handle(r);
    }
    session->queue_free();
    tree.step_frame(0.0);
    session = nullptr;
  }
}

// ------------------------------------------------------------ a refused account

struct RefusedCase {
  const char* action;  // the request answered 401
  bool unlinks;
};

TEST_F(LobbyTiming, A401OnAPlayersRequestOrHeartbeatForgetsTheLinkAndOnCleanupDoesNot) {
  const RefusedCase cases[] = {{"list", true},      {"create", true},   {"join", true},   {"allocate", true},
                               {"heartbeat", true}, {"release", false}, {"leave", false}, {"recover", false}};
  const std::string refused = "Sign in again to play online.";
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string token = *web.issue_account_token(11, "Ana", GAME);
    session = make(token);
    seen.clear();
    statuses.clear();
    scripted.clear();
    const std::string action = c.action;
    const services::HttpResponse no = answer(401, Json{{"ok", false}, {"error", refused}});
    if (action == "list") {
      scripted[LIST].push_back(no);
      session->list_lobbies();
    } else if (action == "create") {
      scripted[CREATE].push_back(no);
      session->create_lobby();
    } else if (action == "join") {
      scripted[JOIN].push_back(no);
      session->join_lobby("reef42");
    } else if (action == "allocate") {
      scripted[ALLOCATE].push_back(no);
      session->create_lobby();
    } else if (action == "heartbeat") {
      ASSERT_FALSE(hold_lobby().empty());
      scripted[HEARTBEAT].push_back(no);
      advance(30.0, 2.0);
    } else if (action == "release" || action == "leave") {
      ASSERT_FALSE(hold_lobby().empty());
      scripted[action == "release" ? RELEASE : LEAVE].push_back(no);
      session->cancel();
    } else {
      // A create without an answer is recovered with a list of the account's lobbies.
      before_answer[CREATE] = [&] { tree.step_frame(20.0); };
      scripted[LIST].push_back(no);
      session->create_lobby();
    }
    settle();
    EXPECT_TRUE(said(refused)) << "the website's own sentence";
    EXPECT_EQ(session->account->is_linked(), !c.unlinks);
    EXPECT_EQ(session->account->access_token.empty(), c.unlinks);
    EXPECT_FALSE(session->active());
    // Whatever the website still holds of this account is left for the next case.
    for (const std::string& id : web.rooms()->lobbies_of(11)) {
      services::HttpRequest r;
      r.method = "POST";
      r.path = LEAVE;
      r.headers["authorization"] = "Bearer " + token;
      r.body = Json{{"game_key", GAME}, {"lobby_id", id}}.dump();
      web.handle(r);
    }
    session->queue_free();
    tree.step_frame(0.0);
    session = nullptr;
  }
}

// ------------------------------------------------------------ recovery

TEST_F(LobbyTiming, RecoveryLeavesThisDevicesLobbyWhereRowsNameTheDeviceAndFollowsHostAndCodeWhereTheyDoNot) {
  for (const bool rows_name_the_device : {true, false}) {
    SCOPED_TRACE(rows_name_the_device ? "rows carry device_id" : "rows without device_id");
    rows_without_device = !rows_name_the_device;
    const std::string ana = *web.issue_account_token(11, "Ana", GAME);
    // Another device of the same account hosts a room of its own.
    services::HttpRequest r;
    r.method = "POST";
    r.path = CREATE;
    r.headers["authorization"] = "Bearer " + ana;
    r.body = Json{{"game_key", GAME},
                  {"protocol_version", PROTOCOL},
                  {"max_players", 4},
                  {"mode", "pve"},
                  {"device_id", "device_other"}}
                 .dump();
    const std::string theirs = (*engine::parse_json(web.handle(r).body))["lobby"]["lobby_id"];
    ASSERT_FALSE(theirs.empty());

    // This device's create is made on the website, but its answer never comes.
    session = make(ana);
    seen.clear();
    before_answer[CREATE] = [&] { tree.step_frame(20.0); };
    session->create_lobby();
    settle();
    ASSERT_TRUE(said(OrvaneLobbySession::TOO_LONG));
    EXPECT_EQ(count(LIST), 1u) << "the recovery";
    if (rows_name_the_device) {
      // Only this device's lobby is left; the other device plays on.
      ASSERT_EQ(web.rooms()->lobbies_of(11).size(), 1u);
      EXPECT_NE(web.rooms()->lobby(theirs), nullptr);
    } else {
      // Without the field every lobby this account hosts counts as the lost one.
      EXPECT_TRUE(web.rooms()->lobbies_of(11).empty());
    }
    for (const std::string& id : web.rooms()->lobbies_of(11)) {
      r.path = LEAVE;
      r.body = Json{{"game_key", GAME}, {"lobby_id", id}}.dump();
      web.handle(r);
    }
    session->queue_free();
    tree.step_frame(0.0);
    session = nullptr;
  }
}

TEST_F(LobbyTiming, AFailedRequestOfThePlayerIsNotRetried) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  session = make(ana);
  scripted[CREATE].push_back(answer(503, Json{{"ok", false}}));
  session->create_lobby();
  settle();
  EXPECT_EQ(count(CREATE), 1u);
  EXPECT_EQ(seen.size(), 1u);  // a create answered (even with a fault) needs no recovery
  EXPECT_EQ(statuses.back(), OrvaneLobbySession::UNREACHABLE);
  EXPECT_FALSE(session->active());
  // A failed allocation leaves the lobby that was made for it.
  scripted[ALLOCATE].push_back(answer(503, Json{{"ok", false}, {"error", "No room server is free."}}));
  session->create_lobby();
  settle();
  EXPECT_EQ(count(ALLOCATE), 1u);
  EXPECT_TRUE(said("No room server is free."));
  EXPECT_EQ(count(LEAVE), 1u);
  EXPECT_TRUE(web.rooms()->lobbies_of(11).empty());
  EXPECT_TRUE(admissions.empty());
}

// ------------------------------------------------------------ the 20 s limit

TEST_F(LobbyTiming, ARequestWithoutAnswerEndsAfterTwentySecondsAndWhatItMadeIsSweptUp) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  session = make(ana);
  // The website makes the lobby, but 20 s pass before its answer can leave.
  bool in_flight_before_limit = false;
  before_answer[CREATE] = [&] {
    tree.step_frame(19.9);
    in_flight_before_limit = session->request_in_flight() && !said(OrvaneLobbySession::TOO_LONG);
    tree.step_frame(0.1);
  };
  session->create_lobby();
  ASSERT_TRUE(pump([&] { return said(OrvaneLobbySession::TOO_LONG); }));
  EXPECT_TRUE(in_flight_before_limit);
  EXPECT_EQ(web.rooms()->lobbies_of(11).size(), 1u);
  // Given up: a recovery of what the create may have made is on its way.
  EXPECT_EQ(session->operation(), "recover");
  EXPECT_TRUE(session->active());
  // The late answer goes nowhere (its transfer was stopped): the lobby is
  // never shown, and the recovery finds it (this device, host) and leaves it.
  settle();
  EXPECT_EQ(count(LIST), 1u);
  EXPECT_EQ(count(LEAVE), 1u);
  EXPECT_TRUE(web.rooms()->lobbies_of(11).empty());
  for (const Json& l : lobbies) EXPECT_TRUE(l.empty());
  EXPECT_TRUE(admissions.empty());
  EXPECT_FALSE(session->active());

  // A cleanup request without answer counts as no answer: it is sent again.
  const std::string id = hold_lobby();
  ASSERT_FALSE(id.empty());
  scripted[RELEASE].push_back(answer(200, Json{{"ok", true}}));
  scripted[LEAVE].push_back(answer(200, Json{{"ok", true}}));  // the website never hears this one
  before_answer[LEAVE] = [&] { tree.step_frame(20.0); };
  statuses.clear();
  const size_t leaves = count(LEAVE);
  session->cancel();
  ASSERT_TRUE(pump([&] { return said(OrvaneLobbySession::TOO_LONG) && count(LEAVE) == leaves + 1; }));
  EXPECT_EQ(session->operation(), "leave");  // the same task again
  settle();
  EXPECT_EQ(count(LEAVE), leaves + 2);
  EXPECT_EQ(web.rooms()->lobby(id), nullptr);
  EXPECT_FALSE(session->active());
}

}  // namespace
