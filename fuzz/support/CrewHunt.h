#pragma once
// A hunt begun headless as one member of a room, for the crew harnesses: a
// root node named "OrvaneRoomSession" stands in for the room session with a
// fixed roster (host first), and the hunt is begun once per process. After
// begin the hunt's saves go to an in-memory file system, so an input that
// makes the hunt save leaves nothing on disk.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "game/hunt/BeachGame.h"
#include "game/hunt/RoomSessionLink.h"
#include "game/model/VoyageSave.h"

namespace tavrik::fuzz {

class RoomStandIn final : public engine::Node, public RoomSessionLink {
 public:
  RoomStandIn(std::string local, std::vector<std::string> roster, std::string mode);

  bool is_active() const override { return true; }
  bool is_host() const override { return !roster_.empty() && roster_.front() == local_; }
  std::string local_player_id() const override { return local_; }
  std::string get_room_mode() const override { return mode_; }
  engine::Json get_players() const override;
  // The member's packets are kept, not sent: the last one is the newest.
  void send_action(const engine::Json& action) override { last_action = action; }
  void leave_room() override {}
  engine::Signal<engine::Json>& roster_changed() override { return roster_signal_; }

  engine::Json last_action;

 private:
  std::string local_;
  std::vector<std::string> roster_;
  std::string mode_;
  engine::Signal<engine::Json> roster_signal_;
};

struct CrewHunt {
  engine::ManualClock clock{1000000};
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<VoyageSave> profile;
  RoomStandIn* session = nullptr;
  BeachGame* hunt = nullptr;

  // One frame of the hunt's tree (the clock moves on by a frame).
  void step();
};

// Begins a hunt as `local` in a "pve" room of `roster` (host first); aborts
// the process when the hunt cannot begin. Every hunt of the process shares
// one user data folder; call before switching to memory files.
std::unique_ptr<CrewHunt> begin_crew_hunt(const std::string& local, const std::vector<std::string>& roster);

// From now on every file the process reads or writes lives in memory (the
// user data folder exists there, empty).
void keep_files_in_memory();

// What is wrong with a hunt's crew state after a packet: a non-finite number
// in a shark, a fish, the wildlife, the guardians or the combat, a value out
// of its range, or a list past its cap. "" when sound.
std::string crew_state_fault(const BeachGame& hunt);

// The first non-finite real inside a JSON value, as its path; "" when none.
std::string non_finite_path(const engine::Json& value, const std::string& at = "");

}  // namespace tavrik::fuzz
