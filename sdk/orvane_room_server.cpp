/*
 * Runs the relay side of room play: it takes packets from an ENet and a WebSocket listener, checks
 * who may join, and passes state from a room's host to its members and actions from members to the
 * host. Arrivals are queued with a time stamp, and process() handles them, applies timeouts,
 * flushes what was sent and moves the drain along. A connection must say hello and have its ticket
 * accepted through the admission client before its other packets count. Connections, rooms and
 * pending drops are tied together by string keys, so removing a connection goes through
 * disconnection(). start() must succeed before any of this runs, and stop_server() ends it.
 */
#include "sdk/orvane_room_server.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BuildEnvironment.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "sdk/orvane_server_environment.h"

using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

constexpr const char* SECRET_VARIABLE = "GAME_REALTIME_SERVER_AUTH_SECRET";
constexpr const char* CA_BUNDLE_VARIABLE = "GAME_SERVER_CA_BUNDLE";

// The transport name is part of the key because both listeners number their own peers: peer 7 on
// each gives "enet:7" and "websocket:7", two separate connections.
std::string key_of(const std::string& transport, int64_t peer) { return transport + ":" + std::to_string(peer); }

// Both bounds are inclusive, and lo must not exceed hi.
int64_t clamp64(int64_t v, int64_t lo, int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

// These values are still subject to the clamps in start(). As they stand, 32 connections and 4
// players per room both pass unchanged.
RoomServerSettings OrvaneRoomServer::default_settings() {
  RoomServerSettings s;
  s.game_key = "tavrikon_tide_hunger";
  s.protocol = "";
  s.server_capacity = 32;
  s.room_capacity = 4;
  s.version = "0.1.0";
  return s;
}

// start() compares these compiled-in values with the process environment and refuses to run when
// they differ.
RoomServerBuild OrvaneRoomServer::this_build() {
  return RoomServerBuild{std::string(BuildEnvironment::ENVIRONMENT), std::string(BuildEnvironment::WEBSITE_BASE_URL)};
}

OrvaneRoomServer::OrvaneRoomServer(RoomServerSettings settings, RoomServerBuild build)
    : engine::Node("OrvaneRoomServer"), settings_(std::move(settings)), build_(std::move(build)) {
  // Keeps the relay processing while the scene tree is paused; otherwise timeouts and forwarding
  // would stop with it.
  set_process_mode(engine::ProcessMode::Always);
  // Because reading the secret also removes it, a second read through this hook finds nothing.
  // start() therefore reads it once and keeps it in a local.
  env_ = [](const std::string& name) -> std::optional<std::string> {
    auto value = engine::OS::get().get_environment(name);
    // The secret does not stay in the process environment once read.
    if (value && name == SECRET_VARIABLE) engine::OS::get().unset_environment(name);
    return value;
  };
  // Both listeners feed the same two handlers. The transport name passed along is what later picks
  // the listener to send on or disconnect from.
  enet_.connected.connect(this, [this](int64_t peer) { on_transport_connected("enet", peer); });
  enet_.disconnected.connect(this, [this](int64_t peer) { on_transport_disconnected("enet", peer); });
  ws_.connected.connect(this, [this](int64_t peer) { on_transport_connected("websocket", peer); });
  ws_.disconnected.connect(this, [this](int64_t peer) { on_transport_disconnected("websocket", peer); });
}

// Only closes the listeners. Dropping connections and reporting them as disconnected is the work
// of stop_server(), which _exit_tree() calls.
OrvaneRoomServer::~OrvaneRoomServer() {
  enet_.close();
  ws_.close();
}

// Uses the injected clock when there is one, else the system clock. The time is monotonic, so a
// change of the wall clock cannot set off or hold back a timeout; the values only have meaning as
// differences.
int64_t OrvaneRoomServer::now_ms() const { return (clock_ ? *clock_ : engine::system_clock()).monotonic_ms(); }

std::optional<std::string> OrvaneRoomServer::env(const std::string& name) const {
  return env_ ? env_(name) : std::nullopt;
}

// An installed output hook replaces the stream entirely; its first argument is false for normal
// lines and true for errors. The length is passed to the format because a string_view need not end
// in a zero byte.
void OrvaneRoomServer::write_out(std::string_view line) {
  if (output_) return output_(false, line);
  std::fprintf(stdout, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

void OrvaneRoomServer::write_err(std::string_view line) {
  if (output_) return output_(true, line);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

// The first code wins: exit_code_ is negative until an exit is asked for, so a later request
// cannot turn a startup failure's 2 into a 0.
void OrvaneRoomServer::request_exit(int code) {
  if (exit_code_ >= 0) return;
  exit_code_ = code;
  exit_asked.emit(code);
  if (tree()) tree()->quit(code);
}

// Everything opened so far is closed before the exit is requested. Callers must return false
// straight afterwards, as this does not leave start() for them.
void OrvaneRoomServer::fail_startup(const char* message) {
  write_err(message);
  stop_server();
  request_exit(2);
}

// A caller may have run start() before the node entered the tree; it is not run a second time
// then.
void OrvaneRoomServer::_ready() {
  if (!started_) start();
}

void OrvaneRoomServer::_exit_tree() { stop_server(); }

bool OrvaneRoomServer::start() {
  // Startup is attempted once per object. After a failure, or after stop_server(), another call
  // returns false without trying again.
  if (started_) return running_;
  started_ = true;

  // Project settings.
  game_key_ = engine::text::strip(settings_.game_key);
  // Needs the stripped game key from the line before, since the key becomes part of the protocol
  // string when no setting is given.
  protocol_ = OrvaneRoomProtocol::protocol_string(game_key_, settings_.protocol);
  // Capacity counts admitted players over both listeners. A setting of 4 becomes 8 and one of 100
  // becomes 32.
  capacity_ = clamp64(settings_.server_capacity, 8, 32);
  // max_players, when set, takes the place of room_capacity. Either is held to 2..8, so 1 becomes
  // 2 and 12 becomes 8.
  room_capacity_ = clamp64(settings_.max_players.value_or(settings_.room_capacity), 2, 8);

  // Environment.
  const std::string environment = engine::text::to_lower(env("GAME_SERVER_ENVIRONMENT").value_or(""));
  const auto port = orvane_listen_port(env("GAME_SERVER_PORT"));
  const auto web_port = orvane_listen_port(env("GAME_SERVER_WEB_PORT"));
  const std::string bind = env("GAME_SERVER_WEBSOCKET_BIND").value_or("");
  std::string api_base = env("GAME_SERVER_API_BASE_URL").value_or("");
  // Removes one trailing slash only, so that the exact comparison with the build's URL below
  // accepts both spellings.
  if (!api_base.empty() && api_base.back() == '/') api_base.pop_back();
  std::string secret = engine::text::strip(env(SECRET_VARIABLE).value_or(""));
  const std::string secret_file = env("GAME_REALTIME_SERVER_AUTH_SECRET_FILE").value_or("");
  // The file is consulted only when the variable is missing or too short. If the file cannot be
  // read, the short value stays and the identity check further down ends the startup.
  if (engine::text::length(secret) < MIN_SECRET_CHARS) {
    if (auto from_file = orvane_read_secret_file(secret_file)) secret = engine::text::strip(*from_file);
  }
  const std::string server_id = env("GAME_SERVER_ID").value_or("");
  const std::string region = env("GAME_SERVER_REGION").value_or("");
  const std::string endpoint = env("GAME_SERVER_PUBLIC_ENDPOINT").value_or("");
  drain_file_ = env("GAME_SERVER_DRAIN_FILE").value_or("");
  // The certificate authorities trusted for the website (a local test CA,
  // say); empty trusts the system's store. Verification stays on either way.
  const std::string ca_bundle = engine::text::strip(env(CA_BUNDLE_VARIABLE).value_or(""));

  // The build and its surroundings must agree on environment and website, which keeps a sandbox
  // build from running as live or the reverse. The comparison is exact apart from the lower-casing
  // and the slash removed above.
  if (game_key_.empty() || protocol_.empty() || (environment != "sandbox" && environment != "live") ||
      environment != build_.environment || api_base != build_.website_base_url) {
    fail_startup(FAIL_BUILD);
    return false;
  }
  // The WebSocket listener is bound to the loopback address below, and any other configured bind
  // address is refused rather than silently replaced.
  if (!port || !web_port || bind != "127.0.0.1") {
    fail_startup(FAIL_PORTS);
    return false;
  }
  // One options object configures both the admission client and the registry client, so the two
  // present the same identity to the website.
  Json options = Json::object();
  options["server_id"] = server_id;
  options["environment"] = environment;
  options["game_key"] = game_key_;
  options["protocol_version"] = protocol_;
  options["region_id"] = region;
  options["endpoint"] = endpoint;
  options["registry_api_base_url"] = api_base;
  options["server_auth_secret"] = secret;
  options["capacity"] = capacity_;
  options["tick_rate"] = 30;
  options["snapshot_rate"] = 10;
  options["build_version"] = settings_.version;
  options["heartbeat_enabled"] = true;
  options["heartbeat_fail_closed"] = true;
  secret.assign(secret.size(), '\0');
  // The length is measured on the copy inside options, because the local string has just been
  // overwritten with the same number of zero bytes and would still pass a length test.
  if (engine::text::length(options["server_auth_secret"].get_ref<const std::string&>()) < MIN_SECRET_CHARS ||
      engine::text::strip(server_id).empty() || engine::text::strip(endpoint).empty()) {
    fail_startup(FAIL_IDENTITY);
    return false;
  }
  if (!ca_bundle.empty()) {
    std::error_code ec;
    // Opening the file here turns an unreadable bundle into a clear startup failure instead of
    // failed requests later. The regular-file test is separate because opening a directory can
    // succeed on some systems.
    std::ifstream probe(ca_bundle, std::ios::binary);
    if (!std::filesystem::is_regular_file(ca_bundle, ec) || !probe) {
      fail_startup(FAIL_CA_BUNDLE);
      return false;
    }
  }
  // Each call makes a new transport, so the admission client and the registry client do not share
  // one. The lambda holds ca_bundle by reference and must not outlive start().
  auto make_transport = [this, &ca_bundle]() {
    return transport_factory_ ? transport_factory_() : orvane_make_http_transport(ca_bundle);
  };

  admission_ = add_child(std::make_unique<OrvaneServerAdmissionClient>(make_transport(), "RoomAdmission"));
  admission_->set_clock(clock_);
  admission_->configure(options);
  // Answers come back with the serial given to verify(), not with a connection key, because the
  // connection may be gone by then.
  admission_->admission_accepted.connect(
      this, [this](int64_t serial, const Json& claims) { on_admission_accepted(serial, claims); });
  admission_->admission_rejected.connect(
      this, [this](int64_t serial, const std::string& reason) { on_admission_rejected(serial, reason); });

  engine::EnetHost::Options enet_options;
  enet_options.max_packet_bytes = P::MAX_PACKET_BYTES;
  // Eight places beyond the player capacity leave room for peers that are still being verified or
  // are about to be told the server is busy. With a capacity of 32 that makes 40.
  if (!enet_.create_server(orvane_native_bind_address(endpoint), static_cast<int>(*port),
                           static_cast<int>(capacity_ + 8), enet_options)) {
    fail_startup(FAIL_LISTENERS);
    return false;
  }
  engine::WebSocketServer::Options ws_options;
  // The protocol string doubles as the WebSocket subprotocol, so it has to match what clients
  // offer in the handshake. The hello packet is checked against the same string later.
  ws_options.subprotocols = {protocol_};
  ws_options.inbound_buffer_bytes = WEB_BUFFER_BYTES;
  ws_options.outbound_buffer_bytes = WEB_BUFFER_BYTES;
  ws_options.max_queued_packets = WEB_QUEUED_PACKETS;
  ws_options.handshake_timeout_seconds = WEB_HANDSHAKE_SECONDS;
  if (!ws_.listen("127.0.0.1", static_cast<int>(*web_port), ws_options)) {
    enet_.close();
    fail_startup(FAIL_LISTENERS);
    return false;
  }
  enet_port_ = static_cast<int>(*port);
  web_port_ = static_cast<int>(*web_port);
  // Set only once both listeners are open; process(), wait_for_network() and collect_arrivals() do
  // nothing before that.
  running_ = true;

  // The registry comes last so that the first heartbeat is sent when players can already connect.
  // Its output hook is set before configure() so that any line from there on reaches the hook.
  registry_ = add_child(std::make_unique<OrvaneDedicatedServer>(make_transport(), "ServerRegistry"));
  registry_->set_clock(clock_);
  if (output_) registry_->set_output(output_);
  registry_->configure(options);
  options["server_auth_secret"] = "";
  registry_->send_heartbeat();

  write_out("ORVANE_ROOM_SERVER | online | game=" + game_key_ + " | protocol=" + protocol_ +
            " | UDP=" + std::to_string(enet_port_) + " | WS=" + std::to_string(web_port_));
  return true;
}

// Counts afresh on each call. A connection waiting for its scheduled drop still counts, so its
// place becomes free only when disconnection() removes it.
int64_t OrvaneRoomServer::admitted_count() const {
  int64_t n = 0;
  for (const auto& [key, c] : connections_) n += c.admitted ? 1 : 0;
  return n;
}

void OrvaneRoomServer::wait_for_network(int timeout_ms) {
  if (!running_) return;
  // Right after the frame sent, a short look takes the acknowledgements of
  // what it sent: ENet's window and throttle follow the round trips it
  // measures, and a late look would make every round trip look long. A
  // short rest is taken with the slice before it rather than on its own.
  const bool look = frame_sent_;
  frame_sent_ = false;
  int slice = look ? ACKNOWLEDGEMENT_LOOK_MS : NETWORK_WAIT_SLICE_MS;
  // Joins a short remainder to this slice. For a slice of 10, a timeout of 14 is slept whole since
  // 14 < 15, while 15 sleeps 10 and leaves 5 for the next call. A timeout of zero or less skips
  // the sleep and still polls.
  if (timeout_ms < slice * 3 / 2) slice = timeout_ms;
  if (slice > 0) (clock_ ? *clock_ : engine::system_clock()).sleep_us(int64_t{slice} * 1000);
  enet_.poll(0);
  // WebSocket reads, and writes queued behind one another, go on at each
  // slice (TCP acknowledges by itself; the look is for ENet alone).
  if (running_ && !look) ws_.poll(0);
  // Moving packets over after each slice stamps them close to their arrival, although they are
  // handled only in the next process().
  collect_arrivals();
}

// ---------------------------------------------------------------- the frame

void OrvaneRoomServer::process(double dt) {
  // A NaN added to drain_clock_ or exit_wait_ would stay there and make each later comparison
  // false, so the server would never finish its exit. Such a step counts as no time.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  if (exiting_) {
    // Let the last disconnect and drain reports finish, for a bounded moment.
    exit_wait_ += dt;
    const bool reports_done =
        (!admission_ || admission_->requests_in_flight() == 0) && (!registry_ || !registry_->request_in_flight());
    // The wait has an upper limit so that a website that does not answer cannot hold the process
    // open.
    if (reports_done || exit_wait_ >= EXIT_REPORT_WAIT_SECONDS) {
      exiting_ = false;
      request_exit(0);
    }
    return;
  }
  if (!running_) return;

  enet_.poll(0);
  ws_.poll(0);
  // Polling runs the connect and disconnect handlers, so the running state is read again before
  // the queues are used.
  if (!running_) return;
  collect_arrivals();
  // At most 128 packets per listener this frame; the rest wait their turn.
  for (auto* queue : {&enet_arrivals_, &ws_arrivals_}) {
    for (size_t i = 0; i < MAX_PACKETS_PER_LISTENER && !queue->empty() && running_; ++i) {
      // The arrival is moved out and popped before it is handled, so the text being read does not
      // depend on the queue while the handler runs.
      Arrival a = std::move(queue->front());
      queue->pop_front();
      handle_packet(a.key, a.data, a.at_ms);
    }
  }

  const int64_t now = now_ms();
  // The keys are copied because drop() erases from connections_, which would break a loop over the
  // map itself. Each key is then looked up again, as it may have gone in the meantime.
  std::vector<std::string> keys;
  keys.reserve(connections_.size());
  for (const auto& [key, c] : connections_) keys.push_back(key);
  for (const auto& key : keys) {
    auto it = connections_.find(key);
    if (it == connections_.end()) continue;
    auto drop_it = pending_drops_.find(key);
    if (drop_it != pending_drops_.end()) {
      // The delay gives a final message time to leave before the link closes: a drop scheduled at
      // 10000 happens in the first frame at or after 10250. Until then the timeouts below are
      // skipped, so the peer is not refused twice.
      if (now >= drop_it->second) drop(key);
      continue;
    }
    const RoomConnection& c = it->second;
    // Before admission the clock runs from the connection itself, so 15 seconds must cover both
    // the hello and the website's answer. Afterwards it runs from last_seen, which pings and
    // accepted states and actions renew; throttled or ignored packets do not.
    if (!c.admitted && now - c.joined >= P::ADMISSION_TIMEOUT_MS) {
      refuse(key, MSG_ADMISSION_TIMEOUT);
    } else if (c.admitted && now - c.last_seen >= P::SESSION_TIMEOUT_MS) {
      refuse(key, MSG_SESSION_TIMEOUT);
    }
  }

  // Send what this frame queued now: the idle wait sleeps before it next
  // services ENet, and a WebSocket write waits for the one before it.
  enet_.flush();
  frame_sent_ = true;
  ws_.poll(0);

  if (registry_) registry_->set_external_session_count(admitted_count());

  // The file is only a trigger: once draining has begun it is no longer looked at, and deleting it
  // does not call the drain off.
  if (!draining_ && !drain_file_.empty()) {
    std::error_code ec;
    if (std::filesystem::exists(drain_file_, ec)) begin_drain();
  }

  if (draining_) {
    drain_clock_ += dt;
    // A negative shutdown_clock_ means the shutdown has not begun. It begins as soon as nobody is
    // admitted, or when the grace period is over, whichever comes first, and this block then runs
    // only once.
    if (shutdown_clock_ < 0 && (admitted_count() == 0 || drain_clock_ >= DRAIN_GRACE_SECONDS)) {
      // end_room() can erase its room, so the lobby ids are copied first.
      std::vector<std::string> lobbies;
      for (const auto& [lobby, room] : rooms_) lobbies.push_back(lobby);
      for (const auto& lobby : lobbies) end_room(lobby, MSG_DRAIN_ENDED);
      shutdown_clock_ = 0.0;
    }
    if (shutdown_clock_ >= 0) {
      shutdown_clock_ += dt;
      if (shutdown_clock_ >= SHUTDOWN_DELAY_SECONDS) {
        // Stopping reports each admitted player as disconnected. The process stays alive through
        // the exiting_ branch at the top so that those reports can finish.
        stop_server();
        exiting_ = true;
        exit_wait_ = 0.0;
      }
    }
  }
}

// ---------------------------------------------------------- connections

void OrvaneRoomServer::on_transport_connected(const std::string& transport, int64_t peer) {
  const std::string key = key_of(transport, peer);
  if (connections_.count(key)) return;
  RoomConnection c;
  c.transport = transport;
  c.peer = peer;
  // One counter serves both transports, so ids are unique across them and a returning player gets
  // a new one.
  c.id = ++player_serial_;
  const int64_t now = now_ms();
  c.joined = now;
  c.last_seen = now;
  c.rate_started = now;
  connections_[key] = std::move(c);
  // The connection is recorded before it is refused, because refuse() ignores unknown keys and the
  // peer would get no reason. The sum covers both listeners: with a capacity of 32, the 41st open
  // connection is turned away.
  if (draining_ || static_cast<int64_t>(connections_.size()) > capacity_ + 8) refuse(key, MSG_BUSY);
}

// After a drop() started on this side the key is already gone, so the transport's own signal does
// nothing here.
void OrvaneRoomServer::on_transport_disconnected(const std::string& transport, int64_t peer) {
  disconnection(key_of(transport, peer));
}

// Takes waiting packets off both listeners, each stamped with the time it
// was taken, so that throttles and rate windows see when a packet came
// rather than which frame handled it. Bounded to one frame's worth each.
void OrvaneRoomServer::collect_arrivals() {
  if (!running_) return;
  const int64_t now = now_ms();
  engine::EnetHost::Packet ep;
  // The size is tested before get_packet(), so a full queue leaves the packet with the transport
  // instead of taking it off and losing it.
  while (enet_arrivals_.size() < MAX_PACKETS_PER_LISTENER && enet_.get_packet(ep)) {
    enet_arrivals_.push_back({key_of("enet", ep.peer), std::move(ep.data), now});
  }
  engine::WebSocketServer::Packet wp;
  while (ws_arrivals_.size() < MAX_PACKETS_PER_LISTENER && ws_.get_packet(wp)) {
    ws_arrivals_.push_back({key_of("websocket", wp.peer), std::move(wp.data), now});
  }
}

void OrvaneRoomServer::handle_packet(const std::string& key, std::string_view bytes, int64_t now) {
  auto it = connections_.find(key);
  // Packets from a connection that is waiting to be dropped are ignored, including those queued
  // before it was refused.
  if (it == connections_.end() || scheduled(key)) return;
  RoomConnection& c = it->second;
  // Before admission the limit is 16384 bytes instead of 262144, enough for a hello while keeping
  // strangers from having large texts parsed.
  if (bytes.empty() || bytes.size() > P::MAX_PACKET_BYTES ||
      (!c.admitted && bytes.size() > P::MAX_UNADMITTED_PACKET_BYTES)) {
    refuse(key, MSG_INVALID);
    return;
  }
  // The window is fixed, not sliding: one opened at 5000 still counts a packet at 5999, and a
  // packet at 6000 opens the next. The packet itself is counted before the test, so the 90th in a
  // window passes and the 91st is refused. Packets that are later ignored count as well.
  if (now - c.rate_started >= P::RATE_WINDOW_MS) {
    c.rate_started = now;
    c.rate_packets = 0;
    c.rate_bytes = 0;
  }
  c.rate_packets += 1;
  c.rate_bytes += static_cast<int64_t>(bytes.size());
  if (c.rate_packets > P::RATE_MAX_PACKETS || c.rate_bytes > static_cast<int64_t>(P::RATE_MAX_BYTES)) {
    refuse(key, MSG_FLOOD);
    return;
  }
  // One pass over the text decides what the tree would; only a hello (whose
  // object goes to the admission client) and the rare text whose names are
  // escaped or repeated are read into a tree.
  const OrvaneRoomPacketScan::Result& scan = scan_.scan(bytes);
  if (!scan.valid) {
    refuse(key, MSG_INVALID);
    return;
  }
  std::string_view type = scan.type_is_text ? scan.type : std::string_view();
  std::optional<Json> packet;
  // Declared out here because type, a view, points into it after the tree has been read.
  std::string tree_type;
  if (scan.needs_tree || type == "hello" || (type == "state" && scan.state.needs_tree) ||
      (type == "action" && scan.action.needs_tree)) {
    packet = P::parse_packet(bytes);
    if (!packet) {
      refuse(key, MSG_INVALID);
      return;
    }
    // From here on the tree's type replaces the one scanned, since a name that is escaped or
    // repeated is settled by the parser. A type that is missing reads as empty and matches no
    // branch below.
    tree_type = engine::text_or(*packet, "type", "");
    type = tree_type;
  }
  if (type == "hello") {
    // The packet is present here in both cases: a scanned "hello" forces the parse above, and any
    // other way to this type came from the tree.
    handle_hello(key, *packet);
    return;
  }
  // Other packets before admission are ignored without an error, as a client may send them while
  // the website is still answering.
  if (!c.admitted) return;
  auto room_it = rooms_.find(c.lobby_id);
  if (room_it == rooms_.end()) return;
  RelayRoom& room = room_it->second;

  // The payload's JSON text when it is an object within the value limits.
  struct Payload {
    bool ok = false;
    std::string_view text;
    bool empty = true;
  };
  auto payload = [&](const char* name, const OrvaneRoomPacketScan::Payload& scanned) {
    Payload p;
    if (!packet) {
      p.ok = scanned.object && scanned.within_limits;
      p.text = scanned.text;
      p.empty = scanned.members == 0;
      return p;
    }
    const Json* value = engine::find_key(*packet, name);
    if (!value || !P::payload_within_limits(*value)) return p;
    // The text goes into a member because the returned view must stay valid after this lambda
    // ends. A second call would overwrite it, and each packet makes at most one.
    tree_text_ = engine::dump_json(*value);
    p.ok = true;
    p.text = tree_text_;
    p.empty = value->empty();
    return p;
  };

  if (type == "ping") {
    c.last_seen = now;
    send_packet(key, P::pong());
  } else if (type == "leave") {
    // The client asked to go, so there is no message and no delay. The connection record is erased
    // here and c must not be used afterwards.
    drop(key);
  } else if (type == "state") {
    // State flows only from the host outwards; the same packet from another member is ignored.
    if (room.host != key) return;
    // With the last state taken at 1000, one at 1060 is skipped and one at 1066 passes. A skipped
    // state leaves last_state alone, so sending too fast does not push the next accepted one
    // further away.
    if (now - c.last_state < P::STATE_INTERVAL_MS) {
      ++throttled_states_;
      return;
    }
    const Payload state = payload("state", scan.state);
    if (!state.ok) return;
    c.last_seen = now;
    c.last_state = now;
    // The payload's own text is stored and forwarded: one packet text, shared
    // by every recipient.
    store_state(room, state.text, state.empty);
    const std::string lobby = c.lobby_id;
    // The host's own key is passed as the exception, so it does not get its state back.
    send_shared_to_room(lobby, room.state_packet, key);
  } else if (type == "action") {
    // This limit applies to the whole packet, not just the action inside it.
    if (bytes.size() > P::MAX_ACTION_BYTES) return;
    if (now - c.last_action < P::ACTION_INTERVAL_MS) {
      ++throttled_actions_;
      return;
    }
    const Payload action = payload("action", scan.action);
    if (!action.ok) return;
    c.last_seen = now;
    c.last_action = now;
    // The interval has been used up by now, even when the host is leaving and the action goes
    // nowhere.
    if (!connections_.count(room.host) || scheduled(room.host)) return;
    // The sender is the id of this connection, so a client cannot act under another player's
    // number by writing one into its packet.
    P::write_forwarded_action(out_text_, action.text, c.id);
    send_text(room.host, out_text_);
  }
}

// More than one owner means a send still refers to the old text, and writing into it would change
// a packet on its way out; a new buffer is made then. The packet is kept for players who join
// later.
void OrvaneRoomServer::store_state(RelayRoom& room, std::string_view state_text, bool empty) {
  // The previous packet's buffer is reused unless a write still holds it.
  if (!room.state_packet || room.state_packet.use_count() > 1) room.state_packet = std::make_shared<std::string>();
  P::write_state(*room.state_packet, state_text);
  room.state_empty = empty;
}

void OrvaneRoomServer::handle_hello(const std::string& key, const Json& packet) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return;
  RoomConnection& c = it->second;
  // A second hello is ignored while the first is being verified and after admission, so a
  // connection has at most one request open.
  if (c.admitted || c.verifying) return;
  if (engine::text_or(packet, "protocol_version", "") != protocol_) {
    refuse(key, MSG_PROTOCOL);
    return;
  }
  // Connections still being verified do not count here, so several may pass for the last place.
  // on_admission_accepted() tests the capacity again for that reason.
  if (draining_ || admitted_count() >= capacity_) {
    refuse(key, MSG_BUSY);
    return;
  }
  c.verifying = true;
  // The serial is stored on the connection and in the map, and an answer takes effect only when
  // both agree.
  const int64_t serial = ++admission_serial_;
  c.admission_request = serial;
  pending_admissions_[serial] = key;
  if (admission_) admission_->verify(serial, packet);
}

// Decides on a ticket the website has accepted. Time has passed since the hello, so the
// connection, the drain state and the capacity are all tested again, and the claims must name this
// game and protocol. Only then is the player put in a room.
void OrvaneRoomServer::on_admission_accepted(int64_t serial, const Json& claims) {
  std::string key;
  if (auto p = pending_admissions_.find(serial); p != pending_admissions_.end()) {
    key = p->second;
    pending_admissions_.erase(p);
  }
  const std::string lobby_id = engine::text_or(claims, "lobby_id", "");
  const int64_t account_id = engine::whole_or(claims, "account_id", 0, 1, INT64_MAX);
  const Json* context = engine::find_key(claims, "context");
  const Json empty = Json::object();
  const Json& ctx = (context && context->is_object()) ? *context : empty;
  const int64_t host_account_id = engine::whole_or(ctx, "host_account_id", 0, 1, INT64_MAX);
  const std::string allocation_id = engine::text_or(claims, "allocation_id", "");

  auto conn_it = key.empty() ? connections_.end() : connections_.find(key);
  const bool conn_ok = conn_it != connections_.end() && !scheduled(key);
  const size_t lobby_chars = engine::text::length(lobby_id);
  bool holds = conn_ok && !draining_ && admitted_count() < capacity_ && lobby_chars >= 1 &&
               lobby_chars <= P::MAX_LOBBY_ID_CHARS && account_id > 0 &&
               engine::text_or(claims, "game_key", "") == game_key_ &&
               engine::text_or(claims, "protocol_version", "") == protocol_ && host_account_id > 0 &&
               conn_it->second.admission_request == serial && !allocation_id.empty();
  if (holds) {
    // An account can be admitted only once on the server, in whatever room. The earlier connection
    // keeps its place and the newer one is refused.
    for (const auto& [k, other] : connections_) {
      if (other.admitted && other.account_id == account_id) holds = false;
    }
  }
  auto room_it = rooms_.find(lobby_id);
  const bool room_exists = room_it != rooms_.end();
  if (holds) {
    if (room_exists) {
      const RelayRoom& room = room_it->second;
      auto host_it = connections_.find(room.host);
      // Joining an existing room needs a free place and a host whose account is the one named in
      // the claims, so a ticket for another host's lobby does not fit.
      holds = !room.ending && static_cast<int64_t>(room.members.size()) < room.capacity &&
              host_it != connections_.end() && host_it->second.account_id == host_account_id;
    } else {
      // Only the host named in the claims can open a room; other players have to wait until it
      // exists.
      holds = account_id == host_account_id;
    }
  }
  if (!holds) {
    // The website has accepted this allocation but the player will not play, so it is reported as
    // disconnected. This happens even when the connection itself has already gone.
    if (admission_ && !allocation_id.empty()) admission_->notify_disconnected(allocation_id);
    if (conn_it != connections_.end()) {
      // A guest who arrives before the host is told that the host is still connecting; other
      // failures get the general message.
      refuse(key, (!room_exists && account_id != host_account_id) ? MSG_HOST_CONNECTING : MSG_ADMISSION_GONE);
    }
    return;
  }

  RoomConnection& c = conn_it->second;
  c.claims = claims;
  c.lobby_id = lobby_id;
  c.account_id = account_id;
  c.name = P::roster_name(engine::text_or(claims, "display_name", ""));
  c.admitted = true;
  c.last_seen = now_ms();
  if (!room_exists) {
    RelayRoom room;
    room.host = key;
    int64_t wanted = room_capacity_;
    if (const Json* m = engine::find_key(ctx, "max_players")) {
      if (auto n = engine::as_whole(*m)) wanted = *n;
    }
    // The lobby may ask for fewer places than the server's limit but not more. With a limit of 4,
    // a wish for 8 gives 4, a wish for 1 gives 2, and none gives 4.
    room.capacity = clamp64(wanted, 2, room_capacity_);
    room_it = rooms_.emplace(lobby_id, std::move(room)).first;
  }
  RelayRoom& room = room_it->second;
  // The newcomer joins the member list before the roster is built, so both packets below include
  // them.
  room.members.push_back(key);
  const bool is_host = room.host == key;
  const PlayerId host_id = id_of(room.host);
  const Roster roster = roster_of(room);
  send_packet(key, P::joined(c.id, is_host, roster, host_id, lobby_id));
  send_to_room(lobby_id, P::roster(roster, host_id));
  auto again = rooms_.find(lobby_id);
  // Gives a guest the latest stored state at once instead of leaving them to wait for the host's
  // next one. The room and the connection are looked up again because the sends above may have
  // scheduled a drop.
  if (!is_host && again != rooms_.end() && again->second.state_packet && !again->second.state_empty &&
      connections_.count(key) && !scheduled(key)) {
    send_shared(key, again->second.state_packet);
  }
}

void OrvaneRoomServer::on_admission_rejected(int64_t serial, const std::string& reason) {
  (void)reason;  // the website's reason is for the log of the website, not for players
  std::string key;
  if (auto p = pending_admissions_.find(serial); p != pending_admissions_.end()) {
    key = p->second;
    pending_admissions_.erase(p);
  }
  auto it = key.empty() ? connections_.end() : connections_.find(key);
  // An answer for an older request, or for a connection that has gone, changes nothing.
  if (it != connections_.end() && it->second.admission_request == serial) refuse(key, MSG_WEBSITE_REJECTED);
}

// ---------------------------------------------------------------- sending

PlayerId OrvaneRoomServer::id_of(const std::string& key) const {
  // Zero stands for a connection that is no longer there.
  auto it = connections_.find(key);
  return it == connections_.end() ? 0 : it->second.id;
}

// Players appear in the order they joined, so the host, who opened the room, comes first. Those
// about to be dropped are left out although they are still members.
Roster OrvaneRoomServer::roster_of(const RelayRoom& room) const {
  Roster roster;
  for (const auto& key : room.members) {
    auto it = connections_.find(key);
    if (it == connections_.end() || scheduled(key)) continue;
    roster.push_back(RosterEntry{it->second.id, it->second.name});
  }
  return roster;
}

bool OrvaneRoomServer::send_packet(const std::string& key, const Json& packet) {
  return send_text(key, P::encode(packet));
}

// A failed send costs the receiver its connection: nothing is retried, and a text over the packet
// limit counts as a failure too. The drop is only scheduled, so callers may go on using their
// iterators into connections_.
bool OrvaneRoomServer::send_text(const std::string& key, std::string_view text) {
  auto it = connections_.find(key);
  bool sent = false;
  if (it != connections_.end()) {
    if (text.size() <= P::MAX_PACKET_BYTES) {
      if (it->second.transport == "websocket") sent = ws_.send(it->second.peer, text);
      else sent = enet_.send(it->second.peer, text);
    }
  }
  if (!sent && it != connections_.end()) schedule_drop(key);
  return sent;
}

bool OrvaneRoomServer::send_shared(const std::string& key, const std::shared_ptr<std::string>& text) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return false;
  // Only the WebSocket listener takes the shared buffer; for ENet the text is handed over as a
  // plain view.
  if (it->second.transport != "websocket") return send_text(key, *text);
  const bool sent = text->size() <= P::MAX_PACKET_BYTES && ws_.send(it->second.peer, text);
  if (!sent) schedule_drop(key);
  return sent;
}

void OrvaneRoomServer::send_to_room(const std::string& lobby_id, const Json& packet, const std::string& except) {
  // The packet is the same for every recipient: encode it once.
  send_shared_to_room(lobby_id, std::make_shared<std::string>(P::encode(packet)), except);
}

void OrvaneRoomServer::send_shared_to_room(const std::string& lobby_id, const std::shared_ptr<std::string>& text,
                                           const std::string& except) {
  auto it = rooms_.find(lobby_id);
  if (it == rooms_.end() || !text) return;
  const bool fits = text->size() <= P::MAX_PACKET_BYTES;
  // Recipients are picked from the member list before anything is sent; the
  // WebSocket ones share the text's buffer, the ENet ones one ENet packet.
  enet_recipients_.clear();
  enet_recipient_keys_.clear();
  room_members_.assign(it->second.members.begin(), it->second.members.end());  // a copy: sending may drop members
  for (const auto& key : room_members_) {
    if (key == except || scheduled(key)) continue;
    auto c = connections_.find(key);
    if (c == connections_.end()) continue;
    // A text too large for the protocol is sent to nobody, and each recipient is scheduled for a
    // drop, as send_text() would do.
    if (!fits) {
      schedule_drop(key);
    } else if (c->second.transport == "websocket") {
      if (!ws_.send(c->second.peer, text)) schedule_drop(key);
    } else {
      // The two lists grow together, so an index from refused_ finds the key that belongs to the
      // same peer.
      enet_recipients_.push_back(c->second.peer);
      enet_recipient_keys_.push_back(key);
    }
  }
  if (enet_recipients_.empty()) return;
  enet_.send_to_each(enet_recipients_, *text, refused_);
  for (size_t i : refused_) schedule_drop(enet_recipient_keys_[i]);
}

void OrvaneRoomServer::schedule_drop(const std::string& key) {
  // A drop already scheduled keeps its time, so repeated failures cannot put it off.
  if (!connections_.count(key) || scheduled(key)) return;
  pending_drops_[key] = now_ms() + P::DROP_DELAY_MS;
}

// The first refusal is the one the peer hears; later ones are ignored while the drop is pending.
// If the message itself cannot be sent, send_text() has already scheduled the drop and the last
// call does nothing.
void OrvaneRoomServer::refuse(const std::string& key, std::string_view message) {
  if (!connections_.count(key) || scheduled(key)) return;
  send_packet(key, P::error(message));
  schedule_drop(key);
}

void OrvaneRoomServer::drop(const std::string& key) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return;
  // Copied first, because disconnection() erases the record. The record goes before the link is
  // closed, so a disconnect signal raised by the closing finds nothing left to do.
  const std::string transport = it->second.transport;
  const int64_t peer = it->second.peer;
  disconnection(key);
  if (transport == "websocket") ws_.disconnect_peer(peer);
  else enet_.disconnect_peer(peer);
}

