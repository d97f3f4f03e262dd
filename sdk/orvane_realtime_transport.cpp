/*
 * Carries realtime messages over one ENet host that acts either as server or as client. Outgoing
 * messages take their channel and delivery from the protocol's table; poll() takes packets in,
 * decodes them and emits received. Two mapping functions translate between the host's connection
 * ids and the peer numbers seen by callers: a server uses them unchanged, a client knows only peer
 * 1. Creating either role first closes whatever was open.
 */
#include "sdk/orvane_realtime_transport.h"

namespace {

engine::EnetHost::Options host_options() {
  engine::EnetHost::Options o;
  o.channels = OrvaneRealtimeProtocol::CHANNEL_COUNT;
  // One byte names the message; the payload may reach the largest limit.
  o.max_packet_bytes = static_cast<size_t>(OrvaneRealtimeProtocol::MAX_PACKET_BYTES) + 1;
  // Room for one packet of the largest size and 64 KiB more: 262145 + 65536 = 327681 bytes.
  o.max_waiting_data = o.max_packet_bytes + 65536;
  return o;
}

}  // namespace

bool OrvaneRealtimeTransport::create_server(const std::string& bind_address, int port, int max_clients) {
  close();
  server_ = true;
  // The host's signals are wired once per object, as wiring them again on a later create would
  // emit each event twice. The handlers read the role through our_peer() when they run, so the
  // same wiring serves both roles.
  if (!wired_) {
    wired_ = true;
    host_.connected.connect([this](int64_t p) { connected.emit(our_peer(p)); });
    host_.disconnected.connect([this](int64_t p) { disconnected.emit(our_peer(p)); });
  }
  return host_.create_server(bind_address == "*" ? "0.0.0.0" : bind_address, port, max_clients, host_options());
}

bool OrvaneRealtimeTransport::create_client(const std::string& host, int port) {
  close();
  server_ = false;
  if (!wired_) {
    wired_ = true;
    host_.connected.connect([this](int64_t p) { connected.emit(our_peer(p)); });
    host_.disconnected.connect([this](int64_t p) { disconnected.emit(our_peer(p)); });
  }
  if (!host_.create_client(1, host_options())) return false;
  server_connection_ = host_.connect_to(host, port);
  if (server_connection_ < 0) {
    // Without a connection the host is of no use, and leaving it open would make is_open() true
    // after a failed create.
    host_.close();
    return false;
  }
  return true;
}

void OrvaneRealtimeTransport::close() {
  host_.close();
  server_connection_ = -1;
}

// On a client, any peer but 1 gives -1, which the callers treat as no such peer. Before a
// connection exists, peer 1 gives -1 as well.
int64_t OrvaneRealtimeTransport::host_peer(int64_t peer) const {
  if (server_) return peer;
  return peer == SERVER_PEER ? server_connection_ : -1;
}

// On a client, 0 means that the connection is not the one to its server; poll() drops packets from
// it.
int64_t OrvaneRealtimeTransport::our_peer(int64_t host_peer) const {
  if (server_) return host_peer;
  return host_peer == server_connection_ ? SERVER_PEER : 0;
}

void OrvaneRealtimeTransport::poll(int timeout_ms) {
  if (!host_.is_open()) return;
  host_.poll(timeout_ms);
  engine::EnetHost::Packet p;
  // The host is tested again each round because a handler of received may call close().
  while (host_.is_open() && host_.get_packet(p)) {
    auto frame = OrvaneRealtimeProtocol::decode(p.data, p.channel);
    if (!frame) continue;
    const int64_t from = our_peer(p.peer);
    if (from <= 0) continue;
    // The text points into p, which the next get_packet() reuses, so a handler must copy what it
    // wants to keep.
    received.emit(from, frame->message, frame->payload_text);
  }
}

bool OrvaneRealtimeTransport::send_text(int64_t peer, RealtimeMessage message, std::string_view payload_json) {
  const int64_t to = host_peer(peer);
  if (to < 0) return false;
  const auto& spec = OrvaneRealtimeProtocol::spec(message);
  return host_.send_on(to, spec.channel, OrvaneRealtimeProtocol::encode_text(message, payload_json), spec.reliable);
}

bool OrvaneRealtimeTransport::send(int64_t peer, RealtimeMessage message, const engine::Json& payload) {
  return send_text(peer, message, engine::dump_json(payload));
}

void OrvaneRealtimeTransport::disconnect_peer(int64_t peer) {
  const int64_t to = host_peer(peer);
  if (to >= 0) host_.disconnect_peer(to);
}

bool OrvaneRealtimeTransport::has_peer(int64_t peer) const {
  const int64_t to = host_peer(peer);
  return to >= 0 && host_.has_peer(to);
}
