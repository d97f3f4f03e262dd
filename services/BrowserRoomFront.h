#pragma once
// The secure WebSocket front of the local room servers: what a browser
// reaches instead of a room server's plain loopback listener. It accepts
// "wss://<host>:<port>/tavrik/ws/<server id>" connections, asks its resolver
// which loopback web port and subprotocol that server id has, opens a plain
// WebSocket to 127.0.0.1 at that port offering the same subprotocol, and only
// then completes the browser's upgrade. From then on it carries every message
// as it came (text or binary) each way and ends both connections together.
//
// The target is only ever the resolver's loopback port: nothing in the
// browser's request names a host or a port. Each direction holds at most
// max_queued_packets messages and buffer_bytes bytes; while it is full the
// sending side is not read. The opening (TCP, TLS, upgrade and the room
// server's own handshake) must complete within the handshake deadline.
// Serviced by poll() from the owner's loop; Boost.Beast stays in the .cpp.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavrik::services {

class BrowserRoomFront {
 public:
  static constexpr const char* PATH_PREFIX = "/tavrik/ws/";
  static constexpr const char* UNKNOWN_SERVER = "This room server is not known here.";
  static constexpr const char* NO_SUBPROTOCOL = "No supported WebSocket subprotocol was offered.";
  static constexpr const char* UNREACHABLE = "The room server could not be reached.";

  struct Options {
    size_t buffer_bytes = 1048576;            // largest message, and bytes waiting per direction
    size_t max_queued_packets = 128;          // messages waiting per direction
    double handshake_timeout_seconds = 10.0;  // TCP accept to both sides open
  };

  // A room server's loopback WebSocket listener and the one subprotocol it offers.
  struct Target {
    int port = 0;
    std::string subprotocol;
  };
  // The target of a server id; nullopt refuses the connection.
  using Resolver = std::function<std::optional<Target>(const std::string& server_id)>;

  BrowserRoomFront();
  ~BrowserRoomFront();
  BrowserRoomFront(const BrowserRoomFront&) = delete;
  BrowserRoomFront& operator=(const BrowserRoomFront&) = delete;

  // Listens with TLS (1.2 or later) on host:port (0 picks a free port) with
  // the certificate chain and private key (PEM files). False with last_error().
  bool listen(const std::string& host, int port, const std::string& certificate_chain_file,
              const std::string& private_key_file, const Options& options);
  bool listen(const std::string& host, int port, const std::string& certificate_chain_file,
              const std::string& private_key_file) {
    return listen(host, port, certificate_chain_file, private_key_file, Options{});
  }
  void close();
  bool listening() const;
  int port() const;
  const std::string& last_error() const;

  void set_resolver(Resolver resolver);
  // "wss://<host>:<port>/tavrik/ws/<server id>" of this front.
  std::string endpoint_for(const std::string& server_id) const;

  // Runs ready network work, waiting at most timeout_ms for some.
  void poll(int timeout_ms = 0);

  // Connections being opened or carried, and the ones refused so far.
  size_t connection_count() const;
  size_t bridged_count() const;
  int64_t refused() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrik::services
