// The registry reporter against a scripted website behind the HTTP seam, in a
// scene tree stepped by hand: the heartbeat body and its signature, the
// schedule, the failure limits and exit 78, the drain report and every log
// line it writes.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/net/Crypto.h"
#include "sdk/orvane_dedicated_server.h"
#include "tests/sdk/support/RecordedPost.h"

using engine::Json;

namespace {

// 48 characters. The same text one character shorter is refused in a later test, so this is the
// shortest length that works.
const std::string SECRET = std::string(47, 'k') + "K";
// Has no trailing slash, whereas options() adds one: request addresses and log lines are expected
// without it. The /base part must survive in front of each API path.
constexpr const char* BASE = "https://website.test/base";

using sdk_test::Post;

// Records each POST; the test queues an answer, which poll() delivers.
class ScriptedTransport final : public OrvaneHttpTransport {
 public:
  // Kept outside the transport, because the server node takes ownership of the transport and the
  // test still needs to read the posts and queue answers.
  struct Log {
    std::vector<Post> posts;
    std::deque<std::pair<size_t, OrvaneHttpAnswer>> answers;  // post index, answer
    // Any value but Ok makes post() return it at once, with nothing recorded and done never
    // called.
    OrvaneError start_error = OrvaneError::Ok;
    size_t answered = 0;
  };
  explicit ScriptedTransport(Log& log) : log_(log) {}
  OrvaneError post(const std::string& url, const engine::HttpHeaders& headers, const std::string& body,
                   double timeout_seconds, size_t max_response_bytes, Done done) override {
    if (log_.start_error != OrvaneError::Ok) return log_.start_error;
    // The done callback is stored, not called: a post stays in flight until poll() delivers an
    // answer for it.
    log_.posts.push_back({url, headers, body, timeout_seconds, max_response_bytes, std::move(done)});
    return OrvaneError::Ok;
  }
  void poll() override {
    while (!log_.answers.empty()) {
      // The pair is moved out before pop_front destroys it. It is also counted as answered before
      // done runs, so code in the callback already sees the request as no longer in flight.
      auto [index, answer] = std::move(log_.answers.front());
      log_.answers.pop_front();
      ++log_.answered;
      log_.posts[index].done(answer);
    }
  }
  // Correct as long as each post is answered no more than once.
  size_t in_flight() const override { return log_.posts.size() - log_.answered; }

 private:
  Log& log_;
};

// A completed HTTP exchange, whatever its status. The result field keeps its default, which the
// failure reasons show as result=0.
OrvaneHttpAnswer answer(int status, std::string body) {
  OrvaneHttpAnswer a;
  a.transfer_ok = true;
  a.status = status;
  a.body = std::move(body);
  return a;
}

// One server node in a tree whose time moves only through step(). The tree owns the node and reg
// merely points to it; output lines and signals are collected for the tests to compare.
struct Registry : ::testing::Test {
  // The wall time has a fraction so that the timestamp header shows it dropped: 1700000500.
  engine::ManualClock clock{0, 1700000500.25};
  engine::SceneTree tree{&clock};
  ScriptedTransport::Log log;
  OrvaneDedicatedServer* reg = nullptr;
  std::vector<std::string> out, err;
  std::vector<std::pair<std::string, int>> failures;
  int successes = 0;

  void SetUp() override {
    reg = tree.root()->add_child(std::make_unique<OrvaneDedicatedServer>(std::make_unique<ScriptedTransport>(log)));
    reg->set_clock(&clock);
    reg->set_output([this](bool is_error, std::string_view line) { (is_error ? err : out).emplace_back(line); });
    reg->registry_heartbeat_failed.connect(
        [this](const std::string& reason, int n) { failures.emplace_back(reason, n); });
    reg->registry_heartbeat_succeeded.connect([this](const Json&) { ++successes; });
    reg->configure(options());
  }

