// The room session against a scripted transport: connection, hello, joined,
// roster, state and action routing, limits and every way a room ends.
#include <gtest/gtest.h>

#include <deque>

#include "engine/core/SceneTree.h"
#include "sdk/orvane_cloud_save_catalog.h"
#include "sdk/orvane_lobby_session.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_room_session.h"

using engine::Json;

namespace {

struct Wire {
  OrvaneRoomTransport::State state = OrvaneRoomTransport::State::Connecting;
  std::deque<std::pair<int64_t, std::string>> inbox;
  std::vector<Json> sent;
  std::string host;
  int port = 0;
  bool refuse_open = false, refuse_send = false, closed = false;
};

class ScriptedTransport : public OrvaneRoomTransport {
 public:
  explicit ScriptedTransport(Wire& w) : w_(w) {}
  bool open(const std::string& host, int port) override {
    w_.host = host;
    w_.port = port;
    return !w_.refuse_open;
  }
  void poll() override {}
  State state() const override { return w_.state; }
  bool get_packet(int64_t& peer, std::string& data) override {
    if (w_.inbox.empty()) return false;
    peer = w_.inbox.front().first;
    data = w_.inbox.front().second;
    w_.inbox.pop_front();
    return true;
  }
  bool send(std::string_view data) override {
    if (w_.refuse_send) return false;
    w_.sent.push_back(*OrvaneRoomProtocol::parse_packet(data));
    return true;
  }
  void close() override { w_.closed = true; }

 private:
  Wire& w_;
};

// The room session alone: its default panel would list the public rooms after
// a failure here (nothing is held), and that list's own sentences would follow
// the ones under test. The panel's part is tested with the panel.
struct PanellessRoomSession : OrvaneRoomSession {
  using OrvaneRoomSession::OrvaneRoomSession;
  std::unique_ptr<engine::Node> _make_panel() override { return nullptr; }
};

// The seat the room server's "joined" answer gives this player.
enum class Role { Guest, Host };

struct RoomSession : ::testing::Test {
  engine::ManualClock clock{0};
  engine::SceneTree tree{&clock};
  Wire wire;
  OrvaneRoomSession* session = nullptr;
  std::vector<std::string> statuses;
  std::vector<bool> started;
  int ended = 0;
  std::vector<Json> applied;
  std::vector<std::pair<Json, std::string>> actions;
  Json capture = Json::object();

  void SetUp() override {
    OrvaneRoomSessionSettings s;
    s.game_key = "tavrikon_tide_hunger";
    auto made = std::make_unique<PanellessRoomSession>(s);
    session = made.get();
    session->transport_factory = [this] { return std::make_unique<ScriptedTransport>(wire); };
    session->scene_hooks = [this](engine::Node*) {
      OrvaneSceneHooks h;
      h.capture = [this] { return capture; };
      h.apply = [this](const Json& j) { applied.push_back(j); };
      h.action = [this](const Json& a, const std::string& id) { actions.emplace_back(a, id); };
      return h;
    };
    tree.root()->add_child(std::move(made));
    session->managed->status_changed.connect([this](const std::string& t) { statuses.push_back(t); });
    session->session_started.connect([this](bool h) { started.push_back(h); });
    session->session_ended.connect([this] { ++ended; });
  }

  Json allocation(const std::string& endpoint = "enet://127.0.0.1:4100") {
    return Json{{"ok", true},
                {"allocation_id", "a1"},
                {"allocation_token", "tok"},
                {"server", {{"protocol_version", session->protocol()}, {"endpoint", endpoint}}},
                {"ticket", {{"ticket", "tick"}}}};
  }
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) tree.step_frame(dt);
  }
  void push(const Json& packet, int64_t peer = 1) { wire.inbox.emplace_back(peer, OrvaneRoomProtocol::encode(packet)); }
  void join(Role role, int64_t id = 3) {
    session->managed->admission_ready.emit(allocation());
    wire.state = OrvaneRoomTransport::State::Connected;
    frames(1);
    Roster r{{3, "Ana"}, {4, "Ben"}};
    push(OrvaneRoomProtocol::joined(id, role == Role::Host, r, 3, "lob"));
    frames(1);
  }
  size_t sent_of(const std::string& type) const {
    size_t n = 0;
    for (const Json& p : wire.sent) n += p.value("type", "") == type ? 1 : 0;
    return n;
  }
};

TEST(RoomSessionOff, NoGameKeyOrARoomServerTurnsItOff) {
  for (const auto& settings : {OrvaneRoomSessionSettings{}, OrvaneRoomSessionSettings{"k", "", 4, "OrvaneRoomServer"},
                               OrvaneRoomSessionSettings{"k", "", 4, "Boot", false, true}}) {
    engine::SceneTree tree;
    auto* s = tree.root()->add_child(std::make_unique<OrvaneRoomSession>(settings));
    EXPECT_TRUE(s->off());
    EXPECT_EQ(s->managed, nullptr);
    EXPECT_EQ(s->panel, nullptr);
    EXPECT_FALSE(s->is_active());
    s->leave_room();  // nothing to close
    s->send_action(Json::object());
  }
}

