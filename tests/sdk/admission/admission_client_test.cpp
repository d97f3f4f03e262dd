// The admission client against a scripted website behind the HTTP seam, and
// once against a real loopback socket that never answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/net/Crypto.h"
#include "sdk/orvane_server_admission_client.h"
#include "sdk/orvane_signed_request.h"
#include "tests/sdk/support/RecordedPost.h"

using engine::Json;

namespace {

// 48 characters is the shortest secret the client accepts; a test below shows that 47 leaves it
// unready.
const std::string SECRET(48, 's');
constexpr const char* BASE = "https://website.test";

using sdk_test::Post;

// Records every POST; the test answers them by hand.
class ScriptedTransport final : public OrvaneHttpTransport {
 public:
  // Kept outside the transport, because the client owns the transport and the test still has to
  // reach the requests and their callbacks.
  struct Log {
    std::vector<Post> posts;
    OrvaneError start_error = OrvaneError::Ok;
  };
  explicit ScriptedTransport(Log& log) : log_(log) {}
  OrvaneError post(const std::string& url, const engine::HttpHeaders& headers, const std::string& body,
                   double timeout_seconds, size_t max_response_bytes, Done done) override {
    // Fails before anything is recorded and without calling done, as a request that could not
    // start.
    if (log_.start_error != OrvaneError::Ok) return log_.start_error;
    log_.posts.push_back({url, headers, body, timeout_seconds, max_response_bytes, std::move(done)});
    return OrvaneError::Ok;
  }
  // There is nothing to drive: a test delivers an answer by calling the recorded done itself.
  void poll() override {}
  size_t in_flight() const override { return 0; }

 private:
  Log& log_;
};

// One signal from the client. An accepted peer has an empty reason and the claims; a rejected one
// has a reason and null claims.
struct Outcome {
  int64_t peer = -1;
  bool accepted = false;
  std::string reason;
  Json claims;
};

// Connects a configured client to the recording transport and collects its signals. Tests call
// verify() or notify_disconnected(), look at log.posts, call done on a post with an answer() and
// then check outcomes or recorded. No time passes and no network is used.
struct Fixture : ::testing::Test {
  // Has to stay above client: the client's transport holds a reference to it and must be destroyed
  // first.
  ScriptedTransport::Log log;
  // The fraction is there on purpose: the signed timestamp must be cut to 1700000123, while
  // rounding would give 1700000124.
  engine::ManualClock clock{0, 1700000123.75};
  OrvaneServerAdmissionClient client{std::make_unique<ScriptedTransport>(log)};
  std::vector<Outcome> outcomes;
  std::vector<std::string> recorded;

  void SetUp() override {
    client.set_clock(&clock);
    client.configure(options());
    client.admission_accepted.connect([this](int64_t peer, Json claims) {
      outcomes.push_back({peer, true, "", std::move(claims)});
    });
    client.admission_rejected.connect([this](int64_t peer, std::string reason) {
      outcomes.push_back({peer, false, std::move(reason), Json()});
    });
    client.disconnect_recorded.connect([this](std::string id) { recorded.push_back(std::move(id)); });
  }

  // The trailing slash, the spaces and the newline must all be gone after configure(). The
  // signature test notices a leftover in the secret, because it signs with the bare one.
  static Json options() {
    Json o = Json::object();
    o["registry_api_base_url"] = std::string(BASE) + "/";
    o["server_id"] = "  srv-1  ";
    o["server_auth_secret"] = "  " + SECRET + "\n";
    return o;
  }

  // Static, like answer(), so the tests that run without the fixture can use it too.
  static Json hello() {
    Json h = Json::object();
    h["type"] = "hello";
    h["ticket"] = "tkt";
    h["allocation_id"] = "alloc-1";
    h["allocation_token"] = "tok";
    return h;
  }

