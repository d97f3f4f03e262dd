#pragma once
// The relay benchmark's simulated players: their links (ENet or WebSocket,
// to the relay or to the raw echo), what they count, and what was sent, so
// that each arrival finds its send time; sending a host's state or a member's
// control, and taking what a player receives as its room session would.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/relay/CrewHunts.h"
#include "engine/data/Rng.h"
#include "engine/net/EnetHost.h"
#include "engine/net/WebSocketClient.h"
#include "game/hunt/CrewSendGate.h"

namespace tavrik::bench_relay {

// ------------------------------------------------------------ players

class Link {
 public:
  virtual ~Link() = default;
  virtual void poll() = 0;
  virtual bool open() const = 0;
  virtual bool closed() const = 0;
  virtual bool send(const std::string& text) = 0;
  virtual bool next(std::string& text) = 0;
  virtual void close() = 0;
};

class EnetLink final : public Link {
 public:
  explicit EnetLink(int port) {
    host_.create_client(1);
    peer_ = host_.connect_to("127.0.0.1", port);
    host_.connected.connect([this](int64_t) { open_ = true; });
    host_.disconnected.connect([this](int64_t) {
      open_ = false;
      closed_ = true;
    });
  }
  void poll() override { host_.poll(0); }
  bool open() const override { return open_; }
  bool closed() const override { return closed_; }
  bool send(const std::string& text) override {
    const bool ok = host_.send(peer_, text);
    host_.flush();
    return ok;
  }
  bool next(std::string& text) override {
    engine::EnetHost::Packet p;
    if (!host_.get_packet(p)) return false;
    text = std::move(p.data);
    return true;
  }
  void close() override {
    host_.disconnect_peer(peer_);
    host_.flush();
  }

 private:
  engine::EnetHost host_;
  int64_t peer_ = -1;
  bool open_ = false, closed_ = false;
};

class WsLink final : public Link {
 public:
  WsLink(int port, const std::string& protocol) {
    engine::WebSocketClient::Options o;
    o.subprotocol = protocol;
    ws_.connect("ws://127.0.0.1:" + std::to_string(port) + "/", o);
  }
  void poll() override { ws_.poll(0); }
  bool open() const override { return ws_.state() == engine::WebSocketClient::State::Open; }
  bool closed() const override { return ws_.state() == engine::WebSocketClient::State::Closed; }
  bool send(const std::string& text) override { return ws_.send(text); }
  bool next(std::string& text) override { return ws_.get_packet(text); }
  void close() override { ws_.close(); }

 private:
  engine::WebSocketClient ws_;
};

// Latency samples and delivery counts of one path (relay or raw echo).
struct PathStats {
  std::vector<int64_t> latency_us;
  std::vector<int64_t> latency_enet_us, latency_ws_us;  // by the receiver's transport
  int64_t expected = 0;                                 // deliveries owed for messages sent in the window
  int64_t delivered = 0;                                // deliveries of such messages
  int64_t misrouted = 0;
  int64_t send_failures = 0;
  int64_t expected_states = 0, delivered_states = 0;
  // States by the host's transport (hosts of odd rooms use WebSocket).
  int64_t expected_states_ws = 0, delivered_states_ws = 0;
  std::vector<int64_t> latency_state_us, latency_action_us;
  // A control leaving a member until the host's state that carries it reaches that member.
  std::vector<int64_t> round_trip_us;
  std::vector<int64_t> round_trip_legs_us, host_hold_us;
  int64_t state_bytes = 0, states_sent = 0, action_bytes = 0, actions_sent = 0;
  int64_t bites_sent = 0, bites_delivered = 0;  // controls with a bite press, in the window
};

struct Sim {
  int room = 0, seat = 0;
  bool websocket = false;
  bool relay = true;  // false: a raw echo client
  std::unique_ptr<Link> link;
  bool joined = false;
  bool dropped = false;
  std::string drop_reason;
  int64_t player_id = -1;  // the relay's id of this player
  int64_t next_send = 0;
  int64_t next_ping = 0;
  // A member's frames, its step clock and send gate, as its hunt keeps them.
  engine::Rng rng;
  int64_t frame_at = 0, next_frame = 0;
  uint64_t frame = 0;
  double step_backlog_us = 0, send_clock = 0;
  tavrik::CrewSendGate gate;
  int64_t next_press = 0;
  bool bite_queued = false;

  bool host() const { return seat == 0; }
};

// What was sent, so that each arrival finds its send time: states by the
// capture's sequence (the host hunt numbers every capture), controls by a
// number that the bench adds to each (the hunt's reader ignores members it
// does not know; the packet stays the hunt's otherwise). The relay may drop a
// packet that follows its predecessor too closely, so order alone would not do.
struct Traffic {
  struct SentState {
    int room = 0;
    bool relay = true;
    int64_t at = 0;
    bool counted = false;
  };
  struct SentControl {
    int64_t at = 0;
    bool counted = false;
    bool bite = false;
  };
  struct Taken {
    int seat = 0;
    int64_t sent = 0;     // left the member
    int64_t arrived = 0;  // reached the host
    bool counted = false;
  };
  std::unordered_map<int64_t, SentState> states;
  // By (relay, room, seat), then by the control's bench number.
  std::map<std::tuple<bool, int, int>, std::unordered_map<int64_t, SentControl>> controls;
  int64_t control_serial = 0;
  // Controls that reached a host, before and after the host hunt's next step.
  std::map<std::pair<bool, int>, std::vector<Taken>> arrived, taken;
  // The controls each state carries back, by its sequence.
  std::unordered_map<int64_t, std::vector<Taken>> carried;
  std::map<std::pair<int, int64_t>, int> seat_of;  // (room, relay player id) -> seat

  CrewHunts* hunts = nullptr;
  std::string state_packet;  // reused
  int64_t applies = 0;
  int64_t apply_us = 0, apply_max_us = 0;
  int64_t parse_us = 0, parses = 0;

  // The host hunt has stepped: what reached it is now in its simulation.
  void hunt_stepped() {
    for (auto& [key, list] : arrived) {
      auto& into = taken[key];
      into.insert(into.end(), list.begin(), list.end());
      list.clear();
    }
  }
};

// A host's state: the host hunt's capture text at this moment, framed as the
// room session frames it.
bool send_state(Sim& s, Traffic& traffic, PathStats& stats, int64_t t, bool in_window);

// A member's control: the member hunt's latest "swim" packet. The raw echo
// carries it in the relay's forwarded form (the sender's id added), so that
// the echo's host reads the same bytes as the relay's host.
bool send_control(Sim& s, Traffic& traffic, PathStats& stats, int64_t t, bool in_window);

// Takes one received message as the player's room session would: parsed
// whole, then admission, the end of the room, a state for the member's hunt
// or a control for the host's hunt.
void take(Sim& s, const std::string& text, PathStats& stats, Traffic& traffic, int64_t t);

}  // namespace tavrik::bench_relay
