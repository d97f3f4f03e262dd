// The account client against a scripted website: configuration rules, the
// link file, secrets kept out of signals, stale answers, the end of polling
// and the approval page's address check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "sdk/orvane_account_client.h"
#include "tests/support/ScopedUserFolder.h"
#include "tests/sdk/cloud/ScriptedTransport.h"

namespace {

using cloud_test::ScriptedSite;
using engine::Json;

// Runs one client in a scene tree against a scripted website, with time that moves only when a
// test calls frames(). A typical test calls open(), then start_pairing(), lets enough frames pass
// for a poll, takes the request from site and answers it by hand. What the client reports ends up
// in events and failures.
struct AccountTest : ::testing::Test {
  engine::testing::ScopedUserFolder dir;  // the user folder for the whole test
  ScriptedSite site;
  engine::ManualClock clock{0, 1700000000.0};
  // Owns the client, so the raw pointer below is valid only while the node is in the tree. Being
  // declared after site and clock, the tree and its client are destroyed before both.
  engine::SceneTree tree{&clock};
  OrvaneAccountClient* client = nullptr;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> failures;

  // The factory is static and so shared by all clients. It has to be set before open() creates
  // one, and it is cleared afterwards because site dies with the test.
  void SetUp() override { OrvaneAccountClient::transport_factory = site.factory(); }
  void TearDown() override { OrvaneAccountClient::transport_factory = nullptr; }
  void open() {
    client = tree.root()->add_child(std::make_unique<OrvaneAccountClient>("Account"));
    // Both signals are connected before configure(), so nothing reported during configuration is
    // lost.
    client->link_state_changed.connect(
        [this](const std::string& s, const Json& p) { events.emplace_back(s, engine::dump_json(p)); });
    client->request_failed.connect([this](const std::string& m) { failures.push_back(m); });
    client->configure({{"api_base_url", "https://site.example/"},
                       {"game_key", " Tavrikon_Tide:Hunger.! "},
                       {"client_version", std::string(50, 'v')}});
  }
  void frames(int n, int ms = 100) {
    for (int i = 0; i < n; ++i) {
      // The clock moves before the frame runs, so the frame already sees the new time. With the
      // default step, 21 frames are 2.1 s, just past the 2 s between polls.
      clock.advance_ms(ms);
      tree.step_frame(ms / 1000.0);
    }
  }
  std::string link_file() const {
    std::ifstream in(dir.file("orvane-account-link.json"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void start_pairing() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(client->begin_pairing(), OrvaneError::Ok);
    auto p = site.take();
    ScriptedSite::answer(p, 200,
                         R"({"ok":true,"pair_code":"ABCD-EFGH","pair_secret":"s3cret-s3cret","approval_url":)"
                         R"("https://site.example/account/pair?code=ABCD-EFGH","expires_at":"2023-11-14T22:23:20Z"})");
  }
};

TEST_F(AccountTest, ConfigureNormalisesAndWritesAPrivateLinkFile) {
  open();
  EXPECT_EQ(client->api_base_url, "https://site.example");
  // The stricter key rule of the cloud save: "." and ":" go too.
  EXPECT_EQ(client->game_key, "tavrikon_tidehunger");
  // The 50 characters passed in are cut to 40.
  EXPECT_EQ(client->client_version.size(), 40u);
  // The prefix "device_" has 7 characters, which leaves 32 for the id itself.
  EXPECT_EQ(client->device_id.size(), 39u);
  EXPECT_EQ(client->device_id.rfind("device_", 0), 0u);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("orvane-account-link.json").c_str(), &st), 0);
  // Only the owner may read or write the file, because it will hold the access token.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(link_file().rfind(R"({"access_token":"","account":{},"approval_url":"","device_id":")", 0), 0u);
}

TEST_F(AccountTest, TheLinkFileIsNeverWrittenThroughASymbolicLink) {
  const std::string victim = dir.file("victim.txt");
  std::ofstream(victim) << "keep";
  // The link is planted before open(), since configuring the client is what writes the link file.
  ASSERT_EQ(::symlink(victim.c_str(), dir.file("orvane-account-link.json").c_str()), 0);
  open();
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
}

TEST_F(AccountTest, SecretsStayOutOfSignalsAndMessages) {
  open();
  start_pairing();
  ASSERT_EQ(events.back().first, "pending");
  frames(21);
  ASSERT_TRUE(site.waiting());
  auto poll = site.take();
  // The secret does belong in the poll's body; the checks below are about what the client tells
  // its listeners.
  EXPECT_NE(poll.body.find("s3cret-s3cret"), std::string::npos);
  // The website's error text repeats the secret, so passing it on unchanged in request_failed
  // would leak it.
  ScriptedSite::answer(poll, 500, R"({"ok":false,"error":"bad secret s3cret-s3cret"})");
  // 4.1 s instead of 2.1 s, because the wait grows after a failed poll.
  frames(41);
  auto linked = site.take();
  ScriptedSite::answer(linked, 200, R"({"ok":true,"state":"linked","access_token":"tok-tok-tok","account":{"id":42}})");
  ASSERT_TRUE(client->is_linked());
  EXPECT_EQ(events.back().first, "linked");
  for (const auto& [state, payload] : events) {
    EXPECT_EQ(payload.find("s3cret"), std::string::npos) << state;
    EXPECT_EQ(payload.find("tok-tok"), std::string::npos) << state;
  }
  for (const auto& m : failures) EXPECT_EQ(m.find("s3cret"), std::string::npos) << m;
  EXPECT_EQ(client->authorization_headers().back(), "Authorization: Bearer tok-tok-tok");
  EXPECT_NE(link_file().find("tok-tok-tok"), std::string::npos);
}

TEST_F(AccountTest, AnAnswerForACancelledOrReplacedPairingNeverLinks) {
  open();
  start_pairing();
  frames(21);
  auto poll = site.take();
  // The poll has already been taken from site, so its answer arrives for a pairing that no longer
  // exists.
  client->unlink_local();  // the player cancelled while the poll travelled
  ScriptedSite::answer(poll, 200, R"({"ok":true,"state":"linked","access_token":"late","account":{"id":1}})");
  EXPECT_FALSE(client->is_linked());
  // A poll answered for another code is not this pairing's answer either.
  start_pairing();
  frames(21);
  auto other = site.take();
  // The answer is complete and says "linked"; only its pair_code differs from "ABCD-EFGH", and
  // that alone must be enough to drop it.
  ScriptedSite::answer(other, 200,
                       R"({"ok":true,"pair_code":"ZZZZ-ZZZZ","state":"linked","access_token":"x","account":{"id":1}})");
  EXPECT_FALSE(client->is_linked());
}

TEST_F(AccountTest, FailedPollsBackOff) {
  open();
  start_pairing();
  int polls = 0;
  // Five minutes of a website that never answers well.
  for (int i = 0; i < 3000; ++i) {
    frames(1);
    while (site.waiting()) {
      auto p = site.take();
      ++polls;
      ScriptedSite::answer(p, 503, "not json");
    }
  }
  // Every 2 s would be 150 polls; backing off to 30 s makes far fewer.
  EXPECT_LT(polls, 20);
  // The lower bound makes sure that backing off does not turn into giving up.
  EXPECT_GT(polls, 5);
  EXPECT_TRUE(client->polling());
}

// The website's expiry (ten minutes after the website's own now) is its own
// affair: a device clock that is off either way neither ends the pairing
// early nor keeps it from hearing the final state, however long it takes.
TEST_F(AccountTest, OnlyTheWebsiteEndsAPairingWhateverTheDeviceClock) {
  const double website_now = 1700000000.0;
  open();
  for (const double offset : {11 * 60.0, -11 * 60.0}) {
    SCOPED_TRACE(offset);
    // Set before the pairing starts. With +11 minutes the device already believes the website's
    // expiry has passed; with -11 it lags behind it.
    clock.set_wall_clock(website_now + offset);
    // The first round ends with an "expired" event, which would fail the second round's check if
    // it stayed in the list.
    events.clear();
    start_pairing();
    int polls = 0;
    // Twenty minutes of "pending", longer than the website's expiry itself.
    for (int i = 0; i < 2400; ++i) {
      frames(1, 500);
      while (site.waiting()) {
        auto p = site.take();
        ++polls;
        ScriptedSite::answer(p, 200, R"({"ok":true,"state":"pending"})");
      }
    }
    // 2400 frames of 500 ms are 1200 s, room for about 600 polls at one every 2 s. More than 500
    // means that "pending" answers do not slow the polling down.
    EXPECT_GT(polls, 500);
    EXPECT_TRUE(client->polling());
    for (const auto& e : events) EXPECT_NE(e.first, "expired");
    frames(21);
    ASSERT_TRUE(site.waiting());
    auto last = site.take();
    ScriptedSite::answer(last, 200, R"({"ok":true,"state":"expired"})");
    EXPECT_FALSE(client->polling());
    EXPECT_EQ(events.back().first, "expired");
    EXPECT_FALSE(client->pair_code.empty());  // kept, so the next start hears the final state
  }
}

TEST_F(AccountTest, ResumesPollingFromTheLinkFile) {
  open();
  start_pairing();
  tree.root()->remove_child(client);
  auto again = std::make_unique<OrvaneAccountClient>("Again");
  // The new client is not configured by the test, so its pairing can only come from the link file.
  OrvaneAccountClient* resumed = tree.root()->add_child(std::move(again));
  EXPECT_EQ(resumed->pair_code, "ABCD-EFGH");
  // 0.2 s is far less than the 2 s interval: a resumed pairing polls at once.
  frames(2);
  EXPECT_TRUE(resumed->polling());
  EXPECT_TRUE(site.waiting());
}

TEST_F(AccountTest, ApprovalPagesOpenOnlyOnTheWebsitesOwnHttpsHost) {
  struct Case {
    const char* url;
    bool ok;
  };
  // The host must match as a whole, without regard to case, and the port counts too. Anything
  // before an "@" is user information, so the host in that case is the part after it, and an
  // address inside the query does not count.
  for (const Case& c :
       {Case{"https://site.example/account/pair?code=A", true}, Case{"https://SITE.example/x", true},
        Case{"http://site.example/x", false}, Case{"https://site.example.evil/x", false},
        Case{"https://site.example@evil.example/x", false}, Case{"https://evil.example/?https://site.example", false},
        Case{"https://site.example/x y", false}, Case{"javascript:alert(1)", false},
        Case{"https://site.example:444/x", false}}) {
    EXPECT_EQ(OrvaneAccountClient::is_own_https_url(c.url, "https://site.example"), c.ok) << c.url;
  }
}

TEST_F(AccountTest, RefusesToPairUnconfigured) {
  // open() is not used because it would configure the client.
  client = tree.root()->add_child(std::make_unique<OrvaneAccountClient>("Account"));
  client->request_failed.connect([this](const std::string& m) { failures.push_back(m); });
  EXPECT_EQ(client->begin_pairing(), OrvaneError::Unconfigured);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "Account link is not configured.");
}

}  // namespace
