#pragma once
// The remote-call transport of the realtime stack over ENet with three
// channels: a server with many clients, or a client with one server (which it
// names peer 1). Messages go out with the delivery and channel that the
// message table declares; received ones are handed on with their sender and
// the payload's text, unparsed, so each end tests the size before it parses.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/net/EnetHost.h"
#include "sdk/orvane_realtime_protocol.h"

class OrvaneRealtimeTransport {
 public:
  static constexpr int64_t SERVER_PEER = 1;

  OrvaneRealtimeTransport() = default;
  OrvaneRealtimeTransport(const OrvaneRealtimeTransport&) = delete;
  OrvaneRealtimeTransport& operator=(const OrvaneRealtimeTransport&) = delete;

  // bind "*" listens on every address.
  bool create_server(const std::string& bind_address, int port, int max_clients);
  bool create_client(const std::string& host, int port);
  void close();
  bool is_open() const { return host_.is_open(); }
  bool is_server() const { return server_; }
  int port() const { return host_.port(); }
  const std::string& last_error() const { return host_.last_error(); }

  // Services the network and hands on what arrived (signals below). A
  // dedicated loop may wait up to timeout_ms for the first event.
  void poll(int timeout_ms = 0);
  bool send(int64_t peer, RealtimeMessage message, const engine::Json& payload);
  bool send_text(int64_t peer, RealtimeMessage message, std::string_view payload_json);
  void disconnect_peer(int64_t peer);
  bool has_peer(int64_t peer) const;

  engine::Signal<int64_t> connected;
  engine::Signal<int64_t> disconnected;
  // peer, message, payload text (valid during the emission)
  engine::Signal<int64_t, RealtimeMessage, std::string_view> received;

 private:
  int64_t host_peer(int64_t peer) const;
  int64_t our_peer(int64_t host_peer) const;

  engine::EnetHost host_;
  bool server_ = false;
  int64_t server_connection_ = -1;  // a client's connection to its server
  bool wired_ = false;
};
