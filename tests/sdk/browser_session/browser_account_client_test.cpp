// The browser account client: the website session check through the page,
// its answers, its deadline, and the native build where it is the plain
// pairing client.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "sdk/orvane_browser_account_client.h"
#include "sdk/orvane_web_session_transport.h"
#include "tests/support/ScopedUserFolder.h"
#include "tests/sdk/browser_session/StandInPage.h"
#include "tests/sdk/cloud/ScriptedTransport.h"

namespace {

using browser_test::StandInPage;
using engine::Json;

// Drives the account client inside a scene tree whose clock moves just when frames() is called,
// and collects its signals in one list so that their order can be compared. A test that declares a
// StandInPage before open() gets the browser branch, where requests land in the page's list and
// the test answers them by hand. Without one, the client takes the native branch and talks to a
// scripted site. Page answers reach the client within the call, but the first check needs a frame
// to go out.
struct BrowserAccountTest : ::testing::Test {
  engine::testing::ScopedUserFolder dir;  // the user folder for the whole test
  engine::ManualClock clock{0, 1700000000.0};
  engine::SceneTree tree{&clock};
  OrvaneBrowserAccountClient* client = nullptr;
  std::vector<std::string> events;  // link states, "account_linked" and "failed: ..." in order

  // The signals are connected before configure, so the events it causes are recorded too. The
  // default base ends in a slash, yet the expected request paths hold no double slash.
  void open(const std::string& base = "https://site.example/") {
    client = tree.root()->add_child(std::make_unique<OrvaneBrowserAccountClient>("Account"));
    client->link_state_changed.connect([this](const std::string& s, const Json&) { events.push_back(s); });
    client->account_linked.connect([this](const Json&) { events.push_back("account_linked"); });
    client->request_failed.connect([this](const std::string& m) { events.push_back("failed: " + m); });
    client->configure({{"api_base_url", base}, {"game_key", "tavrikon_tide_hunger"}, {"client_version", "0.1.0"}});
  }
  // The clock moves before the frame and by the same amount, so 10 default frames are one second
  // by either measure.
  void frames(int n, int ms = 100) {
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(ms);
      tree.step_frame(ms / 1000.0);
    }
  }
  bool link_file_exists() const { return std::filesystem::exists(dir.file("orvane-account-link.json")); }
};

TEST_F(BrowserAccountTest, ConfigureChecksTheWebsiteSessionAndLinksWithoutAFile) {
  StandInPage page;
  open();
  EXPECT_TRUE(page.sent.empty());  // the check waits for the end of the frame
  frames(1);
  ASSERT_EQ(page.sent.size(), 1u);
  const auto check = page.take();
  EXPECT_EQ(check.request.method, "POST");
  EXPECT_EQ(check.request.path, "/api/games/account/session");
  EXPECT_EQ(check.request.header_name, "X-ORVANE-Engine-Web");
  EXPECT_EQ(check.request.header_value, "1");
  const Json body = engine::parse_json(check.request.body_text).value_or(Json());
  EXPECT_EQ(body.value("game_key", ""), "tavrikon_tide_hunger");
  EXPECT_EQ(body.value("client_version", ""), "0.1.0");
  EXPECT_EQ(body.value("device_id", "").size(), 39u);
  EXPECT_EQ(events, std::vector<std::string>{"requesting"});
  EXPECT_FALSE(client->is_linked());

  page.answer(check, 200, R"({"ok":true,"account":{"id":7,"display_name":"Reef"}})");
  // The order is part of the check: account_linked is raised before the state becomes linked.
  EXPECT_EQ(events, (std::vector<std::string>{"requesting", "account_linked", "linked"}));
  EXPECT_TRUE(client->is_linked());
  EXPECT_TRUE(client->uses_browser_session());
  EXPECT_EQ(client->account.value("id", 0), 7);
  // The website session stands in for a token here, so there is no token to hold, no Authorization
  // header to send and no link file to write.
  EXPECT_TRUE(client->access_token.empty());
  EXPECT_FALSE(link_file_exists());
  for (const auto& h : client->authorization_headers()) EXPECT_EQ(h.find("Authorization"), std::string::npos);

  client->unlink_local();
  EXPECT_EQ(events.back(), "unlinked");
  EXPECT_FALSE(client->is_linked());
  EXPECT_FALSE(link_file_exists());
}

