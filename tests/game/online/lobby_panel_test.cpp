// The lobby panel on the recording canvas: its stages, texts and buttons,
// driven by a game lobby session against the real local website services or
// by the session's signals directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/UiWindow.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/online/TavrikLobbySession.h"
#include "game/online/TavrikRoomSession.h"
#include "sdk/orvane_account_client.h"
#include "services/LocalWebsiteServices.h"
#include "services/RoomRoutes.h"
#include "tests/support/ScopedUserFolder.h"

using engine::Json;
using engine::ui::Button;
using engine::ui::Label;
using namespace tavrik;

namespace {

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* PROTOCOL = "tavrikon_tide_hunger-rooms-v3";

// Gathers label and button texts depth first, in child order. A hidden control is skipped with
// everything below it, while nodes that are not controls are still searched.
void collect(const engine::Node* n, std::vector<std::string>& out) {
  for (const auto& c : n->children()) {
    auto* ctl = dynamic_cast<const engine::ui::Control*>(c.get());
    if (ctl && !ctl->is_visible()) continue;
    if (auto* l = dynamic_cast<const Label*>(c.get()); l && !l->text().empty()) out.push_back(l->text());
    if (auto* b = dynamic_cast<const Button*>(c.get()); b && !b->text().empty()) out.push_back(b->text());
    collect(c.get(), out);
  }
}
// Compares whole texts, not parts: "SWIMMING" is not found in "HOST \xC2\xB7 SWIMMING".
bool shows(const engine::Node* n, const std::string& text) {
  std::vector<std::string> all;
  collect(n, all);
  return std::find(all.begin(), all.end(), text) != all.end();
}
std::string lower_copy(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a plain char may
  // hold.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// Finds a node by name and type. A null parent gives null, so calls can be nested and a missing
// row ends in one failed check.
template <class T = Button>
T* named(engine::Node* under, std::string_view name) {
  return under ? under->find_child_as<T>(name) : nullptr;
}

// A room session that is joined without a server: the roster, host flag and
// own id are set by the test.
struct JoinedRoom : OrvaneRoomSession {
  JoinedRoom() : OrvaneRoomSession(OrvaneRoomSessionSettings{}, "Room") {}
  // Writes the base session's state directly and emits no signal, so a test must call
  // refresh_members itself before the panel shows the roster.
  void join(const std::string& id, bool host, const Json& players) {
    _active = true;
    _host = host;
    _id = id;
    _players = players;
  }
};

struct Panel : ::testing::Test {
  std::string dir;
  // Declared before the tree: the user folder outlasts whatever writes to it.
  std::optional<engine::testing::ScopedUserFolder> user;
  services::LocalWebsiteServices web;
  engine::ManualClock clock;
  // The tree is built on the clock and the window on the tree. Members are destroyed in reverse
  // order, so these three must stay in this order.
  engine::SceneTree tree{&clock};
  engine::ui::UiWindow window{tree};
  // The tree owns the session and the panel; these pointers only borrow them.
  TavrikLobbySession* session = nullptr;
  TavrikLobbyPanel* panel = nullptr;
  int leaving = 0;

  void SetUp() override {
    user.emplace("tavrik_panel");
    dir = user->path();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(web.start(services::LocalServicesOptions{}));
    window.set_window_size(1280, 720);
  }
  // The session (linked when a token is given) and the panel, under `parent`.
  void make(const std::string& token, engine::Node* parent = nullptr) {
    auto s = std::make_unique<TavrikLobbySession>();
    s->website_base_url = web.base_url();
    session = tree.root()->add_child(std::move(s));
    // An empty token leaves the account unlinked, which is the state that the linking test starts
    // from.
    if (!token.empty()) session->account->access_token = token;
    session->configure(GAME, PROTOCOL, 4);
    // The panel goes under the root unless a test gives a parent, such as a joined room.
    panel = (parent ? parent : tree.root())->add_child(std::make_unique<TavrikLobbyPanel>());
    panel->configure(session);
    panel->leaving.connect([this] { ++leaving; });
    // One frame lays the panel out, so that positions and sizes can be read at once.
    frame();
  }
  // Layout is run after the step, so rectangles match what the step changed.
  void frame() {
    tree.step_frame(1.0 / 60.0);
    window.layout_now();
  }
  // Runs the local website and the panel in turn until done holds. The test comes after each
  // round, so at least one round runs, and 400 rounds stand for about 6.7 seconds of frames before
  // it gives up.
  bool pump(const std::function<bool()>& done, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
      web.poll(1);
      frame();
      if (done()) return true;
    }
    return false;
  }
  // Waits for the clean-up of dropped lobbies as well as for the request itself, since clean-up
  // can go on after the request has ended.
  void idle() {
    ASSERT_TRUE(pump([&] { return !session->request_in_flight() && session->cleanup_pending() == 0; }));
  }
  // Emits the signal directly and not through the pointer, so it has to check by itself that the
  // button is enabled. A failed check here leaves only this helper, and the calling test goes on.
  void press(Button* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_FALSE(b->is_disabled()) << b->name();
    b->pressed.emit();
    frame();
  }
  // Read anew for each search, because a change of stage or width can replace what the panel
  // holds.
  engine::Node* content() { return panel->_content; }
  // A hidden status label counts as no status, even if it still holds an old text.
  std::string status() { return panel->status_label->is_visible() ? panel->status_label->text() : ""; }
};

TEST_F(Panel, ClosedShowsTheToggleAndOpensOnTheModeChoice) {
  make(*web.issue_account_token(11, "Ana", GAME));
  EXPECT_EQ(panel->_layer->layer(), 90);
  EXPECT_EQ(panel->process_mode(), engine::ProcessMode::Always);
  EXPECT_FALSE(panel->is_open());
  ASSERT_TRUE(panel->toggle->is_visible());
  EXPECT_EQ(panel->toggle->text(), "Online");
  EXPECT_EQ(panel->toggle->global_rect().position(), (engine::Vec2{12, 12}));

  press(panel->toggle);
  EXPECT_TRUE(panel->is_open());
  EXPECT_FALSE(panel->toggle->is_visible());
  EXPECT_EQ(panel->_title->text(), "MULTIPLAYER");
  EXPECT_FALSE(panel->_back->is_visible());
  EXPECT_EQ(panel->_close->text(), "Return to shore");
  // Each text may stand alone or behind the PVP prefix, as in "PVP  /  SHARK VERSUS SHARK", so one
  // loop covers both kinds.
  for (const char* t : {"The same living coast. Choose your hunt.", "PVE  /  HUNT TOGETHER", "SHARK VERSUS SHARK",
                        "NO PLAYER DAMAGE", "PLAYER DAMAGE ON"})
    EXPECT_TRUE(shows(content(), t) || shows(content(), std::string("PVP  /  ") + t)) << t;
  EXPECT_EQ(named(content(), "ModePVP")->tooltip_text(),
            "SHARK VERSUS SHARK \xC2\xB7 Outmaneuver rival hunters. Grow and survive. PLAYER DAMAGE ON");
  EXPECT_FALSE(panel->_account_button->is_visible());  // linked

  // The card stays on the canvas, below the toggle's band.
  const auto r = panel->_card->global_rect();
  EXPECT_EQ(r.w, 720);
  // 70 keeps the card clear of the toggle at the top left, and the next check keeps it inside the
  // window's height of 720.
  EXPECT_GE(r.y, 70);
  EXPECT_LE(r.y + r.h, 720);

  // Escape closes.
  tree.push_input(engine::InputEvent(engine::KeyEvent{.key = engine::Key::Escape, .pressed = true}));
  // No frame is run in between: the key closes the panel while the input is being handled.
  EXPECT_FALSE(panel->is_open());
  EXPECT_TRUE(panel->toggle->is_visible());
}

TEST_F(Panel, BrowsingListsOnlyTheModeOnShowAndCreatesWithTheChosenVisibility) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  make(ana);
  panel->show_panel();
  // Choosing a mode also asks the website for its list, which is why the buttons below are still
  // waiting.
  press(named(content(), "ModePVP"));
  EXPECT_EQ(panel->stage(), "browse");
  EXPECT_EQ(session->selected_mode, "pvp");
  EXPECT_EQ(panel->_title->text(), "PVP HUNTS");
  EXPECT_EQ(status(), "Finding PVP hunts\xE2\x80\xA6");
  // The list is in flight: every request button waits.
  EXPECT_TRUE(named(content(), "CreateHunt")->is_disabled());
  EXPECT_TRUE(named(content(), "RefreshHunts")->is_disabled());
  EXPECT_TRUE(panel->_back->is_disabled());
  EXPECT_EQ(panel->_close->text(), "Cancel connection");
  idle();
  EXPECT_TRUE(shows(content(), "No public PVP hunts found. Create one or use a friend\xE2\x80\x99s code."));
  EXPECT_FALSE(named(content(), "CreateHunt")->is_disabled());
  EXPECT_EQ(panel->_close->text(), "Close");

