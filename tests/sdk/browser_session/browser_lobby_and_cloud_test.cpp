// The lobby session and the cloud save in the browser build: their requests
// go through the page to the website's own origin with their marker headers,
// and answers of given-up requests are only swept up or dropped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "sdk/orvane_browser_account_client.h"
#include "sdk/orvane_cloud_save_client.h"
#include "sdk/orvane_lobby_session.h"
#include "sdk/orvane_web_session_transport.h"
#include "tests/support/ScopedUserFolder.h"
#include "tests/sdk/browser_session/StandInPage.h"

namespace {

using browser_test::StandInPage;
using engine::Json;

constexpr const char* KEY = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";

struct BrowserClientsTest : ::testing::Test {
  engine::testing::ScopedUserFolder dir;  // the user folder for the whole test
  // Declared before the tree and so destroyed after it: clients torn down with the tree still find
  // the page installed.
  StandInPage page;
  engine::ManualClock clock{0, 1700000000.0};
  engine::SceneTree tree{&clock};
  std::vector<std::string> status;

  void frames(int n, int ms = 100) {
    for (int i = 0; i < n; ++i) {
      clock.advance_ms(ms);
      tree.step_frame(ms / 1000.0);
    }
  }
  // The first request sent to a path that begins with `prefix`, taken out.
  std::optional<StandInPage::Sent> take(const std::string& prefix) {
    for (size_t i = 0; i < page.sent.size(); ++i) {
      // rfind with position 0 tests for a prefix without searching the rest of the path.
      if (page.sent[i].request.path.rfind(prefix, 0) == 0) {
        auto s = page.sent[i];
        page.sent.erase(page.sent.begin() + static_cast<long>(i));
        return s;
      }
    }
    // Tests also rely on the empty result to show that no such request was sent.
    return std::nullopt;
  }
  void sign_in() {
    auto check = take("/api/games/account/session");
    ASSERT_TRUE(check);
    page.answer(*check, 200, R"({"ok":true,"account":{"id":42,"display_name":"Reef"}})");
  }
  OrvaneLobbySession* lobby(bool sandbox = false) {
    auto made = std::make_unique<OrvaneLobbySession>();
    made->website_base_url = "https://site.example";
    made->sandbox = sandbox;
    auto* l = tree.root()->add_child(std::move(made));
    l->status_changed.connect([this](const std::string& s) { status.push_back(s); });
    l->configure(KEY, PROTOCOL, 4);
    frames(1);
    return l;
  }
};

TEST_F(BrowserClientsTest, LobbyRequestsGoThroughThePageWithTheGameMarker) {
  auto* l = lobby();
  sign_in();
  l->list_lobbies();
  auto list = take("/api/games/rooms/list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->request.method, "GET");
  EXPECT_EQ(list->request.path,
            "/api/games/rooms/list?game_key=tavrikon_tide_hunger&protocol_version=tavrikon_tide_hunger-rooms-v3");
  // Lobby requests carry the game key in a header of their own, unlike the account and save
  // requests, which use X-ORVANE-Engine-Web.
  EXPECT_EQ(list->request.header_name, "X-ORVANE-Game-Web");
  EXPECT_EQ(list->request.header_value, KEY);
  page.answer(*list, 200, R"({"ok":true,"lobbies":[]})");
  EXPECT_EQ(status.back(), OrvaneLobbySession::LISTED);

  l->create_lobby("code");
  auto create = take("/api/games/rooms/create");
  ASSERT_TRUE(create);
  const Json body = engine::parse_json(create->request.body_text).value_or(Json());
  EXPECT_EQ(body.value("visibility", ""), "code");
  EXPECT_EQ(body.value("game_key", ""), KEY);
  EXPECT_EQ(body.value("protocol_version", ""), PROTOCOL);
}

TEST_F(BrowserClientsTest, ALateCreateAnswerIsOnlySweptUpAndTheLobbyLeft) {
  auto* l = lobby();
  sign_in();
  l->create_lobby();
  auto create = take("/api/games/rooms/create");
  ASSERT_TRUE(create);
  // 201 frames of 100 ms are 20.1 s, enough for the session to give the request up.
  frames(201);
  EXPECT_EQ(status.back(), OrvaneLobbySession::TOO_LONG);
  EXPECT_EQ(l->late_web_requests(), 1u);
  // The recover task that the time-out queued goes out; the late answer then arrives.
  auto recover = take("/api/games/rooms/list?game_key=tavrikon_tide_hunger");
  ASSERT_TRUE(recover);
  EXPECT_EQ(recover->request.path.find("protocol_version"), std::string::npos);
  page.answer(*create, 200, R"({"ok":true,"lobby":{"lobby_id":"L1","room_code":"ABCD"}})");
  EXPECT_EQ(l->late_web_requests(), 0u);
  // The player was already told that the request took too long, so the late lobby is not entered.
  // Its id is used just to leave it.
  EXPECT_TRUE(l->current_lobby.empty());
  page.answer(*recover, 200, R"({"ok":true,"lobbies":[]})");
  auto leave = take("/api/games/rooms/leave");
  ASSERT_TRUE(leave);
  EXPECT_EQ(engine::parse_json(leave->request.body_text).value_or(Json()).value("lobby_id", ""), "L1");
  // A second delivery of the same late answer is dropped by the transport.
  page.answer(*create, 200, R"({"ok":true,"lobby":{"lobby_id":"L1","room_code":"ABCD"}})");
  EXPECT_FALSE(take("/api/games/rooms/leave"));
}

TEST_F(BrowserClientsTest, LateRequestsAreForgottenAfterTenMinutes) {
  auto* l = lobby();
  sign_in();
  l->create_lobby();
  auto create = take("/api/games/rooms/create");
  ASSERT_TRUE(create);
  frames(201);
  auto recover = take("/api/games/rooms/list?game_key=tavrikon_tide_hunger");
  ASSERT_TRUE(recover);
  page.answer(*recover, 200, R"({"ok":true,"lobbies":[]})");
  // 5950 frames are 595 s, so the late request is still held; 60 more bring it to 601 s, past ten
  // minutes. The time runs from the moment the request was given up: counted from its sending, it
  // would already stand at about 615 s here and be gone.
  frames(5950, 100);
  EXPECT_EQ(l->late_web_requests(), 1u);
  frames(60, 100);
  EXPECT_EQ(l->late_web_requests(), 0u);
  page.answer(*create, 200, R"({"ok":true,"lobby":{"lobby_id":"L9","room_code":"WXYZ"}})");
  EXPECT_FALSE(take("/api/games/rooms/leave"));
  EXPECT_FALSE(l->request_in_flight());
}

TEST_F(BrowserClientsTest, ARefusingPageSignInAndTheSandboxPrefix) {
  auto* l = lobby(true);
  // The session check is found under the plain path even with sandbox set; the lobby list below is
  // the one that carries the /SandBox prefix.
  sign_in();
  l->link_account();
  EXPECT_EQ(status.back(), OrvaneLobbySession::SIGN_IN_ON_WEBSITE);
  EXPECT_TRUE(take("/api/games/account/session"));  // the session is checked again
  l->list_lobbies();
  auto list = take("/SandBox/api/games/rooms/list?");
  ASSERT_TRUE(list);
  page.answer(*list, 200, R"({"ok":true,"lobbies":[]})");
  // The page now refuses each request on the spot, so the failure shows without stepping a frame.
  page.throws = true;
  l->list_lobbies();
  EXPECT_EQ(status.back(), OrvaneLobbySession::WEB_SESSION_UNAVAILABLE);
  EXPECT_FALSE(l->request_in_flight());
}

TEST_F(BrowserClientsTest, TheCloudSaveDownloadsThroughThePageOnceTheSessionIsConfirmed) {
  const std::string save = dir.file("tavrik_coastal_voyage.json");
  // The save is written before the account exists, so the cloud save finds it from the start. The
  // temporary stream closes at the end of the statement, which puts the data on disk.
  std::ofstream(save) << R"({"v":1})";
  auto* account = tree.root()->add_child(std::make_unique<OrvaneBrowserAccountClient>("CloudAccount"));
  account->configure({{"api_base_url", "https://site.example"}, {"game_key", KEY}});
  frames(2);
  // The test does not create this node: it appears under the root once the account client is
  // configured, and is looked up by its name.
  auto* cloud = dynamic_cast<OrvaneCloudSaveClient*>(
      tree.root()->find_child(OrvaneCloudSaveClient::NODE_NAME, engine::ChildSearch::Children));
  ASSERT_NE(cloud, nullptr);
  EXPECT_EQ(cloud->get_status(), "Device save available \xC2\xB7 checking account connection");
  // No answer: the cloud save asks again only after 20 s.
  auto first = take("/api/games/account/session");
  ASSERT_TRUE(first);
  // With the 2 frames above this makes 16.2 s, too early for a second question; the 45 frames that
  // follow bring it to 20.7 s, past the 20 s wait.
  frames(160);  // the account's own check timed out at 15 s
  EXPECT_FALSE(take("/api/games/account/session"));
  frames(45);
  auto second = take("/api/games/account/session");
  ASSERT_TRUE(second);
  page.answer(*second, 200, R"({"ok":true,"account":{"id":42}})");
  frames(12);
  auto download = take("/api/games/save/download");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->request.header_name, "X-ORVANE-Engine-Web");
  const Json body = engine::parse_json(download->request.body_text).value_or(Json());
  // The download names the account that the second answer confirmed, 42.
  EXPECT_EQ(body.value("expected_account_id", 0), 42);
  // A 401 asks the website about the session again.
  page.answer(*download, 401, R"({"ok":false,"error":"Sign in"})");
  EXPECT_EQ(cloud->get_status(), "Cloud save needs your account connection");
  EXPECT_TRUE(take("/api/games/account/session"));
}

}  // namespace
