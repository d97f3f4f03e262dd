#include <gtest/gtest.h>

#include "RelayHarness.h"

using namespace relay_test;
using engine::Json;
using P = OrvaneRoomProtocol;

namespace {
Json small_state(int n) {
  Json s = Json::object();
  s["tick"] = n;
  return s;
}
}  // namespace

TEST(RelayLoopback, HostAndLateJoinersOverBothTransports) {
  Harness h;
  ASSERT_TRUE(h.server->running());
  Player& host = h.join(Link::Enet, "lobby-a", 1, 1, "Host");
  ASSERT_TRUE(host.last("joined")) << "host not admitted";
  EXPECT_TRUE((*host.last("joined"))["is_host"].get<bool>());

  host.send(P::state(small_state(1)));
  h.pump_ms(100);

  Player& web = h.join(Link::WebSocket, "lobby-a", 2, 1, "Web\nGuest");
  Player& native = h.join(Link::Enet, "lobby-a", 3, 1);
  for (Player* p : {&web, &native}) {
    ASSERT_TRUE(h.pump([&] { return p->count("state") >= 1; })) << "late joiner got no state";
    const auto t = p->types();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], "joined");
    EXPECT_EQ(t[1], "roster");
    EXPECT_EQ(t[2], "state");
    EXPECT_EQ((*p->last("state"))["state"]["tick"], 1);
    EXPECT_FALSE((*p->got.front().find("is_host")).get<bool>());
  }
  const Json& roster = (*native.last("roster"))["players"];
  ASSERT_EQ(roster.size(), 3u);
  EXPECT_EQ(roster[1]["name"], "Web Guest");

  // Actions reach the host with the sender's id; states reach everyone but the host.
  web.send(P::action(Json{{"steer", 0.5}}));
  host.send(P::state(small_state(2)));
  ASSERT_TRUE(h.pump([&] { return host.last("action") && native.count("state") >= 2; }));
  EXPECT_EQ((*host.last("action"))["player_id"], (*web.got.front().find("player_id")));
  EXPECT_EQ(host.count("state"), 0u);

  // A state from a member that is not the host is neither stored nor forwarded.
  native.send(P::state(small_state(99)));
  h.pump_ms(100);
  EXPECT_EQ((*web.last("state"))["state"]["tick"], 2);

  // Ping draws pong.
  web.send(P::ping());
  EXPECT_TRUE(h.pump([&] { return web.last("pong") != nullptr; }));
}

TEST(RelayLoopback, PlayerIdTwelveReachesEveryoneAsTwelve) {
  Harness h;
  // Ids count every connection, refused ones included.
  for (int i = 0; i < 10; ++i) {
    Player& p = h.connect(Link::WebSocket);
    p.send_text("not json");
    h.pump([&] { return p.last("error") != nullptr; });
  }
  Player& host = h.join(Link::Enet, "lobby-12", 1, 1);        // id 11
  Player& guest = h.join(Link::WebSocket, "lobby-12", 2, 1);  // id 12
  ASSERT_TRUE(guest.last("joined"));
  EXPECT_EQ(P::player_id_text((*guest.last("joined"))["player_id"]), "12");
  ASSERT_TRUE(h.pump([&] { return host.count("roster") >= 2; }));
  EXPECT_EQ(P::player_id_text((*host.last("roster"))["players"][1]["id"]), "12");
  guest.send(P::action(Json{{"x", 1}}));
  ASSERT_TRUE(h.pump([&] { return host.last("action") != nullptr; }));
  EXPECT_EQ(P::player_id_text((*host.last("action"))["player_id"]), "12");
}

