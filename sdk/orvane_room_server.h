#pragma once
// The room relay server: the root node of the dedicated build's main scene.
// It admits players after the website consumed their tickets, keeps one room
// per website lobby with its roster and the host's latest snapshot, forwards
// state from the host to the others and actions from the others to the host,
// and ends a room when its host leaves. It speaks the room protocol over ENet
// and over a loopback WebSocket listener, reports to the website's registry,
// drains when its drain file appears, and ends the process with exit code 2
// (a failed start-up check), 0 (after a drain) or 78 (the registry failed).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/net/EnetHost.h"
#include "engine/net/WebSocketServer.h"
#include "sdk/orvane_dedicated_server.h"
#include "sdk/orvane_http_transport.h"
#include "sdk/orvane_room_packet_scan.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_server_admission_client.h"

// Project settings the server reads at start-up.
struct RoomServerSettings {
  std::string game_key;                // orvane/online/game_key
  std::string protocol;                // orvane/online/protocol ("" = game key + "-rooms-v3")
  int64_t server_capacity = 32;        // orvane/online/server_capacity
  std::optional<int64_t> max_players;  // orvane/online/max_players
  int64_t room_capacity = 4;           // orvane/online/room_capacity
  std::string version = "0.1.0";       // application/config/version
};

// The build's website environment that the server's environment must match.
struct RoomServerBuild {
  std::string environment;
  std::string website_base_url;
};

struct RoomConnection {
  std::string transport;  // "enet" or "websocket"
  int64_t peer = 0;
  PlayerId id = 0;
  bool admitted = false;
  int64_t joined = 0;
  int64_t last_seen = 0;
  std::string name = "Player";
  int64_t last_state = -1000;
  int64_t last_action = -1000;
  int64_t rate_started = 0;
  int64_t rate_packets = 0;
  int64_t rate_bytes = 0;
  engine::Json claims = engine::Json::object();
  std::string lobby_id;
  bool verifying = false;
  int64_t admission_request = 0;
  int64_t account_id = 0;  // from the accepted claims
};

struct RelayRoom {
  std::string host;                  // connection key
  std::vector<std::string> members;  // admission order, host first
  // The latest accepted state, kept as the "state" packet that forwarded it
  // (one buffer shared with the writes still sending it); null before the
  // first. An empty snapshot is kept but not sent to late joiners.
  std::shared_ptr<std::string> state_packet;
  bool state_empty = true;
  bool ending = false;
  int64_t capacity = 2;

  // The stored snapshot's JSON text ("" when none).
  std::string_view state_text() const {
    return state_packet ? OrvaneRoomProtocol::state_text_of(*state_packet) : std::string_view();
  }
};

class OrvaneRoomServer : public engine::Node {
 public:
  static constexpr double MAX_FRAMES_PER_SECOND = 30.0;
  static constexpr size_t MAX_PACKETS_PER_LISTENER = 128;
  static constexpr size_t MIN_SECRET_CHARS = 48;
  static constexpr double DRAIN_GRACE_SECONDS = 8.0;
  static constexpr double SHUTDOWN_DELAY_SECONDS = 1.0;
  static constexpr double EXIT_REPORT_WAIT_SECONDS = 2.0;
  static constexpr size_t WEB_BUFFER_BYTES = 1048576;
  static constexpr size_t WEB_QUEUED_PACKETS = 128;
  static constexpr double WEB_HANDSHAKE_SECONDS = 10.0;

