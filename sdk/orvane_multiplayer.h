/*
 * Declares a node that is driven from outside by process() and reports back through signals, with
 * configure() called first to supply the keys and URL that ticket requests use. Its state falls
 * into two lifetimes: the allocation and its credentials outlast a dropped connection, while the
 * connection flags, snapshot buffer and freshness check are reset each time the transport is
 * closed. Retry times and ping times are both read from one replaceable clock, so a test can
 * control them.
 */
#pragma once
// The player's end of the realtime stack: asks the website for an
// allocation, connects to the allocated server over ENet, presents its
// admission credentials, then carries the game's inputs and reliable events
// to the server and its snapshots, deltas and events back. An interrupted
// connection reconnects with exponential backoff, resuming the allocation
// where the website allows it. Holds no game logic.
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_error.h"
#include "sdk/orvane_network_metrics.h"
#include "sdk/orvane_realtime_protocol.h"
#include "sdk/orvane_realtime_ticket_client.h"
#include "sdk/orvane_realtime_transport.h"

// Two snapshots to blend and the weight of the newer one, from 0 to 1. Both objects are copies, so
// they stay valid after the buffer changes. The defaults are what an empty buffer returns.
struct InterpolationPair {
  engine::Json older = engine::Json::object();
  engine::Json newer = engine::Json::object();
  double alpha = 0.0;
};

class OrvaneMultiplayer : public engine::Node {
 public:
  // A retry time that the clock will not reach in practice. It marks a retry whose allocation
  // request is already under way, so process() leaves it alone until interrupt() sets a new time.
  static constexpr int64_t RECONNECT_PARKED_AT = std::numeric_limits<int64_t>::max();
  static constexpr size_t MAX_SNAPSHOTS = 64;

  explicit OrvaneMultiplayer(std::unique_ptr<OrvaneHttpTransport> http = nullptr, std::string name = "Multiplayer");
  ~OrvaneMultiplayer() override;

  // The clock is not owned and must outlive its use here; null goes back to the system clock.
  // Swapping clocks while a retry is scheduled leaves its due time on the old clock's scale.
  void set_clock(const engine::Clock* clock) { clock_ = clock; }
  void configure(const engine::Json& options);
  void update_account_token(std::string_view token);
  bool is_ready_for_gameplay() const;
  OrvaneError allocate_and_connect(std::string_view lobby_id = "");
  void disconnect_from_server(bool release_allocation = true);
  int64_t send_input(const engine::Json& input);
  bool send_reliable_event(const engine::Json& event);
  // This and the achievement request below only emit a signal. Nothing goes to the game server,
  // and readiness is not checked, so a listener has to do the work.
  void request_cloud_event(const engine::Json& event) { cloud_event_requested.emit(event); }
  void request_achievement_event(const engine::Json& event) { achievement_event_requested.emit(event); }
  InterpolationPair interpolation_pair(int64_t render_time_ms, int64_t delay_ms = 100) const;
  void record_reconciliation(double error_distance);

  // ---- state
  const engine::Json& allocation() const { return allocation_; }
  const std::string& session_resume_token() const { return session_resume_token_; }
  int64_t input_sequence() const { return input_sequence_; }
  int64_t local_tick() const { return local_tick_; }
  int reconnect_attempt() const { return reconnect_attempt_; }
  int64_t reconnect_next_at_ms() const { return reconnect_next_at_ms_; }
  bool reconnect_enabled() const { return reconnect_enabled_; }
  int reconnect_max_attempts() const { return reconnect_max_attempts_; }
  const OrvaneNetworkMetrics& metrics() const { return metrics_; }
  const std::deque<engine::Json>& snapshot_buffer() const { return snapshots_; }
  const std::string& last_lobby_id() const { return last_lobby_id_; }
  int64_t max_packet_bytes() const { return max_packet_bytes_; }
  OrvaneRealtimeTicketClient* ticket_client() const { return tickets_; }
  OrvaneRealtimeTransport* transport() const { return transport_.get(); }
  // An endpoint string read as an allocation's is (a server reads its own
  // announced endpoint the same way).
  struct Endpoint {
    std::string host;
    int port = 0;
  };
  static std::optional<Endpoint> parse_endpoint(std::string_view endpoint);
  // Test seam: takes in a pushed snapshot as if the server had sent it.
  void receive_for_test(RealtimeMessage message, const engine::Json& payload);
  void interrupt_for_test(std::string_view reason) { interrupt(reason); }

