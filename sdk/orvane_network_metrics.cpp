/*
 * Turns raw network events into running figures for the connection. The record_ methods update
 * their counters and, where a derived figure depends on them, recompute it at once, so snapshot()
 * only reads and rounds. Ping loss compares pings sent with pongs received, while packet loss
 * comes from gaps in the state sequence; the two share no counters. A ping or sequence mark of -1
 * means that nothing has been seen yet, and reset() brings that state back.
 */
#include "sdk/orvane_network_metrics.h"

#include <cmath>

namespace {

// The nearest multiple of 1/per_unit, halves upward; dividing at the end
// gives the double nearest to the decimal (33.3, not 33.300000000000004).
double round_to(double value, double per_unit) { return std::floor(value * per_unit + 0.5) / per_unit; }

// The test is negated so that NaN, for which every comparison is false, also ends as 0.
double held_percent(double v) {
  if (!(v > 0.0)) return 0.0;
  return v > 100.0 ? 100.0 : v;
}

}  // namespace

void OrvaneNetworkMetrics::reset() { *this = OrvaneNetworkMetrics(); }

void OrvaneNetworkMetrics::record_sent() { ++sent_packets_; }

void OrvaneNetworkMetrics::record_ping_sent() {
  ++sent_packets_;
  ++ping_sent_packets_;
  recompute_ping_loss();
}

void OrvaneNetworkMetrics::record_pong(double round_trip_ms, int64_t sequence) {
  ++received_packets_;
  ++ping_received_packets_;
  // The default sequence of -1, or a late pong, leaves the mark alone, so it never falls.
  if (sequence >= 0 && sequence > last_sequence_received_) last_sequence_received_ = sequence;
  // A non-finite time says nothing about the link: it counts as no delay.
  const double sample = (std::isfinite(round_trip_ms) && round_trip_ms > 0.0) ? round_trip_ms : 0.0;
  samples_.push_back(sample);
  while (samples_.size() > MAX_SAMPLES) samples_.pop_front();
  // The first sample is taken whole; later ones move the mean a fifth of the way. After 50 ms, a
  // sample of 100 gives 50 + 0.2 * 50 = 60.
  ping_ms_ = ping_ms_ < 0.0 ? sample : ping_ms_ + SMOOTHING * (sample - ping_ms_);
  recompute_jitter();
  recompute_ping_loss();
}

void OrvaneNetworkMetrics::recompute_jitter() {
  if (samples_.size() < 2) {
    jitter_ms_ = 0.0;
    return;
  }
  double sum = 0.0;
  // Jitter is the mean step between neighbouring samples: 50, 60, 40 gives (10 + 20) / 2 = 15.
  for (size_t i = 1; i < samples_.size(); ++i) sum += std::fabs(samples_[i] - samples_[i - 1]);
  jitter_ms_ = sum / static_cast<double>(samples_.size() - 1);
}

void OrvaneNetworkMetrics::recompute_ping_loss() {
  if (ping_sent_packets_ <= 0) {
    ping_loss_percent_ = 0.0;
    return;
  }
  // Pings still on their way count as lost until their pong arrives: 10 sent and 8 answered shows
  // 20%. Surplus pongs give 0, not a negative loss.
  const int64_t lost = ping_sent_packets_ > ping_received_packets_ ? ping_sent_packets_ - ping_received_packets_ : 0;
  ping_loss_percent_ = held_percent(static_cast<double>(lost) / static_cast<double>(ping_sent_packets_) * 100.0);
}

void OrvaneNetworkMetrics::record_state_packet(int64_t sequence) {
  if (sequence < 0) return;
  if (last_state_sequence_ >= 0) {
    // A duplicate or late packet is ignored, so one already counted as missing stays missing.
    if (sequence <= last_state_sequence_) return;
    // The first packet only sets the mark. Going from 5 to 8 adds 2 missing; with 2 received, that
    // is 2 of 4, or 50%.
    state_packets_missing_ += sequence - last_state_sequence_ - 1;
  }
  last_state_sequence_ = sequence;
  ++state_packets_received_;
  const int64_t total = state_packets_received_ + state_packets_missing_;
  packet_loss_percent_ =
      total > 0 ? held_percent(static_cast<double>(state_packets_missing_) / static_cast<double>(total) * 100.0) : 0.0;
}

void OrvaneNetworkMetrics::record_reconnect() { ++reconnects_; }

void OrvaneNetworkMetrics::record_reconciliation(double error_distance) {
  const double error = (std::isfinite(error_distance) && error_distance > 0.0) ? error_distance : 0.0;
  ++reconciliations_;
  if (error > max_prediction_error_) max_prediction_error_ = error;
  error_total_ += error;
  average_prediction_error_ = error_total_ / static_cast<double>(reconciliations_ > 1 ? reconciliations_ : 1);
}

engine::Json OrvaneNetworkMetrics::snapshot() const {
  engine::Json s = engine::Json::object();
  // The marker for no ping is passed on as -1 and not rounded like a measured time.
  s["ping_ms"] = ping_ms_ < 0.0 ? -1.0 : round_to(ping_ms_, 10);
  s["jitter_ms"] = round_to(jitter_ms_, 10);
  s["packet_loss_percent"] = round_to(packet_loss_percent_, 10);
  s["ping_loss_percent"] = round_to(ping_loss_percent_, 10);
  s["sent_packets"] = sent_packets_;
  s["received_packets"] = received_packets_;
  s["ping_sent_packets"] = ping_sent_packets_;
  s["ping_received_packets"] = ping_received_packets_;
  s["last_sequence_received"] = last_sequence_received_;
  s["state_packets_received"] = state_packets_received_;
  s["state_packets_missing"] = state_packets_missing_;
  s["last_state_sequence"] = last_state_sequence_;
  s["reconnects"] = reconnects_;
  s["reconciliations"] = reconciliations_;
  s["max_prediction_error"] = round_to(max_prediction_error_, 100);
  s["average_prediction_error"] = round_to(average_prediction_error_, 100);
  return s;
}
