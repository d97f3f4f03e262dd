/*
 * Runs one outgoing WebSocket connection behind the flag started_. open() builds a URL for
 * open_url(), which sets the flag only if connect() succeeds; until then the other calls do
 * nothing or report a disconnected transport. poll() must be called regularly to move the
 * connection along.
 */
#include "sdk/orvane_websocket_room_transport.h"

OrvaneWebSocketRoomTransport::OrvaneWebSocketRoomTransport(std::string subprotocol)
    : subprotocol_(std::move(subprotocol)) {}

std::unique_ptr<OrvaneRoomTransport> orvane_make_websocket_room_transport(const std::string& subprotocol) {
  return std::make_unique<OrvaneWebSocketRoomTransport>(subprotocol);
}

bool OrvaneWebSocketRoomTransport::open(const std::string& host, int port) {
  if (host.empty() || port < 1 || port > 65535) return false;
  const bool v6 = host.find(':') != std::string::npos;
  return open_url("ws://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/");
}

bool OrvaneWebSocketRoomTransport::open_url(const std::string& url) {
  // close() leaves started_ set, so an object that has opened once refuses another open; a
  // connect() that fails leaves it false and may be tried again.
  if (started_ || subprotocol_.empty()) return false;
  engine::WebSocketClient::Options o;
  o.subprotocol = subprotocol_;
  o.inbound_buffer_bytes = BUFFER_BYTES;
  o.outbound_buffer_bytes = BUFFER_BYTES;
  o.max_queued_packets = MAX_QUEUED_PACKETS;
  o.ca_file = ca_file_;
  started_ = ws_.connect(url, o);
  return started_;
}

void OrvaneWebSocketRoomTransport::poll() {
  if (!started_) return;
  ws_.poll(0);
  if (ws_.state() == engine::WebSocketClient::State::Open) was_open_ = true;
}

OrvaneRoomTransport::State OrvaneWebSocketRoomTransport::state() const {
  if (!started_) return State::Disconnected;
  switch (ws_.state()) {
    case engine::WebSocketClient::State::Connecting:
      return State::Connecting;
    case engine::WebSocketClient::State::Open:
      return State::Connected;
    default:
      return State::Disconnected;
  }
}

bool OrvaneWebSocketRoomTransport::get_packet(int64_t& peer, std::string& data) {
  if (!started_ || !ws_.get_packet(data)) return false;
  peer = 1;  // the one connection is the server
  return true;
}

bool OrvaneWebSocketRoomTransport::send(std::string_view data) {
  return started_ && ws_.state() == engine::WebSocketClient::State::Open && ws_.send(data);
}

void OrvaneWebSocketRoomTransport::close() {
  if (started_) ws_.close();
}
