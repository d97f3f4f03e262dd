#pragma once
// A WebSocket client serviced from the main loop: "ws://" and "wss://" URLs
// (TLS 1.2 or later, the server's certificate always verified against the
// system's CA store plus ca_file), one subprotocol offered, bounded buffers
// and queues. Each back end keeps its transport in its own source
// (WebSocketClient.cpp, web/WebSocketClientWeb.cpp).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Signal.h"

namespace engine {

class WebSocketClient {
 public:
  enum class State { Closed, Connecting, Open, Closing };

  struct Options {
    std::string subprotocol;  // offered as the only one; empty offers none
    size_t inbound_buffer_bytes = 1048576;
    size_t outbound_buffer_bytes = 1048576;
    size_t max_queued_packets = 64;
    double handshake_timeout_seconds = 10.0;
    std::string ca_file;  // extra trust anchor file (PEM) for wss://; empty: system store
  };

  WebSocketClient();
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Starts connecting to "ws://host:port/path" or "wss://...". False (with last_error) when
  // the URL is not one it can use.
  bool connect(const std::string& url, const Options& options);
  void close();
  State state() const;
  const std::string& last_error() const;
  std::string subprotocol() const;

  void poll(int timeout_ms = 0);
  bool get_packet(std::string& out);
  size_t queued_packets() const;
  // Queues a text message; false when not open or the outbound side is full.
  bool send(std::string_view data) { return send(data, false); }
  bool send_binary(std::string_view data);

  Signal<> opened;
  Signal<> closed;

  // What every back end's connection keeps alike, read by the accessors both
  // share (WebSocketClientCore.cpp); each back end's Impl builds on it.
  struct Core {
    State state = State::Closed;
    std::string last_error;
    std::string subprotocol;
    std::deque<std::string> inbox;  // what get_packet hands out
  };
  struct Impl;

 private:
  bool send(std::string_view data, bool binary);
  const Core* core() const;  // the back end's: the connection, or null before the first connect
  std::shared_ptr<Impl> impl_;
};

}  // namespace engine
