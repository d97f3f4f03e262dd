// The package's default "Rooms" panel on the recording canvas, built by the
// package's own room session and driving its plain lobby session against the
// real local website services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/UiWindow.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/online/TavrikRoomSession.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_lobby_session.h"
#include "sdk/orvane_managed_lobby_panel.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_room_session.h"
#include "services/LocalWebsiteServices.h"
#include "services/RoomRoutes.h"
#include "tests/support/ScopedUserFolder.h"

using engine::Json;
using engine::ui::Button;
using engine::ui::Label;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";

void collect(const engine::Node* n, std::vector<std::string>& out) {
  for (const auto& c : n->children()) {
    auto* ctl = dynamic_cast<const engine::ui::Control*>(c.get());
    if (ctl && !ctl->is_visible()) continue;
    if (auto* l = dynamic_cast<const Label*>(c.get()); l && !l->text().empty()) out.push_back(l->text());
    if (auto* b = dynamic_cast<const Button*>(c.get()); b && !b->text().empty()) out.push_back(b->text());
    collect(c.get(), out);
  }
}
std::vector<std::string> texts(const engine::Node* n) {
  std::vector<std::string> all;
  collect(n, all);
  return all;
}
std::vector<std::string> row_texts(const OrvaneManagedLobbyPanel* p) { return texts(p->room_list); }

// A room server that the test scripts: what arrives, and what went out.
struct Wire {
  OrvaneRoomTransport::State state = OrvaneRoomTransport::State::Connecting;
  std::deque<std::string> inbox;
  std::vector<Json> sent;
};
class ScriptedTransport : public OrvaneRoomTransport {
 public:
  explicit ScriptedTransport(Wire& w) : w_(w) {}
  bool open(const std::string&, int) override { return true; }
  void poll() override {}
  State state() const override { return w_.state; }
  bool get_packet(int64_t& peer, std::string& data) override {
    if (w_.inbox.empty()) return false;
    peer = 1;
    data = w_.inbox.front();
    w_.inbox.pop_front();
    return true;
  }
  bool send(std::string_view data) override {
    w_.sent.push_back(*OrvaneRoomProtocol::parse_packet(data));
    return true;
  }
  void close() override { w_.state = State::Disconnected; }

 private:
  Wire& w_;
};

// The package's room session, with its lobby session pointed at the local
// services; the panel is the one the package makes.
struct LocalRoomSession : OrvaneRoomSession {
  std::string base;
  LocalRoomSession(OrvaneRoomSessionSettings s, std::string website)
      : OrvaneRoomSession(std::move(s)), base(std::move(website)) {}
  std::unique_ptr<OrvaneLobbySession> _make_lobby_session() override {
    auto s = std::make_unique<OrvaneLobbySession>();
    s->website_base_url = base;
    return s;
  }
};

struct RoomsPanel : ::testing::Test {
  std::string dir;
  // Declared before the tree: the user folder outlasts whatever writes to it.
  std::optional<engine::testing::ScopedUserFolder> user;
  tavrik::services::LocalWebsiteServices web;
  engine::ManualClock clock;
  engine::SceneTree tree{&clock};
  engine::ui::UiWindow window{tree};
  Wire wire;
  LocalRoomSession* room = nullptr;
  OrvaneLobbySession* session = nullptr;
  OrvaneManagedLobbyPanel* panel = nullptr;
  std::vector<std::string> statuses;
  int leaving = 0, closed = 0, ended = 0;

