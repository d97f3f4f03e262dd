/*
 * Checks how game servers prove who they are to the local services and how a player's admission
 * ticket is spent. The fixture registers two servers with their own secrets, and its helpers sign
 * a JSON body, turn the result into a request and pass it to handle(). An allocation supplies the
 * ticket, id and token that a signed consume request must present together. The last test goes
 * over real loopback HTTP instead, with client and services polled in turn on one thread.
 */
#include <gtest/gtest.h>

#include "engine/core/Clock.h"
#include "engine/net/HttpClient.h"
#include "sdk/orvane_signed_request.h"
#include "services/LocalWebsiteServices.h"

using engine::Json;
using namespace tavrik::services;

namespace {

struct Fixture : ::testing::Test {
  engine::ManualClock clock{0, 1700000000.0};
  LocalWebsiteServices services;
  const std::string secret_a = std::string(48, 'a');
  const std::string secret_b = std::string(48, 'b');
  // Counts up for each generated nonce, so no two signed requests in a test look like a replay
  // unless the test asks for it.
  int nonce_serial = 0;

  void SetUp() override {
    LocalServicesOptions o;
    o.clock = &clock;
    o.admin_key = std::string(40, 'z');
    ASSERT_TRUE(services.start(o)) << services.last_error();
    ASSERT_TRUE(services.register_server("srv-a", secret_a));
    ASSERT_TRUE(services.register_server("srv-b", secret_b));
    // Secrets of 48 characters were accepted above; one of 47 must be refused.
    EXPECT_FALSE(services.register_server("srv-c", std::string(47, 'c')));
  }

  // Pads to 32 characters: the first call gives "nonce1" followed by 26 times x.
  std::string fresh_nonce() {
    std::string n = "nonce" + std::to_string(++nonce_serial);
    return n + std::string(32 - n.size(), 'x');
  }

  // Server and secret are separate arguments so that a test can sign with the wrong one. skew
  // shifts the timestamp in seconds from the fixture's clock, which stays at 1700000000, and a
  // given nonce replaces the generated one.
  HttpRequest signed_request(const std::string& path, const std::string& server, const std::string& secret,
                             const Json& body, int64_t skew = 0, std::string nonce = {}) {
    if (nonce.empty()) nonce = fresh_nonce();
    const auto s =
        OrvaneSignedRequest::sign_with_nonce(server, secret, engine::dump_json(body), 1700000000 + skew, nonce);
    HttpRequest r;
    r.method = "POST";
    r.path = path;
    r.body = s.body;
    for (const auto& [k, v] : s.headers) {
      std::string lower = k;
      // Signed header names are put in lower case before handle() sees them. The cast to unsigned
      // char matters because tolower is undefined for negative char values.
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      r.headers[lower] = v;
    }
    return r;
  }

  // Takes all three values from one allocation; tests then swap single fields for those of another
  // to get a mismatch.
  Json consume_body(const IssuedAllocation& a) {
    return Json{{"ticket", a.ticket},
                {"allocation_id", a.allocation_id},
                {"allocation_token", a.allocation_token},
                {"peer_id", 1}};
  }

  IssuedAllocation allocate(const std::string& server = "srv-a") {
    AllocationSpec spec;
    spec.lobby_id = "lobby-1";
    spec.account_id = 7;
    spec.host_account_id = 7;
    spec.display_name = "Finn";
    spec.server_id = server;
    spec.game_key = "tavrikon_tide_hunger";
    spec.protocol_version = "tavrikon_tide_hunger-rooms-v3";
    // The result is dereferenced unchecked, so the server must already be registered, as SetUp
    // does for both.
    return *services.create_allocation(spec);
  }
};

constexpr const char* CONSUME = "/api/games/realtime/server/admission/consume";
constexpr const char* HEARTBEAT = "/api/games/realtime/server/heartbeat";

}  // namespace