  // Rows of both modes, one without a code, one full, one whose host member
  // differs from its host name.
  session->lobbies_received.emit(Json::parse(R"([
    {"room_code":"AAA111","settings":{"mode":"pvp"},"host_name":"Listed","player_count":2,"max_players":4,
     "players":[{"name":"Real Host","role":"host"},{"name":"Guest","role":"member"}]},
    {"room_code":"BBB222","settings":{"mode":"pve"},"host_name":"Calm"},
    {"room_code":"","settings":{"mode":"pvp"},"host_name":"Nameless"},
    {"room_code":"CCC333","settings":{"mode":"pvp"},"player_count":4,"max_players":4}
  ])"));
  // The rows were emitted by hand, so a frame is needed before they are searched.
  frame();
  Button* open = named(content(), "Room_AAA111");
  ASSERT_NE(open, nullptr);
  // The member with the role of host gives the name, ahead of host_name, which says "Listed" in
  // this row.
  EXPECT_TRUE(shows(open, "Real Host"));
  EXPECT_TRUE(shows(open, "2 / 4 hunters \xC2\xB7 JOIN ONGOING HUNT"));
  EXPECT_EQ(open->tooltip_text(), "PVP \xC2\xB7 Code AAA111 \xC2\xB7 Join the ongoing hunt");
  EXPECT_EQ(named(content(), "Room_BBB222"), nullptr);
  EXPECT_FALSE(shows(content(), "Nameless"));
  Button* full = named(content(), "Room_CCC333");
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->is_disabled());
  // This row has neither players nor a host_name, so a general title takes their place; 4 of 4
  // makes it full.
  EXPECT_TRUE(shows(full, "Coastal hunt"));
  EXPECT_TRUE(shows(full, "4 / 4 hunters \xC2\xB7 FULL"));
  EXPECT_FALSE(open->is_disabled());

  // Invite only + Create hunt: a code-only pvp lobby on the website.
  named<engine::ui::CheckBox>(content(), "InviteOnly")->set_pressed(true);
  std::vector<Json> lobbies;
  session->lobby_changed.connect([&](const Json& l) { lobbies.push_back(l); });
  press(named(content(), "CreateHunt"));
  // The button of a full hunt stays disabled while the creation is under way.
  EXPECT_TRUE(full->is_disabled());
  ASSERT_TRUE(pump([&] { return !lobbies.empty(); }));
  // The first record received names the new lobby. Its stored fields are read now, before the
  // failed allocation removes it.
  const auto* stored = web.rooms()->lobby(lobbies.front()["lobby_id"]);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->visibility, "code");
  EXPECT_EQ(stored->mode, "pvp");
  const std::string created_code = stored->room_code;  // the record goes with the lobby
  EXPECT_EQ(panel->stage(), "room");
  EXPECT_EQ(panel->toggle->text(), "PVP");
  // No room server: the allocation fails and the dropped lobby returns the
  // panel to browsing, with a Rejoin of that code.
  idle();
  EXPECT_EQ(panel->stage(), "browse");
  EXPECT_EQ(panel->toggle->text(), "Online");
  Button* rejoin = named(content(), "Rejoin");
  ASSERT_NE(rejoin, nullptr);
  // The code was copied earlier, because the stored lobby is gone by this time.
  EXPECT_EQ(rejoin->text(), "Rejoin " + created_code);
  // A failure keeps its sentence: reopening on the browse stage does not list again.
  const std::string failure = "The room could not be reached. Please try again.";
  panel->hide_panel();
  // A reported failure opens the panel by itself, although it was just hidden.
  session->report_failure(failure);
  EXPECT_TRUE(panel->is_open());
  panel->hide_panel();
  panel->show_panel();
  EXPECT_EQ(status(), failure);
  // No request in flight shows that reopening did not start a list, whose status would have
  // replaced the sentence.
  EXPECT_FALSE(session->request_in_flight());
  // The other mode shows no Rejoin.
  press(panel->_back);
  press(named(content(), "ModePVE"));
  // The code belongs to a PVP hunt, so it is offered only while that mode is on show.
  EXPECT_EQ(named(content(), "Rejoin"), nullptr);
}