  void SetUp() override {
    user.emplace("orvane_rooms_panel");
    dir = user->path();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(web.start(tavrik::services::LocalServicesOptions{}));
    window.set_window_size(1280, 720);
  }
  // The room session with its lobby session and panel; linked when a token is given.
  void make(const std::string& token) {
    OrvaneRoomSessionSettings s;
    s.game_key = GAME;
    room = tree.root()->add_child(std::make_unique<LocalRoomSession>(s, web.base_url()));
    room->transport_factory = [this] { return std::make_unique<ScriptedTransport>(wire); };
    session = room->managed;
    ASSERT_NE(session, nullptr);
    panel = dynamic_cast<OrvaneManagedLobbyPanel*>(room->panel_port);
    ASSERT_NE(panel, nullptr);
    if (!token.empty()) session->account->access_token = token;
    session->status_changed.connect([this](const std::string& t) { statuses.push_back(t); });
    panel->leaving.connect([this] { ++leaving; });
    panel->closed.connect([this] { ++closed; });
    room->session_ended.connect([this] { ++ended; });
    frame();
  }
  void frame(double dt = 1.0 / 60.0) {
    tree.step_frame(dt);
    window.layout_now();
  }
  bool pump(const std::function<bool()>& done, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      web.poll(1);
      frame();
      if (done()) return true;
    }
    return false;
  }
  void idle() {
    ASSERT_TRUE(pump([&] { return !session->request_in_flight() && session->cleanup_pending() == 0; }));
  }
  void press(Button* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->is_disabled()) << b->name();
    b->pressed.emit();
    frame();
  }
  void click(engine::Vec2 at) {
    tree.push_input(engine::InputEvent(engine::MouseButtonEvent{engine::MouseButton::Left, true, false, at}));
    tree.push_input(engine::InputEvent(engine::MouseButtonEvent{engine::MouseButton::Left, false, false, at}));
    frame();
  }
  // A lobby made on the website by another player, as its create answer.
  Json website_lobby(const std::string& token, const std::string& visibility = "public") {
    tavrik::services::HttpRequest r;
    r.method = "POST";
    r.path = "/api/games/rooms/create";
    r.headers["authorization"] = "Bearer " + token;
    r.body =
        Json{{"game_key", GAME}, {"protocol_version", PROTOCOL}, {"max_players", 4}, {"visibility", visibility}}.dump();
    return engine::parse_json(web.handle(r).body).value_or(Json::object())["lobby"];
  }
  std::string status() const { return panel->status_label->text(); }
};

TEST_F(RoomsPanel, BuildsTheToggleAndAClosedCardWithEveryControl) {
  make(*web.issue_account_token(11, "Ana", GAME));
  EXPECT_EQ(panel->parent(), room);
  EXPECT_EQ(panel->session, session);
  EXPECT_EQ(panel->_layer->layer(), 90);
  EXPECT_EQ(panel->process_mode(), engine::ProcessMode::Always);
  EXPECT_EQ(panel->toggle->text(), "Rooms");
  EXPECT_EQ(panel->toggle->global_rect().position(), (engine::Vec2{12, 12}));
  EXPECT_GE(panel->toggle->size().x, 100);
  EXPECT_GE(panel->toggle->size().y, 42);
  EXPECT_FALSE(panel->is_open());
  EXPECT_FALSE(session->request_in_flight());

  panel->show_panel();
  frame();
  ASSERT_TRUE(panel->is_open());
  EXPECT_TRUE(panel->toggle->is_visible());  // the toggle stays
  const auto card = panel->card->global_rect();
  EXPECT_EQ(card.position(), (engine::Vec2{12, 62}));
  EXPECT_EQ(card.w, 460);
  EXPECT_GE(card.h, 380);
  EXPECT_LE(card.y + card.h, 720);
  EXPECT_EQ(panel->_title->text(), "Play together");
  EXPECT_EQ(panel->_title->font_size(), 24);
  EXPECT_EQ(panel->room_label->text(), "Create a room or join your friends.");
  EXPECT_EQ(panel->status_label->text(), "Use your ORVANE account to play online.");
  EXPECT_EQ(panel->code->placeholder(), "Room code");
  EXPECT_EQ(panel->private_room->text(), "Invite only");
  EXPECT_FALSE(panel->private_room->is_pressed());
  EXPECT_GE(panel->_list_scroll->size().y, 110);
  // Every button shows, in order, none is disabled and each is at least 40 px high.
  const std::vector<Button*> buttons = {panel->_create,    panel->_refresh,   panel->_join,
                                        panel->_link,      panel->_open_link, panel->_copy_link,
                                        panel->_copy_room, panel->_leave,     panel->_close};
  const std::vector<std::string> words = {"Create room",    "Refresh",           "Join",
                                          "Link account",   "Open account link", "Copy link code",
                                          "Copy room code", "Leave room",        "Close"};
  for (size_t i = 0; i < buttons.size(); ++i) {
    ASSERT_NE(buttons[i], nullptr);
    EXPECT_EQ(buttons[i]->text(), words[i]);
    EXPECT_TRUE(buttons[i]->is_visible_in_tree()) << words[i];
    EXPECT_FALSE(buttons[i]->is_disabled()) << words[i];
    EXPECT_GE(buttons[i]->size().y, 40) << words[i];
    const auto r = buttons[i]->global_rect();
    EXPECT_TRUE(r.x >= card.x && r.x + r.w <= card.x + card.w) << words[i] << " leaves the card";
  }
  // Opening asked for the public list; Close hides the card and says so.
  EXPECT_EQ(session->operation(), "list");
  press(panel->_close);
  EXPECT_FALSE(panel->is_open());
  EXPECT_EQ(closed, 1);
  // The toggle opens and closes it.
  idle();
  press(panel->toggle);
  EXPECT_TRUE(panel->is_open());
  press(panel->toggle);
  EXPECT_FALSE(panel->is_open());
  EXPECT_EQ(closed, 2);
}