TEST_F(Fixture, SignedRequestsAreCheckedAgainstTheRawBody) {
  const Json body = Json{{"server_id", "srv-a"}, {"status", "online"}, {"capacity", 32}, {"current_sessions", 0}};
  EXPECT_EQ(services.handle(signed_request(HEARTBEAT, "srv-a", secret_a, body)).status, 200);

  HttpRequest tampered = signed_request(HEARTBEAT, "srv-a", secret_a, body);
  // An added space leaves the JSON's meaning unchanged, so only a signature over the exact bytes
  // can catch it.
  tampered.body += " ";
  HttpRequest replay = signed_request(HEARTBEAT, "srv-a", secret_a, body, 0, "replayed-nonce-0000000000000000x");
  // The first use of this nonce is accepted; the same request in the table below is then the
  // replay.
  EXPECT_EQ(services.handle(replay).status, 200);
  struct Case {
    const char* what;
    HttpRequest request;
  } cases[] = {
      {"tampered body", tampered},
      {"replayed nonce", replay},
      {"timestamp 301 s early", signed_request(HEARTBEAT, "srv-a", secret_a, body, -301)},
      {"timestamp 301 s late", signed_request(HEARTBEAT, "srv-a", secret_a, body, 301)},
      {"unknown server", signed_request(HEARTBEAT, "srv-x", secret_a, body)},
      {"wrong secret", signed_request(HEARTBEAT, "srv-a", secret_b, body)},
  };
  for (auto& c : cases) EXPECT_EQ(services.handle(c.request).status, 401) << c.what;
  // Exactly 300 seconds is still accepted, while 301 was refused in either direction.
  EXPECT_EQ(services.handle(signed_request(HEARTBEAT, "srv-a", secret_a, body, 300)).status, 200);
  // A heartbeat signed by one server cannot speak for another.
  Json other = body;
  other["server_id"] = "srv-b";
  // The signature is good, so this is 403 and not 401: the sender is known but names another
  // server in the body.
  EXPECT_EQ(services.handle(signed_request(HEARTBEAT, "srv-a", secret_a, other)).status, 403);
}

TEST_F(Fixture, TicketsAreSingleUseAndBoundToAllocationAndServer) {
  const auto a = allocate();
  const auto b = allocate();
  // Another server cannot consume it; neither can a mixed-up ticket or token.
  EXPECT_EQ(services.handle(signed_request(CONSUME, "srv-b", secret_b, consume_body(a))).status, 403);
  Json mixed = consume_body(a);
  mixed["ticket"] = b.ticket;
  EXPECT_EQ(services.handle(signed_request(CONSUME, "srv-a", secret_a, mixed)).status, 403);
  Json wrong_token = consume_body(a);
  wrong_token["allocation_token"] = b.allocation_token;
  EXPECT_EQ(services.handle(signed_request(CONSUME, "srv-a", secret_a, wrong_token)).status, 403);

  // The three refusals above must not have used up the ticket, or this rightful attempt would
  // fail.
  const HttpResponse ok = services.handle(signed_request(CONSUME, "srv-a", secret_a, consume_body(a)));
  ASSERT_EQ(ok.status, 200);
  const Json claims = *engine::parse_json(ok.body);
  EXPECT_EQ(claims["ok"], true);
  EXPECT_EQ(claims["account_id"], 7);
  EXPECT_EQ(claims["context"]["host_account_id"], 7);
  EXPECT_EQ(claims["allocation_id"], a.allocation_id);
  EXPECT_TRUE(services.allocation_consumed(a.allocation_id));

  // The helper signs this with a new nonce, so the refusal comes from the spent ticket and not
  // from the replay check.
  const HttpResponse again = services.handle(signed_request(CONSUME, "srv-a", secret_a, consume_body(a)));
  EXPECT_EQ(again.status, 403);
  EXPECT_EQ(engine::parse_json(again.body)->value("ok", true), false);
}

TEST_F(Fixture, AdminAllocationOverLoopbackHttpNeedsTheKey) {
  engine::HttpClient http;
  auto post = [&](const std::string& key) {
    engine::HttpRequest r;
    r.method = "POST";
    r.url = services.base_url() + "/api/local/admin/allocations";
    r.headers = {{"Content-Type", "application/json"}, {"X-Local-Admin-Key", key}};
    r.body = R"({"lobby_id":"l1","account_id":3,"host_account_id":3,"server_id":"srv-a"})";
    auto call = http.send(r);
    // Neither side has its own thread here, so each round lets the services work and then the
    // client. The limit of 2000 rounds makes a stuck call end in a failed expectation instead of a
    // hang.
    for (int i = 0; i < 2000 && !call->done(); ++i) {
      services.poll(1);
      http.poll();
    }
    return call->response();
  };
  EXPECT_EQ(post("wrong").status, 401);
  const auto good = post(std::string(40, 'z'));
  ASSERT_EQ(good.status, 200) << good.error;
  const Json a = *engine::parse_json(good.body);
  EXPECT_FALSE(a["ticket"]["ticket"].get<std::string>().empty());
  EXPECT_FALSE(a["allocation_token"].get<std::string>().empty());
}