  // The texts carry spaces, capitals, a slash and a tab that configure() must remove: the server
  // id becomes srv-7a, the game key tavrikontide, the region eu-west. It is static so that the
  // test without the fixture can use it too.
  static Json options() {
    Json o = Json::object();
    o["server_id"] = " srv-7/a ";
    o["environment"] = "LIVE";
    o["game_key"] = "Tavrikon Tide";
    o["protocol_version"] = "tavrikon-rooms-v3";
    o["region_id"] = "EU-West";
    o["endpoint"] = "  enet://203.0.113.5:7777 ";
    o["registry_api_base_url"] = std::string(BASE) + "/";
    o["server_auth_secret"] = "\t" + SECRET + " ";
    o["capacity"] = 32;
    o["tick_rate"] = 30;
    o["snapshot_rate"] = 10;
    o["build_version"] = "0.1.0";
    o["heartbeat_enabled"] = true;
    o["heartbeat_fail_closed"] = true;
    return o;
  }

  // Runs frames of dt until the registry has posted `n` requests in all.
  bool step_until_posts(size_t n, double dt = 0.5, int frames = 200) {
    // At the default step, 200 frames cover 100 s, well beyond the longest interval of 15 s, so
    // false means that the post never came.
    for (int i = 0; i < frames && log.posts.size() < n; ++i) step(dt);
    return log.posts.size() >= n;
  }
  void step(double dt) {
    // The clock moves before the frame runs, so that code in the frame reads the new time.
    clock.advance_seconds(dt);
    tree.step_frame(dt);
  }
  // Queues an answer for the newest post. It takes effect when a later frame polls the transport,
  // so a step has to follow.
  void answer_last(OrvaneHttpAnswer a) { log.answers.emplace_back(log.posts.size() - 1, std::move(a)); }
};

TEST_F(Registry, HeartbeatBodyAndItsSignature) {
  // The body below reports 32 sessions, not 40.
  reg->set_external_session_count(40);  // held to the capacity
  ASSERT_EQ(reg->send_heartbeat(), OrvaneError::Ok);
  ASSERT_EQ(log.posts.size(), 1u);
  const Post& p = log.posts[0];
  EXPECT_EQ(p.url, std::string(BASE) + "/api/games/realtime/server/heartbeat");
  EXPECT_DOUBLE_EQ(p.timeout, 10.0);
  EXPECT_EQ(p.max_bytes, 65536u);
  const std::string rid = reg->runtime_instance_id();
  ASSERT_EQ(rid.size(), 32u);
  EXPECT_EQ(rid.rfind("runtime_", 0), 0u);
  EXPECT_EQ(rid.find_first_of("+/="), std::string::npos);
  // Compared as text, since the signature covers the exact bytes: a different key order or spacing
  // would be a different message.
  EXPECT_EQ(p.body, R"({"server_id":"srv-7a","game_key":"tavrikontide","region_id":"eu-west",)"
                    R"("endpoint":"enet://203.0.113.5:7777","transport":"enet_udp",)"
                    R"("protocol_version":"tavrikon-rooms-v3","status":"online","capacity":32,)"
                    R"("current_sessions":32,"tick_rate":30,"snapshot_rate":10,"build_version":"0.1.0",)"
                    R"("metadata":{"runtime_instance_id":")" +
                        rid + R"(","process_started_unix":)" + std::to_string(reg->process_started_unix()) +
                        R"(,"pending_admissions":0}})");
  std::vector<std::string> names;
  for (const auto& [k, v] : p.headers) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Type", "X-OV-Realtime-Timestamp", "X-OV-Realtime-Nonce",
                                             "X-OV-Realtime-Server", "X-OV-Realtime-Signature"}));
  EXPECT_EQ(p.header("Accept"), "application/json");
  EXPECT_EQ(p.header("Content-Type"), "application/json");
  EXPECT_EQ(p.header("X-OV-Realtime-Timestamp"), "1700000500");
  EXPECT_EQ(p.header("X-OV-Realtime-Server"), "srv-7a");
  const std::string nonce = p.header("X-OV-Realtime-Nonce");
  const std::string signature = p.header("X-OV-Realtime-Signature");
  EXPECT_EQ(nonce.size(), 32u);
  // The 32 bytes of an HMAC-SHA256 take 43 base64url characters without padding.
  EXPECT_EQ(signature.size(), 43u);
  EXPECT_EQ((nonce + signature).find_first_of("+/="), std::string::npos);
  // The signed text is the filtered server id, the timestamp, the nonce and the body, joined by
  // newlines. The key is the secret without the tab and space that options() puts around it.
  EXPECT_EQ(signature, engine::crypto::base64url_encode(
                           engine::crypto::hmac_sha256(SECRET, "srv-7a\n1700000500\n" + nonce + "\n" + p.body)));
  // A fresh nonce for every request.
  answer_last(answer(200, R"({"ok":true})"));
  // The first answer must be delivered before the next send, which would otherwise be turned away
  // as busy.
  step(0.1);
  reg->send_heartbeat();
  ASSERT_EQ(log.posts.size(), 2u);
  EXPECT_NE(log.posts[1].header("X-OV-Realtime-Nonce"), nonce);
  // The same credentials have just signed a heartbeat, yet this path is refused and nothing is
  // posted. A heartbeat is in flight at this point, and the result is still Unauthorized, not
  // Busy.
  EXPECT_EQ(reg->post_signed("/api/games/results", Json::object()), OrvaneError::Unauthorized);
  EXPECT_EQ(log.posts.size(), 2u);
}

