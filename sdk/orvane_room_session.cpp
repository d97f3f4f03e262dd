/*
 * Carries a crew room from a website allocation to a live connection and back to idle. The lobby
 * session's admission signal leads to `_connect`, which picks a transport and opens it; from then
 * on `process` does the work once a frame: poll, hello, time limits, incoming packets, ping and,
 * on the host, a snapshot. Incoming packets go through `_handle` to the roster, the signals or the
 * current scene's hooks. Errors end in `_fail`, which drops `peer`, so code that sends or handles
 * a packet must look at `peer` again before using it.
 */
#include "sdk/orvane_room_session.h"

#include <charconv>

#include "engine/core/SceneTree.h"
#include "engine/data/Text.h"
#include "engine/net/EnetHost.h"
#include "sdk/orvane_lobby_session.h"
#include "sdk/orvane_managed_lobby_panel.h"
#include "sdk/orvane_room_protocol.h"

using engine::Json;

namespace {

// One ENet host with a single outgoing link. `state_` follows the host's signals and `close`, so
// `state` itself does no network work.
class EnetRoomTransport final : public OrvaneRoomTransport {
 public:
  bool open(const std::string& host, int port) override {
    engine::EnetHost::Options o;
    // The margin puts the host's limit at 263168 bytes, above the 262144 that the session checks
    // on sending and reading, so the session's own limit decides first.
    o.max_packet_bytes = OrvaneRoomSession::MAX_PACKET_BYTES + 1024;
    if (!host_.create_client(1, o)) return false;
    // The handlers read `peer_` when an event fires, not when they are connected, so they can be
    // in place before `connect_to` returns the id.
    links_.push_back(host_.connected.connect([this](int64_t p) {
      if (p == peer_) state_ = State::Connected;
    }));
    links_.push_back(host_.disconnected.connect([this](int64_t p) {
      if (p == peer_) state_ = State::Disconnected;
    }));
    peer_ = host_.connect_to(host, port);
    return peer_ >= 0;
  }
  void poll() override { host_.poll(0); }
  State state() const override { return state_; }
  bool get_packet(int64_t& peer, std::string& data) override {
    engine::EnetHost::Packet p;
    if (!host_.get_packet(p)) return false;
    // The client's one outgoing connection is the server: peer 1.
    peer = p.peer == peer_ ? 1 : 0;
    data = std::move(p.data);
    return true;
  }
  bool send(std::string_view data) override {
    const bool ok = host_.send(peer_, data);
    // Flushed at once, so the packet does not wait for the next frame's poll.
    if (ok) host_.flush();
    return ok;
  }
  void close() override {
    // Closing the host disconnects the server at once. A graceful disconnect
    // would wait for the acknowledgements of packets still in flight, which
    // the closed host never reads: the server would then learn of the leave
    // only from its silence limit, and a host's room would not end on time.
    host_.close();
    state_ = State::Disconnected;
  }

 private:
  engine::EnetHost host_;
  int64_t peer_ = -1;
  State state_ = State::Connecting;
  std::vector<engine::Connection> links_;
};

std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return {};
}

}  // namespace

std::unique_ptr<OrvaneRoomTransport> orvane_make_enet_room_transport() { return std::make_unique<EnetRoomTransport>(); }

OrvaneRoomSession::OrvaneRoomSession(OrvaneRoomSessionSettings settings, std::string name)
    : engine::Node(std::move(name)), settings_(std::move(settings)) {
  transport_factory = [] { return orvane_make_enet_room_transport(); };
}

OrvaneRoomSession::~OrvaneRoomSession() = default;

std::unique_ptr<OrvaneLobbySession> OrvaneRoomSession::_make_lobby_session() {
  return std::make_unique<OrvaneLobbySession>();
}

std::unique_ptr<engine::Node> OrvaneRoomSession::_make_panel() { return std::make_unique<OrvaneManagedLobbyPanel>(); }