TEST_F(RoomsPanel, TheCardIsSizedFromTheVisibleWidth) {
  for (auto [visible, width] : std::vector<std::pair<double, double>>{{200, 260}, {400, 376}, {1000, 460}, {1280, 460}})
    EXPECT_EQ(OrvaneManagedLobbyPanel::card_width(visible), width) << visible;
  make(*web.issue_account_token(11, "Ana", GAME));
  panel->show_panel();
  for (auto [w, h, width] :
       std::vector<std::tuple<int, int, double>>{{400, 720, 376}, {1000, 720, 460}, {640, 360, 460}}) {
    window.set_window_size(w, h);
    frame();
    const auto r = panel->card->global_rect();
    EXPECT_EQ(r.w, width) << w;
    EXPECT_EQ(r.position(), (engine::Vec2{12, 62})) << w;
    // A short canvas keeps the card above its bottom edge; its column scrolls.
    EXPECT_LE(r.y + r.h, h) << w << "x" << h;
  }
  EXPECT_TRUE(panel->_card_scroll->scroll_bar_visible());
}

TEST_F(RoomsPanel, ListsThePublicRoomsOfTheWebsite) {
  const std::string ben = *web.issue_account_token(12, "Ben", GAME);
  const Json listed = website_lobby(ben);
  website_lobby(*web.issue_account_token(13, "Cy", GAME), "code");  // not listed
  ASSERT_TRUE(listed.contains("room_code"));
  make(*web.issue_account_token(11, "Ana", GAME));
  panel->show_panel();
  idle();
  EXPECT_EQ(statuses.back(), "Choose a public room, create one, or enter a friend's code.");
  EXPECT_EQ(status(), statuses.back());
  const std::string code = listed["room_code"];
  Button* row = panel->room_list->find_child_as<Button>("Room_" + code);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row_texts(panel), std::vector<std::string>{row->text()});
  EXPECT_EQ(row->text(), "Ben \xC2\xB7 " + code + " \xC2\xB7 1/4 \xC2\xB7 Join");
  EXPECT_GE(row->size().y, 40);
  // Opening while a request is under way asks for nothing more.
  panel->hide_panel();
  press(panel->_refresh);
  EXPECT_EQ(session->operation(), "list");
  panel->show_panel();
  EXPECT_EQ(statuses.back(), "Choose a public room, create one, or enter a friend's code.");
  idle();
  // Pressing a row joins that room.
  press(row = panel->room_list->find_child_as<Button>("Room_" + code));
  ASSERT_TRUE(pump([&] { return !session->current_lobby.empty(); }));
  EXPECT_EQ(web.rooms()->lobby(listed["lobby_id"])->members.size(), 2u);
  EXPECT_EQ(panel->toggle->text(), "Room " + code);
  EXPECT_EQ(panel->room_label->text(), "Room code: " + code);
}

