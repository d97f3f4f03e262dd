#pragma once
// Connection figures of the realtime client: a smoothed ping, jitter, state
// and ping loss, and the game's prediction errors, handed out as one
// dictionary (MetricsSnapshot) for display or telemetry.
#include <cstdint>
#include <deque>

#include "engine/data/Json.h"

class OrvaneNetworkMetrics {
 public:
  static constexpr size_t MAX_SAMPLES = 120;
  static constexpr double SMOOTHING = 0.2;

  void reset();
  void record_sent();
  void record_ping_sent();
  void record_pong(double round_trip_ms, int64_t sequence = -1);
  void record_state_packet(int64_t sequence);
  void record_reconnect();
  void record_reconciliation(double error_distance);
  // The sixteen figures, rounded for display.
  engine::Json snapshot() const;

  double ping_ms() const { return ping_ms_; }
  double jitter_ms() const { return jitter_ms_; }
  double packet_loss_percent() const { return packet_loss_percent_; }
  double ping_loss_percent() const { return ping_loss_percent_; }
  int64_t reconnects() const { return reconnects_; }
  int64_t state_packets_received() const { return state_packets_received_; }
  int64_t state_packets_missing() const { return state_packets_missing_; }
  int64_t sent_packets() const { return sent_packets_; }
  int64_t reconciliations() const { return reconciliations_; }

 private:
  void recompute_jitter();
  void recompute_ping_loss();

  double ping_ms_ = -1.0;
  double jitter_ms_ = 0.0;
  double packet_loss_percent_ = 0.0;
  double ping_loss_percent_ = 0.0;
  int64_t sent_packets_ = 0;
  int64_t received_packets_ = 0;
  int64_t ping_sent_packets_ = 0;
  int64_t ping_received_packets_ = 0;
  int64_t last_sequence_received_ = -1;
  int64_t state_packets_received_ = 0;
  int64_t state_packets_missing_ = 0;
  int64_t last_state_sequence_ = -1;
  int64_t reconnects_ = 0;
  int64_t reconciliations_ = 0;
  double max_prediction_error_ = 0.0;
  double average_prediction_error_ = 0.0;
  double error_total_ = 0.0;
  std::deque<double> samples_;
};