// The single place where a connection leaves the records, whether the peer went or the server
// dropped it. The record is taken out of the map first, so the roster and room messages sent below
// no longer include this player.
void OrvaneRoomServer::disconnection(const std::string& key) {
  auto it = connections_.find(key);
  if (it == connections_.end()) return;
  RoomConnection c = std::move(it->second);
  connections_.erase(it);
  pending_drops_.erase(key);
  // Only admitted players are reported here; a ticket accepted after its connection has gone is
  // reported by on_admission_accepted().
  if (c.admitted && admission_) {
    const std::string allocation = engine::text_or(c.claims, "allocation_id", "");
    if (!allocation.empty()) admission_->notify_disconnected(allocation);
  }
  auto room_it = rooms_.find(c.lobby_id);
  if (room_it == rooms_.end()) return;
  RelayRoom& room = room_it->second;
  auto& m = room.members;
  for (auto mi = m.begin(); mi != m.end();) mi = (*mi == key) ? m.erase(mi) : mi + 1;
  // A room does not outlive its host: no other member takes over. For other members the room is
  // erased when it is empty, or else the rest get a new roster, unless the room is already ending.
  if (room.host == key) {
    end_room(c.lobby_id, MSG_HOST_LEFT);
  } else if (m.empty()) {
    rooms_.erase(room_it);
  } else if (!room.ending && connections_.count(room.host)) {
    send_to_room(c.lobby_id, P::roster(roster_of(room), id_of(room.host)));
  }
}