TEST_F(Panel, JoinSendsTheTypedCodeInTheModeOnShow) {
  const std::string ana = *web.issue_account_token(11, "Ana", GAME);
  const std::string ben = *web.issue_account_token(12, "Ben", GAME);
  services::HttpRequest r;
  // The first player's lobby is made by a direct call to the website, so only the second player
  // needs a session and a panel.
  r.method = "POST";
  r.path = "/api/games/rooms/create";
  r.headers["authorization"] = "Bearer " + ana;
  r.body = Json{{"game_key", GAME}, {"protocol_version", PROTOCOL}, {"max_players", 4}, {"mode", "pve"}}.dump();
  const Json created = *engine::parse_json(web.handle(r).body);
  const std::string room_code = created["lobby"]["room_code"];
  const std::string lobby_id = created["lobby"]["lobby_id"];

  make(ben);
  panel->select_mode("pve");
  idle();
  ASSERT_NE(named(content(), "Room_" + room_code), nullptr);  // public lobbies are listed
  // The code is typed in lower case with spaces around it, and must still find the room.
  named<engine::ui::LineEdit>(content(), "RoomCode")->set_text(" " + lower_copy(room_code) + " ");
  press(named(content(), "JoinHunt"));
  // The website counts the new member before the panel has seen the reply, hence two waits. The
  // lobby is looked up anew in each round and tested for null, since it can be dropped meanwhile.
  ASSERT_TRUE(pump([&] { return web.rooms()->lobby(lobby_id) && web.rooms()->lobby(lobby_id)->members.size() == 2; }));
  ASSERT_TRUE(pump([&] { return panel->stage() == "room"; }));
  EXPECT_EQ(named<Label>(content(), "RoomLabel")->text(), "ROOM " + room_code);
}

