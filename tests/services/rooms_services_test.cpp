// The rooms service and the allocation it hands to lobby members.
#include <gtest/gtest.h>

#include "engine/core/Clock.h"
#include "services/LocalWebsiteServices.h"
#include "sdk/orvane_signed_request.h"
#include "services/RoomRoutes.h"

using engine::Json;
using namespace tavrik::services;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
// The servers' heartbeats and the members' room calls both send this string, and the list and
// web-target checks compare against it, so the helpers have to share the one constant.
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";

// Fixture with a website service driven in process: call() plays a signed-in account and
// signed_call() a game server, both through services.handle(). gtest builds a new fixture for each
// test, so lobbies, servers and the nonce counter do not carry over.
struct Rooms : ::testing::Test {
  // Declared before services, which is given its address in SetUp: members are destroyed in
  // reverse order, so the clock outlives the service that points to it. Time moves when a test
  // calls advance_ms, not by waiting.
  engine::ManualClock clock{0, 1700000000.0};
  LocalWebsiteServices services;
  std::string ana, ben, cai;

  void SetUp() override {
    LocalServicesOptions o;
    o.clock = &clock;
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with a
    // service that did not start.
    ASSERT_TRUE(services.start(o)) << services.last_error();
    // The account ids come back later: the admission test expects 12 for Ben as the ticket's owner
    // and 11 for Ana as the host. The results are dereferenced unchecked, so a failed issue would
    // not show up as a plain test failure.
    ana = *services.issue_account_token(11, "Ana", GAME);
    ben = *services.issue_account_token(12, "Ben", GAME);
    cai = *services.issue_account_token(13, "Cai", GAME);
  }

  HttpResponse call(const std::string& method, const std::string& path, const std::string& token, const Json& body = {},
                    const std::string& query = {}) {
    HttpRequest r;
    r.method = method;
    r.path = path;
    r.query = query;
    // The target repeats the query that r.query holds by itself, as in a request line: path "/a"
    // with query "b=1" gives "/a?b=1", and an empty query adds no question mark.
    r.target = query.empty() ? path : path + "?" + query;
    // An empty token leaves the header out altogether, which is how the tests make a request from
    // nobody; an unknown token still sends a header.
    if (!token.empty()) r.headers["authorization"] = "Bearer " + token;
    if (method == "POST") r.body = engine::dump_json(body);
    return services.handle(r);
  }
  // Dereferences the parse result without a check, so use it on answers whose body is known to be
  // JSON, refusals included.
  static Json json(const HttpResponse& r) { return *engine::parse_json(r.body); }

