#pragma once
// What the hunt asks of the room session: the root-level node named
// "OrvaneRoomSession" when it offers this interface. No such node (or one
// without the interface) means the hunt is not in a room.
#include <string>

#include "engine/core/Signal.h"
#include "engine/data/Json.h"

namespace engine {
class Node;
}

namespace tavrik {

class RoomSessionLink {
 public:
  static constexpr const char* NODE_NAME = "OrvaneRoomSession";

  virtual ~RoomSessionLink() = default;
  virtual bool is_active() const = 0;
  virtual bool is_host() const = 0;
  virtual std::string local_player_id() const = 0;
  virtual std::string get_room_mode() const = 0;  // "pve" or "pvp"
  virtual engine::Json get_players() const = 0;   // [{"id", "name"}] host first
  virtual void send_action(const engine::Json& action) = 0;
  virtual void leave_room() = 0;
  virtual engine::Signal<engine::Json>& roster_changed() = 0;

  // The link of the tree that `inside` belongs to, or nullptr.
  static RoomSessionLink* find(const engine::Node* inside);
};

}  // namespace tavrik