TEST_F(Panel, APendingLinkBlocksTheModeChoiceAndCloseCancelsIt) {
  make("");
  EXPECT_TRUE(panel->_account_button->is_visible());
  press(panel->_account_button);
  // The pair code comes from the website, so the link controls can be checked only after some
  // rounds.
  ASSERT_TRUE(pump([&] { return !session->account->pair_code.empty(); }));
  EXPECT_TRUE(session->active());
  EXPECT_TRUE(panel->_open_link->is_visible());
  EXPECT_TRUE(panel->_copy_link->is_visible());
  EXPECT_TRUE(panel->_account_button->is_disabled());
  // The content stays the mode choice; the sentence says why nothing changes.
  panel->hide_panel();
  panel->show_panel();
  EXPECT_EQ(panel->stage(), "choose");
  EXPECT_EQ(status(), TavrikLobbyPanel::FINISH_FIRST);
  EXPECT_TRUE(named(content(), "ModePVE")->is_disabled());
  // Calling select_mode directly must be refused too, not just the disabled button.
  panel->select_mode("pvp");
  EXPECT_EQ(panel->stage(), "choose");
  EXPECT_EQ(panel->_close->text(), "Cancel connection");
  // With a link pending, this one press both cancels the link and closes the panel.
  press(panel->_close);
  EXPECT_FALSE(panel->is_open());
  EXPECT_FALSE(session->active());
}