  // Returns the parsed body and drops the status, so callers look at "ok" or go straight to
  // "lobby". The defaults give a public pve lobby for four on device "dev-a".
  Json create(const std::string& token, const std::string& visibility = "public", const std::string& mode = "pve",
              int max_players = 4, const std::string& device = "dev-a") {
    return json(call("POST", "/api/games/rooms/create", token,
                     {{"game_key", GAME},
                      {"protocol_version", PROTOCOL},
                      {"visibility", visibility},
                      {"mode", mode},
                      {"max_players", max_players},
                      {"device_id", device}}));
  }
  HttpResponse join(const std::string& token, const std::string& code, const std::string& mode = "pve") {
    return call("POST", "/api/games/rooms/join", token,
                {{"game_key", GAME}, {"protocol_version", PROTOCOL}, {"room_code", code}, {"mode", mode}});
  }
  Json list(const std::string& token, const std::string& protocol = PROTOCOL) {
    std::string q = std::string("game_key=") + GAME;
    // An empty protocol leaves the parameter out instead of sending it blank, which is the
    // unfiltered list that the first test asks for.
    if (!protocol.empty()) q += "&protocol_version=" + protocol;
    return json(call("GET", "/api/games/rooms/list", token, {}, q));
  }
  void online_server(const std::string& id = "srv-1") {
    // The 56-character string has to match the one signed_call signs with. ASSERT returns from
    // this helper alone, so the calling test still carries on after a failure here.
    ASSERT_TRUE(services.register_server(id, std::string(56, 'q')));
    services.rooms()->realtime().offer_server(id);
  }
  // A signed request of a server registered by online_server.
  HttpResponse signed_call(const std::string& id, const std::string& path, const Json& body) {
    // The signing time is fixed at the number the clock starts with, so after advance_ms the
    // request carries a time that lies that far back. The counter makes every nonce of a test
    // different: the first is 28 letters plus "1001", 32 characters, and the length holds up to
    // 9999.
    const auto s = OrvaneSignedRequest::sign_with_nonce(id, std::string(56, 'q'), engine::dump_json(body), 1700000000,
                                                        std::string(28, 'n') + std::to_string(1000 + ++nonces));
    HttpRequest r;
    r.method = "POST";
    r.path = path;
    // Sends the very text that was signed. Dumping the JSON a second time would tie the signature
    // to both dumps being byte for byte the same.
    r.body = s.body;
    for (const auto& [k, v] : s.headers) {
      std::string lower = k;
      // Header names become lower case, the form call() uses for its own key. The cast to unsigned
      // char is needed because std::tolower is undefined for negative char values.
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[lower] = v;
    }
    return services.handle(r);
  }
  // A registry heartbeat; `runtime` names the server's process.
  int heartbeat(const std::string& id, const std::string& region, int sessions, const std::string& endpoint,
                const std::string& runtime = "runtime_first") {
    // The capacity is fixed at 8, so a test fills a server by reporting 8 sessions and empties it
    // by reporting 0. Another `runtime` under the same id stands for a restarted process.
    const Json hb = {{"server_id", id},
                     {"status", "online"},
                     {"capacity", 8},
                     {"current_sessions", sessions},
                     {"game_key", GAME},
                     {"protocol_version", PROTOCOL},
                     {"endpoint", endpoint},
                     {"region_id", region},
                     {"metadata", {{"runtime_instance_id", runtime}}}};
    // Hands back the status instead of asserting it, so that the caller's ASSERT_EQ stops the test
    // itself and not just this helper.
    return signed_call(id, "/api/games/realtime/server/heartbeat", hb).status;
  }
  HttpResponse allocate(const std::string& token, const std::string& lobby_id, const std::string& region = "") {
    Json ask = {{"game_key", GAME}, {"protocol_version", PROTOCOL}, {"lobby_id", lobby_id}};
    // Without a region the key is left out, so the request states no preference and the service
    // picks the server.
    if (!region.empty()) ask["preferred_region"] = region;
    return call("POST", "/api/games/realtime/allocate", token, ask);
  }
  // Counts the signed requests of this test; signed_call raises it before use, so no two of them
  // share a nonce.
  int nonces = 0;
};

TEST_F(Rooms, CreateJoinListAndLeaveKeepOneLobbyInShape) {
  const Json created = create(ana);
  ASSERT_TRUE(created.value("ok", false)) << created.dump();
  // A reference into `created`, which therefore has to stay alive and unchanged for the rest of
  // the test.
  const Json& lobby = created["lobby"];
  const std::string code = lobby["room_code"];
  EXPECT_EQ(code.size(), RoomRoutes::ROOM_CODE_CHARS);
  EXPECT_TRUE(lobby["is_host"].get<bool>());
  EXPECT_EQ(lobby["settings"]["mode"], "pve");
  EXPECT_EQ(lobby["host_name"], "Ana");

  // A lower-case code with blanks joins as typed by a friend.
  std::string typed = "  " + code + " ";
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Json joined = json(join(ben, typed));
  ASSERT_TRUE(joined.value("ok", false)) << joined.dump();
  EXPECT_FALSE(joined["lobby"]["is_host"].get<bool>());
  EXPECT_EQ(joined["lobby"]["player_count"], 2);
  EXPECT_EQ(joined["lobby"]["players"][0]["role"], "host");
  EXPECT_EQ(joined["lobby"]["players"][1]["name"], "Ben");

  // The list filters by protocol; a missing protocol filter lists every one.
  EXPECT_EQ(list(cai)["lobbies"].size(), 1u);
  EXPECT_EQ(list(cai, "other-rooms-v3")["lobbies"].size(), 0u);
  EXPECT_EQ(list(cai, "")["lobbies"].size(), 1u);

  // A member leaving keeps the room; the host leaving ends it for everyone.
  EXPECT_EQ(call("POST", "/api/games/rooms/leave", ben, {{"game_key", GAME}, {"lobby_id", lobby["lobby_id"]}}).status,
            200);
  // Dereferencing the result relies on the lobby still existing after Ben left; the one member
  // that remains is Ana.
  EXPECT_EQ(services.rooms()->lobby(lobby["lobby_id"])->members.size(), 1u);
  // Ben comes back with the same code so that somebody besides the host is in the room when Ana
  // leaves. His heartbeat below then gets 404 because the lobby is gone, not because he had left
  // it.
  ASSERT_TRUE(json(join(ben, code)).value("ok", false));
  EXPECT_EQ(call("POST", "/api/games/rooms/leave", ana, {{"game_key", GAME}, {"lobby_id", lobby["lobby_id"]}}).status,
            200);
  EXPECT_EQ(services.rooms()->lobby_count(), 0u);
  const HttpResponse beat =
      call("POST", "/api/games/rooms/heartbeat", ben, {{"game_key", GAME}, {"lobby_id", lobby["lobby_id"]}});
  EXPECT_EQ(beat.status, 404);
  // Leaving twice is fine.
  EXPECT_EQ(call("POST", "/api/games/rooms/leave", ana, {{"game_key", GAME}, {"lobby_id", lobby["lobby_id"]}}).status,
            200);
}