void OrvaneRoomServer::end_room(const std::string& lobby_id, std::string_view message) {
  auto it = rooms_.find(lobby_id);
  if (it == rooms_.end()) return;
  // Blocks new joins while the members are still waiting for their drops. The room itself stays
  // until the last of them has disconnected, when disconnection() erases it.
  it->second.ending = true;
  it->second.state_packet.reset();
  it->second.state_empty = true;
  const std::vector<std::string> members = it->second.members;
  const Json packet = P::ended(message);
  for (const auto& key : members) {
    if (scheduled(key) || !connections_.count(key)) continue;
    send_packet(key, packet);
    schedule_drop(key);
  }
  // The room is looked up again rather than trusting the iterator across the sends. It is erased
  // at once only when it has no members, as when the host was alone and has left.
  it = rooms_.find(lobby_id);
  if (it != rooms_.end() && it->second.members.empty()) rooms_.erase(it);
}

// ---------------------------------------------------------------- drain / stop

void OrvaneRoomServer::begin_drain() {
  // Draining cannot be undone. New connections, hellos and late admissions are refused from here
  // on, while running rooms play on until process() ends them.
  if (draining_) return;
  draining_ = true;
  if (registry_) registry_->begin_drain();
  std::vector<std::string> lobbies;
  for (const auto& [lobby, room] : rooms_) lobbies.push_back(lobby);
  for (const auto& lobby : lobbies) send_to_room(lobby, P::notice(MSG_DRAIN_NOTICE));
}

void OrvaneRoomServer::stop_server() {
  std::vector<std::string> keys;
  for (const auto& [key, c] : connections_) keys.push_back(key);
  // Players are dropped one by one, not just cleared, so that each admitted one is reported.
  // Members of a host's room also get the ended message on the way.
  for (const auto& key : keys) drop(key);
  // Pushes the last messages and disconnects out before the listeners close; after close() they
  // could no longer be sent.
  enet_.flush();
  frame_sent_ = true;
  ws_.poll(0);
  enet_.close();
  ws_.close();
  connections_.clear();
  rooms_.clear();
  pending_drops_.clear();
  pending_admissions_.clear();
  enet_arrivals_.clear();
  ws_arrivals_.clear();
  // Calling this again finds empty maps and does no further harm, which matters because it can run
  // at a failed start, at the end of a drain and again on leaving the tree.
  running_ = false;
}