TEST_F(Panel, TheRoomViewReadsTheLobbyWhileJoiningAndTheLiveRosterOnceJoined) {
  auto owned = std::make_unique<JoinedRoom>();
  JoinedRoom* room = tree.root()->add_child(std::move(owned));
  // The panel is placed under the room, where it finds the live roster once the room is joined.
  make(*web.issue_account_token(11, "Ana", GAME), room);
  const Json lobby = Json::parse(R"({"lobby_id":"L1","room_code":"REEF42","settings":{"mode":"pvp"},"is_host":true,
    "max_players":4,"players":[{"name":"Ana","role":"host","id":"u11"},{"name":"Ben","role":"member","id":"u12"}]})");
  // Both steps are done by hand: the session's field is set first, and then the signal tells the
  // panel to show it.
  session->current_lobby = lobby;
  session->lobby_changed.emit(lobby);
  frame();
  EXPECT_EQ(panel->stage(), "room");
  EXPECT_EQ(panel->_title->text(), "PVP \xC2\xB7 JOINING HUNT");
  EXPECT_EQ(named<Label>(content(), "HuntersLine")->text(), "2 / 4 HUNTERS  \xC2\xB7  CONNECTING");
  auto* slots = panel->_member_slots;
  // There is one slot for each of the max_players places, filled or not, so four slots for two
  // hunters.
  ASSERT_EQ(slots->child_count(), 4u);
  EXPECT_TRUE(shows(slots->child(0), "HOST \xC2\xB7 JOINING"));
  EXPECT_TRUE(shows(slots->child(1), "JOINING"));
  EXPECT_TRUE(shows(slots->child(3), "Open water"));
  EXPECT_TRUE(shows(slots->child(3), "WAITING FOR HUNTER"));
  // Continue stays off while the lobby is only being joined; there is no live hunt to go back to
  // yet.
  EXPECT_TRUE(panel->_continue->is_disabled());
  EXPECT_EQ(panel->_continue->text(), "Connecting\xE2\x80\xA6");
  EXPECT_TRUE(panel->_host_note->is_visible());
  EXPECT_EQ(panel->_leave_button->text(), "End hunt for everyone");
  EXPECT_EQ(panel->toggle->text(), "PVP");

  // Copy room code.
  press(named(content(), "CopyRoomCode"));
  EXPECT_EQ(engine::OS::get().clipboard(), "REEF42");
  EXPECT_EQ(status(), TavrikLobbyPanel::CODE_COPIED);

  // Joined as a guest: the live roster, own slot first.
  room->join("7", false, Json::parse(R"([{"id":"3","name":"Ana"},{"id":"7","name":"Ben"}])"));
  // join has changed the room silently, so the panel has to be told to read it again.
  panel->refresh_members();
  frame();
  EXPECT_EQ(panel->_title->text(), "PVP \xC2\xB7 LIVE HUNT");
  EXPECT_EQ(named<Label>(content(), "HuntersLine")->text(), "2 / 4 HUNTERS  \xC2\xB7  CONNECTED");
  // Slots follow the roster's order: Ana with id 3 fills the first, and Ben, whose id 7 equals the
  // room's own id, is marked YOU in the second.
  EXPECT_TRUE(shows(slots->child(0), "SWIMMING"));
  // Ana was the host in the lobby record, but the live roster rows hold no role, so she is shown
  // as an ordinary hunter.
  EXPECT_FALSE(shows(slots->child(0), "HOST \xC2\xB7 SWIMMING"));
  EXPECT_TRUE(shows(slots->child(1), "YOU \xC2\xB7 SWIMMING"));
  EXPECT_FALSE(panel->_continue->is_disabled());
  EXPECT_FALSE(panel->_host_note->is_visible());
  EXPECT_EQ(panel->_leave_button->text(), "Leave hunt");
  // Closing in a room keeps it; Leave emits leaving.
  press(panel->_close);
  EXPECT_FALSE(panel->is_open());
  EXPECT_FALSE(session->current_lobby.empty());
  panel->show_panel();
  EXPECT_EQ(panel->stage(), "room");
  press(panel->_leave_button);
  // Leave only sends the signal, once; whoever listens has to end the session.
  EXPECT_EQ(leaving, 1);
}

