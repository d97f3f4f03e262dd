// The realtime stack's pure parts: the message table and its framing, the
// freshness and ping rules, the connection figures and the lobby action order.
#include <gtest/gtest.h>

#include "sdk/orvane_lobby_action_guard.h"
#include "sdk/orvane_network_metrics.h"
#include "sdk/orvane_realtime_protocol.h"

using engine::Json;
using P = OrvaneRealtimeProtocol;

// Pins name, direction, delivery and channel for nine messages, so a changed entry in the message
// table fails here. Snapshots and deltas share channel 1 but not delivery: client_snapshot is
// reliable, client_delta is not.
TEST(RealtimeProtocol, MessageTableDeliveryAndChannels) {
  struct Row {
    const char* name;
    bool to_server, reliable;
    int channel;
  };
  const Row rows[] = {
      {"server_admission", true, true, 0},
      {"server_input", true, false, 1},
      {"server_reliable_event", true, true, 0},
      {"server_ping", true, false, 2},
      {"client_admission_result", false, true, 0},
      {"client_snapshot", false, true, 1},
      {"client_delta", false, false, 1},
      {"client_reliable_event", false, true, 0},
      {"client_pong", false, false, 2},
  };
  for (const auto& r : rows) {
    auto m = P::message_named(r.name);
    // Must stop the test on failure, because m is dereferenced next and a name the table lacks
    // leaves it empty.
    ASSERT_TRUE(m) << r.name;
    const auto& s = P::spec(*m);
    EXPECT_EQ(s.to_server, r.to_server) << r.name;
    EXPECT_EQ(s.reliable, r.reliable) << r.name;
    EXPECT_EQ(s.channel, r.channel) << r.name;
  }
  EXPECT_FALSE(P::message_named("server_hello"));
}

// Reading a packet takes two steps: P::decode judges the leading message byte and the channel the
// packet came in on, then P::parse_payload judges the text behind that byte. The decodes and
// dictionary columns hold the expected outcome of the two steps.
TEST(RealtimeProtocol, FramingRefusesUnknownMessagesWrongChannelsAndNonDictionaries) {
  const std::string good = P::encode(RealtimeMessage::server_input, Json{{"sequence", 1}});
  struct Row {
    std::string packet;
    int channel;
    bool decodes;
    bool dictionary;
  };
  // The three server_ping rows pass the first step and fail the second: an array, broken JSON and
  // arrays nested 100 deep arrive on the declared channel 2, yet none yields a dictionary.
  // encode_text frames its text unchecked, which is how broken JSON gets into a packet here.
  const Row rows[] = {
      {good, 1, true, true},
      {good, 0, false, false},                            // declared on channel 1
      {std::string(1, char(9)) + "{}", 0, false, false},  // no such message
      {"", 0, false, false},
      {P::encode_text(RealtimeMessage::server_ping, "[1,2]"), 2, true, false},
      {P::encode_text(RealtimeMessage::server_ping, "{bad"), 2, true, false},
      {P::encode_text(RealtimeMessage::server_ping, std::string(100, '[') + std::string(100, ']')), 2, true, false},
  };
  for (const auto& r : rows) {
    auto f = P::decode(r.packet, r.channel);
    EXPECT_EQ(bool(f), r.decodes) << r.packet.substr(1);
    // A refused packet has no payload text to parse, so the second step is checked for decoded
    // frames alone.
    if (f) {
      EXPECT_EQ(bool(P::parse_payload(f->payload_text)), r.dictionary) << r.packet.substr(1);
    }
  }
}