void OrvaneRoomSession::_enter_tree() {
  set_process_mode(engine::ProcessMode::Always);
  // `managed` and `off_` record that the first entry already decided; `_exit_tree` leaves both
  // alone, so children and signal links are not made twice.
  if (managed || off_) return;  // entering again (a re-parent) changes nothing
  if (settings_.dedicated_server || settings_.main_scene == ROOM_SERVER_SCENE) {
    off_ = true;
    return;
  }
  const std::string key = engine::text::strip(settings_.game_key);
  if (key.empty()) {
    off_ = true;
    return;
  }
  _protocol = OrvaneRoomProtocol::protocol_string(key, settings_.protocol);
  managed = add_child(_make_lobby_session());
  managed->configure(key, _protocol, settings_.max_players);
  links_.push_back(managed->admission_ready.connect(this, [this](const Json& a) { _on_admission(a); }));
  // A null panel is allowed: the session then runs without an overlay.
  if (auto made = _make_panel()) {
    // The cast has to come before the move, which empties `made`. A panel that is not an
    // `OrvaneRoomPanel` still becomes a child, but it is neither configured nor shown or hidden
    // from here.
    panel_port = dynamic_cast<OrvaneRoomPanel*>(made.get());
    panel = add_child(std::move(made));
    if (panel_port) {
      panel_port->configure(managed);
      links_.push_back(panel_port->leaving.connect(this, [this] { leave_room(); }));
    }
  }
  // An empty or non-object lobby means the website side is gone, so only the connection is closed;
  // `leave_room` would also cancel the lobby session.
  links_.push_back(managed->lobby_changed.connect(this, [this](const Json& lobby) {
    if ((!lobby.is_object() || lobby.empty()) && peer) _close_connection();
  }));
}

void OrvaneRoomSession::_exit_tree() {
  // Leaving the tree closes without any signal.
  if (peer) peer->close();
  peer.reset();
  _active = _host = false;
  _id.clear();
  _players = Json::array();
}

// Asked afresh at each use, so a scene change takes effect with the next packet or snapshot.
// Outside the tree the hooks are empty and callers skip them.
OrvaneSceneHooks OrvaneRoomSession::_hooks() {
  if (!scene_hooks || !tree()) return {};
  return scene_hooks(tree()->current_scene());
}

void OrvaneRoomSession::_status(const std::string& text) {
  if (managed) managed->status_changed.emit(text);
}

OrvaneRoomAddress OrvaneRoomSession::native_address(const std::string& endpoint) {
  OrvaneRoomAddress out;
  std::string_view rest = endpoint;
  if (engine::text::starts_with(rest, "enet://")) {
    rest.remove_prefix(7);
  } else if (!engine::text::starts_with(rest, "udp://")) {
    out.error = INVALID_ADDRESS;
    return out;
  }
  if (engine::text::starts_with(rest, "udp://")) rest.remove_prefix(6);
  // The last colon is the separator, since an IPv6 host has colons of its own. A colon at position
  // 0 means there is no host.
  const size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0) {
    out.error = INCOMPLETE_ADDRESS;
    return out;
  }
  std::string_view number = rest.substr(colon + 1);
  std::string_view digits = number;
  // The sign is set aside so that "-5" counts as a number and is reported as an invalid port, not
  // as an incomplete address.
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  const bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!whole) {
    out.error = INCOMPLETE_ADDRESS;
    return out;
  }
  long long port = 0;
  const bool negative = number.front() == '-';
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  (void)end;
  // `ec` catches numbers too long for `long long`; 0, 70000 and negative values fail the range
  // checks.
  if (ec != std::errc() || negative || port < 1 || port > 65535) {
    out.error = INVALID_PORT;
    return out;
  }
  std::string host(rest.substr(0, colon));
  if (!host.empty() && host.front() == '[') host.erase(0, 1);
  if (!host.empty() && host.back() == ']') host.pop_back();
  out.host = host;
  out.port = static_cast<int>(port);
  return out;
}

OrvaneRoomAddress OrvaneRoomSession::browser_address(const Json& server, const std::string& fallback_url) {
  OrvaneRoomAddress out;
  // The fallbacks apply only to missing keys: a present but empty address fails.
  if (const Json* v = engine::find_key(server, "websocket_endpoint")) out.url = text_of(*v);
  else if (const Json* w = engine::find_key(server, "web_endpoint")) out.url = text_of(*w);
  else out.url = fallback_url;
  if (!engine::text::starts_with(out.url, "wss://")) out.error = BROWSER_ADDRESS;
  return out;
}