TEST_F(Rooms, RefusalsCarryASentence) {
  // No token, or an unknown one, is a 401 on every rooms call.
  EXPECT_EQ(call("GET", "/api/games/rooms/list", "", {}, "game_key=x").status, 401);
  EXPECT_EQ(call("POST", "/api/games/rooms/create", "not-a-token", {{"game_key", GAME}}).status, 401);
  EXPECT_EQ(call("POST", "/api/games/realtime/allocate", "", {{"game_key", GAME}}).status, 401);

  // A pvp lobby for two: one successful join fills it, which the 409 for Cai further down depends
  // on.
  const std::string code = create(ana, "public", "pvp", 2)["lobby"]["room_code"];
  struct Case {
    std::string token, code, mode;
    int status;
  };
  // Three refusals with their own statuses: a code that matches no lobby gives 404, the right code
  // with the wrong mode 409, and a code of blanks 400. None of them may take the second place, or
  // Ben's proper join after the loop would find the lobby full.
  for (const Case& c :
       std::vector<Case>{{ben, "ZZZZZZ", "pvp", 404}, {ben, code, "pve", 409}, {ben, "   ", "pvp", 400}}) {
    const HttpResponse r = join(c.token, c.code, c.mode);
    EXPECT_EQ(r.status, c.status) << c.code << " " << c.mode;
    EXPECT_FALSE(json(r).value("error", "").empty());
  }
  ASSERT_EQ(join(ben, code, "pvp").status, 200);
  EXPECT_EQ(join(cai, code, "pvp").status, 409);  // full at 2
  // The fallback is true, so an answer without an "ok" field fails the check too. Sizes 1 and 33
  // are both refused, while the tests here create lobbies for 2, 3 and 4.
  EXPECT_EQ(create(ana, "public", "pve", 1).value("ok", true), false);
  EXPECT_EQ(create(ana, "public", "pve", 33).value("ok", true), false);
}

TEST_F(Rooms, InviteOnlyLobbiesAreListedOnlyToTheirMembers) {
  const Json lobby = create(ana, "code")["lobby"];
  // Ben sees nothing until he joins with the code; the same call lists one lobby for him
  // afterwards, so membership is what makes the difference.
  EXPECT_EQ(list(ben)["lobbies"].size(), 0u);
  const Json own = list(ana)["lobbies"];
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0]["device_id"], "dev-a");  // the viewer's own device, for recovery
  ASSERT_EQ(join(ben, lobby["room_code"]).status, 200);
  ASSERT_EQ(list(ben)["lobbies"].size(), 1u);
  EXPECT_FALSE(list(ben)["lobbies"][0].contains("device_id"));  // Ben's join carried none
}

TEST_F(Rooms, MembersWithoutHeartbeatsAreDroppedAndAHostlessLobbyEnds) {
  const Json lobby = create(ana)["lobby"];
  ASSERT_EQ(join(ben, lobby["room_code"]).status, 200);
  // One body serves all beats, since the token and not the body says who is beating.
  const Json beat_body = {{"game_key", GAME}, {"lobby_id", lobby["lobby_id"]}};
  clock.advance_ms(60000);
  EXPECT_EQ(call("POST", "/api/games/rooms/heartbeat", ana, beat_body).status, 200);
  clock.advance_ms(60000);  // Ben silent for 120 s, Ana for 60 s
  const Json beat = json(call("POST", "/api/games/rooms/heartbeat", ana, beat_body));
  ASSERT_TRUE(beat.value("ok", false));
  // Ben last showed himself when he joined at 0 s and is dropped at 120 s, while Ana's gap of 60 s
  // since her last beat is accepted. The count of 1 is Ana alone.
  EXPECT_EQ(beat["lobby"]["player_count"], 1);
  // Ana's last beat was at 120 s, so at 211 s the host has been silent for 91 s. Together with the
  // 60 s she survived, this brackets the limit. Cai's list then shows no lobby, as its host is
  // gone.
  clock.advance_ms(91000);
  EXPECT_EQ(list(cai)["lobbies"].size(), 0u);
}

