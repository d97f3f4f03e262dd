#pragma once
// Two to eight hunts in one process, joined through a stand-in for the room
// session: a root node named "OrvaneRoomSession" in each hunt's tree that
// offers exactly the room session's operations and passes state and actions
// between the hunts as JSON text, the way the relay does (numbers arrive as
// reals, player ids travel as numbers and come back as plain digits). Every
// packet is checked against the relay's own packet scan and value limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <optional>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "game/hunt/BeachGame.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/model/VoyageSave.h"
#include "sdk/orvane_room_packet_scan.h"
#include "sdk/orvane_room_protocol.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik::test {

class CrewRelay;

class RoomStandIn final : public engine::Node, public RoomSessionLink {
 public:
  RoomStandIn(CrewRelay& relay, int64_t id) : engine::Node(NODE_NAME), relay_(relay), id_(id) {}

  bool is_active() const override { return active; }
  bool is_host() const override;
  std::string local_player_id() const override { return active ? std::to_string(id_) : std::string(); }
  std::string get_room_mode() const override;
  engine::Json get_players() const override;
  void send_action(const engine::Json& action) override;
  void leave_room() override { left = true; }
  engine::Signal<engine::Json>& roster_changed() override { return roster_signal; }

  bool active = true;
  bool left = false;
  engine::Signal<engine::Json> roster_signal;

 private:
  CrewRelay& relay_;
  int64_t id_;
};

struct CrewMember {
  int64_t id = 0;
  std::string name;
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<VoyageSave> profile;
  RoomStandIn* session = nullptr;
  BeachGame* hunt = nullptr;
};