TEST(RealtimeProtocol, LimitIsOnCompactJsonBytes) {
  Json p = Json::object();
  p["t"] = std::string(100, 'x');
  const size_t n = P::payload_bytes(p);  // {"t":"xxx..."}
  // Braces, quotes, the one-letter key and the colon take 8 bytes, plus 100 for the text. The
  // limit is inclusive: 108 bytes pass a limit of 108 and fail 107.
  EXPECT_EQ(n, 108u);
  EXPECT_TRUE(P::within_limit(p, 108));
  EXPECT_FALSE(P::within_limit(p, 107));
  // Multi-byte characters count bytes, not characters.
  Json u = Json::object();
  u["t"] = "\xc3\xa9";
  EXPECT_EQ(P::payload_bytes(u), 10u);
  // Limit options: finite, whole and held to 4096..262144.
  const Json big = 1e300, frac = 5000.5, whole = 5000.0, low = 10;
  // Out-of-range numbers are clamped, so 1e300 gives the upper bound and 10 the lower one. A
  // fraction such as 5000.5 is not rounded but dropped in favour of the fallback, the second
  // argument, which also serves when the option is absent.
  EXPECT_EQ(P::packet_limit(&big, 65536), 262144);
  EXPECT_EQ(P::packet_limit(&low, 65536), 4096);
  EXPECT_EQ(P::packet_limit(&frac, 65536), 65536);
  EXPECT_EQ(P::packet_limit(&whole, 65536), 5000);
  EXPECT_EQ(P::packet_limit(nullptr, 7000), 7000);
}

TEST(RealtimeProtocol, FreshnessAcrossSnapshotsAndDeltas) {
  RealtimeFreshness f;
  EXPECT_TRUE(f.accept(Json{{"state_sequence", 10}}));
  EXPECT_TRUE(f.accept(Json{{"state_sequence", 10}}));  // equal is fresh
  EXPECT_FALSE(f.accept(Json{{"state_sequence", 9}}));
  EXPECT_TRUE(f.accept(Json::object()));  // no sequence: always fresh
  // A negative sequence counts as no sequence. Read as a number, -4 would be refused like the 9
  // above, since 10 is already held.
  EXPECT_TRUE(f.accept(Json{{"state_sequence", -4}}));
  EXPECT_TRUE(f.accept(Json{{"state_sequence", 1e300}}));  // not a usable integer: no sequence
  EXPECT_TRUE(f.accept(Json{{"state_sequence", 10.5}}));
  // The four accepted payloads without a usable sequence left the held value alone; had one
  // replaced it, older state could pass as fresh afterwards.
  EXPECT_EQ(f.held(), 10);
  f.reset();  // a new connection
  // Without the reset this 2 would be refused as older than the held 10.
  EXPECT_TRUE(f.accept(Json{{"state_sequence", 2}}));
}

TEST(RealtimeProtocol, PingMemoryKeepsTwentyAndAnswersOnce) {
  RealtimePingMemory m;
  // Sequence i is stored with time i * 100. The 21st entry pushes out sequence 1, while sequence 2
  // still yields its 200.
  for (int i = 1; i <= 21; ++i) m.remember(i, int64_t{i} * 100);
  EXPECT_FALSE(m.answer(1));  // the 21st most recent
  EXPECT_EQ(m.answer(2).value_or(-1), 200);
  // Answering removes the entry, so a duplicate pong cannot be measured twice.
  EXPECT_FALSE(m.answer(2));
  EXPECT_FALSE(m.answer(99));
}

TEST(RealtimeProtocol, AdmissionPayloads) {
  // Identifiers are filtered, not refused: the game name loses its space and exclamation mark and
  // is lower-cased, and the protocol loses its space. An environment such as "prod" becomes
  // sandbox.
  Json a = P::admission_request("tk", "alloc1", "tok", "My Game!", "proto v1", "prod");
  EXPECT_EQ(a["resume_token"], "tok");
  EXPECT_EQ(a["game"], "mygame");
  EXPECT_EQ(a["protocol"], "protov1");
  EXPECT_EQ(a["environment"], "sandbox");
  Json claims{{"allocation_id", "al"}, {"account_id", 7.0}, {"lobby_id", "lb"}};
  Json r = P::admission_accepted(claims, "srv", "proto");
  EXPECT_EQ(r["account_id"], 7);
  // A whole float such as 7.0 is a usable account id; a number too large for an integer turns into
  // 0 instead of being cast.
  Json bad_claims{{"account_id", 1e300}};
  EXPECT_EQ(P::admission_accepted(bad_claims, "s", "p")["account_id"], 0);
  // Reasons cut on code points.
  std::string long_reason;
  // 200 two-byte characters make 400 bytes. The 320 bytes left are 160 whole characters, so the
  // cut never splits one.
  for (int i = 0; i < 200; ++i) long_reason += "\xc3\xa9";
  EXPECT_EQ(P::admission_refused(long_reason)["reason"].get<std::string>().size(), 320u);
  EXPECT_EQ(P::disconnect_notice("")["reason"], "server_disconnect");
}