TEST_F(Registry, ConfigureTreatsEachOption) {
  EXPECT_EQ(reg->environment(), "live");
  // Absent identity keys take their defaults; numbers and switches keep theirs.
  Json o = Json::object();
  // This object lacks most keys on purpose. Identity texts do not survive from the fixture's
  // configuration, but capacity, tick rate and snapshot rate do.
  o["shared_secret"] = SECRET;
  o["registry_api_base_url"] = BASE;
  reg->configure(o);
  Json body = reg->heartbeat_body();
  EXPECT_EQ(reg->server_id(), "");
  EXPECT_EQ(reg->environment(), "sandbox");
  EXPECT_EQ(body["game_key"], "");
  EXPECT_EQ(body["region_id"], "default");
  EXPECT_EQ(body["endpoint"], "");
  EXPECT_EQ(body["build_version"], "");
  EXPECT_EQ(body["capacity"], 32);
  EXPECT_EQ(body["tick_rate"], 30);
  EXPECT_EQ(body["snapshot_rate"], 10);
  ASSERT_EQ(reg->send_heartbeat(), OrvaneError::Ok) << "shared_secret stands in for server_auth_secret";

  struct Case {
    const char* key;
    Json value;
    const char* field;  // in the heartbeat body, or a getter name
    Json expected;
  };
  // Numbers outside their range are clamped, even 1e30. A fraction or a numeric text is ignored,
  // so capacity stays at the 32 set just before. Texts are cut by characters: 79 letters and one
  // two-byte character make 80. An empty region_id stays empty, although an absent one becomes
  // "default".
  const Case cases[] = {
      {"capacity", 0, "capacity", 1},
      {"capacity", 5000, "capacity", 1000},
      {"capacity", 1e30, "capacity", 1000},
      {"capacity", 12.0, "capacity", 12},
      {"capacity", 12.5, "capacity", 32},
      {"capacity", "12", "capacity", 32},
      {"tick_rate", 5, "tick_rate", 10},
      {"tick_rate", 500, "tick_rate", 240},
      {"snapshot_rate", 100, "snapshot_rate", 30},
      {"snapshot_rate", 0, "snapshot_rate", 1},
      {"max_packet_bytes", 100, "max_packet_bytes", 4096},
      {"max_packet_bytes", 1 << 20, "max_packet_bytes", 262144},
      {"startup_heartbeat_failure_limit", 0, "startup", 1},
      {"startup_heartbeat_failure_limit", 500, "startup", 120},
      {"runtime_heartbeat_failure_limit", 2, "runtime", 4},
      {"runtime_heartbeat_failure_limit", 9999, "runtime", 600},
      {"build_version", std::string(79, 'v') + "\xC3\xA9\xC3\xA9", "build_version", std::string(79, 'v') + "\xC3\xA9"},
      {"region_id", "", "region_id", ""},
      {"game_key", std::string(90, 'G'), "game_key", std::string(80, 'g')},
  };
  for (const auto& c : cases) {
    Json opts = options();
    opts[c.key] = c.value;
    Json reset = options();  // back to the fixture's values first
    // options() does not hold these three, and configure() keeps numbers it is not given, so
    // without explicit values one case would leak into the next.
    reset["startup_heartbeat_failure_limit"] = 4;
    reset["runtime_heartbeat_failure_limit"] = 12;
    reset["max_packet_bytes"] = 65536;
    // Two calls: the first restores known values, the second applies the case. That makes a kept
    // value distinguishable from a default.
    reg->configure(reset);
    reg->configure(opts);
    const std::string field = c.field;
    Json got;
    if (field == "max_packet_bytes") got = reg->max_packet_bytes();
    else if (field == "startup") got = reg->startup_failure_limit();
    else if (field == "runtime") got = reg->runtime_failure_limit();
    else got = reg->heartbeat_body()[field];
    EXPECT_EQ(got, c.expected) << c.key << " = " << c.value.dump();
  }
  // A kept snapshot rate follows a lowered tick rate.
  Json higher = options();
  higher["snapshot_rate"] = 20;
  reg->configure(higher);
  EXPECT_EQ(reg->heartbeat_body()["snapshot_rate"], 20);
  Json lower = Json::object();
  lower["tick_rate"] = 10;
  reg->configure(lower);
  // The stored 20 is lowered to the new tick rate of 10 though this call named no snapshot rate.
  // Naming 20 again gives the same result.
  EXPECT_EQ(reg->heartbeat_body()["snapshot_rate"], 10);
  lower["snapshot_rate"] = 20;
  reg->configure(lower);
  EXPECT_EQ(reg->heartbeat_body()["snapshot_rate"], 10);
}

