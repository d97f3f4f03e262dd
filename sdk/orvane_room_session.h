#pragma once
// The client end of crew play: one root-level node that holds the connection
// to a room relay server, speaks the room protocol over it, and carries the
// host's crew state and the other players' actions between that connection
// and the current scene's hooks. It owns the website lobby session and the
// multiplayer overlay (the game's own, else the package's default "Rooms"
// panel), keeps running while the tree is paused, and
// switches itself off on a room server or without a game key.
//
// There is no reconnection and no host migration: any end of a joined
// connection returns to idle with `session_ended`, and the player starts
// again from the overlay.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_restore_hooks.h"

class OrvaneLobbySession;

// The transport to one room server (ENet natively; a WebSocket client in the
// browser build). Peer 1 is the server.
class OrvaneRoomTransport {
 public:
  enum class State { Connecting, Connected, Disconnected };
  virtual ~OrvaneRoomTransport() = default;
  // Native: host and port. False when the connection cannot even start.
  virtual bool open(const std::string& host, int port) = 0;
  // Browser: a WebSocket address. False when the connection cannot start
  // (and for transports that take no address).
  virtual bool open_url(const std::string& url) {
    (void)url;
    return false;
  }
  virtual void poll() = 0;
  virtual State state() const = 0;
  // The next waiting packet and the peer it came from; false when none.
  virtual bool get_packet(int64_t& peer, std::string& data) = 0;
  // Reliable and in order, to the server. False when refused.
  virtual bool send(std::string_view data) = 0;
  virtual void close() = 0;
};

std::unique_ptr<OrvaneRoomTransport> orvane_make_enet_room_transport();
// A WebSocket client connection that offers `subprotocol` as its only one.
std::unique_ptr<OrvaneRoomTransport> orvane_make_websocket_room_transport(const std::string& subprotocol);

// What the overlay offers the room session.
class OrvaneRoomPanel {
 public:
  virtual ~OrvaneRoomPanel() = default;
  virtual void configure(OrvaneLobbySession* session) = 0;
  virtual void show_panel() = 0;
  virtual void hide_panel() = 0;
  // Redraws the room's members from the live roster; a panel without a
  // member view has nothing to redraw.
  virtual void refresh_members() {}
  engine::Signal<> leaving;
};

// The current scene's three hooks; a missing one is skipped.
struct OrvaneSceneHooks {
  std::function<engine::Json()> capture;
  // The capture as its JSON text ("{}" when there is nothing to send); used
  // instead of `capture` when set, so the state is never parsed to be sent.
  std::function<std::string()> capture_text;
  std::function<void(const engine::Json&)> apply;
  std::function<void(const engine::Json&, const std::string&)> action;
};

struct OrvaneRoomSessionSettings {
  std::string game_key;     // orvane/online/game_key
  std::string protocol;     // orvane/online/protocol ("" = game key + "-rooms-v3")
  int64_t max_players = 4;  // orvane/online/max_players
  std::string main_scene;   // the project's main scene
  bool web = false;         // the browser build
  bool dedicated_server = false;
};

// A room server address taken apart; `error` is the player's sentence.
struct OrvaneRoomAddress {
  std::string host;
  int port = 0;
  std::string url;  // browser builds
  std::string error;
};

// A cloud restore finds it at the root by name and has it leave the room
// first (leave_room), so a crew hunt ends and is saved before the device's
// files are copied and replaced.
class OrvaneRoomSession : public engine::Node, public OrvaneRestoreHooks {
 public:
  static constexpr const char* NODE_NAME = "OrvaneRoomSession";
  static constexpr const char* ROOM_SERVER_SCENE = "OrvaneRoomServer";
  static constexpr double CONNECT_LIMIT_SECONDS = 25.0;
  static constexpr double SILENCE_LIMIT_SECONDS = 20.0;
  static constexpr double PING_SECONDS = 3.0;
  static constexpr double SNAPSHOT_SECONDS = 0.1;
  static constexpr int MAX_PACKETS_PER_FRAME = 64;
  static constexpr size_t MAX_PACKET_BYTES = 262144;
  static constexpr size_t MAX_ACTION_BYTES = 4096;
  static constexpr size_t MAX_STATUS_CHARS = 300;

