#pragma once
// The crew's two real hunts in the relay benchmark: the host hunt whose
// captures every host sends and which takes the members' controls, and one
// member hunt whose control packets every simulated member sends.
#include <memory>
#include <string>

#include "bench/relay/RelayBench.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "engine/input/InputEvent.h"
#include "game/hunt/BeachGame.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageSave.h"

namespace tavrik::bench_relay {

// The room as a hunt sees it: four members, ids 3 to 6, host 3. The host's
// own steering goes to its hunt at once (as the room session does); a
// member's control packet is kept for the simulated members to send.
class BenchRoom final : public engine::Node, public tavrik::RoomSessionLink {
 public:
  BenchRoom(std::string id, bool host) : engine::Node(NODE_NAME), id_(std::move(id)), host_(host) {}
  bool is_active() const override { return true; }
  bool is_host() const override { return host_; }
  std::string local_player_id() const override { return id_; }
  std::string get_room_mode() const override { return "pve"; }
  Json get_players() const override {
    Json out = Json::array();
    for (int i = 0; i < ROOM_SIZE; ++i)
      out.push_back({{"id", std::to_string(3 + i)}, {"name", "Diver " + std::to_string(i)}});
    return out;
  }
  void send_action(const Json& action) override {
    if (host_) {
      if (hunt) hunt->orvane_online_action(action, id_);
    } else {
      control = action;
      ++controls;
    }
  }
  void leave_room() override {}
  engine::Signal<Json>& roster_changed() override { return roster_; }
  tavrik::BeachGame* hunt = nullptr;
  Json control = Json::object();
  int64_t controls = 0;

 private:
  std::string id_;
  bool host_;
  engine::Signal<Json> roster_;
};

inline engine::Task<void> run_begin(tavrik::BeachGame* game, tavrik::VoyageSave* profile, bool* done) {
  co_await game->begin(*profile, false);
  *done = true;
}

struct Hunt {
  std::unique_ptr<tavrik::VoyageSave> profile;
  std::unique_ptr<engine::SceneTree> tree;
  BenchRoom* room = nullptr;
  tavrik::BeachGame* game = nullptr;
  bool ready = false;

  Hunt(engine::Clock* clock, const std::string& id, bool host) {
    profile = std::make_unique<tavrik::VoyageSave>();
    tree = std::make_unique<engine::SceneTree>(clock);
    room = tree->root()->add_child(std::make_unique<BenchRoom>(id, host));
    auto node = std::make_unique<tavrik::BeachGame>();
    game = node.get();
    room->hunt = game;
    tree->set_current_scene(std::move(node));
    bool done = false;
    game->start_task(run_begin(game, profile.get(), &done));
    for (int i = 0; i < 600 && !done; ++i) tree->step_frame(HUNT_STEP_US / 1e6);
    ready = done && game->initialized;
    if (ready) game->_change_setting("sound", false);
  }
};

// The crew's two real hunts: the host that captures the state and takes the
// members' controls, and one member that steers (its control packets are
// what every simulated member sends) and applies the states of its room.
struct CrewHunts {
  engine::ManualClock clock{1000000};
  std::unique_ptr<Hunt> host;
  std::unique_ptr<Hunt> member;
  int64_t steps = 0;

  bool make() {
    host = std::make_unique<Hunt>(&clock, "3", true);
    member = std::make_unique<Hunt>(&clock, "4", false);
    if (!host->ready || !member->ready) return false;
    for (int i = 0; i < 60; ++i) step();
    // The crew spreads over the busy middle coast, then the coast fills around it.
    tavrik::BeachGame& g = *host->game;
    for (size_t i = 0; i < g.online_sharks.size(); ++i) {
      g.online_sharks[i].shark->reset(g.world->character_position({560.0 + 12.0 * double(i), -30.0}, 1.0));
    }
    for (int i = 0; i < 60 * 20; ++i) step();
    return g.online_sharks.size() == ROOM_SIZE;
  }
  // One 60 Hz step of both hunts; the member steers in a slow weave, the
  // sharks are kept alive so that the crew stays whole all run.
  void step() {
    clock.advance_us(HUNT_STEP_US);
    const int64_t phase = (steps / 90) % 4;
    if (steps % 90 == 0) {
      tavrik::BeachGame& m = *member->game;
      m.input_state.release_all();
      const engine::Key turn = phase % 2 == 0 ? engine::Key::D : engine::Key::A;
      m.input_state.feed(engine::KeyEvent{turn, true});
      if (phase < 2) m.input_state.feed(engine::KeyEvent{engine::Key::W, true});
      if (phase == 3) m.input_state.feed(engine::KeyEvent{engine::Key::Space, true});
    }
    for (const tavrik::CrewShark& s : host->game->online_sharks) {
      s.shark->health = 100.0;
      s.shark->hunger = 100.0;
    }
    host->tree->step_frame(HUNT_STEP_US / 1e6);
    member->tree->step_frame(HUNT_STEP_US / 1e6);
    ++steps;
  }
};

}  // namespace tavrik::bench_relay