TEST_F(RoomsPanel, RowsNameTheHostAndTheOccupancyAsWholeNumbers) {
  make(*web.issue_account_token(11, "Ana", GAME));
  struct Case {
    const char* lobby;
    const char* row;
  };
  const Case cases[] = {
      {R"({"room_code":"AB12","player_count":2.0,"max_players":4.0,"host_name":"Ana"})", "Ana · AB12 · 2/4 · Join"},
      {R"({"room_code":"AB13","host_name":"Ana"})", "Ana · AB13 · 0/4 · Join"},
      {R"({"room_code":"AB14","players":[{"name":"Kai","role":"member"},{"name":"Lu","role":"host"},
          {"name":"Mo","role":"host"}],"host_name":"Listed","player_count":3,"max_players":6})",
       "Lu · AB14 · 3/6 · Join"},
      {R"({"room_code":"AB15","players":[{"role":"host"}],"host_name":"Listed"})", "Listed · AB15 · 0/4 · Join"},
      {R"({"room_code":"AB16","players":[],"name":"Reef party"})", "Reef party · AB16 · 0/4 · Join"},
      {R"({"room_code":"AB17"})", "Room AB17 · AB17 · 0/4 · Join"},
      {R"({"host_name":"Nobody"})", "Nobody ·  · 0/4 · Join"},
      {R"({"room_code":"AB18","host_name":"Odd","player_count":"2","max_players":1e300})", "Odd · AB18 · 0/4 · Join"},
      {R"({"room_code":"AB19","host_name":"Odd","player_count":-1,"max_players":2.5})", "Odd · AB19 · 0/4 · Join"},
  };
  Json all = Json::array();
  for (const Case& c : cases) {
    const Json lobby = Json::parse(c.lobby);
    EXPECT_EQ(OrvaneManagedLobbyPanel::row_text(lobby), c.row) << c.lobby;
    all.push_back(lobby);
  }
  // Every dictionary is a row, in order, unfiltered; other entries are skipped.
  all.push_back(7);
  all.push_back("AB19");
  session->lobbies_received.emit(all);
  frame();
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.row);
  EXPECT_EQ(row_texts(panel), want);
  // An empty list says so; one of non-dictionaries only shows nothing.
  session->lobbies_received.emit(Json::array());
  frame();
  EXPECT_EQ(row_texts(panel), std::vector<std::string>{"No public rooms yet. Create the first one."});
  session->lobbies_received.emit(Json::parse(R"([1, "x", null, [2]])"));
  frame();
  EXPECT_TRUE(row_texts(panel).empty());
  EXPECT_EQ(panel->room_list->child_count(), 0u);
}

TEST_F(RoomsPanel, LongRowsAreCutToTheCardWithAnEllipsis) {
  window.set_window_size(640, 360);
  make(*web.issue_account_token(11, "Ana", GAME));
  panel->show_panel();
  session->lobbies_received.emit(Json::parse(
      R"([{"room_code":"LONG1","host_name":"Marisol of the Outer Reef and the Long Kelp Forest Beyond the Shelf"}])"));
  frame();
  Button* row = panel->room_list->find_child_as<Button>("Room_LONG1");
  ASSERT_NE(row, nullptr);
  const auto card = panel->card->global_rect();
  const auto r = row->global_rect();
  EXPECT_LE(r.x + r.w, card.x + card.w);
  EXPECT_LE(panel->_column->size().x, card.w - 36);
}

TEST_F(RoomsPanel, CreatesPublicOrInviteOnlyRoomsAndShowsTheCode) {
  make(*web.issue_account_token(11, "Ana", GAME));
  panel->show_panel();
  idle();
  std::vector<Json> lobbies;
  session->lobby_changed.connect([&](const Json& l) { lobbies.push_back(l); });
  for (bool invite : {true, false}) {
    SCOPED_TRACE(invite);
    lobbies.clear();
    panel->private_room->set_pressed(invite);
    press(panel->_create);
    ASSERT_TRUE(pump([&] { return !lobbies.empty(); }));
    const Json lobby = lobbies.front();
    const auto* stored = web.rooms()->lobby(lobby["lobby_id"]);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->visibility, invite ? "code" : "public");
    const std::string code = lobby["room_code"];
    EXPECT_EQ(panel->toggle->text(), "Room " + code);
    EXPECT_EQ(panel->room_label->text(), "Room code: " + code);
    EXPECT_EQ(statuses.back(), OrvaneLobbySession::CONNECTING);
    press(panel->_copy_room);
    EXPECT_EQ(engine::OS::get().clipboard(), code);
    EXPECT_EQ(statuses.back(), OrvaneLobbySession::CONNECTING);  // copying says nothing
    // No room server is online: the allocation fails, the room is left and
    // the panel reads as before, with the website's sentence. That sentence
    // has none of the failure words, so the closed card stays closed.
    panel->hide_panel();
    idle();
    EXPECT_EQ(web.rooms()->lobby(lobby["lobby_id"]), nullptr);
    EXPECT_EQ(panel->toggle->text(), "Rooms");
    EXPECT_EQ(panel->room_label->text(), "Create a room or join your friends.");
    EXPECT_EQ(status(), "No realtime server is available right now. Try again shortly.");
    EXPECT_FALSE(panel->is_open());
    panel->show_panel();
    idle();
  }
  // With no room held the copy is empty text.
  engine::OS::get().set_clipboard("stale");
  press(panel->_copy_room);
  EXPECT_EQ(engine::OS::get().clipboard(), "");
}