  void process(double dt) override;

  engine::Signal<std::string, std::string> connection_state_changed;
  engine::Signal<std::string, std::string> admission_state_changed;
  engine::Signal<engine::Json> network_metrics_changed;
  engine::Signal<engine::Json> allocation_received;
  engine::Signal<engine::Json> authoritative_snapshot_received;
  engine::Signal<engine::Json> authoritative_delta_received;
  engine::Signal<engine::Json> reliable_event_received;
  engine::Signal<engine::Json, int64_t> reconciliation_requested;
  engine::Signal<engine::Json> cloud_event_requested;
  engine::Signal<engine::Json> achievement_event_requested;

 private:
  int64_t now_ms() const { return (clock_ ? *clock_ : engine::system_clock()).monotonic_ms(); }
  void announce(const std::string& state, const std::string& detail) { connection_state_changed.emit(state, detail); }
  void emit_metrics() { network_metrics_changed.emit(metrics_.snapshot()); }
  void on_allocation(const engine::Json& answer);
  void on_allocation_failed(const std::string& message);
  void on_transport_connected();
  void on_transport_disconnected();
  void on_received(RealtimeMessage message, std::string_view text);
  void handle(RealtimeMessage message, const engine::Json& payload);
  void send_admission();
  void send_ping();
  void interrupt(std::string_view reason);
  void close_transport();
  void forget_allocation();
  std::string allocation_lobby_id() const;

  const engine::Clock* clock_ = nullptr;
  OrvaneRealtimeTicketClient* tickets_ = nullptr;
  std::unique_ptr<OrvaneRealtimeTransport> transport_;

  std::string environment_ = "sandbox";
  std::string game_key_;
  std::string protocol_version_;
  std::string api_base_url_;
  std::string account_token_;
  std::string preferred_region_ = "default";
  int64_t tick_rate_ = 60;
  int64_t snapshot_rate_ = 20;
  int64_t max_packet_bytes_ = OrvaneRealtimeProtocol::DEFAULT_MAX_PACKET_BYTES;
  // Written from three places: configure() sets it from the options, allocate_and_connect() turns
  // it on and disconnect_from_server() turns it off.
  bool reconnect_enabled_ = true;
  int reconnect_max_attempts_ = 8;

  // An empty object means that no allocation is held, and the release calls test for that. The
  // latest answer is kept through interruptions until it is replaced, forgotten or given up after
  // the last try.
  engine::Json allocation_ = engine::Json::object();
  std::string session_resume_token_;
  // Keeps counting across reconnects, so a number is not reused within this object's life.
  int64_t input_sequence_ = 0;
  int64_t local_tick_ = 0;
  int reconnect_attempt_ = 0;
  int64_t reconnect_next_at_ms_ = 0;
  OrvaneNetworkMetrics metrics_;
  std::string pending_ticket_;
  std::string pending_allocation_id_;
  std::string last_lobby_id_;
  // Two separate stages: the first is set when the transport connects, the second when the server
  // accepts the admission. Gameplay needs both, and close_transport() clears them together.
  bool transport_connected_ = false;
  bool admitted_ = false;
  RealtimeFreshness freshness_;
  std::deque<engine::Json> snapshots_;
  int64_t ping_sequence_ = 0;
  RealtimePingMemory pings_;
  double tick_accumulator_ = 0.0;
  double ping_accumulator_ = 0.0;
};