// ---- metrics

TEST(NetworkMetrics, PingJitterAndLossFromTheWorkedNumbers) {
  // A ping of -1 means no pong yet. The first pong sets the ping outright to 80; later ones move
  // it a fifth of the way: 80 + 0.2 * (120 - 80) = 88. Jitter is 40, the step between the two
  // samples.
  OrvaneNetworkMetrics m;
  EXPECT_EQ(m.snapshot()["ping_ms"], -1.0);
  EXPECT_EQ(m.snapshot()["jitter_ms"], 0.0);
  m.record_ping_sent();
  EXPECT_EQ(m.snapshot()["ping_loss_percent"], 100.0);
  m.record_pong(80, 1);
  EXPECT_EQ(m.snapshot()["ping_ms"], 80.0);
  EXPECT_EQ(m.snapshot()["jitter_ms"], 0.0);
  m.record_ping_sent();
  m.record_pong(120, 2);
  EXPECT_EQ(m.snapshot()["ping_ms"], 88.0);
  EXPECT_EQ(m.snapshot()["jitter_ms"], 40.0);
  m.record_ping_sent();
  // Three pings sent and two answered: 1 / 3 is shown as 33.3, rounded to one decimal.
  EXPECT_EQ(m.snapshot()["ping_loss_percent"], 33.3);
  EXPECT_EQ(m.snapshot()["last_sequence_received"], 2);
  m.record_pong(-5);  // counts as 0
  // With the sample taken as 0, the smoothed ping is 88 * 0.8 = 70.4.
  EXPECT_EQ(m.snapshot()["ping_ms"], 70.4);
  const auto keys = m.snapshot();
  std::vector<std::string> names;
  for (auto it = keys.begin(); it != keys.end(); ++it) names.push_back(it.key());
  // Iteration order is compared too, so reordering the keys fails here just as renaming one does.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "ping_ms", "jitter_ms", "packet_loss_percent", "ping_loss_percent", "sent_packets",
                       "received_packets", "ping_sent_packets", "ping_received_packets", "last_sequence_received",
                       "state_packets_received", "state_packets_missing", "last_state_sequence", "reconnects",
                       "reconciliations", "max_prediction_error", "average_prediction_error"}));
}

TEST(NetworkMetrics, DeltaLossAndSampleWindow) {
  OrvaneNetworkMetrics m;
  // The jump from 6 to 9 counts 7 and 8 as missing: 2 missing of 3 + 2 expected is 40 percent.
  for (int s : {5, 6, 9}) m.record_state_packet(s);
  auto snap = m.snapshot();
  EXPECT_EQ(snap["state_packets_received"], 3);
  EXPECT_EQ(snap["state_packets_missing"], 2);
  EXPECT_EQ(snap["packet_loss_percent"], 40.0);
  // A late sequence and a negative one change no figure; the late 7 is not taken back off the
  // missing count.
  m.record_state_packet(7);
  m.record_state_packet(-1);
  EXPECT_EQ(m.snapshot(), snap);
  // 121 pongs: the first sample leaves the jitter window.
  OrvaneNetworkMetrics w;
  // While the 1000 stays in the window, its jump to 10 keeps the jitter above 0.
  w.record_pong(1000);
  for (int i = 0; i < 120; ++i) w.record_pong(10);
  EXPECT_EQ(w.snapshot()["jitter_ms"], 0.0);
}

