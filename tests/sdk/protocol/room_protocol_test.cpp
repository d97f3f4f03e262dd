/*
 * Pins the exact results of the room protocol, token, log field and request signing helpers by
 * feeding them fixed inputs and comparing the returned text or verdict. Small builders make
 * payloads of a chosen depth, list size, member count or text length, so a limit can be probed at
 * its last accepted value and its first refused one. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/data/Text.h"
#include "sdk/orvane_log_text.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_safe_token.h"
#include "sdk/orvane_signed_request.h"

using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

// The loop wraps levels - 1 times and the payload adds the last level, so nested(12) puts the
// empty object 12 steps down. A count below 1 gives the same result as 1.
Json nested(int levels) {
  // A payload whose deepest value (an empty object) sits `levels` below it.
  Json inner = Json::object();
  for (int i = 1; i < levels; ++i) {
    Json wrap = Json::object();
    wrap["k"] = inner;
    inner = wrap;
  }
  Json payload = Json::object();
  payload["k"] = inner;
  return payload;
}

Json list_of(size_t n) {
  Json payload = Json::object();
  payload["list"] = Json::array();
  for (size_t i = 0; i < n; ++i) payload["list"].push_back(0);
  return payload;
}

Json members(size_t n) {
  Json payload = Json::object();
  for (size_t i = 0; i < n; ++i) payload["m" + std::to_string(i)] = 1;
  return payload;
}

// The count is in units, not bytes: 8192 units of the two-byte \xC3\xA9 make 16384 bytes, which
// shows that the text limit measures characters.
Json text_of(size_t chars, const std::string& unit = "a") {
  Json payload = Json::object();
  std::string s;
  for (size_t i = 0; i < chars; ++i) s += unit;
  payload["t"] = s;
  return payload;
}

}  // namespace

TEST(RoomProtocol, ValueLimitsAtTheirBoundaries) {
  struct Case {
    const char* what;
    Json payload;
    bool ok;
  };
  Json long_name = Json::object();
  long_name[std::string(128, 'n')] = 1;
  Json longer_name = Json::object();
  longer_name[std::string(129, 'n')] = 1;
  Json inf = Json::object();
  // JSON text has no spelling for infinity, so the value has to be set in memory.
  inf["x"] = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"12 levels", nested(12), true},
      {"13 levels", nested(13), false},
      {"4096 items", list_of(4096), true},
      {"4097 items", list_of(4097), false},
      {"2048 members", members(2048), true},
      {"2049 members", members(2049), false},
      {"8192 characters", text_of(8192), true},
      {"8193 characters", text_of(8193), false},
      {"8192 two-byte characters", text_of(8192, "\xC3\xA9"), true},
      {"member name of 128", long_name, true},
      {"member name of 129", longer_name, false},
      {"infinite number", inf, false},
      {"not an object", Json::array(), false},
  };
  // All cases share this one check, so the label tells which one failed.
  for (const auto& c : cases) EXPECT_EQ(P::payload_within_limits(c.payload), c.ok) << c.what;
}

TEST(RoomProtocol, TooDeepPayloadStillParsesSoItCanBeIgnored) {
  // A packet whose payload breaks the level limit is still an object packet:
  // the server ignores its payload rather than refusing the connection.
  const std::string text = P::encode(P::state(nested(20)));
  auto packet = P::parse_packet(text);
  ASSERT_TRUE(packet.has_value());
  EXPECT_FALSE(P::payload_within_limits((*packet)["state"]));
  // Valid JSON is not enough: a list, a cut-off object and an object behind a byte that is not
  // UTF-8 all give no packet.
  EXPECT_FALSE(P::parse_packet("[1,2]").has_value());
  EXPECT_FALSE(P::parse_packet("{\"type\":").has_value());
  EXPECT_FALSE(P::parse_packet("\xff{}").has_value());
}

TEST(RoomProtocol, PlayerIdTextAndRosterNames) {
  EXPECT_EQ(P::player_id_text(Json(12)), "12");
  // A float passes when it holds a whole number. Fractions, negatives, strings and 1e300, which no
  // 64-bit integer can hold, give an empty text.
  EXPECT_EQ(P::player_id_text(Json(12.0)), "12");
  EXPECT_EQ(P::player_id_text(Json(12.5)), "");
  EXPECT_EQ(P::player_id_text(Json(-3)), "");
  EXPECT_EQ(P::player_id_text(Json("12")), "");
  EXPECT_EQ(P::player_id_text(Json(1e300)), "");

  EXPECT_EQ(P::roster_name("  Finn  "), "Finn");
  // The \r and the \n each become one space, so two remain: the ends are trimmed, but inner runs
  // are not merged.
  EXPECT_EQ(P::roster_name("a\r\nb"), "a  b");
  EXPECT_EQ(P::roster_name("   "), "Player");
  EXPECT_EQ(P::roster_name(std::string(45, 'x')), std::string(40, 'x'));
  std::string accents;
  for (int i = 0; i < 41; ++i) accents += "\xC3\xA9";
  // The 41 accents take 82 bytes. The cut at 40 counts characters, so it keeps 80 bytes and splits
  // none of them.
  EXPECT_EQ(engine::text::length(P::roster_name(accents)), 40u);
}

TEST(RoomProtocol, ProtocolStringAndPackets) {
  EXPECT_EQ(P::protocol_string("tavrikon_tide_hunger", ""), "tavrikon_tide_hunger-rooms-v3");
  // A custom protocol string replaces the one built from the game key; with neither, the result
  // stays empty instead of being a bare suffix.
  EXPECT_EQ(P::protocol_string("game", "custom-v9"), "custom-v9");
  EXPECT_EQ(P::protocol_string("", ""), "");
  const Json joined = P::joined(12, false, {{3, "Host"}, {12, "Me"}}, 3, "lobby");
  EXPECT_EQ(
      P::encode(joined),
      R"({"type":"joined","player_id":12,"is_host":false,"players":[{"id":3,"name":"Host"},{"id":12,"name":"Me"}],"host_id":3,"lobby_id":"lobby"})");
}

TEST(OnlineIds, SafeTokenAndLogFields) {
  EXPECT_EQ(orvane_safe_token("  Srv-1.eu:A_b!? ", 96), "Srv-1.eu:A_b");
  EXPECT_EQ(orvane_safe_token("GameKey", 80, true), "gamekey");
  // Refused bytes are dropped before the limit of 4 is applied, so the accent uses up none of it
  // and d still fits. The literal is split because \xA9 would otherwise take d, e and f as further
  // hex digits.
  EXPECT_EQ(orvane_safe_token("abc\xC3\xA9"
                              "def",
                              4),
            "abcd");
  EXPECT_EQ(orvane_log_field("bad | x\ny\x01"), "bad \\| x\\ny\\x01");
}

TEST(SignedRequest, HeadersInOrderWithNonceAndSignatureLengths) {
  const std::string secret(48, 's');
  auto r = OrvaneSignedRequest::sign("srv", secret, "{\"a\":1}", 1700000000);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->headers.size(), 6u);
  const char* names[] = {"Accept",
                         "Content-Type",
                         "X-OV-Realtime-Timestamp",
                         "X-OV-Realtime-Nonce",
                         "X-OV-Realtime-Server",
                         "X-OV-Realtime-Signature"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(r->headers[i].first, names[i]);
  EXPECT_EQ(r->headers[2].second, "1700000000");
  // The nonce differs between calls, so its length is checked here and its value is read back from
  // the header below.
  EXPECT_EQ(r->headers[3].second.size(), 32u);
  EXPECT_EQ(r->headers[5].second.size(), 43u);
  for (const auto& h : r->headers) EXPECT_EQ(h.second.find('='), std::string::npos);
  // The signature covers exactly the body text.
  const std::string canonical = OrvaneSignedRequest::canonical_text("srv", "1700000000", r->headers[3].second, r->body);
  EXPECT_EQ(OrvaneSignedRequest::signature(secret, canonical), r->headers[5].second);
  // One added space must change the signature, or the match above would prove little.
  EXPECT_NE(OrvaneSignedRequest::signature(secret, canonical + " "), r->headers[5].second);
}

TEST(RoomProtocol, StateTextWrittenDirectlyMatchesTheBuiltPacket) {
  // Mixes nesting, an escaped accent and newline, null and fractions, with keys out of
  // alphabetical order, so that both writers must agree on escapes, number format and member
  // order.
  const auto payload = engine::parse_json(R"({"b":[1,2.5,{"x":"\u00e9\n"}],"a":null,"n":-0.1})");
  ASSERT_TRUE(payload);
  EXPECT_EQ(OrvaneRoomProtocol::encode_state(*payload),
            OrvaneRoomProtocol::encode(OrvaneRoomProtocol::state(*payload)));
  const engine::Json empty = engine::Json::object();
  EXPECT_EQ(OrvaneRoomProtocol::encode_state(empty), R"({"type":"state","state":{}})");
}