TEST_F(Panel, EveryFailureTheSessionReportsOpensTheOverlayWhateverItsWords) {
  make(*web.issue_account_token(11, "Ana", GAME));
  // Failures the session reports, with and without any word that reads as one.
  for (const char* sentence :
       {OrvaneLobbySession::UNREACHABLE, OrvaneLobbySession::TOO_LONG, OrvaneLobbySession::NO_TICKET,
        OrvaneLobbySession::INCOMPLETE, "The account link expired. Choose Link account for a new code.",
        OrvaneRoomSession::ROOM_ENDED}) {
    panel->hide_panel();
    // report_failure is the path that opens the overlay. The sentence itself does not matter,
    // which is why some here do not sound like failures.
    session->report_failure(sentence);
    EXPECT_TRUE(panel->is_open()) << sentence;
    EXPECT_EQ(panel->stage(), "choose");
    EXPECT_EQ(status(), std::string(sentence));
    EXPECT_EQ(panel->last_error(), std::string(sentence));
  }
  // A sentence that is not a failure opens nothing, whatever its words.
  panel->hide_panel();
  session->status_changed.emit("Choose a public room, create one, or enter a friend's code.");
  // This notice contains "could not" and "failure", so a panel that judged by words would open
  // here.
  session->status_changed.emit("The tide could not be calmer: a notice, not a failure.");
  EXPECT_FALSE(panel->is_open());
  // Plain statuses leave last_error alone, so it still holds the last sentence of the loop.
  EXPECT_EQ(panel->last_error(), OrvaneRoomSession::ROOM_ENDED);

  // A request the website never answers: the time-out is a failure of its own.
  panel->select_mode("pve");
  panel->hide_panel();
  // The request stays unanswered because web.poll is not called here; only pump does that.
  ASSERT_TRUE(session->request_in_flight());
  // One frame as long as the whole limit brings the time-out without real waiting.
  tree.step_frame(OrvaneLobbySession::REQUEST_LIMIT_SECONDS);
  EXPECT_TRUE(panel->is_open());
  EXPECT_EQ(panel->last_error(), OrvaneLobbySession::TOO_LONG);
  // Lets the remaining work end, so that nothing late disturbs the next check.
  idle();

  // An account failure that nobody asked for only becomes the toggle's tooltip.
  panel->hide_panel();
  session->account->request_failed.emit("Your website session is unavailable. Sign in and reload the game.");
  EXPECT_FALSE(panel->is_open());
  EXPECT_EQ(panel->toggle->tooltip_text(), "Your website session is unavailable. Sign in and reload the game.");
}