// Starts over from any earlier connection; if that one was joined, `session_ended` fires before
// the new attempt begins.
void OrvaneRoomSession::_connect(const Json& allocation) {
  _close_connection();
  // Stored after the close, which empties `_admission`. It is kept until `process` sends the
  // hello.
  _admission = allocation.is_object() ? allocation : Json::object();
  const Json* s = engine::find_key(_admission, "server");
  // Without a server object the native endpoint reads as "", which ends in `INVALID_ADDRESS`.
  const Json server = (s && s->is_object()) ? *s : Json::object();
  if (settings_.web) {
    const OrvaneRoomAddress a = browser_address(server, multiplayer_ws_url);
    if (!a.error.empty()) {
      _fail(a.error);
      return;
    }
    peer = web_transport_factory ? web_transport_factory() : orvane_make_websocket_room_transport(_protocol);
    if (!peer || !peer->open_url(a.url)) {
      peer.reset();
      _fail(CONNECT_FAILED);
      return;
    }
    _hello_sent = false;
    _clock = _silence = _ping = _snapshot = 0.0;
    return;
  }
  const OrvaneRoomAddress a = native_address(engine::text_or(server, "endpoint", ""));
  if (!a.error.empty()) {
    _fail(a.error);
    return;
  }
  peer = transport_factory ? transport_factory() : nullptr;
  if (!peer || !peer->open(a.host, a.port)) {
    // Dropped before `_fail`, so `_close_connection` does not call `close` on a transport that
    // never opened.
    peer.reset();
    _fail(CONNECT_FAILED);
    return;
  }
  _hello_sent = false;
  // `_clock` counts from here towards the 25 second limit for being joined, so connecting and
  // admission share that time.
  _clock = _silence = _ping = _snapshot = 0.0;
}

void OrvaneRoomSession::_close_connection(bool emit_ended) {
  // Read before the reset below. The signal goes out last, when `is_active` is already false and
  // the roster empty, and an attempt that never joined ends without it.
  const bool was_joined = _active;
  _active = _host = false;
  _id.clear();
  _players = Json::array();
  if (peer) peer->close();
  peer.reset();
  _admission = Json::object();
  if (was_joined && emit_ended) session_ended.emit();
}

void OrvaneRoomSession::leave_room() {
  // The connection goes first: if `cancel` then reports an empty lobby, the `lobby_changed`
  // handler finds no `peer` and does nothing.
  _close_connection();
  if (managed) managed->cancel();
}

void OrvaneRoomSession::_fail(const std::string& message) {
  leave_room();
  // The text can come from the server through an "error" or "ended" packet, hence the cut to 300
  // characters.
  if (managed) managed->report_failure(engine::text::left(message, MAX_STATUS_CHARS));
  if (panel_port) panel_port->show_panel();
}

// Replaces the whole roster; anything but an array empties it, and the signal still fires. Rows
// that are not objects are skipped, a missing or null name becomes "Player", and a name sent as
// the number 7 becomes "7".
void OrvaneRoomSession::_set_roster(const Json& players) {
  _players = Json::array();
  if (players.is_array()) {
    for (const Json& row : players) {
      if (!row.is_object()) continue;
      const Json* id = engine::find_key(row, "id");
      const Json* name = engine::find_key(row, "name");
      std::string name_text = "Player";
      if (name && !name->is_null()) name_text = name->is_string() ? name->get<std::string>() : name->dump();
      _players.push_back(
          Json{{"id", id ? OrvaneRoomProtocol::player_id_text(*id) : std::string()}, {"name", name_text}});
    }
  }
  roster_changed_signal.emit(_players);
  _after_roster();
}

void OrvaneRoomSession::_handle(const Json& packet) {
  const std::string type = engine::text_or(packet, "type", "");
  if (type == "joined") {
    _id = OrvaneRoomProtocol::player_id_text(packet.value("player_id", Json()));
    _host = engine::bool_or(packet, "is_host", false);
    // Set before the roster and `session_started` signals, so their listeners already see a joined
    // session with its id and host role.
    _active = true;
    _set_roster(packet.value("players", Json()));
    session_started.emit(_host);
    if (panel_port) panel_port->hide_panel();
    _status(CONNECTED);
  } else if (type == "roster") {
    _set_roster(packet.value("players", Json()));
  } else if (type == "state") {
    const Json* state = engine::find_key(packet, "state");
    // States go one way, from the host to the others, so the host ignores them, as does a client
    // that has not joined. Actions below are the mirror case.
    if (_active && !_host && state && state->is_object()) {
      if (auto hooks = _hooks(); hooks.apply) hooks.apply(*state);
    }
  } else if (type == "action") {
    const Json* action = engine::find_key(packet, "action");
    if (_active && _host && action && action->is_object()) {
      const std::string from = OrvaneRoomProtocol::player_id_text(packet.value("player_id", Json()));
      if (auto hooks = _hooks(); hooks.action) hooks.action(*action, from);
    }
  } else if (type == "error" || type == "ended") {
    const Json* m = engine::find_key(packet, "message");
    // `_fail` destroys `peer` while `process` is still in its read loop, which is why that loop
    // tests `peer` each time round.
    _fail(m && !m->is_null() ? (m->is_string() ? m->get<std::string>() : m->dump()) : std::string(ROOM_ENDED));
  } else if (type == "notice") {
    _status(engine::text_or(packet, "text", ""));
  }
}