TEST(RelayLoopback, SizeLimitsBeforeAndAfterAdmission) {
  Harness h;
  Player& stranger = h.connect(Link::Enet);
  const std::string big = "{\"type\":\"ping\",\"pad\":\"" + std::string(16385 - 24, 'x') + "\"}";
  ASSERT_EQ(big.size(), 16385u);
  stranger.send_text(big);
  ASSERT_TRUE(h.pump([&] { return stranger.last("error") != nullptr; }));
  EXPECT_EQ((*stranger.last("error"))["message"], OrvaneRoomServer::MSG_INVALID);

  Player& host = h.join(Link::Enet, "lobby-s", 1, 1);
  Player& guest = h.join(Link::WebSocket, "lobby-s", 2, 1);
  // The same size passes once admitted: a state of 16385 bytes is forwarded.
  Json st = Json::object();
  st["a"] = std::string(8000, 'y');  // texts stay within the 8192-character limit
  st["b"] = std::string(8000, 'y');
  st["c"] = std::string(16385 - 16047, 'y');
  const std::string state_text = P::encode(P::state(st));
  ASSERT_EQ(state_text.size(), 16385u);
  host.send_text(state_text);
  ASSERT_TRUE(h.pump([&] { return guest.count("state") >= 1; }));
  EXPECT_EQ(host.last("error"), nullptr);

  // An action of 4097 bytes is ignored without an error; 4096 goes through.
  auto action_of = [](size_t bytes) {
    Json a = Json::object();
    a["pad"] = std::string(bytes - 37, 'z');
    return P::encode(P::action(a));
  };
  ASSERT_EQ(action_of(4097).size(), 4097u);
  guest.send_text(action_of(4097));
  h.pump_ms(100);
  EXPECT_EQ(host.count("action"), 0u);
  guest.send_text(action_of(4096));
  EXPECT_TRUE(h.pump([&] { return host.count("action") == 1; }));
  EXPECT_EQ(guest.last("error"), nullptr);

  // A payload that breaks a value limit leaves the stored snapshot unchanged.
  Json deep = Json::object();
  deep["t"] = std::string(8193, 'q');
  h.pump_ms(100);
  host.send(P::state(deep));
  h.pump_ms(100);
  EXPECT_EQ(guest.count("state"), 1u);
  const auto stored = engine::parse_json(h.server->rooms().at("lobby-s").state_text());
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, st);
}

TEST(RelayLoopback, PayloadsGoOutAsTheirSenderWroteThem) {
  Harness h;
  Player& host = h.join(Link::Enet, "lobby-f", 1, 1);
  Player& web = h.join(Link::WebSocket, "lobby-f", 2, 1);
  Player& native = h.join(Link::Enet, "lobby-f", 3, 1);
  Player& native2 = h.join(Link::Enet, "lobby-f", 5, 1);
  ASSERT_TRUE(native2.last("joined"));
  auto last_text = [](const Player& p) { return p.texts.empty() ? std::string() : p.texts.back(); };

  // The payload's own text (spaces, number spellings, escapes) is forwarded
  // to every other member (the ENet ones share one packet), and kept for
  // late joiners.
  const std::string payload = "{ \"n\" : [1.50, 2e3, -0] , \"s\":\"\\u00e9\\n\", \"o\":{}\t}";
  host.send_text("{\"state\":" + payload + ",\"type\":\"state\"}");
  ASSERT_TRUE(h.pump([&] { return web.count("state") + native.count("state") + native2.count("state") == 3; }));
  const std::string forwarded = "{\"type\":\"state\",\"state\":" + payload + "}";
  EXPECT_EQ(last_text(web), forwarded);
  EXPECT_EQ(last_text(native), forwarded);
  EXPECT_EQ(last_text(native2), forwarded);
  native2.send(P::leave());
  ASSERT_TRUE(h.pump([&] { return (*web.last("roster"))["players"].size() == 3; }));
  Player& late = h.join(Link::WebSocket, "lobby-f", 4, 1);
  ASSERT_TRUE(h.pump([&] { return late.count("state") == 1; }));
  EXPECT_EQ(last_text(late), forwarded);

  // Repeated names are settled as a JSON reader does (the last one counts)
  // and the result is what goes out.
  h.pump_ms(100);
  host.send_text(R"({"type":"state","state":{"a":{"deep":[1]},"a":2}})");
  ASSERT_TRUE(h.pump([&] { return web.count("state") == 2; }));
  EXPECT_EQ(last_text(web), R"({"type":"state","state":{"a":2}})");

  // An action keeps its text too, with the sender's id after it.
  web.send_text(R"({"type":"action","action":{ "steer" : 0.50 }})");
  ASSERT_TRUE(h.pump([&] { return host.count("action") == 1; }));
  const std::string web_id = P::player_id_text((*web.last("joined"))["player_id"]);
  EXPECT_EQ(last_text(host), R"({"type":"action","action":{ "steer" : 0.50 },"player_id":)" + web_id + "}");
  EXPECT_EQ(host.count("state"), 0u);
}