TEST(NetworkMetrics, PredictionErrorsAndReset) {
  OrvaneNetworkMetrics m;
  m.record_reconciliation(1.0);
  m.record_reconciliation(-3.0);  // counts as 0
  m.record_reconciliation(2.0 / 3.0);
  auto s = m.snapshot();
  EXPECT_EQ(s["reconciliations"], 3);
  EXPECT_EQ(s["max_prediction_error"], 1.0);
  // The negative error adds 0 but still counts as a reconciliation: (1 + 0 + 0.667) / 3 = 0.556,
  // shown as 0.56.
  EXPECT_EQ(s["average_prediction_error"], 0.56);
  m.record_reconnect();
  m.reset();
  EXPECT_EQ(m.snapshot(), OrvaneNetworkMetrics().snapshot());
}

// ---- lobby action guard

TEST(LobbyActionGuard, IdsKindsAndSerials) {
  OrvaneLobbyActionGuard g("Member.One");
  EXPECT_EQ(g.session_id(), "member.one");
  EXPECT_EQ(g.next_action("READY"), "member.one:ready:1");
  // An unknown kind yields an empty id and uses up no serial, so the start request below gets 2.
  // The kinds share one counter.
  EXPECT_EQ(g.next_action("dance"), "");
  EXPECT_EQ(g.next_action("start"), "member.one:start:2");
  OrvaneLobbyActionGuard fresh;
  EXPECT_EQ(fresh.session_id().size(), 16u);
  EXPECT_EQ(OrvaneLobbyActionGuard::filter_id(fresh.session_id(), 32), fresh.session_id());
  // Roll-over: the 1999999999th id is followed by serial 1 of a new session.
  g.set_serial_for_test(1999999998);
  EXPECT_EQ(g.next_action("ready"), "member.one:ready:1999999999");
  const std::string next = g.next_action("ready");
  // The session has to change with the roll-over, because serial 1 under the old session would be
  // refused as stale.
  EXPECT_NE(g.session_id(), "member.one");
  EXPECT_EQ(next, g.session_id() + ":ready:1");
}

TEST(LobbyActionGuard, PendingRequestsAndConfirmations) {
  OrvaneLobbyActionGuard g("m");
  // Two toggles from not ready: the first asks for ready, the second takes it back, so the wanted
  // state is false and the second id is the pending one.
  const std::string first = g.toggle_ready();
  const std::string second = g.toggle_ready();
  EXPECT_TRUE(g.desired_ready() == false);
  EXPECT_EQ(first, "m:ready:1");
  EXPECT_EQ(second, "m:ready:2");
  // An echo of the older id leaves the newer one pending.
  auto r = g.apply_authoritative_member(Json{{"ready", true}, {"ready_action_id", first}});
  EXPECT_FALSE(r.ready_acknowledged);
  EXPECT_FALSE(r.settled);
  // The member's confirmed state did change to ready, which is reported although the wanted state
  // stays false until the newer id is echoed.
  EXPECT_TRUE(r.ready_changed);
  EXPECT_FALSE(g.desired_ready());
  r = g.apply_authoritative_member(Json{{"ready", false}, {"ready_action_id", second}});
  EXPECT_TRUE(r.ready_acknowledged);
  EXPECT_TRUE(r.settled);
  // A profile change drops the pending ready request.
  g.request_ready(true);
  const std::string profile = g.begin_profile_change();
  EXPECT_EQ(g.pending_ready_action(), "");
  r = g.apply_authoritative_member(Json{{"ready", true}, {"profile_action_id", profile}});
  EXPECT_TRUE(r.profile_acknowledged);
  EXPECT_TRUE(g.desired_ready());
  EXPECT_TRUE(g.controls_settled());
}