TEST_F(Registry, ScheduleAndLogLines) {
  ASSERT_EQ(reg->send_heartbeat(), OrvaneError::Ok);
  const std::string attempt =
      "ORVANE_SERVER_REGISTRY | heartbeat_attempt | server=srv-7a | game=tavrikontide | version=0.1.0 | api=" +
      std::string(BASE);
  EXPECT_EQ(out, std::vector<std::string>{attempt});
  // A second request while one is in flight is skipped as busy: no failure,
  // a retry 3 s later.
  EXPECT_EQ(reg->send_heartbeat(), OrvaneError::Busy);
  EXPECT_EQ(reg->consecutive_failures(), 0);
  EXPECT_DOUBLE_EQ(reg->interval(), 3.0);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(reg->attempts(), 2);

  answer_last(answer(503, R"({"ok":false,"error":"  down | for\nnow  "})"));
  step(0.5);
  ASSERT_EQ(failures.size(), 1u);
  // The signal carries the website's text trimmed but otherwise unchanged; the escaping of bars
  // and newlines happens only in the log line below.
  EXPECT_EQ(failures[0].first, "result=0 http=503 error=down | for\nnow");
  EXPECT_EQ(failures[0].second, 1);
  ASSERT_EQ(err.size(), 1u);
  // Website text in a log line cannot start a line or a field of its own.
  EXPECT_EQ(err[0],
            "ORVANE_SERVER_REGISTRY | heartbeat_failed | failures=1 | reason=result=0 http=503 "
            "error=down \\| for\\nnow | api=" +
                std::string(BASE));
  EXPECT_DOUBLE_EQ(reg->interval(), 3.0);

  // The timer started at creation; 3 s after the failure it falls due (the
  // direct calls did not reset it).
  ASSERT_TRUE(step_until_posts(2));
  // Elapsed time is measured from 0: the failure arrived at 0.5 s and the timed post leaves at 3.0
  // s, because the interval was shortened from 15 s while the timer kept running.
  EXPECT_NEAR(tree.process_time(), 3.0, 0.01);
  // Status 200 alone is not a success: a body that is not JSON counts as a failure.
  answer_last(answer(200, "<html>"));
  step(0.5);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[1].first, "result=0 http=200 error=no_json_error");
  ASSERT_TRUE(step_until_posts(3));
  answer_last(answer(200, R"({"ok":true})"));
  step(0.5);
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(reg->consecutive_failures(), 0);
  EXPECT_DOUBLE_EQ(reg->interval(), 15.0);
  const std::string ok =
      "ORVANE_SERVER_REGISTRY | heartbeat_ok | server=srv-7a | game=tavrikontide | version=0.1.0 | api=" +
      std::string(BASE);
  EXPECT_EQ(out, (std::vector<std::string>{attempt, ok}));

  // Every 15 s after a success; the attempt and ok lines are written once.
  const double at = tree.process_time();
  ASSERT_TRUE(step_until_posts(4));
  // The interval runs from the sending, not from the answer. The answer took one step of 0.5 s,
  // after which 14.5 s remain.
  EXPECT_NEAR(tree.process_time() - at, 15.0 - 0.5, 0.01);
  answer_last(answer(200, R"({"ok":true})"));
  step(0.5);
  EXPECT_EQ(successes, 2);
  EXPECT_EQ(out.size(), 2u);

  // An error text is cut to 240 characters; an empty one says no_json_error.
  ASSERT_TRUE(step_until_posts(5));
  answer_last(answer(500, R"({"ok":false,"error":")" + std::string(300, 'e') + R"("})"));
  step(0.5);
  // The cut applies to the whole reason: the 24 characters in front of the text leave room for 216
  // of the 300.
  EXPECT_EQ(failures.back().first, "result=0 http=500 error=" + std::string(216, 'e'));
  ASSERT_TRUE(step_until_posts(6));
  OrvaneHttpAnswer none;  // no HTTP answer at all
  none.result = 28;
  answer_last(none);
  step(0.5);
  EXPECT_EQ(failures.back().first, "result=28 http=0 error=no_json_error");
}