void OrvaneRoomSession::_send_packet(const Json& packet) {
  // Before the link is up, or after it is gone, a packet is dropped quietly and does not count as
  // a failure.
  if (!peer || peer->state() != OrvaneRoomTransport::State::Connected) return;
  const size_t limit = engine::text_or(packet, "type", "") == "action" ? MAX_ACTION_BYTES : MAX_PACKET_BYTES;
  _send_text(OrvaneRoomProtocol::encode(packet), limit);
}

void OrvaneRoomSession::_send_text(const std::string& text, size_t limit) {
  if (!peer || peer->state() != OrvaneRoomTransport::State::Connected) return;
  // An oversized packet ends the room for this player instead of being skipped. The limit is 4096
  // bytes for actions and 262144 for the rest.
  if (text.size() > limit) {
    _fail(TOO_LARGE);
    return;
  }
  if (!peer->send(text)) _fail(SEND_FAILED);
}

void OrvaneRoomSession::send_action(const Json& action) {
  if (!_active) return;
  if (_host) {
    // The host's own steering reaches its hunt at once, in the same step.
    if (auto hooks = _hooks(); hooks.action) hooks.action(action, _id);
    return;
  }
  _send_packet(OrvaneRoomProtocol::action(action));
}

void OrvaneRoomSession::process(double dt) {
  if (off_ || !peer) return;
  // A NaN added to a clock would stay there and make its limit comparisons false from then on.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  peer->poll();
  _clock += dt;
  _silence += dt;
  if (peer->state() == OrvaneRoomTransport::State::Disconnected) {
    _fail(ENDED_CONNECTION);
    return;
  }
  if (peer->state() == OrvaneRoomTransport::State::Connected && !_hello_sent) {
    _hello_sent = true;
    const Json* t = engine::find_key(_admission, "ticket");
    const std::string ticket = (t && t->is_object()) ? engine::text_or(*t, "ticket", "") : std::string();
    const Json hello = OrvaneRoomProtocol::hello(_protocol, ticket, engine::text_or(_admission, "allocation_id", ""),
                                                 engine::text_or(_admission, "allocation_token", ""));
    // The ticket and token are already copied into `hello`, so the admission is not held any
    // longer than needed.
    _admission = Json::object();
    _send_packet(hello);
    if (!peer) return;
  }
  if ((!_active && _clock > CONNECT_LIMIT_SECONDS) || (_active && _silence > SILENCE_LIMIT_SECONDS)) {
    _fail(STOPPED_RESPONDING);
    return;
  }
  int64_t from = 0;
  std::string data;
  // At most 64 packets are read per frame; the rest wait for the next one. Skipped packets count
  // towards the 64 but do not reset `_silence`, while any packet that parses does, even one of an
  // unknown type.
  for (int read = 0; read < MAX_PACKETS_PER_FRAME && peer && peer->get_packet(from, data); ++read) {
    if (from != 1 || data.size() > MAX_PACKET_BYTES) continue;
    auto packet = OrvaneRoomProtocol::parse_packet(data);
    if (!packet) continue;
    _silence = 0.0;
    _handle(*packet);
  }
  if (!peer || !_active) return;
  _ping += dt;
  if (_ping >= PING_SECONDS) {
    _ping = 0.0;
    _send_packet(OrvaneRoomProtocol::ping());
    if (!peer) return;
  }
  if (_host) {
    _snapshot += dt;
    // The timer restarts at zero and drops the excess: with steps of 0.04 s a snapshot goes out
    // every 0.12 s. Sending much faster gains nothing, as the server ignores a state within 66 ms
    // of the last accepted one.
    if (_snapshot >= SNAPSHOT_SECONDS) {
      _snapshot = 0.0;
      auto hooks = _hooks();
      if (hooks.capture_text) {
        const std::string state = hooks.capture_text();
        // Like the tree capture: any object goes out, the empty one too.
        if (!state.empty() && state.front() == '{') {
          OrvaneRoomProtocol::write_state(_state_text, state);
          _send_text(_state_text, MAX_PACKET_BYTES);
        }
      } else if (hooks.capture) {
        const Json state = hooks.capture();
        // A capture that is not an object sends nothing this round; the timer has already
        // restarted, so the next try comes a full interval later.
        if (state.is_object()) _send_packet(OrvaneRoomProtocol::state(state));
      }
    }
  }
}