TEST_F(Rooms, AllocationGoesOnlyToMembersWithTheLobbysHostAndSize) {
  online_server();
  // Written out by hand because it differs from heartbeat(): capacity 32, and neither a region nor
  // a runtime id. The server must be accepted and given seats without those two.
  const Json hb = {{"server_id", "srv-1"},
                   {"status", "online"},
                   {"capacity", 32},
                   {"current_sessions", 0},
                   {"game_key", GAME},
                   {"protocol_version", PROTOCOL},
                   {"endpoint", "enet://127.0.0.1:4000"}};
  const auto s = OrvaneSignedRequest::sign_with_nonce("srv-1", std::string(56, 'q'), engine::dump_json(hb), 1700000000,
                                                      std::string(32, 'n'));
  HttpRequest r;
  r.method = "POST";
  r.path = "/api/games/realtime/server/heartbeat";
  r.body = s.body;
  for (const auto& [k, v] : s.headers) {
    std::string lower = k;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[lower] = v;
  }
  ASSERT_EQ(services.handle(r).status, 200);

  // The size of 3 differs from the helper's default of 4, so finding 3 in the ticket's claims
  // proves that it came from this lobby.
  const Json lobby = create(ana, "public", "pve", 3)["lobby"];
  ASSERT_EQ(join(ben, lobby["room_code"]).status, 200);
  const Json ask = {{"game_key", GAME}, {"protocol_version", PROTOCOL}, {"lobby_id", lobby["lobby_id"]}};
  // Cai is no member: refused. Ben allocates first, yet Ana stays the host.
  EXPECT_EQ(call("POST", "/api/games/realtime/allocate", cai, ask).status, 403);
  const Json seat = json(call("POST", "/api/games/realtime/allocate", ben, ask));
  ASSERT_TRUE(seat.value("ok", false)) << seat.dump();
  EXPECT_EQ(seat["server"]["endpoint"], "enet://127.0.0.1:4000");
  EXPECT_EQ(seat["server"]["protocol_version"], PROTOCOL);
  EXPECT_FALSE(seat["ticket"]["ticket"].get<std::string>().empty());

  // The relay's consume of Ben's ticket names Ana as the host and the lobby's size.
  const Json consume = {{"ticket", seat["ticket"]["ticket"]},
                        {"allocation_id", seat["allocation_id"]},
                        {"allocation_token", seat["allocation_token"]},
                        {"peer_id", 2}};
  // Uses another nonce than the heartbeat above, since both requests come from the same server at
  // the same signing time.
  const auto sc = OrvaneSignedRequest::sign_with_nonce("srv-1", std::string(56, 'q'), engine::dump_json(consume),
                                                       1700000000, std::string(32, 'm'));
  HttpRequest c;
  c.method = "POST";
  c.path = "/api/games/realtime/server/admission/consume";
  c.body = sc.body;
  for (const auto& [k, v] : sc.headers) {
    std::string lower = k;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    c.headers[lower] = v;
  }
  const Json claims = json(services.handle(c));
  ASSERT_TRUE(claims.value("ok", false)) << claims.dump();
  // Account 12 is Ben, who owns the ticket, and 11 is Ana. If the host were taken from whoever
  // allocates first, both numbers would be 12.
  EXPECT_EQ(claims["account_id"], 12);
  EXPECT_EQ(claims["context"]["host_account_id"], 11);
  EXPECT_EQ(claims["context"]["max_players"], 3);

  // Leaving the lobby releases the seat; a release with a wrong token is refused.
  Json wrong = {{"game_key", GAME}, {"allocation_id", seat["allocation_id"]}, {"allocation_token", "x"}};
  EXPECT_EQ(call("POST", "/api/games/realtime/allocation/release", ben, wrong).status, 404);
  ASSERT_EQ(call("POST", "/api/games/rooms/leave", ben, {{"game_key", GAME}, {"lobby_id", lobby["lobby_id"]}}).status,
            200);
  // Asked of the realtime routes directly: Ben sent no valid release of his own, so leaving the
  // lobby must have done it.
  EXPECT_TRUE(services.rooms()->realtime().released(seat["allocation_id"]));
}