  static constexpr const char* MSG_BUSY = "The game server is busy. Please try again shortly.";
  static constexpr const char* MSG_INVALID = "The game sent an invalid update. Please rejoin.";
  static constexpr const char* MSG_FLOOD = "The connection is sending updates too quickly. Please rejoin.";
  static constexpr const char* MSG_PROTOCOL = "Your game needs an update before joining this lobby.";
  static constexpr const char* MSG_ADMISSION_TIMEOUT = "Connection timed out. Please join your lobby again.";
  static constexpr const char* MSG_SESSION_TIMEOUT = "Your connection was interrupted. Please join your lobby again.";
  static constexpr const char* MSG_HOST_CONNECTING =
      "The host is still connecting. Please wait a moment, then join again.";
  static constexpr const char* MSG_ADMISSION_GONE = "This lobby admission is no longer available. Please join again.";
  static constexpr const char* MSG_WEBSITE_REJECTED =
      "Website admission was rejected. Join with your linked ORVANE account.";
  static constexpr const char* MSG_HOST_LEFT = "The host left. Create or join another lobby to keep playing.";
  static constexpr const char* MSG_DRAIN_ENDED = "This game is updating. Please rejoin in a moment.";
  static constexpr const char* MSG_DRAIN_NOTICE = "This game is updating. Please finish and rejoin in a moment.";

  static constexpr const char* FAIL_BUILD = "The game server build does not match its managed environment.";
  static constexpr const char* FAIL_PORTS = "The managed native port and loopback browser listener must be configured.";
  static constexpr const char* FAIL_IDENTITY =
      "The managed server identity or website admission credential is unavailable.";
  static constexpr const char* FAIL_LISTENERS = "The managed game listeners could not start. Check the assigned ports.";
  static constexpr const char* FAIL_CA_BUNDLE = "The website CA bundle named by GAME_SERVER_CA_BUNDLE cannot be read.";

  using EnvironmentReader = std::function<std::optional<std::string>(const std::string&)>;
  using TransportFactory = std::function<std::unique_ptr<OrvaneHttpTransport>()>;
  using Output = OrvaneDedicatedServer::Output;

  // This game's project settings and the build's BuildEnvironment.
  static RoomServerSettings default_settings();
  static RoomServerBuild this_build();

  explicit OrvaneRoomServer(RoomServerSettings settings = default_settings(), RoomServerBuild build = this_build());
  ~OrvaneRoomServer() override;

  // ---- seams (before the node enters the tree)
  // Reads the environment; the default reads the process environment and
  // removes the auth secret from it once read.
  void set_environment_reader(EnvironmentReader reader) { env_ = std::move(reader); }
  void set_clock(engine::Clock* clock) { clock_ = clock; }
  void set_transport_factory(TransportFactory factory) { transport_factory_ = std::move(factory); }
  void set_output(Output output) { output_ = std::move(output); }

  // Runs the start-up checks and starts (called on entering the tree). False
  // after a failed check, with exit code 2 asked for.
  bool start();
  void begin_drain();
  void stop_server();

  // ---- state
  bool running() const { return running_; }
  bool draining() const { return draining_; }
  bool exit_requested() const { return exit_code_ >= 0; }
  int exit_code() const { return exit_code_; }
  int enet_port() const { return enet_port_; }
  int web_port() const { return web_port_; }
  const std::string& protocol() const { return protocol_; }
  const std::string& game_key() const { return game_key_; }
  int64_t capacity() const { return capacity_; }
  int64_t room_capacity() const { return room_capacity_; }
  const std::map<std::string, RoomConnection>& connections() const { return connections_; }
  const std::map<std::string, RelayRoom>& rooms() const { return rooms_; }
  int64_t admitted_count() const;
  // Packets the per-connection throttles ignored (a state within 66 ms of the
  // host's last accepted one, an action within 25 ms of its sender's), by kind.
  int64_t throttled_states() const { return throttled_states_; }
  int64_t throttled_actions() const { return throttled_actions_; }
  OrvaneServerAdmissionClient* admission() const { return admission_; }
  OrvaneDedicatedServer* registry() const { return registry_; }
  engine::EnetHost& enet() { return enet_; }
  engine::WebSocketServer& websocket() { return ws_; }