TEST_F(RoomsPanel, JoinsByCodeFromTheFieldAsTyped) {
  const Json lobby = website_lobby(*web.issue_account_token(12, "Ben", GAME), "code");
  const std::string code = lobby["room_code"];
  std::string typed;
  for (char c : code) typed += char(std::tolower(static_cast<unsigned char>(c)));
  make(*web.issue_account_token(11, "Ana", GAME));
  panel->show_panel();
  idle();
  // A blank code is answered by the session and sends nothing.
  panel->code->set_text("   ");
  press(panel->_join);
  EXPECT_EQ(statuses.back(), "Enter the room code from your friend.");
  EXPECT_FALSE(session->active());
  // Blanks around a lower-case code: the session trims and raises it.
  panel->code->set_text("  " + typed + " ");
  EXPECT_EQ(panel->code->text(), "  " + typed + " ");
  press(panel->_join);
  ASSERT_TRUE(pump([&] { return !session->current_lobby.empty(); }));
  EXPECT_EQ(web.rooms()->lobby(lobby["lobby_id"])->members.size(), 2u);
  EXPECT_EQ(panel->room_label->text(), "Room code: " + code);
  // While in a room a second join is refused by the session, with its sentence.
  panel->code->text_submitted.emit(typed);
  EXPECT_EQ(statuses.back(), OrvaneLobbySession::BUSY);
  // Submitting the field joins as well.
  session->cancel();
  idle();
  statuses.clear();
  panel->code->text_submitted.emit(code);
  EXPECT_EQ(session->operation(), "join");
  EXPECT_EQ(panel->code->max_length(), 16);
}

TEST_F(RoomsPanel, AnAccountLinkGoesOnWhileTheCardIsClosed) {
  make("");
  panel->show_panel();
  // Unlinked: the list waits for the link, which starts at once.
  ASSERT_TRUE(pump([&] { return !session->account->pair_code.empty(); }));
  const std::string pair = session->account->pair_code;
  EXPECT_EQ(statuses.back(), "Link code: " + pair + ". Choose Open account link and approve it on ORVANE.");
  EXPECT_EQ(status(), statuses.back());
  EXPECT_TRUE(session->active());
  press(panel->_copy_link);
  EXPECT_EQ(engine::OS::get().clipboard(), pair);
  EXPECT_EQ(status(), OrvaneLobbySession::CODE_COPIED);
  // Closing cancels nothing; reopening asks for nothing while the link is pending.
  press(panel->_close);
  panel->show_panel();
  EXPECT_TRUE(session->active());
  EXPECT_EQ(session->account->pair_code, pair);
  panel->hide_panel();
  // Approved on the website: the held-back list goes out and arrives.
  ASSERT_TRUE(web.approve_pairing(pair, 11, "Ana"));
  std::vector<Json> lists;
  session->lobbies_received.connect([&](const Json& l) { lists.push_back(l); });
  ASSERT_TRUE(pump([&] {
    clock.advance_seconds(0.25);
    return !lists.empty();
  }));
  EXPECT_TRUE(session->account->is_linked());
  EXPECT_EQ(row_texts(panel), std::vector<std::string>{"No public rooms yet. Create the first one."});
  EXPECT_FALSE(panel->is_open());
}

TEST_F(RoomsPanel, LeaveEmitsLeavingAndCancelsTheWishEvenWithoutARoom) {
  make("");
  panel->show_panel();
  ASSERT_TRUE(pump([&] { return !session->account->pair_code.empty(); }));
  ASSERT_TRUE(session->active());  // a held-back list and a half-done pairing
  press(panel->_leave);
  EXPECT_EQ(leaving, 1);
  EXPECT_FALSE(session->active());
  EXPECT_EQ(ended, 0);  // no room was joined
  // Leave with nothing at all held does the same, harmlessly.
  press(panel->_leave);
  EXPECT_EQ(leaving, 2);
  EXPECT_FALSE(session->active());
}