  static constexpr const char* ENDED_CONNECTION = "The room connection ended. Open Rooms to rejoin.";
  static constexpr const char* STOPPED_RESPONDING = "The room stopped responding. Open Rooms and try again.";
  static constexpr const char* ROOM_ENDED = "The room ended. Open Rooms to play again.";
  static constexpr const char* TOO_LARGE = "This room's game state is too large to send. Please rejoin a new room.";
  static constexpr const char* SEND_FAILED = "Could not send to the room. Open Rooms and try again.";
  static constexpr const char* CONNECT_FAILED = "Could not connect to the room. Please try again.";
  static constexpr const char* CONNECTED = "Connected. Share your room code to invite friends.";
  static constexpr const char* BROWSER_ADDRESS =
      "The browser room address is missing. Rebuild this game through Brightkiln.";
  static constexpr const char* INVALID_ADDRESS = "The room returned an invalid game address.";
  static constexpr const char* INCOMPLETE_ADDRESS = "The room returned an incomplete game address.";
  static constexpr const char* INVALID_PORT = "The room returned an invalid game port.";

  explicit OrvaneRoomSession(OrvaneRoomSessionSettings settings, std::string name = NODE_NAME);
  ~OrvaneRoomSession() override;

  // ---- seams: the transport maker (ENet by default) and the current
  // scene's hooks (none by default: every hook is skipped).
  std::function<std::unique_ptr<OrvaneRoomTransport>()> transport_factory;
  // The browser build's transport maker (a WebSocket client offering the
  // room protocol string by default).
  std::function<std::unique_ptr<OrvaneRoomTransport>()> web_transport_factory;
  std::function<OrvaneSceneHooks(engine::Node* scene)> scene_hooks;
  // The build's browser room address, used when the allocation names none.
  std::string multiplayer_ws_url;

  engine::Signal<bool> session_started;
  engine::Signal<> session_ended;
  engine::Signal<engine::Json> roster_changed_signal;

  // ---- queries and commands
  bool is_active() const { return _active; }
  bool is_host() const { return _active && _host; }
  std::string local_player_id() const { return _id; }
  engine::Json get_players() const { return _players; }
  std::string get_room_mode() const { return _room_mode; }
  void send_action(const engine::Json& action);
  void leave_room() override;
  void leave() { leave_room(); }
  bool off() const { return off_; }
  bool connected() const { return peer != nullptr; }

  OrvaneLobbySession* managed = nullptr;
  engine::Node* panel = nullptr;
  OrvaneRoomPanel* panel_port = nullptr;
  const std::string& protocol() const { return _protocol; }

  // Takes an allocation's `server` apart for this build.
  static OrvaneRoomAddress native_address(const std::string& endpoint);
  static OrvaneRoomAddress browser_address(const engine::Json& server, const std::string& fallback_url);

  void process(double dt) override;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  // The children that the game replaces; the package's plain lobby session
  // and its default "Rooms" panel by default.
  virtual std::unique_ptr<OrvaneLobbySession> _make_lobby_session();
  virtual std::unique_ptr<engine::Node> _make_panel();
  // What admission_ready does before connecting (the game records the mode).
  virtual void _on_admission(const engine::Json& allocation) { _connect(allocation); }
  virtual void _after_roster() {}

  void _connect(const engine::Json& allocation);
  void _fail(const std::string& message);
  void _close_connection(bool emit_ended = true);
  void _handle(const engine::Json& packet);
  void _send_packet(const engine::Json& packet);
  void _send_text(const std::string& text, size_t limit);
  std::string _state_text;  // the state packet's storage, reused
  void _set_roster(const engine::Json& players);
  void _status(const std::string& text);
  OrvaneSceneHooks _hooks();

  OrvaneRoomSessionSettings settings_;
  std::unique_ptr<OrvaneRoomTransport> peer;  // NOLINT(readability-identifier-naming): the design names it
  bool off_ = false;
  bool _active = false;
  bool _host = false;
  std::string _id;
  engine::Json _players = engine::Json::array();
  bool _hello_sent = false;
  engine::Json _admission = engine::Json::object();
  double _clock = 0.0;
  double _silence = 0.0;
  double _ping = 0.0;
  double _snapshot = 0.0;
  std::string _protocol;
  std::string _room_mode = "pve";
  std::vector<engine::Connection> links_;
};