TEST_F(BrowserAccountTest, SessionAnswersDecideBetweenLinkedSignInNeededAndAFailure) {
  struct Case {
    double status;
    std::string body, error;
    std::vector<std::string> want;  // after "requesting"
  };
  // A 200 links the account only with ok true and a usable account object: an empty object or the
  // string "7" counts as not signed in, just like 401 and 403. A 500 is a failure even though its
  // body looks like a valid account, and so is status 0 with a network error.
  const std::vector<Case> cases = {
      {200, R"({"ok":true,"account":{}})", "", {"session_required"}},
      {200, R"({"ok":true,"account":"7"})", "", {"session_required"}},
      {200, R"({"ok":false})", "", {"session_required"}},
      {401, R"({"ok":false,"error":"Sign in"})", "", {"session_required"}},
      {403, "", "", {"session_required"}},
      {500,
       R"({"ok":true,"account":{"id":1}})",
       "",
       {"failed: " + std::string(OrvaneBrowserAccountClient::CHECK_FAILED)}},
      {0, "{}", "Failed to fetch", {"failed: " + std::string(OrvaneBrowserAccountClient::CHECK_FAILED)}},
  };
  StandInPage page;
  open();
  frames(1);
  // Each round needs one open check. The first comes from configure, the later ones from the
  // refresh at the end of the round before. Clearing the events also drops the "requesting" that
  // came with the check, so want lists what the answer alone caused.
  for (const Case& c : cases) {
    ASSERT_EQ(page.sent.size(), 1u) << c.body;
    events.clear();
    page.answer(page.take(), c.status, c.body, c.error);
    EXPECT_EQ(events, c.want) << c.status << " " << c.body;
    EXPECT_FALSE(client->is_linked()) << c.body;
    EXPECT_TRUE(client->account.empty());
    client->refresh_browser_session();
  }
}

TEST_F(BrowserAccountTest, ACheckPastItsDeadlineIsForgottenAndItsLateAnswerIgnored) {
  StandInPage page;
  open();
  frames(1);
  const auto check = page.take();
  client->refresh_browser_session();  // one check at a time
  EXPECT_TRUE(page.sent.empty());
  // The check went out in the first frame. Another 149 frames of 100 ms make 14.9 s, still within
  // the deadline; one more reaches 15 s and ends it.
  frames(149);
  EXPECT_TRUE(client->session_check_in_flight());
  frames(1);
  EXPECT_FALSE(client->session_check_in_flight());
  EXPECT_EQ(events.back(), "failed: " + std::string(OrvaneBrowserAccountClient::CHECK_TIMED_OUT));
  events.clear();
  page.answer(check, 200, R"({"ok":true,"account":{"id":7}})");
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(client->is_linked());
}

TEST_F(BrowserAccountTest, AnUnlinkForgetsTheCheckInFlight) {
  StandInPage page;
  open();
  frames(1);
  const auto check = page.take();
  client->unlink_local();
  // Clears what the unlink itself reported, so an event found below could come from the late
  // answer alone.
  events.clear();
  page.answer(check, 200, R"({"ok":true,"account":{"id":7}})");
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(client->is_linked());
}

TEST_F(BrowserAccountTest, PairingBecomesASessionCheckAndASandboxSiteUsesItsPrefix) {
  StandInPage page;
  open("https://site.example/SandBox/");
  frames(1);
  ASSERT_EQ(page.sent.size(), 1u);
  EXPECT_EQ(page.take().request.path, "/SandBox/api/games/account/session");
  // 151 frames are 15.1 s. The wait is needed because a check still in flight would keep
  // begin_pairing from sending a new one.
  frames(151);  // the first check times out
  EXPECT_EQ(client->begin_pairing(), OrvaneError::Ok);
  ASSERT_EQ(page.sent.size(), 1u);
  EXPECT_TRUE(client->pair_code.empty());
}

TEST_F(BrowserAccountTest, WithoutAUsablePageTheCheckFailsWithASentence) {
  StandInPage page;
  page.has_object = false;
  open();
  frames(1);
  // The check fails (the cloud save, bound at the same time, asks once too);
  // no link state changes.
  ASSERT_FALSE(events.empty());
  for (const auto& e : events) EXPECT_EQ(e, "failed: " + std::string(OrvaneBrowserAccountClient::CHECK_FAILED));
  // A request the page would not take ends the check at once instead of leaving it open until the
  // deadline.
  EXPECT_FALSE(client->session_check_in_flight());
}

TEST_F(BrowserAccountTest, OutsideTheBrowserItPairsAndKeepsItsLinkFileAsThePlainClient) {
  cloud_test::ScriptedSite site;
  // The factory is static and shared by all account clients, so it is set before open() and reset
  // at the end, before the site it refers to goes away.
  OrvaneAccountClient::transport_factory = site.factory();
  open();
  frames(1);
  EXPECT_EQ(client->page_transport(), nullptr);
  EXPECT_TRUE(link_file_exists());
  ASSERT_EQ(client->begin_pairing(), OrvaneError::Ok);
  ASSERT_TRUE(site.waiting());
  auto start = site.take();
  EXPECT_EQ(start.url, "https://site.example/api/games/account/pair/start");
  cloud_test::ScriptedSite::answer(start, 200,
                                   R"({"ok":true,"pair_code":"ABCD-EFGH","pair_secret":"s3cret-s3cret",)"
                                   R"("approval_url":"https://site.example/account/pair","expires_at":""})");
  EXPECT_EQ(client->pair_code, "ABCD-EFGH");
  EXPECT_TRUE(client->polling());
  EXPECT_FALSE(client->uses_browser_session());
  client->refresh_browser_session();  // nothing natively
  EXPECT_EQ(events, (std::vector<std::string>{"requesting", "pending"}));
  OrvaneAccountClient::transport_factory = nullptr;
}

}  // namespace
