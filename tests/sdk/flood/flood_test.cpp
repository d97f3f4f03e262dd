// The room server under flood: two well-behaved rooms play side by side with
// peers that send oversize, malformed, too-fast and never-admitted traffic.
// The rooms must lose nothing (every state reaches every guest in order,
// every action reaches the host), and each flooder must be told why and be
// cut off within the server's own limits: at once for an oversize or
// malformed packet, on the 91st packet of a one-second window, at 15000 ms
// for a peer that is never admitted; the transport closes 250 ms later.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/sdk/relay/RelayHarness.h"

using namespace relay_test;
using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

constexpr int STEP_MS = 10;
// Room time within which the server must have answered a packet it acts on
// at once: a few frames of loopback delivery.
constexpr int64_t PROMPT_MS = 100;

struct Flooder {
  std::string what;
  Player* peer = nullptr;
  std::string expected;          // the error message it must get
  int64_t started = -1;          // room time of its first flooding packet (or its connection)
  int64_t limit_ms = PROMPT_MS;  // from `started` to the error at the latest
  int64_t min_ms = 0;            // and at the earliest
  int64_t errored = -1, closed = -1;
  size_t sent = 0;
};

struct Room {
  Player* host = nullptr;
  std::vector<Player*> guests;
  int ticks = 0;                  // states sent by the host
  std::vector<int> actions_sent;  // per guest
};

int tick_of(const Json& state_packet) { return state_packet["state"].value("tick", -1); }

}  // namespace

