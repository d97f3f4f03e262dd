/*
 * Turns raw WebSocket messages into typed signals, and typed answers back into frames. process()
 * polls the server, whose callbacks keep peers_ in step with the connections, then hands the
 * waiting packets to route(), which decodes them and raises the signal for their type. Answers
 * leave through send_frame() under the same size limit. A peer missing from peers_ gets no frames
 * and its queued packets are skipped. configure() belongs before start(), which passes the
 * settings to the server.
 */
#include "sdk/orvane_websocket_gateway.h"

#include <map>

#include "engine/data/Text.h"
#include "sdk/orvane_binary_value.h"
#include "sdk/orvane_realtime_protocol.h"

using engine::Json;

OrvaneWebSocketGateway::OrvaneWebSocketGateway(std::string name) : engine::Node(std::move(name)) {}

OrvaneWebSocketGateway::~OrvaneWebSocketGateway() { stop(); }

// Drops characters instead of failing: "my game/v1" becomes "mygamev1", and text with nothing
// usable becomes empty, which start() refuses.
std::string OrvaneWebSocketGateway::filter_subprotocol(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() >= MAX_SUBPROTOCOL_CHARS) break;
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (keep) out.push_back(c);
  }
  return out;
}

void OrvaneWebSocketGateway::configure(const Json& options) {
  const Json* s = engine::find_key(options, "subprotocol");
  // A missing or non-string option filters the current value again, which leaves it unchanged.
  subprotocol_ = filter_subprotocol((s && s->is_string()) ? s->get<std::string>() : subprotocol_);
  max_packet_bytes_ =
      OrvaneRealtimeProtocol::packet_limit(engine::find_key(options, "max_packet_bytes"), max_packet_bytes_);
}

OrvaneError OrvaneWebSocketGateway::start(int port, const std::string& bind_address) {
  if (port < 1 || port > 65535 || subprotocol_.empty()) return OrvaneError::InvalidParameter;
  // Held locally until it listens, so a failed start leaves server_ and started_ as they were.
  auto server = std::make_unique<engine::WebSocketServer>();
  engine::WebSocketServer::Options o;
  o.subprotocols = {subprotocol_};
  // A frame at the limit must be read whole to be measured; one byte more is
  // refused by its size below.
  o.inbound_buffer_bytes = static_cast<size_t>(max_packet_bytes_) + 1;
  if (!server->listen(bind_address, port, o)) return OrvaneError::CantConnect;
  server->connected.connect(this, [this](int64_t p) {
    // Recorded before the signal, because has_peer() needs the entry to let a peer_opened handler
    // send to this peer.
    peers_.insert(p);
    peer_opened.emit(p);
  });
  server->disconnected.connect(this, [this](int64_t p) {
    if (peers_.erase(p)) peer_closed.emit(p);
  });
  server_ = std::move(server);
  started_ = true;
  return OrvaneError::Ok;
}

void OrvaneWebSocketGateway::stop() {
  started_ = false;
  // Emptied before the close, so a disconnect reported during it finds no entry and raises no
  // peer_closed.
  peers_.clear();
  if (server_) server_->close();
  server_.reset();
}

bool OrvaneWebSocketGateway::is_started() const { return started_ && server_ != nullptr; }

bool OrvaneWebSocketGateway::has_peer(int64_t peer_id) const {
  return peer_id > 0 && peers_.count(peer_id) && server_ && server_->has_peer(peer_id);
}

void OrvaneWebSocketGateway::disconnect_peer(int64_t peer_id) {
  if (!server_ || !peers_.count(peer_id)) return;
  server_->disconnect_peer(peer_id);
  // The transport reports no close for a peer it was asked to close.
  peers_.erase(peer_id);
  peer_closed.emit(peer_id);
}

bool OrvaneWebSocketGateway::send_frame(int64_t peer_id, const char* type, const char* member, const Json& payload) {
  if (!server_ || !has_peer(peer_id)) return false;
  Json frame = Json::object();
  frame["type"] = type;
  frame[member] = payload;
  const std::string bytes = OrvaneBinaryValue::encode(frame);
  if (bytes.empty() || static_cast<int64_t>(bytes.size()) > max_packet_bytes_) return false;
  return server_->send_binary(peer_id, bytes);
}

bool OrvaneWebSocketGateway::send_admission_result(int64_t p, const Json& v) {
  return send_frame(p, "admission_result", "payload", v);
}
bool OrvaneWebSocketGateway::send_snapshot(int64_t p, const Json& v) { return send_frame(p, "snapshot", "payload", v); }
bool OrvaneWebSocketGateway::send_delta(int64_t p, const Json& v) { return send_frame(p, "delta", "payload", v); }
bool OrvaneWebSocketGateway::send_reliable_event(int64_t p, const Json& v) {
  return send_frame(p, "reliable_event", "event", v);
}
bool OrvaneWebSocketGateway::send_pong(int64_t p, const Json& v) { return send_frame(p, "pong", "payload", v); }

void OrvaneWebSocketGateway::route(int64_t peer, const std::string& data) {
  if (data.empty() || static_cast<int64_t>(data.size()) > max_packet_bytes_) return disconnect_peer(peer);
  auto frame = OrvaneBinaryValue::decode(data);
  // Bytes that do not decode to an object cost the peer its connection; an unknown type or a
  // payload of the wrong shape further down only loses that message.
  if (!frame || !frame->is_object()) return disconnect_peer(peer);
  const std::string type = engine::text_or(*frame, "type", "");
  const char* member = nullptr;
  engine::Signal<int64_t, Json>* signal = nullptr;
  if (type == "admission") {
    member = "payload", signal = &admission_requested;
  } else if (type == "input") {
    member = "packet", signal = &input_received;
  } else if (type == "reliable_event") {
    member = "event", signal = &reliable_event_received;
  } else if (type == "ping") {
    member = "payload", signal = &ping_received;
  } else {
    return;
  }
  const Json* payload = engine::find_key(*frame, member);
  // A frame may leave its member out: {"type": "ping"} raises ping_received with an empty object.
  if (!payload) return signal->emit(peer, Json::object());
  if (!payload->is_object()) return;
  signal->emit(peer, *payload);
}

void OrvaneWebSocketGateway::process(double) {
  if (!server_) return;
  server_->poll(0);
  std::map<int64_t, size_t> taken;
  std::set<int64_t> flooded;
  engine::WebSocketServer::Packet p;
  // server_ is tested again each round because a signal handler may have called stop().
  while (server_ && server_->get_packet(p)) {
    if (flooded.count(p.peer) || !peers_.count(p.peer)) continue;
    // Counts afresh in each process() call. At 65536 bytes a message, sixteen reach exactly
    // 1048576 and pass; the seventeenth drops the peer, while other peers' packets are still
    // handled.
    if ((taken[p.peer] += p.data.size()) > FLOOD_BYTES_PER_FRAME) {
      flooded.insert(p.peer);
      disconnect_peer(p.peer);
      continue;
    }
    route(p.peer, p.data);
  }
}