  // An HTTP answer that did arrive, whatever its status. A default OrvaneHttpAnswer stands for the
  // opposite, no answer at all.
  static OrvaneHttpAnswer answer(int status, std::string body) {
    OrvaneHttpAnswer a;
    a.transfer_ok = true;
    a.status = status;
    a.body = std::move(body);
    return a;
  }
};

TEST_F(Fixture, ConsumeBodyIsSignedOverTheExactTextSent) {
  ASSERT_EQ(client.verify(7, hello()), OrvaneError::Ok);
  ASSERT_EQ(log.posts.size(), 1u);
  const Post& p = log.posts[0];
  EXPECT_EQ(p.url, std::string(BASE) + OrvaneServerAdmissionClient::CONSUME_PATH);
  // Compared as text, not as parsed JSON, because the signature covers these exact bytes; even
  // another order of members would change it.
  EXPECT_EQ(p.body, R"({"ticket":"tkt","allocation_id":"alloc-1","allocation_token":"tok","peer_id":7})");
  EXPECT_DOUBLE_EQ(p.timeout, 10.0);
  EXPECT_EQ(p.max_bytes, 262144u);
  std::vector<std::string> names;
  for (const auto& [k, v] : p.headers) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Type", "X-OV-Realtime-Timestamp", "X-OV-Realtime-Nonce",
                                             "X-OV-Realtime-Server", "X-OV-Realtime-Signature"}));
  EXPECT_EQ(p.header("X-OV-Realtime-Timestamp"), "1700000123");
  EXPECT_EQ(p.header("X-OV-Realtime-Server"), "srv-1");
  // The test cannot know the nonce beforehand, so it reads it back from the header and computes
  // the signature with it.
  const std::string nonce = p.header("X-OV-Realtime-Nonce");
  EXPECT_EQ(nonce.size(), 32u);
  // The signed text is the server id, the timestamp, the nonce and the body, joined by newlines. A
  // change to the order or to a separator here has to be matched by the website, or it will refuse
  // the requests.
  const std::string expected = engine::crypto::base64url_encode(
      engine::crypto::hmac_sha256(SECRET, "srv-1\n1700000123\n" + nonce + "\n" + p.body));
  EXPECT_EQ(p.header("X-OV-Realtime-Signature"), expected);
  EXPECT_TRUE(outcomes.empty()) << "nothing is decided before the website answers";
}

TEST_F(Fixture, AllocationTokenFallsBackToTheResumeTokenOnlyWhenMissing) {
  struct Case {
    const char* what;
    std::optional<Json> allocation_token;  // nullopt: member absent
    std::optional<Json> resume_token;
    std::string sent;  // "" = nothing sent, credentials incomplete
  };
  // The resume token counts only if allocation_token is absent. An empty or non-text
  // allocation_token is an error of its own and is not covered up by the fallback.
  const Case cases[] = {
      {"no token, resume token", std::nullopt, Json("resume"), "resume"},
      {"empty token, resume token", Json(""), Json("resume"), ""},
      {"token not text, resume token", Json(12), Json("resume"), ""},
      {"both", Json("tok"), Json("resume"), "tok"},
      {"neither", std::nullopt, std::nullopt, ""},
      {"resume token not text", std::nullopt, Json(true), ""},
  };
  int64_t peer = 0;
  for (const auto& c : cases) {
    Json h = hello();
    // hello() comes with a token, so it is removed before the case puts in its own.
    h.erase("allocation_token");
    if (c.allocation_token) h["allocation_token"] = *c.allocation_token;
    if (c.resume_token) h["resume_token"] = *c.resume_token;
    log.posts.clear();
    outcomes.clear();
    // A new peer id for each case, so an outcome that belongs to another case would show.
    const OrvaneError err = client.verify(++peer, h);
    if (c.sent.empty()) {
      // The refusal is both returned and signalled before verify() returns, and nothing goes out.
      EXPECT_EQ(err, OrvaneError::InvalidParameter) << c.what;
      EXPECT_TRUE(log.posts.empty()) << c.what;
      ASSERT_EQ(outcomes.size(), 1u) << c.what;
      EXPECT_EQ(outcomes[0].peer, peer);
      EXPECT_EQ(outcomes[0].reason, "admission_credentials_incomplete") << c.what;
    } else {
      EXPECT_EQ(err, OrvaneError::Ok) << c.what;
      ASSERT_EQ(log.posts.size(), 1u) << c.what;
      EXPECT_EQ(log.posts[0].json()["allocation_token"], c.sent) << c.what;
      EXPECT_TRUE(outcomes.empty()) << c.what;
    }
  }
}