TEST_F(Registry, FailClosedLimitsEndTheProcessWithSeventyEight) {
  struct Case {
    const char* what;
    bool fail_closed;
    int successes_first;
    int failures_until_exit;  // 0: never
  };
  // The limit is 4 failures in a row before the first success and 12 after one. Neither limit is
  // set in the options, so these are the server's own defaults.
  const Case cases[] = {
      {"at start", true, 0, 4},
      {"after a success", true, 1, 12},
      {"not fail-closed", false, 0, 0},
  };
  for (const auto& c : cases) {
    // Each case gets its own tree, log and server, because failure counts and a scheduled exit
    // would carry over.
    engine::SceneTree t{&clock};
    ScriptedTransport::Log l;
    auto* r = t.root()->add_child(std::make_unique<OrvaneDedicatedServer>(std::make_unique<ScriptedTransport>(l)));
    std::vector<std::string> lines;
    r->set_output([&](bool, std::string_view line) { lines.emplace_back(line); });
    Json o = options();
    o["heartbeat_fail_closed"] = c.fail_closed;
    r->configure(o);
    int failures_sent = 0;
    // A server that must never exit is given 20 failures, more than either limit.
    const int total = c.successes_first + (c.failures_until_exit ? c.failures_until_exit : 20);
    for (int i = 0; i < total; ++i) {
      ASSERT_EQ(r->send_heartbeat(), OrvaneError::Ok) << c.what;
      const bool fail = i >= c.successes_first;
      l.answers.emplace_back(l.posts.size() - 1, fail ? answer(503, "{}") : answer(200, R"({"ok":true})"));
      // Delivers the answer so that the next send is not busy. Frames of 0.01 s keep the total far
      // below the 3 s retry, so no timed heartbeat mixes in.
      t.step_frame(0.01);
      failures_sent += fail ? 1 : 0;
      if (c.failures_until_exit && failures_sent < c.failures_until_exit) {
        EXPECT_FALSE(r->exit_scheduled()) << c.what << " after " << failures_sent;
      }
    }
    if (!c.failures_until_exit) {
      EXPECT_FALSE(r->exit_scheduled()) << c.what;
      for (int i = 0; i < 3; ++i) t.step_frame(0.01);
      EXPECT_FALSE(t.quit_requested()) << c.what;
      continue;
    }
    EXPECT_TRUE(r->exit_scheduled()) << c.what;
    EXPECT_EQ(r->consecutive_failures(), c.failures_until_exit);
    EXPECT_EQ(lines.back(), "ORVANE_SERVER_REGISTRY | heartbeat_failure_limit | failures=" +
                                std::to_string(c.failures_until_exit) + " | exiting=78")
        << c.what;
    // The frame of the failure ends, one more frame runs, then the process ends.
    EXPECT_FALSE(t.quit_requested()) << c.what;
    // Quitting one frame late leaves time for a last round of processing after the limit line is
    // written.
    t.step_frame(0.01);
    EXPECT_TRUE(t.quit_requested()) << c.what;
    EXPECT_EQ(t.exit_code(), 78) << c.what;
    // Later failures write no second limit line.
    const size_t limit_lines = lines.size();
    r->send_heartbeat();
    l.answers.emplace_back(l.posts.size() - 1, answer(503, "{}"));
    t.step_frame(0.01);
    // Looks only at lines written after the limit was reached; the earlier part legitimately holds
    // one limit line.
    for (size_t i = limit_lines; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].find("heartbeat_failure_limit"), std::string::npos) << c.what;
  }
}