TEST(RoomFlood, WellBehavedRoomsLoseNothingAndFloodersAreCutOffInTime) {
  Harness h;
  ASSERT_TRUE(h.server->running());
  std::vector<Room> rooms(2);
  rooms[0].host = &h.join(Link::Enet, "lobby-good-a", 1, 1, "Host A");
  rooms[0].guests = {&h.join(Link::WebSocket, "lobby-good-a", 2, 1), &h.join(Link::Enet, "lobby-good-a", 3, 1)};
  rooms[1].host = &h.join(Link::WebSocket, "lobby-good-b", 4, 4, "Host B");
  rooms[1].guests = {&h.join(Link::Enet, "lobby-good-b", 5, 4), &h.join(Link::WebSocket, "lobby-good-b", 6, 4)};
  for (Room& r : rooms) {
    ASSERT_TRUE(r.host->last("joined"));
    for (Player* g : r.guests) ASSERT_TRUE(g->last("joined"));
    r.actions_sent.assign(r.guests.size(), 0);
  }

  // The flooders. An admitted one sits in a good room; another hosts its own.
  std::vector<Flooder> flood;
  Player& fast_member = h.join(Link::Enet, "lobby-good-a", 7, 1);
  Player& big_host = h.join(Link::WebSocket, "lobby-flood", 8, 8);
  ASSERT_TRUE(fast_member.last("joined"));
  ASSERT_TRUE(big_host.last("joined"));
  flood.push_back({"admitted, too fast (ENet)", &fast_member, OrvaneRoomServer::MSG_FLOOD});
  flood.push_back({"admitted, oversize 300000 bytes (WebSocket)", &big_host, OrvaneRoomServer::MSG_INVALID});
  flood.push_back({"unadmitted, too fast (WebSocket)", &h.connect(Link::WebSocket), OrvaneRoomServer::MSG_FLOOD});
  flood.push_back({"unadmitted, oversize 20000 bytes (ENet)", &h.connect(Link::Enet), OrvaneRoomServer::MSG_INVALID});
  flood.push_back({"malformed JSON (WebSocket)", &h.connect(Link::WebSocket), OrvaneRoomServer::MSG_INVALID});
  flood.push_back({"invalid UTF-8 (ENet)", &h.connect(Link::Enet), OrvaneRoomServer::MSG_INVALID});
  flood.push_back({"a JSON list, not an object (ENet)", &h.connect(Link::Enet), OrvaneRoomServer::MSG_INVALID});
  flood.push_back(
      {"hello with a forged ticket (WebSocket)", &h.connect(Link::WebSocket), OrvaneRoomServer::MSG_WEBSITE_REJECTED});
  // The silent ones: their 15000 ms run from their connection, which the
  // server saw between `before` and the end of the connect.
  for (Link link : {Link::Enet, Link::WebSocket}) {
    const int64_t before = h.clock.monotonic_ms();
    Player& p = h.connect(link);
    Flooder f{link == Link::WebSocket ? "never admitted, pinging (WebSocket)" : "never admitted, silent (ENet)", &p,
              OrvaneRoomServer::MSG_ADMISSION_TIMEOUT};
    f.started = h.clock.monotonic_ms();
    f.min_ms = P::ADMISSION_TIMEOUT_MS - (f.started - before);
    f.limit_ms = P::ADMISSION_TIMEOUT_MS + PROMPT_MS;
    flood.push_back(f);
  }
  flood[7].limit_ms = 500;  // the website's answer comes over HTTP in real time
  const int64_t t0 = h.clock.monotonic_ms();

  const std::string bad_utf8 = "{\"type\":\"ping\",\"x\":\"\xC3\x28\"}";
  const std::string oversize_admitted = "{\"type\":\"state\",\"state\":{\"pad\":\"" + std::string(300000, 'x') + "\"}}";
  const std::string oversize_unadmitted = "{\"type\":\"ping\",\"pad\":\"" + std::string(20000, 'x') + "\"}";
  const int64_t traffic_ms = 16000;  // past the admission timeout
  int64_t next_state = t0, next_action = t0 + 25;
  for (int64_t now = t0; now < t0 + traffic_ms + 600; now = h.clock.monotonic_ms()) {
    h.services.poll(0);
    for (auto& p : h.players) p->poll();
    const int64_t at = now - t0;
    // Well-behaved traffic: a state every 100 ms, an action per guest every 50 ms.
    if (at < traffic_ms && now >= next_state) {
      next_state += 100;
      for (Room& r : rooms) {
        Json s = Json::object();
        s["tick"] = ++r.ticks;
        s["fish"] = Json::array({1, 2, 3});
        r.host->send(P::state(s));
      }
    }
    if (at < traffic_ms && now >= next_action) {
      next_action += 50;
      for (Room& r : rooms) {
        for (size_t g = 0; g < r.guests.size(); ++g) {
          Json a = Json::object();
          a["seq"] = ++r.actions_sent[g];
          r.guests[g]->send(P::action(a));
        }
      }
    }
    // Flooding, from 200 ms on.
    if (at == 200) {
      auto blast = [&](Flooder& f, const std::string& text, int times) {
        f.started = now;
        for (int i = 0; i < times; ++i) f.sent += f.peer->send_text(text) ? 1 : 0;
      };
      blast(flood[0], P::encode(P::ping()), 40);
      blast(flood[1], oversize_admitted, 1);
      blast(flood[2], P::encode(P::ping()), 40);
      blast(flood[3], oversize_unadmitted, 1);
      blast(flood[4], "{\"type\":\"state\",\"state\":{", 1);
      blast(flood[5], bad_utf8, 1);
      blast(flood[6], "[1,2,3]", 1);
      blast(flood[7], P::encode(P::hello(h.protocol(), "forged", "alloc_forged", "forged")), 1);
    }
    // The too-fast ones keep at it (40 packets every 10 ms) until told off;
    // a WebSocket client queues at most 64 packets, so one burst is not enough.
    for (Flooder* f : {&flood[0], &flood[2]}) {
      if (at <= 200 || f->errored >= 0) continue;
      for (int i = 0; i < 40; ++i) f->sent += f->peer->send(P::ping()) ? 1 : 0;
    }
    if (at >= 200 && at % 1000 == 0) flood[9].peer->send(P::ping());
    for (Flooder& f : flood) {
      if (f.errored < 0 && f.peer->last("error")) f.errored = now;
      if (f.closed < 0 && f.peer->closed()) f.closed = now;
    }
    h.clock.advance_ms(STEP_MS);
    h.tree->step_frame(STEP_MS / 1000.0);
    h.services.poll(1);
  }

  // Nothing lost in the good rooms.
  int lost = 0, delivered = 0;
  for (Room& r : rooms) {
    for (Player* g : r.guests) {
      std::vector<int> ticks;
      for (const Json& p : g->got)
        if (p.value("type", "") == "state") ticks.push_back(tick_of(p));
      for (int t = 1; t <= r.ticks; ++t) {
        const bool got = t <= static_cast<int>(ticks.size()) && ticks[t - 1] == t;
        got ? ++delivered : ++lost;
      }
      EXPECT_EQ(ticks.size(), static_cast<size_t>(r.ticks)) << "a guest missed states";
      EXPECT_EQ(g->last("error"), nullptr);
      EXPECT_EQ(g->last("ended"), nullptr);
    }
    const std::string host_text = r.host->texts.empty() ? "" : r.host->texts.back();
    for (size_t g = 0; g < r.guests.size(); ++g) {
      const std::string id = P::player_id_text((*r.guests[g]->last("joined"))["player_id"]);
      int seen = 0;
      for (const Json& p : r.host->got)
        if (p.value("type", "") == "action" && P::player_id_text(p["player_id"]) == id &&
            p["action"].value("seq", 0) == seen + 1)
          ++seen;
      lost += r.actions_sent[g] - seen;
      delivered += seen;
      EXPECT_EQ(seen, r.actions_sent[g]) << "the host missed actions";
    }
    EXPECT_EQ(r.host->last("error"), nullptr);
  }
  std::printf("flood: good-room messages delivered %d, lost %d\n", delivered, lost);

  // Every flooder told why and cut off in time.
  for (const Flooder& f : flood) {
    std::printf("flood: %-45s %4zu packets, error after %6lld ms, closed after %6lld ms\n", f.what.c_str(), f.sent,
                static_cast<long long>(f.errored - f.started), static_cast<long long>(f.closed - f.started));
    ASSERT_NE(f.peer->last("error"), nullptr) << f.what;
    EXPECT_EQ((*f.peer->last("error"))["message"], f.expected) << f.what;
    EXPECT_GE(f.errored - f.started, f.min_ms) << f.what;
    EXPECT_LE(f.errored - f.started, f.limit_ms) << f.what;
    ASSERT_GE(f.closed, 0) << f.what << " was never closed";
    EXPECT_LE(f.closed - f.errored, P::DROP_DELAY_MS + PROMPT_MS) << f.what;
  }
  // The too-fast ones were cut off on the 91st packet: they got 90 answers at most.
  EXPECT_LE(flood[0].peer->count("pong"), static_cast<size_t>(P::RATE_MAX_PACKETS));
  EXPECT_EQ(flood[2].peer->count("pong"), 0u);  // unadmitted pings are not answered
  // The flood room's host left: that room is gone, the good ones stand.
  EXPECT_EQ(h.server->rooms().count("lobby-flood"), 0u);
  EXPECT_EQ(h.server->rooms().count("lobby-good-a"), 1u);
  EXPECT_EQ(h.server->rooms().count("lobby-good-b"), 1u);
}