TEST_F(Fixture, MissingCredentialsAndAnUnreadyClientAreRejectedInsideTheCall) {
  for (const char* key : {"ticket", "allocation_id"}) {
    for (const Json& bad : {Json(""), Json(5), Json()}) {
      Json h = hello();
      // A null in the list stands for the absent member; it is not sent as a null value.
      if (bad.is_null()) h.erase(key);
      else h[key] = bad;
      outcomes.clear();
      EXPECT_EQ(client.verify(3, h), OrvaneError::InvalidParameter) << key;
      ASSERT_EQ(outcomes.size(), 1u);
      EXPECT_EQ(outcomes[0].reason, "admission_credentials_incomplete") << key << " " << bad.dump();
    }
  }
  EXPECT_TRUE(log.posts.empty());

  // Not ready: no base, no server id, or a secret of 47 characters.
  for (const char* missing : {"base", "server", "secret"}) {
    // A separate log, so the final check sees only what this unready client sent.
    ScriptedTransport::Log other_log;
    OrvaneServerAdmissionClient other(std::make_unique<ScriptedTransport>(other_log));
    Json o = options();
    if (std::string(missing) == "base") o.erase("registry_api_base_url");
    // Non-empty text, but no character of it is allowed in an id, so the server id ends up empty.
    if (std::string(missing) == "server") o["server_id"] = " /// ";
    if (std::string(missing) == "secret") o["server_auth_secret"] = std::string(47, 's');
    other.configure(o);
    std::vector<std::string> reasons;
    other.admission_rejected.connect([&](int64_t, const std::string& r) { reasons.push_back(r); });
    EXPECT_FALSE(other.ready_for_admission()) << missing;
    EXPECT_EQ(other.verify(1, hello()), OrvaneError::Unconfigured) << missing;
    EXPECT_EQ(reasons, std::vector<std::string>{"admission_service_unconfigured"}) << missing;
    // Unlike verify(), which returns Unconfigured, a disconnect report on an unready client
    // returns InvalidParameter.
    EXPECT_EQ(other.notify_disconnected("alloc-1"), OrvaneError::InvalidParameter) << missing;
    EXPECT_TRUE(other_log.posts.empty()) << missing;
  }

  // A request that does not start is rejected with its error number.
  log.start_error = OrvaneError::CantConnect;
  outcomes.clear();
  EXPECT_EQ(client.verify(9, hello()), OrvaneError::CantConnect);
  ASSERT_EQ(outcomes.size(), 1u);
  // The 8 is the numeric value of CantConnect. Renumbering OrvaneError would change the reasons
  // listeners get.
  EXPECT_EQ(outcomes.back().reason, "admission_request_8");
}

TEST_F(Fixture, AnswersBecomeOneOutcomeEach) {
  const std::string long_error(200, 'e');
  const std::string long_multibyte = std::string(170, 'x') + "\xC3\xA9";
  struct Case {
    const char* what;
    OrvaneHttpAnswer answer;
    bool accepted;
    std::string reason;
  };
  // Its status stays 0, which is where the reason "admission_http_0" comes from.
  OrvaneHttpAnswer timed_out;  // no HTTP answer at all
  // The body alone would be accepted, so this case shows that the too_large mark is checked before
  // the content.
  OrvaneHttpAnswer too_large = answer(200, R"({"ok":true})");
  too_large.too_large = true;
  // If the body is not a JSON object, the reason is built from the status, even for 200. If it is
  // an object, a non-empty text error is used as the reason; without one, 403 gives
  // "admission_http_403" and 200 gives "admission_rejected". Acceptance needs ok to be the boolean
  // true, so the text "true" is refused. The limit of 262144 bytes also applies to a body that
  // arrives without the mark, hence the case of 262145.
  const Case cases[] = {
      {"claims", answer(200, R"({"ok":true,"lobby_id":"L","account_id":5,"context":{"max_players":4}})"), true, ""},
      {"403 with error", answer(403, R"({"ok":false,"error":"ticket_already_used"})"), false, "ticket_already_used"},
      {"403 without error", answer(403, R"({"ok":false})"), false, "admission_http_403"},
      {"403 with an empty error", answer(403, R"({"ok":false,"error":""})"), false, "admission_http_403"},
      {"403 with an error not text", answer(403, R"({"ok":false,"error":7})"), false, "admission_http_403"},
      {"500 not json", answer(500, "<html>oops</html>"), false, "admission_http_500"},
      {"200 ok false no error", answer(200, R"({"ok":false})"), false, "admission_rejected"},
      {"200 ok missing", answer(200, R"({"lobby_id":"L"})"), false, "admission_rejected"},
      {"200 ok as text", answer(200, R"({"ok":"true"})"), false, "admission_rejected"},
      {"200 ok false with error", answer(200, R"({"ok":false,"error":"lobby_closed"})"), false, "lobby_closed"},
      {"200 a list", answer(200, R"([{"ok":true}])"), false, "admission_http_200"},
      {"200 empty body", answer(200, ""), false, "admission_http_200"},
      {"timeout", timed_out, false, "admission_http_0"},
      {"over the limit", too_large, false, "admission_response_too_large"},
      {"body over the limit", answer(200, std::string(262145, ' ')), false, "admission_response_too_large"},
      {"long error cut", answer(403, R"({"error":")" + long_error + R"("})"), false, std::string(160, 'e')},
      {"cut counts characters", answer(200, R"({"ok":false,"error":")" + long_multibyte + R"("})"), false,
       std::string(160, 'x')},
  };
  int64_t peer = 100;
  for (const auto& c : cases) {
    log.posts.clear();
    outcomes.clear();
    ASSERT_EQ(client.verify(++peer, hello()), OrvaneError::Ok) << c.what;
    ASSERT_EQ(log.posts.size(), 1u);
    // Runs the client's callback directly, so the outcome is there as soon as the call returns.
    log.posts[0].done(c.answer);
    ASSERT_EQ(outcomes.size(), 1u) << c.what;
    EXPECT_EQ(outcomes[0].peer, peer) << c.what;
    EXPECT_EQ(outcomes[0].accepted, c.accepted) << c.what;
    EXPECT_EQ(outcomes[0].reason, c.reason) << c.what;
    if (c.accepted) {
      // The claims are the whole parsed body, "ok" included, not a selection of its members.
      EXPECT_EQ(outcomes[0].claims, engine::parse_json(c.answer.body).value()) << c.what;
    }
  }
}