TEST_F(Registry, MissingCredentialsAndRequestsThatDoNotStart) {
  // No registry base: nothing is sent; every timed heartbeat records it.
  Json o = options();
  o["registry_api_base_url"] = "";
  reg->configure(o);
  // The bound is 120 steps, or 60 s, while three failures need 21 s.
  for (int i = 0; i < 4 * 15 * 2 && failures.size() < 3; ++i) step(0.5);
  ASSERT_EQ(failures.size(), 3u);
  for (const auto& f : failures) EXPECT_EQ(f.first, "registry_api_base_url_missing");
  EXPECT_TRUE(log.posts.empty());
  // A heartbeat without a base address is a failure but not an attempt, the reverse of a busy one.
  EXPECT_EQ(reg->attempts(), 0);
  EXPECT_TRUE(out.empty());
  // 15 s to the first, then every 3 s.
  EXPECT_NEAR(tree.process_time(), 21.0, 0.01);
  EXPECT_EQ(reg->begin_drain(), OrvaneError::Unauthorized);
  // The number is the error code that begin_drain returned, here Unauthorized.
  EXPECT_EQ(err.back(), "Dedicated-server drain update could not start: 4");

  o = options();
  // 47 characters, one too few. The reason text is the same for a missing secret and a short one.
  o["server_auth_secret"] = SECRET.substr(1);
  reg->configure(o);
  failures.clear();
  EXPECT_EQ(reg->send_heartbeat(), OrvaneError::Unauthorized);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, "server_auth_secret_missing_or_too_short");

  // A POST that does not start: logged with its error, and for a heartbeat a
  // failure with the error number.
  reg->configure(options());
  err.clear();
  failures.clear();
  log.start_error = OrvaneError::CantConnect;
  EXPECT_EQ(reg->send_heartbeat(), OrvaneError::CantConnect);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, "heartbeat_request_start_8");
  EXPECT_DOUBLE_EQ(reg->interval(), 3.0);
  // A request that did not start must not stay marked as in flight, or every later send would be
  // refused as busy.
  EXPECT_FALSE(reg->request_in_flight());
  ASSERT_GE(err.size(), 1u);
  EXPECT_EQ(err[0],
            "ORVANE_SERVER_REGISTRY | request_start_failed | path=/api/games/realtime/server/heartbeat"
            " | error=8 | api=" +
                std::string(BASE));
  err.clear();
  EXPECT_EQ(reg->begin_drain(true), OrvaneError::CantConnect);
  // Two lines for one failure: the first from the shared request path, the second from the drain
  // itself. No heartbeat failure line is among them.
  EXPECT_EQ(err, (std::vector<std::string>{
                     "ORVANE_SERVER_REGISTRY | request_start_failed | path=/api/games/realtime/server/drain"
                     " | error=8 | api=" +
                         std::string(BASE),
                     "Dedicated-server drain update could not start: 8"}));
}

