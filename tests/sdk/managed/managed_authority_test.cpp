// The managed authority under the dots game's own authority server: the
// environment checks, website verification of hellos over ENet and the
// browser gateway, the claims it keeps, its refusals, the registry's counts
// and the drain.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/sdk/managed/ManagedFixture.h"

using engine::Json;
using managed_test::ManagedFixture;
using M = OrvaneManagedAuthority;

namespace {

void touch(const std::filesystem::path& path, const std::string& text = "") {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

TEST(ManagedAuthority, EnvironmentRefusalsLeaveNothingStarted) {
  ManagedFixture f;
  const std::string base = f.env["GAME_SERVER_API_BASE_URL"];
  struct Case {
    const char* what;
    std::map<std::string, std::optional<std::string>> changes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unknown environment", {{"GAME_SERVER_ENVIRONMENT", "staging"}}, M::FAIL_BUILD},
      {"another build's environment", {{"GAME_SERVER_ENVIRONMENT", "SANDBOX"}}, M::FAIL_BUILD},
      {"no environment", {{"GAME_SERVER_ENVIRONMENT", std::nullopt}}, M::FAIL_BUILD},
      {"environment is tested before ports",
       {{"GAME_SERVER_ENVIRONMENT", "x"}, {"GAME_SERVER_PORT", "80"}},
       M::FAIL_BUILD},
      {"secret of 47", {{"GAME_REALTIME_SERVER_AUTH_SECRET", std::string(47, 's')}}, M::FAIL_IDENTITY},
      {"secret of 47 once trimmed",
       {{"GAME_REALTIME_SERVER_AUTH_SECRET", "  " + std::string(47, 's') + " \n"}},
       M::FAIL_IDENTITY},
      {"secret file missing",
       {{"GAME_REALTIME_SERVER_AUTH_SECRET", ""}, {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", "/nonexistent/secret"}},
       M::FAIL_IDENTITY},
      {"no server id", {{"GAME_SERVER_ID", ""}}, M::FAIL_IDENTITY},
      {"server id with no id characters", {{"GAME_SERVER_ID", " !!! "}}, M::FAIL_IDENTITY},
      {"blank endpoint", {{"GAME_SERVER_PUBLIC_ENDPOINT", "  "}}, M::FAIL_IDENTITY},
      {"api base with two slashes", {{"GAME_SERVER_API_BASE_URL", base + "/"}}, M::FAIL_IDENTITY},
      {"another api base", {{"GAME_SERVER_API_BASE_URL", "https://website.invalid"}}, M::FAIL_IDENTITY},
      {"identity is tested before ports",
       {{"GAME_SERVER_ID", ""}, {"GAME_SERVER_WEBSOCKET_BIND", "0.0.0.0"}},
       M::FAIL_IDENTITY},
      {"port below 1024", {{"GAME_SERVER_PORT", "1023"}}, M::FAIL_PORTS},
      {"port above 65535", {{"GAME_SERVER_PORT", "65536"}}, M::FAIL_PORTS},
      {"huge port", {{"GAME_SERVER_PORT", "99999999999999999999999"}}, M::FAIL_PORTS},
      {"negative port", {{"GAME_SERVER_PORT", "-4000"}}, M::FAIL_PORTS},
      {"real port", {{"GAME_SERVER_PORT", "4000.0"}}, M::FAIL_PORTS},
      {"web port not digits", {{"GAME_SERVER_WEB_PORT", "80a0"}}, M::FAIL_PORTS},
      {"no web port", {{"GAME_SERVER_WEB_PORT", std::nullopt}}, M::FAIL_PORTS},
      {"bind on every address", {{"GAME_SERVER_WEBSOCKET_BIND", "0.0.0.0"}}, M::FAIL_PORTS},
      {"bind by name", {{"GAME_SERVER_WEBSOCKET_BIND", "localhost"}}, M::FAIL_PORTS},
  };
  const auto good = f.env;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.env = good;
    for (const auto& [name, value] : c.changes) {
      if (value) f.env[name] = *value;
      else f.env.erase(name);
    }
    f.errors.clear();
    OrvaneManagedAuthority* m = f.make_managed();
    EXPECT_FALSE(m->start(f.server, "dots", "dots-rt-v1", 4));
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_EQ(f.errors[0], c.message);
    EXPECT_EQ(m->admission(), nullptr);
    EXPECT_EQ(m->reporter(), nullptr);
    EXPECT_FALSE(m->started());
    m->queue_free();
  }
  EXPECT_EQ(f.server->start_calls, 0);
  for (const auto& line : f.errors) EXPECT_EQ(line.find(f.secret), std::string::npos);

  // An authority that cannot open its listeners: false, the admission client
  // stays, no reporter, and the registry hears nothing.
  f.env = good;
  f.server->fail_start = true;
  EXPECT_FALSE(f.managed->start(f.server, "dots", "dots-rt-v1", 4));
  EXPECT_EQ(f.server->start_calls, 1);
  EXPECT_NE(f.managed->admission(), nullptr);
  EXPECT_EQ(f.managed->reporter(), nullptr);
  f.pump([] { return false; }, 20);
  EXPECT_EQ(f.services.server_record(ManagedFixture::SERVER_ID)->heartbeats, 0);

  // A short secret in the variable falls back to a file of 48; the
  // environment's case does not matter, one trailing "/" is dropped, and a
  // retry after the failure starts the same node.
  const auto secret_file = f.drain_file.string() + ".secret";
  touch(secret_file, "\n" + std::string(48, 'k') + "  \n");
  f.services.register_server(ManagedFixture::SERVER_ID, std::string(48, 'k'));
  f.env["GAME_REALTIME_SERVER_AUTH_SECRET"] = std::string(47, 's');
  f.env["GAME_REALTIME_SERVER_AUTH_SECRET_FILE"] = secret_file;
  f.env["GAME_SERVER_ENVIRONMENT"] = "LIVE";
  f.server->fail_start = false;
  EXPECT_TRUE(f.start(0));
  EXPECT_EQ(f.managed->capacity(), 1);  // held to the reporter's 1..1000
  EXPECT_EQ(f.managed->native_port(), f.port);
  EXPECT_EQ(f.managed->web_port(), f.web_port);
  const Json hb = f.services.server_record(ManagedFixture::SERVER_ID)->last_heartbeat;
  EXPECT_EQ(hb["game_key"], "dots");
  EXPECT_EQ(hb["protocol_version"], "dots-rt-v1");
  EXPECT_EQ(hb["tick_rate"], 60);
  EXPECT_EQ(hb["snapshot_rate"], 15);
  EXPECT_EQ(hb["build_version"], "0.1.0");
  EXPECT_EQ(hb["current_sessions"], 0);
  EXPECT_EQ(hb["region_id"], "local");
  for (const auto* lines : {&f.lines, &f.errors})
    for (const auto& line : *lines) EXPECT_EQ(line.find(std::string(48, 'k')), std::string::npos) << line;
  EXPECT_FALSE(f.lines.empty());  // the reporter's first heartbeat lines
  std::filesystem::remove(secret_file);
}

TEST(ManagedAuthority, VerifiedPlayersAreAdmittedPlayAndAreCounted) {
  ManagedFixture f;
  ASSERT_TRUE(f.start(4));
  auto& a = f.player(901);
  auto& b = f.player(902);
  ASSERT_EQ(a.allocate_and_connect("lobby-m"), OrvaneError::Ok);
  ASSERT_EQ(b.allocate_and_connect("lobby-m"), OrvaneError::Ok);
  auto browser_alloc = f.allocation(903);
  ASSERT_TRUE(browser_alloc);
  auto& web = f.browser();
  ASSERT_TRUE(f.pump([&] { return a.is_ready_for_gameplay() && b.is_ready_for_gameplay() && web.open(); }));
  web.send(Json{{"type", "admission"}, {"payload", ManagedFixture::hello_of(*browser_alloc)}});
  ASSERT_TRUE(f.pump([&] { return web.count("admission_result") == 1; }));
  EXPECT_TRUE(web.frames.back()["payload"]["ok"].get<bool>());
  EXPECT_EQ(web.frames.back()["payload"]["account_id"], 903);

  // The claims are kept per connection, with the hello as it came.
  ASSERT_EQ(f.managed->admitted_count(), 3u);
  ASSERT_EQ(f.accepted.size(), 3u);
  std::set<int64_t> accounts;
  for (const auto& [key, claims] : f.managed->claims_by_peer()) accounts.insert(claims["account_id"].get<int64_t>());
  EXPECT_EQ(accounts, (std::set<int64_t>{901, 902, 903}));
  EXPECT_EQ(f.managed->claims_by_peer().at(f.accepted.back().first)["allocation_id"], browser_alloc->allocation_id);
  EXPECT_EQ(f.accepted_hellos.back()["ticket"], browser_alloc->ticket);
  EXPECT_EQ(f.managed->pending_count(), 0u);
  EXPECT_TRUE(f.services.allocation_consumed(browser_alloc->allocation_id));

  // Play: the dots move by their inputs and every player sees all three.
  ASSERT_TRUE(f.pump(
      [&] {
        a.send_input(Json{{"dx", 1}});
        web.send(Json{{"type", "input"}, {"packet", Json{{"sequence", 1}, {"input", Json{{"dy", 1}}}}}});
        return web.count("snapshot") > 3 && !a.snapshot_buffer().empty() &&
               a.snapshot_buffer().back()["dots"].size() == 3;
      },
      600, 5, true));

  // The next timed heartbeat carries the three admitted players.
  auto sessions = [&] {
    return f.services.server_record(ManagedFixture::SERVER_ID)->last_heartbeat.value("current_sessions", -1);
  };
  ASSERT_TRUE(f.pump([&] { return sessions() == 3; }, 400, 50));

  // A player who leaves is forgotten: the website hears of the session's end
  // and the registry of one player fewer.
  const std::string a_alloc = a.allocation()["allocation_id"];
  a.disconnect_from_server();
  ASSERT_TRUE(f.pump([&] { return f.services.allocation_disconnected(a_alloc); }, 800));
  EXPECT_EQ(f.managed->admitted_count(), 2u);
  EXPECT_EQ(f.server->game.players(), 2u);
  ASSERT_TRUE(f.pump([&] { return sessions() == 2; }, 400, 50));
  EXPECT_TRUE(f.server->refusals.empty());
}

TEST(ManagedAuthority, RefusedHellosAndTheirReports) {
  ManagedFixture f;
  ASSERT_TRUE(f.start(2));
  auto until_result = [&](managed_test::RawClient& c) { return f.pump([&] { return !c.results.empty(); }); };
  auto& none = f.raw();
  auto& forged = f.raw();
  auto& wrong_game = f.raw();
  auto& wrong_protocol = f.raw();
  ASSERT_TRUE(f.pump([&] { return none.open && forged.open && wrong_game.open && wrong_protocol.open; }));

  // No ticket: refused once, during the call, with nothing sent.
  auto spare = f.allocation(950);
  Json no_ticket = ManagedFixture::hello_of(*spare);
  no_ticket.erase("ticket");
  none.hello(no_ticket);
  ASSERT_TRUE(until_result(none));
  EXPECT_EQ(none.reason(), M::MSG_REJECTED);
  EXPECT_EQ(f.managed->request_serial(), 1);
  EXPECT_FALSE(f.services.allocation_consumed(spare->allocation_id));

  // A forged ticket: the website refuses it; its reason is not passed on.
  auto real = f.allocation(951);
  Json forged_hello = ManagedFixture::hello_of(*real);
  forged_hello["ticket"] = "forged-ticket";
  forged.hello(forged_hello);
  ASSERT_TRUE(until_result(forged));
  EXPECT_EQ(forged.reason(), M::MSG_REJECTED);

  // The website admits allocations of another game or protocol; the
  // authority turns them down and hands the allocations back.
  auto other_game = f.allocation(952, "other");
  auto other_protocol = f.allocation(953, ManagedFixture::GAME, "dots-rt-v0");
  wrong_game.hello(ManagedFixture::hello_of(*other_game));
  wrong_protocol.hello(ManagedFixture::hello_of(*other_protocol));
  ASSERT_TRUE(until_result(wrong_game) && until_result(wrong_protocol));
  EXPECT_EQ(wrong_game.reason(), M::MSG_NO_LONGER);
  EXPECT_EQ(wrong_protocol.reason(), M::MSG_NO_LONGER);
  ASSERT_TRUE(f.pump([&] {
    return f.services.allocation_disconnected(other_game->allocation_id) &&
           f.services.allocation_disconnected(other_protocol->allocation_id);
  }));
  // Each refused connection was closed by the authority and forgotten.
  ASSERT_TRUE(f.pump([&] { return none.closed && forged.closed && wrong_game.closed && wrong_protocol.closed; }));
  EXPECT_EQ(f.managed->admitted_count(), 0u);
  EXPECT_EQ(f.refusals_with(M::MSG_REJECTED), 2u);
  EXPECT_EQ(none.results.size(), 1u);

  // One account twice: the second is turned down, the first stays.
  auto& first = f.raw();
  auto& twin = f.raw();
  ASSERT_TRUE(f.pump([&] { return first.open && twin.open; }));
  auto first_alloc = f.allocation(960);
  auto twin_alloc = f.allocation(960);
  first.hello(ManagedFixture::hello_of(*first_alloc));
  ASSERT_TRUE(until_result(first));
  twin.hello(ManagedFixture::hello_of(*twin_alloc));
  ASSERT_TRUE(until_result(twin));
  EXPECT_TRUE(first.admitted());
  EXPECT_EQ(twin.reason(), M::MSG_NO_LONGER);
  ASSERT_TRUE(f.pump([&] { return f.services.allocation_disconnected(twin_alloc->allocation_id); }));
  EXPECT_FALSE(f.services.allocation_disconnected(first_alloc->allocation_id));
  EXPECT_EQ(f.managed->admitted_count(), 1u);

  // Capacity 2: a third hello is refused before the website is asked, and
  // so is a hello from a connection already admitted.
  auto& second = f.raw();
  auto& third = f.raw();
  ASSERT_TRUE(f.pump([&] { return second.open && third.open; }));
  second.hello(ManagedFixture::hello_of(*f.allocation(961)));
  ASSERT_TRUE(until_result(second));
  ASSERT_TRUE(second.admitted());
  auto third_alloc = f.allocation(962);
  const int64_t serial = f.managed->request_serial();
  third.hello(ManagedFixture::hello_of(*third_alloc));
  ASSERT_TRUE(until_result(third));
  EXPECT_EQ(third.reason(), M::MSG_FULL);
  EXPECT_EQ(f.managed->request_serial(), serial);
  EXPECT_FALSE(f.services.allocation_consumed(third_alloc->allocation_id));
  first.hello(ManagedFixture::hello_of(*first_alloc));
  ASSERT_TRUE(f.pump([&] { return first.results.size() == 2; }));
  EXPECT_EQ(first.reason(), M::MSG_FULL);
  // The authority ends it and forgets it: its session is reported.
  ASSERT_TRUE(f.pump([&] { return f.services.allocation_disconnected(first_alloc->allocation_id); }));
  EXPECT_EQ(f.managed->admitted_count(), 1u);
}

TEST(ManagedAuthority, RepeatedAndForgottenChecks) {
  ManagedFixture f;
  std::vector<std::pair<std::string, std::string>> refused;
  // Keys of connections that the dots server does not hold.

  // Before start there is no admission client to ask.
  f.managed->rejected.connect([&](const std::string& k, const std::string& s) { refused.emplace_back(k, s); });
  f.managed->verify("enet:9001", Json::object());
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], std::make_pair(std::string("enet:9001"), std::string(M::MSG_UNCHECKED)));
  EXPECT_EQ(f.managed->pending_count(), 0u);
  refused.clear();

  ASSERT_TRUE(f.start(4));
  // A second hello while the first is checked does nothing: one answer only.
  auto one = f.allocation(971);
  f.managed->verify("enet:9002", ManagedFixture::hello_of(*one));
  Json other = ManagedFixture::hello_of(*f.allocation(972));
  f.managed->verify("enet:9002", other);
  EXPECT_EQ(f.managed->pending_count(), 1u);
  EXPECT_EQ(f.managed->request_serial(), 2);  // the early hello took the first
  EXPECT_TRUE(f.managed->is_pending("enet:9002"));

  // A connection that leaves during its check: the website's acceptance
  // only has the allocation reported; no signal.
  auto gone = f.allocation(973);
  f.managed->verify("enet:9003", ManagedFixture::hello_of(*gone));
  f.managed->forget("enet:9003");
  EXPECT_FALSE(f.managed->is_pending("enet:9003"));
  ASSERT_TRUE(f.pump([&] { return f.services.allocation_disconnected(gone->allocation_id); }));
  ASSERT_TRUE(f.pump([&] { return f.accepted.size() == 1; }));
  f.pump([] { return false; }, 20);
  ASSERT_EQ(f.accepted.size(), 1u);
  EXPECT_EQ(f.accepted[0].first, "enet:9002");
  EXPECT_EQ(f.accepted[0].second["account_id"], 971);
  EXPECT_EQ(f.accepted_hellos[0]["allocation_id"], one->allocation_id);
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(f.services.allocation_consumed(gone->allocation_id));

  // An admitted key's repeated hello does nothing; forgetting it reports it.
  f.managed->verify("enet:9002", ManagedFixture::hello_of(*one));
  EXPECT_EQ(f.managed->pending_count(), 0u);
  EXPECT_TRUE(refused.empty());
  f.managed->forget("enet:9002");
  f.managed->forget("enet:9002");
  EXPECT_EQ(f.managed->admitted_count(), 0u);
  ASSERT_TRUE(f.pump([&] { return f.services.allocation_disconnected(one->allocation_id); }));
}

TEST(ManagedAuthority, DrainEndsOnceEveryAdmittedPlayerIsForgotten) {
  ManagedFixture f;
  ASSERT_TRUE(f.start(8));
  std::vector<managed_test::RawClient*> clients;
  std::vector<std::string> allocations;
  clients.reserve(3);
  for (int i = 0; i < 3; ++i) clients.push_back(&f.raw());
  ASSERT_TRUE(f.pump([&] { return clients[0]->open && clients[1]->open && clients[2]->open; }));
  for (int i = 0; i < 3; ++i) {
    auto a = f.allocation(980 + i);
    allocations.push_back(a->allocation_id);
    clients[i]->hello(ManagedFixture::hello_of(*a));
  }
  ASSERT_TRUE(f.pump([&] { return f.managed->admitted_count() == 3; }));
  int exit_code = -1;
  f.managed->exit_asked.connect([&](int code) { exit_code = code; });

  touch(f.drain_file);
  ASSERT_TRUE(f.pump([&] { return f.managed->draining(); }, 2));
  EXPECT_EQ(f.refusals_with(M::MSG_UPDATING), 3u);
  // A newcomer during the drain is refused at once.
  auto& late = f.raw();
  ASSERT_TRUE(f.pump([&] { return late.open; }));
  late.hello(ManagedFixture::hello_of(*f.allocation(990)));
  ASSERT_TRUE(f.pump([&] { return !late.results.empty(); }));
  EXPECT_EQ(late.reason(), M::MSG_FULL);
  // Once the authority has closed them all, the reports go out and the
  // process ends with 0, well before 8 s.
  ASSERT_TRUE(f.pump([&] { return exit_code >= 0; }, 400));
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(f.tree->quit_requested());
  EXPECT_EQ(f.tree->exit_code(), 0);
  EXPECT_LT(f.managed->drain_clock(), 1.0);
  for (const auto& id : allocations) EXPECT_TRUE(f.services.allocation_disconnected(id)) << id;
  const auto record = f.services.server_record(ManagedFixture::SERVER_ID);
  EXPECT_EQ(record->drain_reports, 1);
}

TEST(ManagedAuthority, DrainEndsAfterEightSecondsWhenPlayersStay) {
  ManagedFixture f;
  f.server->close_refused = false;
  ASSERT_TRUE(f.start(8));
  auto& c = f.raw();
  ASSERT_TRUE(f.pump([&] { return c.open; }));
  c.hello(ManagedFixture::hello_of(*f.allocation(995)));
  ASSERT_TRUE(f.pump([&] { return c.admitted(); }));
  int exit_code = -1;
  f.managed->exit_asked.connect([&](int code) { exit_code = code; });
  touch(f.drain_file);
  ASSERT_TRUE(f.pump([&] { return f.managed->draining(); }, 2, 100));
  EXPECT_EQ(f.refusals_with(M::MSG_UPDATING), 1u);
  EXPECT_FALSE(f.pump([&] { return exit_code >= 0; }, 77, 100));
  EXPECT_EQ(f.managed->admitted_count(), 1u);
  ASSERT_TRUE(f.pump([&] { return exit_code >= 0; }, 30, 100));
  EXPECT_EQ(exit_code, 0);
  EXPECT_GE(f.managed->drain_clock(), M::DRAIN_GRACE_SECONDS);
  EXPECT_LT(f.managed->drain_clock(), M::DRAIN_GRACE_SECONDS + 0.2);
  EXPECT_EQ(f.services.server_record(ManagedFixture::SERVER_ID)->status, "draining");
}