TEST_F(Fixture, AnswersInAnyOrderCarryTheirOwnPeerId) {
  ASSERT_EQ(client.verify(1, hello()), OrvaneError::Ok);
  ASSERT_EQ(client.verify(2, hello()), OrvaneError::Ok);
  ASSERT_EQ(log.posts.size(), 2u);
  // The second request is answered first. The peer id has to travel with the request's own
  // callback; a client that matched answers by order would swap the two.
  log.posts[1].done(answer(403, R"({"error":"no"})"));
  log.posts[0].done(answer(200, R"({"ok":true})"));
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].peer, 2);
  EXPECT_FALSE(outcomes[0].accepted);
  EXPECT_EQ(outcomes[1].peer, 1);
  EXPECT_TRUE(outcomes[1].accepted);
}

TEST_F(Fixture, DisconnectReportsAFilteredIdOfAtMostSixtyFourCharacters) {
  // Characters outside the id set go first, then the cut.
  std::string seventy;
  // Running through the alphabet instead of repeating one letter makes a cut at the wrong place
  // visible.
  for (int i = 0; i < 70; ++i) seventy.push_back(static_cast<char>('a' + i % 26));
  const std::string dirty = " al/lo c!" + seventy + " ";
  ASSERT_EQ(client.notify_disconnected(dirty), OrvaneError::Ok);
  ASSERT_EQ(log.posts.size(), 1u);
  // Filtering turns the front part into "alloc", 5 characters, so 59 of the 70 remain after the
  // cut at 64. Cutting the dirty text first would leave only 60 characters, because four of its
  // first 64 are dropped.
  const std::string expected = ("alloc" + seventy).substr(0, 64);
  EXPECT_EQ(log.posts[0].url, std::string(BASE) + OrvaneServerAdmissionClient::DISCONNECTED_PATH);
  EXPECT_EQ(log.posts[0].body, R"({"allocation_id":")" + expected + R"("})");
  EXPECT_EQ(log.posts[0].header("X-OV-Realtime-Server"), "srv-1");

  // Only a good answer is recorded; failures are silent.
  log.posts[0].done(answer(200, R"({"ok":false})"));
  // A 200 is not enough; the body has to say ok as well.
  EXPECT_TRUE(recorded.empty());
  ASSERT_EQ(client.notify_disconnected(dirty), OrvaneError::Ok);
  log.posts[1].done(answer(200, R"({"ok":true})"));
  // The signal carries the filtered and cut id, the one the website was told, not the caller's
  // text.
  EXPECT_EQ(recorded, std::vector<std::string>{expected});

  // Nothing left after filtering: nothing is sent.
  for (const char* empty : {"", "   ", "/// !!"}) {
    EXPECT_EQ(client.notify_disconnected(empty), OrvaneError::InvalidParameter) << empty;
  }
  EXPECT_EQ(log.posts.size(), 2u);
  // Disconnect reports that fail do not show up as rejected admissions.
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(Fixture, ConfigureKeepsAbsentKeysAndHoldsTheTimeout) {
  EXPECT_EQ(client.api_base_url(), BASE);
  EXPECT_EQ(client.server_id(), "srv-1");
  // Holds nothing but the timeout, so the base, server id and secret have to survive from the
  // first configure().
  Json o = Json::object();
  o["request_timeout_seconds"] = 0.5;
  client.configure(o);
  EXPECT_EQ(client.api_base_url(), BASE);
  EXPECT_TRUE(client.ready_for_admission());
  // The timeout is held between 2 and 30 seconds: 0.5 is raised to 2 here, and 99 is lowered to 30
  // below.
  EXPECT_DOUBLE_EQ(client.request_timeout_seconds(), 2.0);
  o["request_timeout_seconds"] = 99;
  o["api_base_url"] = "https://other.test";
  client.configure(o);
  EXPECT_DOUBLE_EQ(client.request_timeout_seconds(), 30.0);
  EXPECT_EQ(client.api_base_url(), "https://other.test");
  o["request_timeout_seconds"] = "fast";
  client.configure(o);
  // Text is ignored and the earlier value stays. A fall back to the default would show as 10.
  EXPECT_DOUBLE_EQ(client.request_timeout_seconds(), 30.0);
}

// The platform client behind the seam: a website that accepts the connection
// and never answers gives "admission_http_0" once the timeout passes.
TEST(AdmissionClientTimeout, SilentWebsiteGivesHttpZero) {
  // A plain socket is enough for a silent website: after listen() the system completes incoming
  // connections by itself, and since accept() is not called, nobody reads the request or answers
  // it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 from the zeroed address, so the system picks a free one. getsockname()
  // then puts the real port into a, and the base address is built from it.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);

  // Built without a transport, so the requests go through the platform's own HTTP client and in
  // real time.
  OrvaneServerAdmissionClient client;
  Json o = Json::object();
  o["api_base_url"] = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  o["server_id"] = "srv-1";
  o["server_auth_secret"] = SECRET;
  o["request_timeout_seconds"] = 1;  // held to the 2 s minimum
  client.configure(o);
  std::vector<std::string> reasons;
  client.admission_rejected.connect([&](int64_t, const std::string& r) { reasons.push_back(r); });
  // Goes into the same list, so an unexpected acceptance ends the loop at once and fails the
  // comparison.
  client.admission_accepted.connect([&](int64_t, const Json&) { reasons.push_back("accepted"); });
  ASSERT_EQ(client.verify(1, Fixture::hello()), OrvaneError::Ok);
  const auto start = std::chrono::steady_clock::now();
  // The 10 s limit keeps the test from hanging if no outcome ever arrives.
  while (reasons.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    // The answer or timeout is delivered from within process(), so the loop has to keep calling
    // it.
    client.process(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  EXPECT_EQ(reasons, std::vector<std::string>{"admission_http_0"});
  // The bound lies between the 1 s that was asked for and the 2 s minimum, so it proves that the
  // value was raised. The half second of slack allows for measuring only after verify() has
  // started the request.
  EXPECT_GE(waited, 1.5);
}

// An address the platform client cannot request is refused inside the call,
// so the rejection names the start error rather than a missing answer.
TEST(AdmissionClientStart, AnAddressThatCannotBeRequestedIsRejectedAtOnce) {
  OrvaneServerAdmissionClient client;
  Json o = Json::object();
  o["api_base_url"] = "ftp://website.test";
  o["server_id"] = "srv-1";
  o["server_auth_secret"] = SECRET;
  client.configure(o);
  std::vector<std::string> reasons;
  client.admission_rejected.connect([&](int64_t, const std::string& r) { reasons.push_back(r); });
  // Everything needed for admission is configured, so the refusal comes from the scheme of the
  // address and not from an unready client.
  EXPECT_EQ(client.verify(4, Fixture::hello()), OrvaneError::InvalidParameter);
  // The 5 is the numeric value of InvalidParameter, the same error verify() returned.
  EXPECT_EQ(reasons, std::vector<std::string>{"admission_request_5"});
  // The refused request must not stay counted as pending.
  EXPECT_EQ(client.requests_in_flight(), 0u);
}

}  // namespace