TEST_F(Registry, DrainReport) {
  int drains = 0;
  reg->drain_started.connect([&] { ++drains; });
  ASSERT_EQ(reg->begin_drain(), OrvaneError::Ok);
  EXPECT_EQ(drains, 1);
  ASSERT_EQ(log.posts.size(), 1u);
  EXPECT_EQ(log.posts[0].url, std::string(BASE) + "/api/games/realtime/server/drain");
  // The offline flag is the argument of begin_drain and is false by default.
  EXPECT_EQ(log.posts[0].body, R"({"server_id":"srv-7a","offline":false})");
  EXPECT_EQ(log.posts[0].header("X-OV-Realtime-Server"), "srv-7a");
  // A bad answer is logged with the website's text made safe; a good one is silent.
  answer_last(answer(409, R"({"error":"no\r\nsuch | server"})"));
  step(0.1);
  // Parsing turns the JSON escapes into a real carriage return and newline, and the log writes
  // them back as visible escapes, so the entry stays on one line.
  EXPECT_EQ(err, std::vector<std::string>{"ORVANE_SERVER_REGISTRY | request_failed | path=/api/games/realtime/server/"
                                          "drain | result=0 | http=409 | error=no\\r\\nsuch \\| server | api=" +
                                          std::string(BASE)});
  EXPECT_TRUE(failures.empty()) << "a drain answer is no heartbeat";
  ASSERT_EQ(reg->begin_drain(true), OrvaneError::Ok) << "a repeated call posts again";
  EXPECT_EQ(log.posts[1].body, R"({"server_id":"srv-7a","offline":true})");
  answer_last(answer(200, R"({"ok":true})"));
  step(0.1);
  EXPECT_EQ(err.size(), 1u);

  // While a heartbeat is in flight the drain is not reported; the next
  // heartbeat carries the status.
  ASSERT_EQ(reg->send_heartbeat(), OrvaneError::Ok);
  EXPECT_EQ(reg->begin_drain(), OrvaneError::Busy);
  // The signal fires on each call, including the one that ended as busy, so a listener has to cope
  // with repeats.
  EXPECT_EQ(drains, 3);
  EXPECT_EQ(log.posts.size(), 3u);
  // The status had changed with the first drain call, before this heartbeat was built, so the
  // website learns of the drain even when its own report is refused.
  EXPECT_EQ(log.posts[2].json()["status"], "draining");
  EXPECT_EQ(err.size(), 1u) << "a busy drain writes nothing";
}

// The platform client behind the seam refuses an address it cannot request
// at once, so the request is known not to have started.
TEST(RegistryTransport, AnAddressThatCannotBeRequestedDoesNotStart) {
  // Built with its default transport and outside any scene tree: a direct send_heartbeat() needs
  // neither the scripted transport nor a frame.
  OrvaneDedicatedServer reg;
  std::vector<std::string> err;
  reg.set_output([&](bool is_error, std::string_view line) {
    if (is_error) err.emplace_back(line);
  });
  Json o = Registry::options();
  o["registry_api_base_url"] = "ftp://website.test";
  reg.configure(o);
  std::vector<std::string> reasons;
  reg.registry_heartbeat_failed.connect([&](const std::string& r, int) { reasons.push_back(r); });
  // The refusal comes back from the call itself, and its error number 5 appears in both the
  // failure reason and the log line.
  EXPECT_EQ(reg.send_heartbeat(), OrvaneError::InvalidParameter);
  EXPECT_EQ(reasons, std::vector<std::string>{"heartbeat_request_start_5"});
  EXPECT_FALSE(reg.request_in_flight());
  ASSERT_FALSE(err.empty());
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the rest of the line open.
  EXPECT_EQ(err[0].rfind("ORVANE_SERVER_REGISTRY | request_start_failed | path=/api/games/realtime/server/heartbeat"
                         " | error=5 | api=ftp://website.test",
                         0),
            0u);
}

}  // namespace
