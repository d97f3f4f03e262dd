#pragma once
// A WebSocket server serviced from the main loop (no threads). Connections
// that complete the opening handshake with one of the offered subprotocols
// are reported by `connected`; each message waits in a queue for
// get_packet(). Inbound messages, queued packets and outbound bytes are
// bounded per connection. The implementation stays in WebSocketServer.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Signal.h"

namespace engine {

class WebSocketServer {
 public:
  struct Options {
    std::vector<std::string> subprotocols;    // offered; a client must ask for one of them
    size_t inbound_buffer_bytes = 1048576;    // largest message read
    size_t outbound_buffer_bytes = 1048576;   // bytes waiting to be written per connection
    size_t max_queued_packets = 128;          // per connection, each way
    double handshake_timeout_seconds = 10.0;  // TCP accept to open
  };

  struct Packet {
    int64_t peer = 0;
    std::string data;
    bool binary = false;
  };

  WebSocketServer();
  ~WebSocketServer();
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  // Listens on bind_address:port (port 0 picks a free one).
  bool listen(const std::string& bind_address, int port, const Options& options);
  void close();
  bool is_listening() const;
  int port() const;
  const std::string& last_error() const;

  // Runs ready network work, waiting at most timeout_ms for some.
  void poll(int timeout_ms = 0);
  // The next message from any connection; false when none waits.
  bool get_packet(Packet& out);
  // Queues a text message. False when the peer is not open or its outbound
  // queue or buffer is full.
  bool send(int64_t peer, std::string_view data);
  // The same as a binary message.
  bool send_binary(int64_t peer, std::string_view data);
  // The same with a text that several connections may share: it is written
  // from this one buffer, not copied.
  bool send(int64_t peer, const std::shared_ptr<const std::string>& data);
  // Closes the connection (after what is queued); no `disconnected` follows.
  void disconnect_peer(int64_t peer);
  bool has_peer(int64_t peer) const;
  size_t peer_count() const;
  // The subprotocol a connection agreed on.
  std::string peer_subprotocol(int64_t peer) const;

  Signal<int64_t> connected;
  Signal<int64_t> disconnected;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