// A seat is open from the server's admission until the server reports it
// gone. A server process that ends without reporting (killed, say) leaves
// its seats open, so the website closes them itself: when another process
// heartbeats under the server's id, and when the server's heartbeat has gone
// stale.
TEST_F(Rooms, SeatsOfAServerProcessThatEndedUntoldAreClosed) {
  online_server("srv-1");
  online_server("srv-2");
  ASSERT_EQ(heartbeat("srv-1", "east", 0, "enet://127.0.0.1:4001"), 200);
  ASSERT_EQ(heartbeat("srv-2", "west", 0, "enet://127.0.0.1:4002"), 200);
  // Walks one player through the whole path to an open seat: create a lobby, allocate in a region,
  // then have `server` consume the ticket. The region must be the one `server` reported, since the
  // consume has to be signed by the server that holds the allocation. EXPECT is used because
  // ASSERT cannot stand in a lambda that returns a value.
  auto seat = [&](const std::string& token, const std::string& region, const std::string& server) {
    const Json made = create(token)["lobby"];
    const Json a = json(allocate(token, made["lobby_id"], region));
    const Json consume = {{"ticket", a["ticket"]["ticket"]},
                          {"allocation_id", a["allocation_id"]},
                          {"allocation_token", a["allocation_token"]},
                          {"peer_id", 1}};
    EXPECT_EQ(signed_call(server, "/api/games/realtime/server/admission/consume", consume).status, 200) << a.dump();
    return a["allocation_id"].get<std::string>();
  };
  const std::string east = seat(ana, "east", "srv-1");
  const std::string west = seat(ben, "west", "srv-2");

  ASSERT_EQ(heartbeat("srv-1", "east", 1, "enet://127.0.0.1:4001"), 200);
  // An ordinary beat with an unchanged runtime id must not close anything, otherwise players would
  // lose their seats at every heartbeat.
  EXPECT_FALSE(services.allocation_disconnected(east)) << "the same process still holds its seat";
  // Same id and endpoint, but a new runtime id: this alone tells the website that the earlier
  // process is gone. The seat on srv-2 has to stay open, so the closing is bound to one server id.
  ASSERT_EQ(heartbeat("srv-1", "east", 0, "enet://127.0.0.1:4001", "runtime_second"), 200);
  EXPECT_TRUE(services.allocation_disconnected(east)) << "the seat of the process before is still open";
  EXPECT_FALSE(services.allocation_disconnected(west));

  // srv-2 falls silent; the next allocation finds it stale.
  clock.advance_ms((RealtimeRoutes::HEARTBEAT_FRESH_SECONDS + 1) * 1000);
  ASSERT_EQ(heartbeat("srv-1", "east", 0, "enet://127.0.0.1:4001", "runtime_second"), 200);
  const Json lobby = create(cai)["lobby"];
  // Cai asks for "west", but srv-2 is stale, so the seat falls back to srv-1 on port 4001. A
  // region is a preference and not a demand as long as the lobby has no server yet.
  EXPECT_EQ(json(allocate(cai, lobby["lobby_id"], "west"))["server"]["endpoint"], "enet://127.0.0.1:4001");
  EXPECT_TRUE(services.allocation_disconnected(west)) << "a dead server's seat is still open";
}

