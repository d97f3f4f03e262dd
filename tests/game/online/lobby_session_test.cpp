// The game's lobby session against the real local website services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/core/SceneTree.h"
#include "game/online/TavrikLobbySession.h"
#include "sdk/orvane_account_client.h"
#include "services/LocalWebsiteServices.h"
#include "services/RoomRoutes.h"
#include "tests/support/ScopedUserFolder.h"

using engine::Json;
using namespace tavrik;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";

struct Lobby : ::testing::Test {
  std::string dir;
  // Declared before the tree: the user folder outlasts whatever writes to it.
  std::optional<engine::testing::ScopedUserFolder> user;
  services::LocalWebsiteServices web;
  engine::SceneTree tree;
  TavrikLobbySession* session = nullptr;
  std::vector<std::string> statuses;
  std::vector<Json> lists, lobbies, admissions;

  void SetUp() override {
    user.emplace("tavrik_lobby");
    dir = user->path();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(web.start(services::LocalServicesOptions{}));
  }
  void TearDown() override {
    if (session) session->queue_free();
    tree.step_frame(0.0);
  }
  TavrikLobbySession* make(const std::string& token, const std::string& name = "Lobby") {
    auto s = std::make_unique<TavrikLobbySession>();
    s->set_name(name);
    s->website_base_url = web.base_url();
    auto* raw = tree.root()->add_child(std::move(s));
    if (!token.empty()) raw->account->access_token = token;
    raw->configure(GAME, PROTOCOL, 4);
    raw->status_changed.connect([this](const std::string& t) { statuses.push_back(t); });
    raw->lobbies_received.connect([this](const Json& l) { lists.push_back(l); });
    raw->lobby_changed.connect([this](const Json& l) { lobbies.push_back(l); });
    raw->admission_ready.connect([this](const Json& a) { admissions.push_back(a); });
    return raw;
  }
  bool pump(const std::function<bool()>& done, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      web.poll(1);
      tree.step_frame(0.005);
      if (done()) return true;
    }
    return false;
  }
  void idle(TavrikLobbySession* s) {
    ASSERT_TRUE(pump([&] { return !s->request_in_flight() && s->cleanup_pending() == 0; }));
  }
};

TEST_F(Lobby, CreateAllocatesAndCancelReleasesAndLeaves) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  session = make(ana);
  session->set_mode("pvp");
  session->create_lobby("code");
  EXPECT_TRUE(session->active());
  session->list_lobbies();  // one wish at a time
  EXPECT_EQ(statuses.back(), OrvaneLobbySession::BUSY);
  ASSERT_TRUE(pump([&] { return !lobbies.empty(); }));
  const std::string id = lobbies.front()["lobby_id"];
  const auto* stored = web.rooms()->lobby(id);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->mode, "pvp");
  EXPECT_EQ(stored->visibility, "code");
  EXPECT_EQ(stored->members[0].device_id, session->account->device_id);
  // No room server is online: the allocation fails, and what is held is left.
  EXPECT_TRUE(admissions.empty());
  idle(session);
  EXPECT_EQ(web.rooms()->lobby(id), nullptr);
  EXPECT_TRUE(lobbies.back().empty());
  EXPECT_FALSE(session->active());
}

TEST_F(Lobby, ARefusedAccountForgetsTheLinkAndEndsTheWishButARefusedLeaveKeepsIt) {
  session = make("stale-token");
  session->create_lobby();
  idle(session);
  EXPECT_EQ(statuses.back(), "Sign in with your account to play online.") << "the website's own sentence";
  EXPECT_TRUE(session->account->access_token.empty());
  EXPECT_FALSE(session->account->is_linked());
  EXPECT_FALSE(session->active());
  EXPECT_FALSE(tree.paused());
  session->queue_free();
  tree.step_frame(0.0);

  // A lobby held when the game stopped, left at the next start with a token
  // the website no longer takes: the refused leave unlinks nothing.
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  TavrikLobbySession* before = make(ana, "BeforeCrash");
  before->create_lobby();
  ASSERT_TRUE(pump([&] { return !before->current_lobby.empty(); }));
  const std::string held = before->current_lobby["lobby_id"];
  tree.root()->remove_child(before).reset();  // gone without a leave
  ASSERT_GT(web.revoke_account_tokens(11), 0);
  statuses.clear();
  session = make(ana, "AfterRestart");
  idle(session);
  EXPECT_EQ(statuses.back(), "Sign in with your account to play online.");
  EXPECT_TRUE(session->account->is_linked());
  EXPECT_EQ(session->account->access_token, ana);
  EXPECT_NE(web.rooms()->lobby(held), nullptr);
}

TEST_F(Lobby, AnswersThatCameAfterTheWishWasGivenUpAreDropped) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  const std::string ben = *web.issue_account_token(12, "Ben", GAME);
  services::HttpRequest r;
  r.method = "POST";
  r.path = "/api/games/rooms/create";
  r.headers["authorization"] = "Bearer " + ana;
  r.body = Json{{"game_key", GAME}, {"protocol_version", PROTOCOL}, {"max_players", 4}, {"mode", "pve"}}.dump();
  const Json created = *engine::parse_json(web.handle(r).body);
  const std::string code = created["lobby"]["room_code"];
  const std::string lobby_id = created["lobby"]["lobby_id"];

  session = make(ben);
  // A list given up before its answer: nothing reaches the panel.
  session->list_lobbies();
  session->cancel();
  idle(session);
  EXPECT_TRUE(lists.empty());
  // A join given up before its answer: the lobby is never shown and is left again.
  session->join_lobby("  " + code + " ");
  session->cancel();
  idle(session);
  EXPECT_TRUE(lobbies.empty());
  EXPECT_EQ(web.rooms()->lobby(lobby_id)->members.size(), 1u);
  // A blank code sends nothing.
  session->join_lobby("   ");
  EXPECT_EQ(statuses.back(), "Enter your friend's room code.");
  EXPECT_FALSE(session->active());
}

TEST_F(Lobby, ARestartLeavesOnlyTheLobbiesThisDeviceHeld) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  // Another device of the same account hosts a lobby of its own.
  TavrikLobbySession* other = make(ana, "OtherDevice");
  other->account->device_id = "device_other";
  other->create_lobby();
  ASSERT_TRUE(pump([&] { return !other->current_lobby.empty(); }));
  const std::string theirs = other->current_lobby["lobby_id"];
  other->set_process_mode(engine::ProcessMode::Pausable);
  tree.root()->remove_child(other).reset();  // that device goes on elsewhere; its lobby stays

  // This device holds a lobby and then dies without leaving it.
  std::filesystem::remove(std::filesystem::path(dir) / OrvaneLobbySession::CLAIMS_FILE);
  TavrikLobbySession* before = make(ana, "BeforeCrash");
  before->create_lobby();
  ASSERT_TRUE(pump([&] { return !before->current_lobby.empty(); }));
  const std::string mine = before->current_lobby["lobby_id"];
  tree.root()->remove_child(before).reset();  // gone without a leave
  ASSERT_EQ(web.rooms()->lobbies_of(11).size(), 2u);

  session = make(ana, "AfterRestart");
  idle(session);
  EXPECT_EQ(web.rooms()->lobby(mine), nullptr);
  EXPECT_NE(web.rooms()->lobby(theirs), nullptr);
}

}  // namespace
