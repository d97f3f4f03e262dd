#pragma once
// Lets browser players reach a game's authority: a WebSocket server (on the
// loopback address by default, behind the host's TLS proxy) that accepts only
// its subprotocol, decodes each message into a gateway frame and raises it
// with the sender's peer id, and sends the authority's answers as frames. It
// tests sizes and shapes only; admission and game rules are the authority's.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/net/WebSocketServer.h"
#include "sdk/orvane_error.h"

class OrvaneWebSocketGateway : public engine::Node {
 public:
  static constexpr int64_t DEFAULT_MAX_PACKET_BYTES = 65536;
  static constexpr size_t MAX_SUBPROTOCOL_CHARS = 80;
  // More bytes than this from one peer waiting in one frame is a flood: the
  // peer is dropped and the rest of its messages thrown away. A player that
  // sends its inputs at 60 Hz stays far below it through a stall of several
  // seconds (the transport holds at most 128 messages per connection, and
  // TCP keeps the rest for later frames); only frames near the size limit,
  // sent back to back, reach it.
  static constexpr size_t FLOOD_BYTES_PER_FRAME = 1048576;

  explicit OrvaneWebSocketGateway(std::string name = "WebSocketGateway");
  ~OrvaneWebSocketGateway() override;

  void configure(const engine::Json& options = engine::Json::object());
  OrvaneError start(int port, const std::string& bind_address = "127.0.0.1");
  void stop();
  bool is_started() const;
  bool has_peer(int64_t peer_id) const;
  void disconnect_peer(int64_t peer_id);
  bool send_admission_result(int64_t peer_id, const engine::Json& payload);
  bool send_snapshot(int64_t peer_id, const engine::Json& payload);
  bool send_delta(int64_t peer_id, const engine::Json& payload);
  bool send_reliable_event(int64_t peer_id, const engine::Json& event);
  bool send_pong(int64_t peer_id, const engine::Json& payload);

  const std::string& subprotocol() const { return subprotocol_; }
  int64_t max_packet_bytes() const { return max_packet_bytes_; }
  int port() const { return server_ ? server_->port() : 0; }
  static std::string filter_subprotocol(std::string_view text);

  void process(double dt) override;

  engine::Signal<int64_t> peer_opened;
  engine::Signal<int64_t> peer_closed;
  engine::Signal<int64_t, engine::Json> admission_requested;
  engine::Signal<int64_t, engine::Json> input_received;
  engine::Signal<int64_t, engine::Json> reliable_event_received;
  engine::Signal<int64_t, engine::Json> ping_received;

 private:
  bool send_frame(int64_t peer_id, const char* type, const char* member, const engine::Json& payload);
  void route(int64_t peer, const std::string& data);

  std::string subprotocol_ = "orvane-game-v1";
  int64_t max_packet_bytes_ = DEFAULT_MAX_PACKET_BYTES;
  std::unique_ptr<engine::WebSocketServer> server_;
  bool started_ = false;
  std::set<int64_t> peers_;
};