TEST_F(RoomsPanel, FailureSentencesOpenTheCardAndOthersOnlyShow) {
  make(*web.issue_account_token(11, "Ana", GAME));
  struct Case {
    const char* sentence;
    bool opens;
  };
  const Case cases[] = {
      {"The room could not be reached. Please try again.", true},
      {"Your website session is unavailable. Sign in and reload the game.", true},
      {"The room ended. Open Rooms to play again.", true},
      {"The room connection ENDED. Open Rooms to rejoin.", true},
      {"Could Not connect to the room. Please try again.", true},
      {"The room stopped responding. Open Rooms and try again.", false},
      {"This room uses a different multiplayer protocol. Choose a compatible room or game build.", false},
      {"Connected. Share your room code to invite friends.", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    panel->hide_panel();
    session->status_changed.emit(c.sentence);
    EXPECT_EQ(panel->is_open(), c.opens);
    EXPECT_EQ(status(), c.sentence);
    EXPECT_EQ(OrvaneManagedLobbyPanel::opens_card(c.sentence), c.opens);
    // A failure that opens the card asks for no list.
    EXPECT_FALSE(session->request_in_flight());
    // Shown while open, a sentence leaves the card open.
    panel->card->show();
    session->status_changed.emit(c.sentence);
    EXPECT_TRUE(panel->is_open());
  }
}

TEST_F(RoomsPanel, WorksWhileTheTreeIsPaused) {
  const std::string code = website_lobby(*web.issue_account_token(12, "Ben", GAME))["room_code"];
  make(*web.issue_account_token(11, "Ana", GAME));
  tree.set_paused(true);
  // The toggle, clicked in the paused tree, opens the card; the list arrives.
  click({40, 30});
  ASSERT_TRUE(panel->is_open());
  ASSERT_TRUE(pump([&] { return panel->room_list->find_child_as<Button>("Room_" + code) != nullptr; }));
  EXPECT_TRUE(panel->can_process());
  EXPECT_TRUE(tree.paused());
}

// The room session's side: it hides the panel on "joined", opens it with the
// sentence after a room failure, and leaves the room when the panel says so.
TEST_F(RoomsPanel, TheRoomSessionHidesItOnJoinedAndOpensItOnFailure) {
  make(*web.issue_account_token(11, "Ana", GAME));
  const Json allocation = Json::parse(R"({"ok":true,"allocation_id":"a1","allocation_token":"t1",
    "server":{"endpoint":"enet://127.0.0.1:7777"},"ticket":{"ticket":"tk"}})");
  const auto join = [&] {
    panel->show_panel();
    idle();
    session->admission_ready.emit(allocation);
    wire.state = OrvaneRoomTransport::State::Connected;
    frame();
    wire.inbox.push_back(R"({"type":"joined","player_id":3,"is_host":true,"players":[{"id":3,"name":"Ana"}]})");
    frame();
    ASSERT_TRUE(room->is_active());
  };
  join();
  EXPECT_FALSE(panel->is_open());
  EXPECT_EQ(status(), OrvaneRoomSession::CONNECTED);

  // The server ends the room: the sentence shows on the opened card.
  panel->hide_panel();
  wire.inbox.push_back(R"({"type":"ended","message":"The host left the room."})");
  frame();
  EXPECT_FALSE(room->is_active());
  EXPECT_EQ(ended, 1);
  EXPECT_TRUE(panel->is_open());
  EXPECT_EQ(statuses.back(), "The host left the room.");
  EXPECT_EQ(status(), "The host left the room.");

  // "Leave room" leaves a joined room.
  wire = Wire{};
  join();
  press(panel->_leave);
  EXPECT_FALSE(room->is_active());
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(leaving, 1);
}

TEST(RoomsPanelInstall, ThePackageMakesItsPanelAndTheGameMakesItsOwn) {
  engine::testing::ScopedUserFolder user("orvane_rooms_install");
  ASSERT_FALSE(user.path().empty());
  {
    engine::SceneTree tree, game_tree;
    OrvaneRoomSessionSettings settings;
    settings.game_key = GAME;
    auto* plain = tree.root()->add_child(std::make_unique<OrvaneRoomSession>(settings));
    auto* made = dynamic_cast<OrvaneManagedLobbyPanel*>(plain->panel_port);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(plain->panel, made);
    EXPECT_EQ(made->session, plain->managed);
    EXPECT_EQ(made->parent(), plain);

    OrvaneRoomSessionSettings game = tavrik::TavrikRoomSession::game_settings();
    game.dedicated_server = false;
    auto* ours = tavrik::TavrikRoomSession::attach(&game_tree, game);
    ASSERT_NE(ours, nullptr);
    EXPECT_NE(dynamic_cast<tavrik::TavrikLobbyPanel*>(ours->panel_port), nullptr);
    EXPECT_EQ(dynamic_cast<OrvaneManagedLobbyPanel*>(ours->panel_port), nullptr);

    // Off (no game key): no panel at all.
    auto* off = tree.root()->add_child(std::make_unique<OrvaneRoomSession>(OrvaneRoomSessionSettings{}, "Off"));
    EXPECT_EQ(off->panel, nullptr);
    EXPECT_EQ(off->panel_port, nullptr);
  }
}

}  // namespace