TEST(RelayLoopback, StateThrottleAndRateWindowWithTheManualClock) {
  Harness h;
  Player& host = h.join(Link::Enet, "lobby-t", 1, 1);
  Player& guest = h.join(Link::Enet, "lobby-t", 2, 1);
  // Steps of 5 ms: after an accepted state, 65 ms later is ignored, 66 accepted.
  host.send(P::state(small_state(1)));
  ASSERT_TRUE(h.pump([&] { return guest.count("state") == 1; }, 400, 1));
  // Control time exactly: advance by hand without pumping frames in between.
  auto& c = h.clock;
  const auto host_key = h.server->rooms().at("lobby-t").host;
  const int64_t last = h.server->connections().at(host_key).last_state;
  c.advance_ms(last + 65 - c.monotonic_ms());
  host.send(P::state(small_state(2)));
  // Deliver the packet without moving time.
  for (int i = 0; i < 200 && h.server->connections().at(host_key).last_state == last; ++i) {
    host.poll();
    h.tree->step_frame(0);
    usleep(1000);
  }
  EXPECT_EQ(h.server->connections().at(host_key).last_state, last) << "state 65 ms later was accepted";
  c.advance_ms(1);
  host.send(P::state(small_state(3)));
  for (int i = 0; i < 200 && h.server->connections().at(host_key).last_state == last; ++i) {
    host.poll();
    h.tree->step_frame(0);
    usleep(1000);
  }
  EXPECT_EQ(h.server->connections().at(host_key).last_state, last + 66);
  EXPECT_EQ(h.server->throttled_states(), 1) << "the ignored state is counted by its kind";
  EXPECT_EQ(h.server->throttled_actions(), 0);

  // 90 packets in one window pass; the 91st draws the flood error.
  h.clock.advance_ms(1000);
  for (int i = 0; i < 90; ++i) guest.send(P::ping());
  for (int i = 0; i < 300 && guest.count("pong") < 90; ++i) {
    h.tree->step_frame(0);
    guest.poll();
    usleep(500);
  }
  EXPECT_EQ(guest.count("pong"), 90u);
  EXPECT_EQ(guest.last("error"), nullptr);
  guest.send(P::ping());
  ASSERT_TRUE(h.pump([&] { return guest.last("error") != nullptr; }, 400, 0));
  EXPECT_EQ((*guest.last("error"))["message"], OrvaneRoomServer::MSG_FLOOD);
}

TEST(RelayLoopback, AdmissionOutcomes) {
  Harness h;
  // The host has not arrived: the guest is told to wait and its allocation is released.
  Player& early = h.connect(Link::WebSocket);
  auto a = h.allocation("lobby-o", 2, 1);
  early.send(P::hello(h.protocol(), a.ticket, a.allocation_id, a.allocation_token));
  ASSERT_TRUE(h.pump([&] { return early.last("error") != nullptr; }));
  EXPECT_EQ((*early.last("error"))["message"], OrvaneRoomServer::MSG_HOST_CONNECTING);
  EXPECT_TRUE(h.pump([&] { return h.services.allocation_disconnected(a.allocation_id); }));

  // Another protocol string.
  Player& old = h.connect(Link::Enet);
  old.send(P::hello("old-rooms-v2", "t", "a", "k"));
  ASSERT_TRUE(h.pump([&] { return old.last("error") != nullptr; }));
  EXPECT_EQ((*old.last("error"))["message"], OrvaneRoomServer::MSG_PROTOCOL);

  // A ticket the website refuses (used twice).
  Player& host = h.join(Link::Enet, "lobby-o", 1, 1);
  ASSERT_TRUE(host.last("joined"));
  Player& replay = h.connect(Link::Enet);
  replay.send(P::hello(h.protocol(), a.ticket, a.allocation_id, a.allocation_token));
  ASSERT_TRUE(h.pump([&] { return replay.last("error") != nullptr; }));
  EXPECT_EQ((*replay.last("error"))["message"], OrvaneRoomServer::MSG_WEBSITE_REJECTED);

  // The same account a second time, even in another room: refused, the first stays.
  Player& twin = h.join(Link::WebSocket, "lobby-other", 1, 1);
  ASSERT_TRUE(twin.last("error"));
  EXPECT_EQ((*twin.last("error"))["message"], OrvaneRoomServer::MSG_ADMISSION_GONE);
  h.pump_ms(400);
  EXPECT_EQ(h.server->admitted_count(), 1);
}

TEST(RelayLoopback, RoomCapacityFollowsTheLobbyWithinTheServerLimit) {
  Harness h;
  h.join(Link::Enet, "big", 1, 1, "H", 12);
  h.join(Link::Enet, "tiny", 5, 5, "H", 1);
  EXPECT_EQ(h.server->rooms().at("big").capacity, 4);
  EXPECT_EQ(h.server->rooms().at("tiny").capacity, 2);
  Player& second = h.join(Link::Enet, "tiny", 6, 5);
  EXPECT_TRUE(second.last("joined"));
  Player& third = h.join(Link::Enet, "tiny", 7, 5);
  ASSERT_TRUE(third.last("error"));
  EXPECT_EQ((*third.last("error"))["message"], OrvaneRoomServer::MSG_ADMISSION_GONE);
}

