// The relay benchmark's players: what a host and a member send, and what a
// player does with each message it receives.
#include "bench/relay/RelayPlayers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/relay/CrewHunts.h"
#include "bench/relay/RelayBench.h"
#include "engine/data/Json.h"
#include "game/hunt/BeachGame.h"
#include "sdk/orvane_room_protocol.h"

namespace tavrik::bench_relay {

bool send_state(Sim& s, Traffic& traffic, PathStats& stats, int64_t t, bool in_window) {
  tavrik::BeachGame& host = *traffic.hunts->host->game;
  const std::string& text = host.orvane_online_capture_text();
  const int64_t sequence = host.online_state_sequence;
  P::write_state(traffic.state_packet, text);
  if (!s.link->send(traffic.state_packet)) return false;
  traffic.states[sequence] = {s.room, s.relay, t, in_window};
  auto& taken = traffic.taken[{s.relay, s.room}];
  traffic.carried[sequence] = std::move(taken);
  taken.clear();
  stats.state_bytes += static_cast<int64_t>(traffic.state_packet.size());
  ++stats.states_sent;
  return true;
}

bool send_control(Sim& s, Traffic& traffic, PathStats& stats, int64_t t, bool in_window) {
  Json control = traffic.hunts->member->room->control;
  const int64_t serial = ++traffic.control_serial;
  control["bench"] = serial;
  const bool bite = s.bite_queued;
  control["bite"] = bite;
  const std::string text = s.relay ? P::encode(P::action(control)) : P::encode(P::forwarded_action(control, s.seat));
  if (!s.link->send(text)) return false;
  s.bite_queued = false;
  if (bite && in_window) ++stats.bites_sent;
  traffic.controls[{s.relay, s.room, s.seat}][serial] = {t, in_window, bite};
  stats.action_bytes += static_cast<int64_t>(text.size());
  ++stats.actions_sent;
  return true;
}

namespace {

void count_delivery(Sim& s, PathStats& stats, bool state, int64_t latency) {
  ++stats.delivered;
  stats.latency_us.push_back(latency);
  if (state) {
    ++stats.delivered_states;
    stats.latency_state_us.push_back(latency);
  } else {
    stats.latency_action_us.push_back(latency);
  }
  (s.websocket ? stats.latency_ws_us : stats.latency_enet_us).push_back(latency);
}

// A state that reached a member: its latency, and the round trips of the
// member's controls that it carries. False when it is not this member's.
bool take_state(Sim& s, PathStats& stats, Traffic& traffic, int64_t sequence, int64_t t) {
  auto sent = traffic.states.find(sequence);
  if (s.host() || sent == traffic.states.end() || sent->second.room != s.room || sent->second.relay != s.relay) {
    ++stats.misrouted;
    return false;
  }
  if (!sent->second.counted) return true;
  count_delivery(s, stats, true, t - sent->second.at);
  if (s.relay && s.room % 2 == 1) ++stats.delivered_states_ws;
  auto carried = traffic.carried.find(sequence);
  if (carried == traffic.carried.end()) return true;
  for (const Traffic::Taken& c : carried->second) {
    if (c.seat != s.seat || !c.counted) continue;
    stats.round_trip_us.push_back(t - c.sent);
    // Without the wait at the host for its next state: the two legs and the hunt's step.
    stats.round_trip_legs_us.push_back(t - c.sent - (sent->second.at - c.arrived));
    stats.host_hold_us.push_back(sent->second.at - c.arrived);
  }
  return true;
}

}  // namespace

void take(Sim& s, const std::string& text, PathStats& stats, Traffic& traffic, int64_t t) {
  // The raw echo's members only read the state's number: the echo stands for
  // the transport alone, and parsing every state twice over would load this
  // one-thread generator so much that its own delays filled both paths.
  static const std::string STATE_START = "{\"type\":\"state\",";
  if (!s.relay && text.rfind(STATE_START, 0) == 0) {
    const size_t at = text.find("\"sequence\":");
    take_state(s, stats, traffic, at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 11), t);
    return;
  }
  const int64_t parse_from = now_us();
  auto packet = P::parse_packet(text);
  if (!packet) return;
  const std::string type = engine::text_or(*packet, "type", "");
  if (type == "joined") {
    s.joined = true;
    s.player_id = engine::whole_or(*packet, "player_id", -1, -1, INT64_MAX);
    return;
  }
  if (type == "error" || type == "ended") {
    s.dropped = true;
    s.drop_reason = type + ": " + engine::text_or(*packet, "message", "");
    return;
  }
  if (type == "state") {
    const Json* state = engine::find_key(*packet, "state");
    if (s.host() || !state || !state->is_object()) {
      ++stats.misrouted;
      return;
    }
    traffic.parse_us += now_us() - parse_from;
    ++traffic.parses;
    if (!take_state(s, stats, traffic, engine::whole_or(*state, "sequence", -1, -1, INT64_MAX), t)) return;
    // One member's hunt applies its room's states, as the room's members do.
    if (s.room == 0 && s.seat == 1) {
      const int64_t from = now_us();
      traffic.hunts->member->game->orvane_online_apply(*state);
      const int64_t took = now_us() - from;
      traffic.apply_us += took;
      traffic.apply_max_us = std::max(traffic.apply_max_us, took);
      ++traffic.applies;
    }
    return;
  }
  if (type == "action") {
    const Json* control = engine::find_key(*packet, "action");
    const int64_t from = engine::whole_or(*packet, "player_id", -1, -1, INT64_MAX);
    int seat = -1;
    if (s.relay) {
      auto it = traffic.seat_of.find({s.room, from});
      if (it != traffic.seat_of.end()) seat = it->second;
    } else if (from > 0 && from < ROOM_SIZE) {
      seat = static_cast<int>(from);
    }
    auto queue = traffic.controls.find({s.relay, s.room, seat});
    const int64_t serial =
        control && control->is_object() ? engine::whole_or(*control, "bench", -1, -1, INT64_MAX) : -1;
    auto found = queue == traffic.controls.end() ? decltype(queue->second.end()){} : queue->second.find(serial);
    if (!s.host() || seat < 1 || queue == traffic.controls.end() || found == queue->second.end()) {
      ++stats.misrouted;
      return;
    }
    const Traffic::SentControl sent = found->second;
    queue->second.erase(found);
    // Into the host hunt's action hook, under that member's crew id.
    if (s.relay) traffic.hunts->host->game->orvane_online_action(*control, std::to_string(3 + seat));
    traffic.arrived[{s.relay, s.room}].push_back({seat, sent.at, t, sent.counted});
    if (sent.counted) count_delivery(s, stats, false, t - sent.at);
    if (sent.counted && sent.bite) ++stats.bites_delivered;
  }
}

}  // namespace tavrik::bench_relay
