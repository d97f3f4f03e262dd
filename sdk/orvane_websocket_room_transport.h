#pragma once
// The room transport of the browser build: one WebSocket client connection
// to the room server, offering exactly the room protocol string as its
// subprotocol, with 1 MiB buffers each way and at most 64 queued packets.
// Natively the engine's client speaks plain "ws://" (tests reach the relay's
// loopback listener) and "wss://" (through the site's TLS front, trusting
// the system's CA store plus an optional CA file).
#include <memory>
#include <string>

#include "engine/net/WebSocketClient.h"
#include "sdk/orvane_room_session.h"

class OrvaneWebSocketRoomTransport final : public OrvaneRoomTransport {
 public:
  static constexpr size_t BUFFER_BYTES = 1048576;
  static constexpr size_t MAX_QUEUED_PACKETS = 64;

  explicit OrvaneWebSocketRoomTransport(std::string subprotocol);

  // "ws://host:port/" (the relay's own listener, without the TLS proxy).
  bool open(const std::string& host, int port) override;
  bool open_url(const std::string& url) override;
  void poll() override;
  State state() const override;
  bool get_packet(int64_t& peer, std::string& data) override;
  bool send(std::string_view data) override;
  void close() override;

  const std::string& last_error() const { return ws_.last_error(); }
  // An extra trust anchor (PEM file) for "wss://" addresses; set before opening.
  void set_ca_file(std::string path) { ca_file_ = std::move(path); }

 private:
  std::string subprotocol_;
  std::string ca_file_;
  engine::WebSocketClient ws_;
  bool started_ = false;
  bool was_open_ = false;
};