  // The dedicated loop's idle wait: sleeps one slice of at most timeout_ms,
  // then takes in everything that arrived meanwhile: once shortly after the
  // frame sent (for the acknowledgements of what it sent), then about every
  // half frame. Waking for every datagram (a 16 KiB state comes as a dozen,
  // each with its acknowledgement) costs far more than it gains: packets are
  // handled at the frame anyway, and half a frame still stamps arrivals for
  // the throttles more closely than the frame would.
  static constexpr int NETWORK_WAIT_SLICE_MS = 15;
  static constexpr int ACKNOWLEDGEMENT_LOOK_MS = 2;
  void wait_for_network(int timeout_ms);

  void process(double dt) override;

  engine::Signal<int> exit_asked;

 protected:
  void _ready() override;
  void _exit_tree() override;

 private:
  int64_t now_ms() const;
  std::optional<std::string> env(const std::string& name) const;
  void fail_startup(const char* message);
  void request_exit(int code);
  void write_out(std::string_view line);
  void write_err(std::string_view line);

  void on_transport_connected(const std::string& transport, int64_t peer);
  void on_transport_disconnected(const std::string& transport, int64_t peer);
  struct Arrival {
    std::string key;
    std::string data;
    int64_t at_ms = 0;
  };
  void collect_arrivals();
  void handle_packet(const std::string& key, std::string_view bytes, int64_t now);
  void handle_hello(const std::string& key, const engine::Json& packet);
  void on_admission_accepted(int64_t serial, const engine::Json& claims);
  void on_admission_rejected(int64_t serial, const std::string& reason);

  bool send_packet(const std::string& key, const engine::Json& packet);
  bool send_text(const std::string& key, std::string_view text);
  bool send_shared(const std::string& key, const std::shared_ptr<std::string>& text);
  void send_to_room(const std::string& lobby_id, const engine::Json& packet, const std::string& except = {});
  void send_shared_to_room(const std::string& lobby_id, const std::shared_ptr<std::string>& text,
                           const std::string& except = {});
  void store_state(RelayRoom& room, std::string_view state_text, bool empty);
  void refuse(const std::string& key, std::string_view message);
  void schedule_drop(const std::string& key);
  void drop(const std::string& key);
  void disconnection(const std::string& key);
  void end_room(const std::string& lobby_id, std::string_view message);
  Roster roster_of(const RelayRoom& room) const;
  PlayerId id_of(const std::string& key) const;
  bool scheduled(const std::string& key) const { return pending_drops_.count(key) != 0; }

  RoomServerSettings settings_;
  RoomServerBuild build_;
  EnvironmentReader env_;
  engine::Clock* clock_ = nullptr;
  TransportFactory transport_factory_;
  Output output_;

  std::string game_key_;
  std::string protocol_;
  int64_t capacity_ = 32;
  int64_t room_capacity_ = 4;
  std::string drain_file_;
  int enet_port_ = 0;
  int web_port_ = 0;

  bool started_ = false;
  bool running_ = false;
  int64_t throttled_states_ = 0;
  int64_t throttled_actions_ = 0;
  bool draining_ = false;
  int exit_code_ = -1;
  bool exiting_ = false;
  double exit_wait_ = 0.0;

  engine::EnetHost enet_;
  engine::WebSocketServer ws_;
  OrvaneServerAdmissionClient* admission_ = nullptr;
  OrvaneDedicatedServer* registry_ = nullptr;

  std::map<std::string, RoomConnection> connections_;
  std::map<std::string, RelayRoom> rooms_;
  std::map<int64_t, std::string> pending_admissions_;
  std::map<std::string, int64_t> pending_drops_;
  std::deque<Arrival> enet_arrivals_;
  std::deque<Arrival> ws_arrivals_;
  // Reused from packet to packet.
  OrvaneRoomPacketScan scan_;
  std::string tree_text_;
  std::string out_text_;
  std::vector<std::string> room_members_;
  std::vector<int64_t> enet_recipients_;
  std::vector<std::string> enet_recipient_keys_;
  std::vector<size_t> refused_;
  bool frame_sent_ = false;
  int64_t admission_serial_ = 0;
  int64_t player_serial_ = 0;
  double drain_clock_ = 0.0;
  double shutdown_clock_ = -1.0;
};