TEST_F(Panel, ARevokedTokenUnlinksShowsTheWebsitesSentenceAndLinkingAgainLists) {
  make(*web.issue_account_token(11, "Ana", GAME));
  panel->select_mode("pve");
  idle();
  EXPECT_EQ(status(), OrvaneLobbySession::LISTED);
  EXPECT_FALSE(panel->_account_button->is_visible());

  // The account's tokens are revoked on the website: the next list is refused.
  ASSERT_GT(web.revoke_account_tokens(11), 0);
  panel->hide_panel();
  // Reopening on the browse stage with no failure on show lists again, and that request meets the
  // revoked token.
  press(panel->toggle);
  idle();
  const std::string refused = "Sign in with your account to play online.";
  EXPECT_EQ(status(), refused) << "the website's own sentence";
  EXPECT_TRUE(panel->is_open());
  EXPECT_EQ(panel->last_error(), refused);
  EXPECT_FALSE(session->account->is_linked());
  // The refused token is dropped, not kept for another try, so the account button comes back.
  EXPECT_TRUE(session->account->access_token.empty());
  ASSERT_TRUE(panel->_account_button->is_visible());

  // Link account: a new code, approved on the website, a new token.
  press(panel->_account_button);
  ASSERT_TRUE(pump([&] { return !session->account->pair_code.empty(); }));
  // Stands in for the player entering the code on the website: account 11 approves the pairing.
  ASSERT_TRUE(web.approve_pairing(session->account->pair_code, 11, "Ana"));
  // The clock moves only when the test moves it; 2.5 seconds make the next check of the pairing
  // due.
  clock.advance_seconds(2.5);
  ASSERT_TRUE(pump([&] { return session->account->is_linked(); }));
  // Being linked and showing the sentence are waited for separately, as the status may come later
  // than the token.
  ASSERT_TRUE(pump([&] { return status() == OrvaneLobbySession::LINKED; }));
  EXPECT_FALSE(panel->_account_button->is_visible());

  // The list goes through again.
  press(named(content(), "RefreshHunts"));
  idle();
  EXPECT_EQ(status(), OrvaneLobbySession::LISTED);
  EXPECT_TRUE(session->account->is_linked());
}

TEST_F(Panel, CrossingTheCompactWidthRebuildsTheModeChoiceOnce) {
  make(*web.issue_account_token(11, "Ana", GAME));
  panel->show_panel();
  auto* cards = named<engine::ui::GridContainer>(content(), "ModeCards");
  ASSERT_NE(cards, nullptr);
  // The wide window has one column of cards, and the compact one below has two, since its height
  // of 360 leaves no room to stack them.
  EXPECT_EQ(cards->columns(), 1);
  window.set_window_size(640, 360);
  frame();
  // The cards are looked up again because the rebuild replaced them; the old pointer must not be
  // used after the frame.
  cards = named<engine::ui::GridContainer>(content(), "ModeCards");
  ASSERT_NE(cards, nullptr);
  EXPECT_EQ(cards->columns(), 2);
  EXPECT_FALSE(shows(content(), "The same living coast. Choose your hunt."));
  EXPECT_TRUE(shows(content(), "Shared starter loadouts \xC2\xB7 solo training stays solo."));
  EXPECT_EQ(named(content(), "ModePVE")->custom_minimum_size().y, 138);
  const auto r = panel->_card->global_rect();
  // 616 is the window's 640 less 12 on each side, under the 720 that the card has in the wide
  // window.
  EXPECT_EQ(r.w, 616);
  EXPECT_LE(r.y + r.h, 360);
}

}  // namespace

namespace {

// The game's room session builds this panel as its overlay, driving its own
// lobby session; that is what the shore menu's MULTIPLAYER entry opens.
TEST(PanelInstall, TheRoomSessionBuildsAndConfiguresTheLobbyPanel) {
  // Declared first and so destroyed last, after the tree whose nodes may still write to the
  // folder.
  engine::testing::ScopedUserFolder user("tavrik_panel_install");
  ASSERT_FALSE(user.path().empty());
  engine::SceneTree tree;
  OrvaneRoomSessionSettings settings = TavrikRoomSession::game_settings();
  // The game's own settings are kept except for this one: the test needs the player's side, which
  // has a panel.
  settings.dedicated_server = false;
  TavrikRoomSession* room = TavrikRoomSession::attach(&tree, settings);
  ASSERT_NE(room, nullptr);
  // The room holds its overlay through a general port, so the cast proves that this panel was
  // built for it.
  auto* panel = dynamic_cast<TavrikLobbyPanel*>(room->panel_port);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parent(), room);
  // The panel must drive the very session that the room manages, not a second one with a lobby of
  // its own.
  EXPECT_EQ(panel->session, room->managed);
  panel->show_panel();
  EXPECT_TRUE(panel->is_open());
  EXPECT_EQ(panel->stage(), "choose");
  room->queue_free();
  // queue_free only marks the room; this frame of zero length carries out the removal while the
  // tree is still whole.
  tree.step_frame(0.0);
}

}  // namespace