TEST(RelayLoopback, MemberLeavingSendsRosterAndHostLeavingEndsTheRoom) {
  Harness h;
  Player& host = h.join(Link::Enet, "lobby-h", 1, 1);
  Player& a = h.join(Link::WebSocket, "lobby-h", 2, 1);
  Player& b = h.join(Link::Enet, "lobby-h", 3, 1);
  ASSERT_TRUE(b.last("joined"));
  b.send(P::leave());
  EXPECT_TRUE(h.pump(
      [&] { return (*a.last("roster"))["players"].size() == 2 && (*host.last("roster"))["players"].size() == 2; }));

  // The host goes: the others get "ended" and are dropped 250 ms later.
  const std::string host_key = h.server->rooms().at("lobby-h").host;
  h.players.front().reset();  // closes the host's transport
  h.players.erase(h.players.begin());
  ASSERT_TRUE(h.pump([&] { return a.last("ended") != nullptr; }, 2000, 5));
  EXPECT_EQ((*a.last("ended"))["message"], OrvaneRoomServer::MSG_HOST_LEFT);
  EXPECT_TRUE(h.server->rooms().at("lobby-h").ending);
  // Until the room is gone, admissions to the lobby are refused.
  Player& late = h.join(Link::Enet, "lobby-h", 4, 1);
  EXPECT_TRUE(late.last("error"));
  h.pump_ms(400);
  EXPECT_EQ(h.server->rooms().count("lobby-h"), 0u);
  EXPECT_TRUE(h.pump([&] { return a.closed(); }));
}

TEST(RelayLoopback, UnadmittedConnectionTimesOut) {
  Harness h;
  Player& idle = h.connect(Link::WebSocket);
  h.pump_ms(14900, 100);
  EXPECT_EQ(idle.last("error"), nullptr);
  ASSERT_TRUE(h.pump([&] { return idle.last("error") != nullptr; }, 50, 100));
  EXPECT_EQ((*idle.last("error"))["message"], OrvaneRoomServer::MSG_ADMISSION_TIMEOUT);
}

TEST(RelayLoopback, DrainWithPlayersNotifiesThenEndsRoomsAndExitsZero) {
  Harness h;
  Player& host = h.join(Link::Enet, "lobby-d", 1, 1);
  ASSERT_TRUE(host.last("joined"));
  h.server->begin_drain();
  ASSERT_TRUE(h.pump([&] { return host.last("notice") != nullptr; }));
  EXPECT_EQ((*host.last("notice"))["text"], OrvaneRoomServer::MSG_DRAIN_NOTICE);
  // Busy for newcomers while draining.
  Player& newcomer = h.connect(Link::WebSocket);
  ASSERT_TRUE(h.pump([&] { return newcomer.last("error") != nullptr; }));
  EXPECT_EQ((*newcomer.last("error"))["message"], OrvaneRoomServer::MSG_BUSY);
  h.pump_ms(7500, 50);
  EXPECT_EQ(host.last("ended"), nullptr);
  ASSERT_TRUE(h.pump([&] { return host.last("ended") != nullptr; }, 40, 50));
  EXPECT_EQ((*host.last("ended"))["message"], OrvaneRoomServer::MSG_DRAIN_ENDED);
  ASSERT_TRUE(h.pump([&] { return h.server->exit_requested(); }, 200, 50));
  EXPECT_EQ(h.server->exit_code(), 0);
  EXPECT_TRUE(h.pump([&] { return h.services.server_record(Harness::SERVER_ID)->drain_reports == 1; }));
}

TEST(RelayLoopback, RegistryHeartbeatReachesTheServices) {
  Harness h;
  ASSERT_TRUE(h.pump([&] { return h.server->registry()->any_success(); }));
  auto rec = h.services.server_record(Harness::SERVER_ID);
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->status, "online");
  EXPECT_EQ(rec->last_heartbeat["transport"], "enet_udp");
  EXPECT_EQ(rec->last_heartbeat["protocol_version"], h.protocol());
  EXPECT_EQ(rec->last_heartbeat["tick_rate"], 30);
  EXPECT_EQ(h.services.rejected_signatures(), 0);
}
