#pragma once
// A tiny authority game for the realtime stack: one dot per admitted player,
// moved by its inputs; a full snapshot to each player at the snapshot rate
// (acknowledging that player's last input), deltas in between, and a reliable
// "boost" event answered to everyone. The game reaches its players through
// three send functions, so any authority (remote calls, the WebSocket
// gateway, a managed authority) can carry it.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

#include "engine/data/Json.h"

namespace dots {

using engine::Json;

struct Dot {
  double x = 0, y = 0;
  int64_t ack = -1;
  int64_t packet_sequence = 0;
};

class DotsGame {
 public:
  using Send = std::function<void(int64_t peer, const Json& payload)>;
  Send send_snapshot, send_delta, send_event;
  int ticks_per_snapshot = 2;  // 60 Hz ticks, 30 Hz snapshots

  void join(int64_t peer) { dots_[peer] = Dot{}; }
  void leave(int64_t peer) { dots_.erase(peer); }
  bool has(int64_t peer) const { return dots_.count(peer) != 0; }
  size_t players() const { return dots_.size(); }

  void input(int64_t peer, const Json& packet) {
    auto it = dots_.find(peer);
    if (it == dots_.end()) return;
    const Json* in = engine::find_key(packet, "input");
    if (!in || !in->is_object()) return;
    auto step = [](const Json& v, const char* k) {
      const double d = engine::number_or(v, k, 0.0);
      return std::isfinite(d) ? (d < -1 ? -1 : (d > 1 ? 1 : d)) : 0.0;
    };
    it->second.x += step(*in, "dx");
    it->second.y += step(*in, "dy");
    const int64_t seq = engine::whole_or(packet, "sequence", -1, 0, INT64_C(1) << 53);
    if (seq > it->second.ack) it->second.ack = seq;
  }

  void event(int64_t peer, const Json& e) {
    if (engine::text_or(e, "type", "") != "boost" || !dots_.count(peer)) return;
    for (const auto& [p, d] : dots_) send_event(p, Json{{"type", "boosted"}, {"by", peer}});
  }

  void tick() {
    ++tick_;
    ++state_sequence_;
    const bool full = tick_ % ticks_per_snapshot == 0;
    // One state for everyone; only the per-player member changes between sends.
    Json s = Json::object();
    s["state_sequence"] = state_sequence_;
    Json& all = s["dots"] = Json::array();
    for (const auto& [p, d] : dots_) all.push_back(Json{{"id", p}, {"x", d.x}, {"y", d.y}});
    if (full) s["server_time_ms"] = tick_ * 1000 / 60;
    Json& own = s[full ? "ack_input_sequence" : "packet_sequence"];
    for (auto& [p, d] : dots_) {
      if (full) {
        own = d.ack;
        send_snapshot(p, s);
      } else {
        own = ++d.packet_sequence;
        send_delta(p, s);
      }
    }
  }

  const Dot* dot(int64_t peer) const {
    auto it = dots_.find(peer);
    return it == dots_.end() ? nullptr : &it->second;
  }

 private:
  std::map<int64_t, Dot> dots_;
  int64_t tick_ = 0;
  int64_t state_sequence_ = 0;
};

}  // namespace dots