TEST(RoomAddress, NativeEndpointsAreTakenApartOrRefusedWithTheirSentence) {
  struct Case {
    std::string endpoint, host;
    int port;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"udp://[::1]:1024", "::1", 1024, ""},
      {"enet://10.0.0.2:7777", "10.0.0.2", 7777, ""},
      {"enet://udp://host:9", "host", 9, ""},
      {"enet://hostonly", "", 0, OrvaneRoomSession::INCOMPLETE_ADDRESS},
      {"enet://:80", "", 0, OrvaneRoomSession::INCOMPLETE_ADDRESS},
      {"enet://host:", "", 0, OrvaneRoomSession::INCOMPLETE_ADDRESS},
      {"enet://host:8x", "", 0, OrvaneRoomSession::INCOMPLETE_ADDRESS},
      {"enet://host:0", "", 0, OrvaneRoomSession::INVALID_PORT},
      {"enet://host:65536", "", 0, OrvaneRoomSession::INVALID_PORT},
      {"enet://host:-5", "", 0, OrvaneRoomSession::INVALID_PORT},
      {"wss://host:443", "", 0, OrvaneRoomSession::INVALID_ADDRESS},
      {"", "", 0, OrvaneRoomSession::INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    const OrvaneRoomAddress a = OrvaneRoomSession::native_address(c.endpoint);
    EXPECT_EQ(a.error, c.error) << c.endpoint;
    if (c.error.empty()) {
      EXPECT_EQ(a.host, c.host) << c.endpoint;
      EXPECT_EQ(a.port, c.port) << c.endpoint;
    }
  }
  // A present but empty browser address is not replaced by the fallback.
  EXPECT_EQ(OrvaneRoomSession::browser_address(Json{{"websocket_endpoint", ""}}, "wss://x/").error,
            OrvaneRoomSession::BROWSER_ADDRESS);
  EXPECT_EQ(OrvaneRoomSession::browser_address(Json::object(), "wss://x/").url, "wss://x/");
}

TEST_F(RoomSession, HelloThenJoinedStartsTheSessionAndTheHostStreamsState) {
  session->managed->admission_ready.emit(allocation("udp://[::1]:1024"));
  EXPECT_EQ(wire.host, "::1");
  frames(3);
  EXPECT_TRUE(wire.sent.empty());  // nothing before the connection opens
  wire.state = OrvaneRoomTransport::State::Connected;
  frames(2);
  ASSERT_EQ(sent_of("hello"), 1u);
  const Json& hello = wire.sent[0];
  EXPECT_EQ(hello["protocol_version"], "tavrikon_tide_hunger-rooms-v3");
  EXPECT_EQ(hello["ticket"], "tick");
  EXPECT_EQ(hello["allocation_id"], "a1");
  EXPECT_EQ(hello["allocation_token"], "tok");

  Roster r{{3, "Ana"}, {4, "Ben"}};
  push(OrvaneRoomProtocol::joined(3, true, r, 3, "lob"));
  frames(1);
  ASSERT_EQ(started, std::vector<bool>{true});
  EXPECT_TRUE(session->is_host());
  EXPECT_EQ(session->local_player_id(), "3");
  EXPECT_EQ(session->get_players()[1]["id"], "4");
  EXPECT_EQ(statuses.back(), OrvaneRoomSession::CONNECTED);

  // Every 0.1 s (counted in whole frames) the capture goes out, empty or not.
  frames(60);
  EXPECT_GE(sent_of("state"), 8u);
  EXPECT_LE(sent_of("state"), 10u);
  // Pings every 3 s; a state packet to the host is ignored.
  frames(130);
  EXPECT_EQ(sent_of("ping"), 1u);
  push(OrvaneRoomProtocol::state(Json{{"x", 1}}));
  frames(1);
  EXPECT_TRUE(applied.empty());
  // The host's own action reaches its hunt at once with its own id; nothing is sent.
  const size_t before = wire.sent.size();
  session->send_action(Json{{"kind", "swim"}});
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].second, "3");
  EXPECT_EQ(sent_of("action"), 0u);
  EXPECT_GE(wire.sent.size(), before);
  // A member's action arrives with its sender's id in plain digits.
  push(Json{{"type", "action"}, {"action", {{"kind", "swim"}}}, {"player_id", 4.0}});
  frames(1);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1].second, "4");
}

// A capture handed over as text goes out as the same packet the tree gives.
TEST_F(RoomSession, ACaptureGivenAsTextIsSentAsTheSameStatePacket) {
  capture = Json{{"seq", 7}, {"fish", Json::array({Json::array({1, "sardine", 2.5, -3})})}};
  session->scene_hooks = [this](engine::Node*) {
    OrvaneSceneHooks h;
    h.capture = [] { return Json{{"unused", true}}; };
    h.capture_text = [this] { return capture.dump(); };
    return h;
  };
  join(Role::Host);
  frames(7);
  ASSERT_GE(sent_of("state"), 1u);
  for (const Json& p : wire.sent) {
    if (p.value("type", "") == "state") {
      EXPECT_EQ(p, OrvaneRoomProtocol::state(capture));
    }
  }
}