// The relay and its room: forwards the host's state every 0.1 s to every
// other member and each member's action to the host.
class CrewRelay {
 public:
  // Every number as the receiving side reads it after a trip through the room: a real.
  static void to_reals(engine::Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) {
      value = value.get<double>();
    } else if (value.is_array() || value.is_object()) {
      for (engine::Json& item : value) to_reals(item);
    }
  }

  static constexpr double FRAME = 1.0 / 60.0;

  // The monotonic clock every hunt reads starts at start_us.
  explicit CrewRelay(int64_t start_us = 1000000) : clock(start_us) {}

  std::string mode = "pve";
  engine::ManualClock clock;
  std::vector<std::unique_ptr<CrewMember>> members;
  // What crossed the room.
  size_t states_sent = 0;
  size_t last_state_bytes = 0;
  size_t actions_sent = 0;
  size_t refused_packets = 0;  // failed the relay's packet check
  engine::Json last_state_text_parsed;
  bool deliver_actions = true;  // false: members' packets stop arriving
  // The relay's action throttle, timed on arrival by the room's clock: an
  // action that follows the sender's last accepted one within it is ignored.
  bool throttle_actions = false;
  size_t actions_throttled = 0;
  std::map<int64_t, int64_t> last_action_ms;
  bool deliver_states = true;
  double state_clock = 0.0;

  CrewMember& host() { return *members.front(); }

  engine::Json roster() const {
    engine::Json out = engine::Json::array();
    for (const auto& m : members) out.push_back({{"id", std::to_string(m->id)}, {"name", m->name}});
    return out;
  }

  CrewMember* member(int64_t id) {
    for (auto& m : members) {
      if (m->id == id) return m.get();
    }
    return nullptr;
  }

  // Adds a member (the first is the host) with its own tree and profile.
  CrewMember& add(int64_t id, std::string name) {
    auto m = std::make_unique<CrewMember>();
    m->id = id;
    m->name = std::move(name);
    m->tree = std::make_unique<engine::SceneTree>(&clock);
    m->profile = std::make_unique<VoyageSave>(VoyageSaveSeams{});
    m->session = m->tree->root()->add_child(std::make_unique<RoomStandIn>(*this, id));
    auto hunt = std::make_unique<BeachGame>();
    m->hunt = hunt.get();
    m->tree->set_current_scene(std::move(hunt));
    members.push_back(std::move(m));
    const engine::Json players = roster();
    for (auto& other : members) other->session->roster_signal.emit(players);
    return *members.back();
  }

  // A member leaves the room: its hunt ends and the others see the new roster.
  void leave(int64_t id) {
    for (auto it = members.begin(); it != members.end(); ++it) {
      if ((*it)->id != id) continue;
      members.erase(it);
      break;
    }
    const engine::Json players = roster();
    for (auto& other : members) other->session->roster_signal.emit(players);
  }

  static engine::Task<void> run_begin(BeachGame* game, VoyageSave* profile, int* result) {
    const bool ok = co_await game->begin(*profile, false);
    *result = ok ? 1 : 0;
  }

  // Begins a member's hunt, stepping only its tree until it answers.
  bool begin(CrewMember& m) {
    int result = -1;
    m.hunt->start_task(run_begin(m.hunt, m.profile.get(), &result));
    for (int i = 0; i < 600 && result < 0; ++i) m.tree->step_frame(FRAME);
    return result == 1;
  }

  // One frame of every hunt, then the room's traffic.
  void step() {
    clock.advance_us(16667);
    for (auto& m : members) m->tree->step_frame(FRAME);
    state_clock += FRAME;
    if (state_clock >= 0.1) {
      state_clock = 0.0;
      pump_state();
    }
  }
  void step_seconds(double seconds) {
    const int frames = int(std::lround(seconds * 60.0));
    for (int i = 0; i < frames; ++i) step();
  }

  // The host's capture as the relay would carry it.
  void pump_state() {
    const engine::Json snapshot = host().hunt->orvane_online_capture();
    if (!snapshot.is_object()) return;
    const std::string text = OrvaneRoomProtocol::encode_state(snapshot);
    last_state_bytes = text.size();
    if (!packet_ok(text, true)) {
      refused_packets += 1;
      return;
    }
    states_sent += 1;
    const auto packet = OrvaneRoomProtocol::parse_packet(text);
    if (!packet) return;
    last_state_text_parsed = (*packet)["state"];
    to_reals(last_state_text_parsed);
    if (!deliver_states) return;
    for (size_t i = 1; i < members.size(); ++i) members[i]->hunt->orvane_online_apply(last_state_text_parsed);
  }

  // The relay's own check of one packet's text.
  bool packet_ok(const std::string& text, bool state) {
    if (text.empty() || text.size() > OrvaneRoomProtocol::MAX_PACKET_BYTES) return false;
    if (!state && text.size() > OrvaneRoomProtocol::MAX_ACTION_BYTES) return false;
    OrvaneRoomPacketScan scan;
    const auto& r = scan.scan(text);
    if (!r.valid) return false;
    const auto& payload = state ? r.state : r.action;
    if (!payload.present || !payload.object) return false;
    if (!payload.needs_tree && !payload.within_limits) return false;
    const auto parsed = OrvaneRoomProtocol::parse_packet(text);
    return parsed && OrvaneRoomProtocol::payload_within_limits((*parsed)[state ? "state" : "action"]);
  }

  void action_from(int64_t sender, const engine::Json& action) {
    if (sender == host().id) {
      // The host's own packet reaches its hunt at once, without encoding.
      host().hunt->orvane_online_action(action, std::to_string(sender));
      return;
    }
    const std::string text = OrvaneRoomProtocol::encode(OrvaneRoomProtocol::action(action));
    if (!packet_ok(text, false)) {
      refused_packets += 1;
      return;
    }
    actions_sent += 1;
    if (!deliver_actions) return;
    if (throttle_actions) {
      const int64_t now = clock.monotonic_ms();
      auto last = last_action_ms.find(sender);
      if (last != last_action_ms.end() && now - last->second < OrvaneRoomProtocol::ACTION_INTERVAL_MS) {
        actions_throttled += 1;
        return;
      }
      last_action_ms[sender] = now;
    }
    const auto packet = OrvaneRoomProtocol::parse_packet(text);
    const engine::Json forwarded = OrvaneRoomProtocol::forwarded_action((*packet)["action"], sender);
    auto arrived = OrvaneRoomProtocol::parse_packet(OrvaneRoomProtocol::encode(forwarded));
    const std::string from = OrvaneRoomProtocol::player_id_text((*arrived)["player_id"]);
    engine::Json carried = (*arrived)["action"];
    to_reals(carried);
    host().hunt->orvane_online_action(carried, from);
  }
};

inline bool RoomStandIn::is_host() const { return active && relay_.host().id == id_; }
inline std::string RoomStandIn::get_room_mode() const { return relay_.mode; }
inline engine::Json RoomStandIn::get_players() const { return relay_.roster(); }
inline void RoomStandIn::send_action(const engine::Json& action) {
  if (active) relay_.action_from(id_, action);
}

// A crew test: its own user data folder, and a relay with the crew in it.
class CrewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user_.emplace("tavrik_crew");
    dir_ = user_->path();
    ASSERT_FALSE(dir_.empty());
    relay_ = std::make_unique<CrewRelay>();
  }
  void TearDown() override {
    relay_.reset();
    user_.reset();
  }

  // A crew of n members (ids 3, 4, ...) in the given mode, every hunt begun.
  void start_crew(int n, std::string mode = "pve") {
    relay_->mode = std::move(mode);
    for (int i = 0; i < n; ++i) relay_->add(3 + i, "Diver " + std::to_string(i + 1));
    for (auto& m : relay_->members) ASSERT_TRUE(relay_->begin(*m)) << m->hunt->load_error;
  }

  std::unique_ptr<CrewRelay> relay_;
  std::string dir_;
  std::optional<engine::testing::ScopedUserFolder> user_;
};

}  // namespace tavrik::test