TEST(LobbyActionGuard, ParsingTable) {
  struct Row {
    const char* token;
    const char* kind;
    bool valid, legacy;
    const char* session;
    int64_t serial;
  };
  // An id is session, kind and serial joined by colons. Outer spaces, letter case, empty parts and
  // a plus sign are tolerated, and characters not allowed in a session are dropped. Refused are a
  // serial below 1 or beyond 64 bits, a missing or extra part, another kind, and a session with
  // nothing left after filtering. An empty id is valid as legacy.
  const Row rows[] = {
      {"", "ready", true, true, "", 0},
      {"  abc:ready:7 ", "ready", true, false, "abc", 7},
      {"ABC:READY:+7", "Ready", true, false, "abc", 7},
      {"abc::ready:7", "ready", true, false, "abc", 7},
      {":abc:ready:7", "ready", true, false, "abc", 7},
      {"a!b c:ready:3", "ready", true, false, "abc", 3},
      {"abc:ready:0", "ready", false, false, "", 0},
      {"abc:ready:-2", "ready", false, false, "", 0},
      {"abc:ready:7:8", "ready", false, false, "", 0},
      {"abc:ready:7x", "ready", false, false, "", 0},
      {"abc:ready", "ready", false, false, "", 0},
      {"abc:profile:7", "ready", false, false, "", 0},
      {"!!!:ready:7", "ready", false, false, "", 0},
      {"abc:ready:99999999999999999999", "ready", false, false, "", 0},
  };
  for (const auto& r : rows) {
    auto p = OrvaneLobbyActionGuard::parse_action_id(r.token, r.kind);
    EXPECT_EQ(p.valid, r.valid) << r.token;
    EXPECT_EQ(p.accepted, r.valid) << r.token;
    if (!r.valid) continue;
    EXPECT_EQ(p.legacy, r.legacy) << r.token;
    EXPECT_EQ(p.session, r.session) << r.token;
    EXPECT_EQ(p.serial, r.serial) << r.token;
  }
}

TEST(LobbyActionGuard, OrderRefusesStaleIdsOfTheSameSessionAndHearsANewSession) {
  Json member = Json::object();
  // Checks an id against the member's record and stores its order only if accepted, so a refused
  // id cannot move the record.
  auto take = [&](const std::string& token) {
    auto p = OrvaneLobbyActionGuard::accept_member_action(member, token, "ready");
    if (p.accepted) OrvaneLobbyActionGuard::apply_member_action_order(member, p);
    return p.accepted;
  };
  EXPECT_TRUE(take("s1:ready:5"));
  EXPECT_FALSE(take("s1:ready:5"));  // replayed
  EXPECT_FALSE(take("s1:ready:4"));  // stale
  EXPECT_TRUE(take("s1:ready:900"));
  // A restarted client: serial 3 of a new session after serial 900 of the old one.
  EXPECT_TRUE(take("s2:ready:3"));
  EXPECT_FALSE(take("s2:ready:3"));
  EXPECT_FALSE(take("s2:ready:2"));
  EXPECT_TRUE(take("s2:ready:4"));
  EXPECT_TRUE(take(""));  // legacy: accepted, nothing recorded
  EXPECT_EQ(member["action_session"], "s2");
  EXPECT_EQ(member["action_serial"], 4);
  // The first id after the serial roll-over belongs to a new session and is heard.
  OrvaneLobbyActionGuard g("m");
  g.set_serial_for_test(1999999998);
  EXPECT_TRUE(take(g.next_action("ready")));
  EXPECT_EQ(member["action_serial"], 1999999999);
  const std::string after = g.next_action("ready");
  EXPECT_EQ(after, g.session_id() + ":ready:1");
  EXPECT_TRUE(take(after));
  EXPECT_FALSE(take(after));
  // A record whose serial is not a usable number orders from 0.
  Json odd{{"action_session", "s1"}, {"action_serial", 1e300}};
  // Had the serial been read as a huge number, serial 1 of the same session would be refused as
  // stale.
  EXPECT_TRUE(OrvaneLobbyActionGuard::accept_member_action(odd, "s1:ready:1", "ready").accepted);
}