TEST_F(RoomSession, AMemberAppliesStateSendsActionsAndIgnoresWhatIsNotForIt) {
  join(Role::Guest, 4);
  ASSERT_EQ(started, std::vector<bool>{false});
  push(OrvaneRoomProtocol::state(Json{{"seq", 1}}));
  push(OrvaneRoomProtocol::state(Json{{"seq", 2}}), 2);                      // not from the server
  push(Json{{"type", "state"}, {"state", 5}});                               // not an object
  push(Json{{"type", "action"}, {"action", {{"a", 1}}}, {"player_id", 3}});  // members ignore actions
  wire.inbox.emplace_back(1, "[1,2]");
  frames(1);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0]["seq"], 1);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(sent_of("state"), 0u);

  // Exactly 4096 bytes is sent; one more ends the room.
  const std::string frame = OrvaneRoomProtocol::encode(OrvaneRoomProtocol::action(Json{{"p", ""}}));
  const std::string pad(OrvaneRoomSession::MAX_ACTION_BYTES - frame.size(), 'x');
  session->send_action(Json{{"p", pad}});
  EXPECT_EQ(sent_of("action"), 1u);
  EXPECT_TRUE(session->is_active());
  session->send_action(Json{{"p", pad + "x"}});
  EXPECT_FALSE(session->is_active());
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(statuses.back(), OrvaneRoomSession::TOO_LARGE);
  EXPECT_TRUE(session->get_players().empty());
  EXPECT_EQ(session->local_player_id(), "");
}

TEST_F(RoomSession, EveryEndOfARoomLeavesWithItsSentence) {
  // The host leaving: the server's ended message, cut to 300 characters.
  join(Role::Guest, 4);
  push(OrvaneRoomProtocol::ended(std::string(400, 'e')));
  frames(1);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(statuses.back(), std::string(300, 'e'));
  EXPECT_FALSE(session->connected());

  // A notice is shown whole and changes nothing else.
  join(Role::Guest, 4);
  push(OrvaneRoomProtocol::notice(std::string(400, 'n')));
  frames(1);
  EXPECT_EQ(statuses.back(), std::string(400, 'n'));
  EXPECT_TRUE(session->is_active());

  // Silence: a little over 20 s while joined.
  frames(19 * 60);
  EXPECT_TRUE(session->is_active());
  frames(70);
  EXPECT_FALSE(session->is_active());
  EXPECT_EQ(statuses.back(), OrvaneRoomSession::STOPPED_RESPONDING);
  EXPECT_EQ(ended, 2);

  // A disconnect.
  join(Role::Guest, 4);
  wire.state = OrvaneRoomTransport::State::Disconnected;
  frames(1);
  EXPECT_EQ(statuses.back(), OrvaneRoomSession::ENDED_CONNECTION);
  EXPECT_EQ(ended, 3);

  // Never joined: 25 s after the attempt began, and no session_ended.
  wire = Wire{};
  session->managed->admission_ready.emit(allocation());
  frames(25 * 60 + 2);
  EXPECT_EQ(statuses.back(), OrvaneRoomSession::STOPPED_RESPONDING);
  EXPECT_EQ(ended, 3);

  // A refused connection and a refused send.
  wire = Wire{};
  wire.refuse_open = true;
  session->managed->admission_ready.emit(allocation());
  EXPECT_EQ(statuses.back(), OrvaneRoomSession::CONNECT_FAILED);
  wire = Wire{};
  join(Role::Guest, 4);
  wire.refuse_send = true;
  session->send_action(Json{{"kind", "swim"}});
  EXPECT_EQ(statuses.back(), OrvaneRoomSession::SEND_FAILED);
  EXPECT_EQ(ended, 4);

  // Leaving emits session_ended once; the mode is kept.
  wire = Wire{};
  join(Role::Host);
  session->leave_room();
  session->leave_room();
  EXPECT_EQ(ended, 5);
  EXPECT_EQ(session->get_room_mode(), "pve");
}

TEST_F(RoomSession, AnEmptyLobbyFromTheLobbySessionClosesTheRoom) {
  join(Role::Guest, 4);
  session->managed->lobby_changed.emit(Json::object());
  EXPECT_FALSE(session->is_active());
  EXPECT_EQ(ended, 1);
}

// A cloud restore has the room session leave before it copies any file;
// outside a room that changes nothing.
TEST_F(RoomSession, TheRestoresNetworkStepLeavesOnlyARoomThatIsJoined) {
  OrvaneCloudSaveCatalog::prepare_network_restore(&tree, "tavrikon_tide_hunger");
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(wire.closed);
  join(Role::Guest, 4);
  ASSERT_TRUE(session->is_active());
  OrvaneCloudSaveCatalog::prepare_network_restore(&tree, "tavrikon_tide_hunger");
  EXPECT_FALSE(session->is_active());
  EXPECT_TRUE(wire.closed);
  EXPECT_EQ(ended, 1);
}

}  // namespace