TEST_F(Rooms, EverySeatOfALobbyIsOnTheServerOfItsRoom) {
  online_server("srv-1");
  online_server("srv-2");
  ASSERT_EQ(heartbeat("srv-1", "east", 0, "enet://127.0.0.1:4001"), 200);
  ASSERT_EQ(heartbeat("srv-2", "west", 0, "enet://127.0.0.1:4002"), 200);
  const Json lobby = create(ana)["lobby"];
  ASSERT_EQ(join(ben, lobby["room_code"]).status, 200);
  ASSERT_EQ(join(cai, lobby["room_code"]).status, 200);
  // The first allocation settles the server for the lobby: Ana's "east" leads to srv-1, and later
  // members follow her there.
  const Json host = json(allocate(ana, lobby["lobby_id"], "east"));
  ASSERT_EQ(host["server"]["endpoint"], "enet://127.0.0.1:4001") << host.dump();

  // A member who prefers the other region still sits with the host.
  const Json member = json(allocate(ben, lobby["lobby_id"], "west"));
  EXPECT_EQ(member["server"]["endpoint"], "enet://127.0.0.1:4001") << member.dump();

  // Once the room's server is full, a later member is told so instead of being
  // sent to a server where the room does not exist.
  ASSERT_EQ(heartbeat("srv-1", "east", 8, "enet://127.0.0.1:4001"), 200);
  const HttpResponse late = allocate(cai, lobby["lobby_id"], "west");
  EXPECT_EQ(late.status, 503);
  EXPECT_EQ(json(late).value("error", ""),
            "This room's server is not available right now. Create or join another lobby.");

  // Another lobby is free to go elsewhere.
  const std::string other = create(cai)["lobby"]["lobby_id"];
  // No region is given; srv-1 still reports 8 of 8, so the new lobby lands on srv-2 at port 4002.
  EXPECT_EQ(json(allocate(cai, other))["server"]["endpoint"], "enet://127.0.0.1:4002");
}

}  // namespace

namespace {

// Browsers reach a room server through the secure front only when the
// server's web port is known; otherwise the answer names no browser address.
TEST_F(Rooms, TheAllocationNamesTheBrowserFrontOnlyForAServerWithAKnownWebPort) {
  online_server("srv-web");
  online_server("srv-udp");
  ASSERT_EQ(heartbeat("srv-web", "web", 0, "enet://127.0.0.1:4100"), 200);
  ASSERT_EQ(heartbeat("srv-udp", "udp", 0, "enet://127.0.0.1:4200"), 200);
  auto& realtime = services.rooms()->realtime();
  // An unheard-of server id is refused, and so are ports just outside 1 to 65535. The refusals
  // come before the valid call, so they cannot be hidden by a port that is already set.
  EXPECT_FALSE(realtime.set_web_port("srv-unknown", 27115));
  EXPECT_FALSE(realtime.set_web_port("srv-web", 0));
  EXPECT_FALSE(realtime.set_web_port("srv-web", 65536));
  ASSERT_TRUE(realtime.set_web_port("srv-web", 27115));

  // Before a front is set, even the server with a web port names none.
  const Json bare = json(allocate(ana, create(ana)["lobby"]["lobby_id"], "web"));
  ASSERT_TRUE(bare.value("ok", false)) << bare.dump();
  EXPECT_EQ(bare["server"]["websocket_endpoint"], "");
  EXPECT_EQ(bare["server"]["web_endpoint"], "");

  // The front is a function from server id to address, so one setting covers every server; for
  // "srv-web" it yields the address ending in "/srv-web" that is expected below.
  realtime.set_browser_front([](const std::string& id) { return "wss://127.0.0.1:8788/tavrik/ws/" + id; });
  const Json web = json(allocate(ana, create(ana)["lobby"]["lobby_id"], "web"));
  // Checked first, because the address checks mean something only if the region really led to
  // srv-web. The udp case below does the same for srv-udp.
  ASSERT_EQ(web["server"]["endpoint"], "enet://127.0.0.1:4100");
  EXPECT_EQ(web["server"]["websocket_endpoint"], "wss://127.0.0.1:8788/tavrik/ws/srv-web");
  EXPECT_EQ(web["server"]["web_endpoint"], "wss://127.0.0.1:8788/tavrik/ws/srv-web");
  const Json udp = json(allocate(ana, create(ana)["lobby"]["lobby_id"], "udp"));
  ASSERT_EQ(udp["server"]["endpoint"], "enet://127.0.0.1:4200");
  EXPECT_EQ(udp["server"]["websocket_endpoint"], "");
  EXPECT_EQ(udp["server"]["web_endpoint"], "");

  // The front forwards a server id to its web port with the protocol of its
  // heartbeat, and knows nothing of the others.
  const auto target = realtime.web_target("srv-web");
  ASSERT_TRUE(target);
  EXPECT_EQ(target->port, 27115);
  EXPECT_EQ(target->subprotocol, PROTOCOL);
  // srv-udp has sent a heartbeat but was given no web port, so it has no target, just like an id
  // that was never registered.
  EXPECT_FALSE(realtime.web_target("srv-udp"));
  EXPECT_FALSE(realtime.web_target("srv-unknown"));
}

}  // namespace
