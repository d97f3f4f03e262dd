// The lobby session on answers that the local services never give: the test
// holds every request and answers it by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>

#include "engine/core/SceneTree.h"
#include "game/online/TavrikLobbySession.h"
#include "sdk/orvane_account_client.h"
#include "tests/support/ScopedUserFolder.h"

using engine::Json;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";

// Only the sending is replaced, so the session's own handling of replies, timing and state is what
// runs in these tests.
class HeldLobby final : public tavrik::TavrikLobbySession {
 public:
  struct Held {
    engine::HttpRequest request;
    engine::HttpClient::Callback done;
  };
  std::deque<Held> held;

  // Answers the oldest request. The entry leaves the queue before its callback runs, because the
  // callback may send the next request and so push to held while it works.
  void answer(int status, const Json& body) {
    ASSERT_FALSE(held.empty());
    Held h = std::move(held.front());
    held.pop_front();
    engine::HttpResponse r;
    // ok tells that a reply came at all, so it is true even for a 404; status and body carry the
    // refusal.
    r.ok = true;
    r.status = status;
    r.body = body.dump();
    h.done(r);
  }

 protected:
  std::shared_ptr<engine::HttpCall> _http_send(engine::HttpRequest r, engine::HttpClient::Callback done) override {
    held.push_back({std::move(r), std::move(done)});
    // Nothing was really sent, so there is no call to hand back; the reply comes through done
    // alone.
    return nullptr;
  }
};

struct LobbyAnswers : ::testing::Test {
  std::string dir;
  // Declared before the tree: the user folder outlasts whatever writes to it.
  std::optional<engine::testing::ScopedUserFolder> user;
  engine::SceneTree tree;
  HeldLobby* session = nullptr;
  std::vector<std::string> statuses;
  std::vector<Json> lobbies;

  void SetUp() override {
    user.emplace("tavrik_lobby_answers");
    dir = user->path();
    ASSERT_FALSE(dir.empty());
    auto made = std::make_unique<HeldLobby>();
    made->website_base_url = "https://website.test";
    session = tree.root()->add_child(std::move(made));
    session->account->device_id = "device_test";
    // A token set by hand makes the account linked, so creating and joining go straight to their
    // requests.
    session->account->access_token = "token_test";
    session->configure(GAME, PROTOCOL, 4);
    session->status_changed.connect([this](const std::string& t) { statuses.push_back(t); });
    session->lobby_changed.connect([this](const Json& l) { lobbies.push_back(l); });
  }
  void enter_lobby() {
    session->create_lobby();
    // The first answer goes to the creation and the second to the server allocation, so their
    // order matters.
    session->answer(200, {{"ok", true}, {"lobby", {{"lobby_id", "lob_1"}, {"room_code", "ABCD12"}}}});
    session->answer(200, {{"ok", true},
                          {"allocation_id", "alloc_1"},
                          {"allocation_token", "atok_1"},
                          {"server", {{"protocol_version", PROTOCOL}, {"endpoint", "enet://127.0.0.1:7777"}}},
                          {"ticket", {{"ticket", "tkt"}}}});
    ASSERT_EQ(session->current_lobby["lobby_id"], "lob_1");
  }
};

TEST_F(LobbyAnswers, AFailureWithoutAnErrorTextStillGivesASentence) {
  // 299 letters and two characters of two bytes each: 301 characters in 303 bytes. The expected
  // sentence keeps 300 characters, 301 bytes, so the limit counts characters. A cut after 300
  // bytes would split the first of the two and leave broken UTF-8.
  const std::string long_text = std::string(299, 'a') + "\xC3\xA9\xC3\xA9";
  struct Case {
    Json error;
    std::string sentence;
  };
  for (const Case& c : {Case{"", OrvaneLobbySession::UNREACHABLE}, Case{nullptr, OrvaneLobbySession::UNREACHABLE},
                        Case{"No room has that code.", "No room has that code."},
                        Case{long_text, std::string(299, 'a') + "\xC3\xA9"}}) {
    statuses.clear();
    session->join_lobby("abcd12");
    session->answer(404, {{"ok", false}, {"error", c.error}});
    ASSERT_EQ(statuses.size(), 1u) << c.error.dump();
    EXPECT_EQ(statuses.front(), c.sentence) << c.error.dump();
    EXPECT_FALSE(session->active());
  }
}

TEST_F(LobbyAnswers, AHeartbeatRecordOfAnotherLobbyKeepsTheHeldOne) {
  enter_lobby();
  // Another id, no id and an id that is a number: none of them equals the held lob_1, so no record
  // may replace it or reach lobby_changed.
  for (const Json& record : {Json{{"lobby_id", "lob_other"}, {"room_code", "ZZZZ99"}}, Json{{"room_code", "ZZZZ99"}},
                             Json{{"lobby_id", 5}}}) {
    lobbies.clear();
    // One step as long as the whole interval makes the heartbeat due at once.
    session->process(OrvaneLobbySession::HEARTBEAT_SECONDS);
    ASSERT_EQ(session->operation(), "heartbeat");
    session->answer(200, {{"ok", true}, {"lobby", record}});
    EXPECT_TRUE(lobbies.empty()) << record.dump();
    EXPECT_EQ(session->current_lobby["lobby_id"], "lob_1") << record.dump();
  }
  // A refresh of the held lobby is taken and shown.
  const Json refreshed = {{"lobby_id", "lob_1"}, {"room_code", "ABCD12"}, {"player_count", 2}};
  session->process(OrvaneLobbySession::HEARTBEAT_SECONDS);
  session->answer(200, {{"ok", true}, {"lobby", refreshed}});
  ASSERT_EQ(lobbies.size(), 1u);
  EXPECT_EQ(session->current_lobby, refreshed);
  // Leaving still names the lobby that the website holds.
  session->cancel();
  // One request goes out ahead of the leave; answering it lets the leave follow and become the
  // front of the queue.
  session->answer(200, {{"ok", true}});
  ASSERT_EQ(session->operation(), "leave");
  EXPECT_EQ(engine::parse_json(session->held.front().request.body).value_or(Json())["lobby_id"], "lob_1");
}

}  // namespace
