#pragma once
// The dedicated server with its remote-call half: the server end of the
// realtime stack for games whose server simulates the game. It opens the ENet
// server, admits each client through the website (or leaves the decision to
// the game), sends the game's snapshots, deltas and reliable events, answers
// pings, hands inputs and events to the game, closes connections with a
// notice and reports ended sessions. It simulates nothing itself.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_dedicated_server.h"
#include "sdk/orvane_realtime_protocol.h"
#include "sdk/orvane_realtime_transport.h"

class OrvaneRemoteCallAuthority : public OrvaneDedicatedServer {
 public:
  static constexpr int64_t ADMISSION_TIMEOUT_MS = OrvaneRealtimeProtocol::ADMISSION_TIMEOUT_MS;
  static constexpr int64_t REFUSAL_CLOSE_MS = 150;
  static constexpr int64_t NOTICE_CLOSE_MS = 100;

  explicit OrvaneRemoteCallAuthority(std::unique_ptr<OrvaneHttpTransport> transport = nullptr,
                                     std::string name = "DedicatedServer");
  ~OrvaneRemoteCallAuthority() override;

  // Opens the ENet server ("*": every address) and serves on it.
  OrvaneError start(int port, const std::string& bind_address = "*");
  // Serves on a transport that the game opened itself (not owned).
  void use_transport(OrvaneRealtimeTransport* transport);
  OrvaneRealtimeTransport* transport() const { return transport_; }

  void accept_admission(int64_t peer, const engine::Json& claims);
  void reject_admission(int64_t peer, std::string_view reason);
  bool send_snapshot(int64_t peer, const engine::Json& snapshot);
  bool broadcast_snapshot(const engine::Json& snapshot);
  bool send_delta(int64_t peer, const engine::Json& delta);
  bool broadcast_delta(const engine::Json& delta);
  bool send_reliable_event(int64_t peer, const engine::Json& event);
  bool broadcast_reliable_event(const engine::Json& event, std::string_view lobby_id = "");
  void disconnect_peer(int64_t peer, std::string_view reason = "server_disconnect", bool notify_registry = true);

  bool is_admitted(int64_t peer) const { return admitted_.count(peer) != 0; }
  size_t admitted_count() const { return admitted_.size(); }
  size_t pending_count() const { return deadlines_.size(); }
  std::vector<int64_t> admitted_peers() const;
  int64_t packet_limit() const { return max_packet_bytes(); }

  void process(double dt) override;

  engine::Signal<int> server_started;
  engine::Signal<int64_t, engine::Json> admission_requested;
  engine::Signal<int64_t, engine::Json> admission_verified;
  engine::Signal<int64_t, engine::Json> admission_accepted;
  engine::Signal<int64_t, std::string> admission_rejected;
  engine::Signal<int64_t, engine::Json> peer_session_disconnected;
  engine::Signal<int64_t, engine::Json> input_received;
  engine::Signal<int64_t, engine::Json> reliable_event_received;

 protected:
  int64_t remote_admitted_count() const override { return static_cast<int64_t>(admitted_.size()); }
  int64_t remote_pending_count() const override { return static_cast<int64_t>(deadlines_.size()); }

 private:
  void wire(OrvaneRealtimeTransport* transport);
  void on_connected(int64_t peer);
  void on_disconnected(int64_t peer);
  void on_received(int64_t peer, RealtimeMessage message, std::string_view text);
  void on_admission(int64_t peer, std::string_view text);
  void on_website_accepted(int64_t peer, const engine::Json& claims);
  void on_website_rejected(int64_t peer, const std::string& reason);
  void close_later(int64_t peer, int64_t delay_ms);
  bool send_to(int64_t peer, RealtimeMessage message, const engine::Json& payload);
  bool broadcast(RealtimeMessage message, const engine::Json& payload, std::string_view lobby_id);

  std::unique_ptr<OrvaneRealtimeTransport> owned_;
  OrvaneRealtimeTransport* transport_ = nullptr;
  std::vector<engine::ScopedConnection> transport_links_;
  std::map<int64_t, engine::Json> admitted_;
  std::map<int64_t, int64_t> deadlines_;
  std::set<int64_t> checking_;
  std::set<int64_t> no_report_;
  std::multimap<int64_t, int64_t> closes_;  // clock ms -> peer
};
