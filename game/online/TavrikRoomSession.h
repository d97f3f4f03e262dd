#pragma once
// The game's room session: the root-level node "OrvaneRoomSession". Beside
// the package's session it records the mode of the room being joined, builds
// the game's lobby session (and its overlay when one is wired), refreshes the
// overlay on roster changes, and offers the hunt what it asks of a room.
#include <functional>
#include <memory>
#include <string>

#include "game/hunt/RoomSessionLink.h"
#include "sdk/orvane_room_session.h"

namespace engine {
class SceneTree;
}

namespace tavrik {

class TavrikLobbySession;

class TavrikRoomSession : public OrvaneRoomSession, public RoomSessionLink {
 public:
  // The settings of this game's build.
  static OrvaneRoomSessionSettings game_settings();
  // The scene hooks of the current scene (the shell wires them at start).
  static std::function<OrvaneSceneHooks(engine::Node* scene)> default_scene_hooks;
  // The overlay maker: the game's lobby panel (empty: no overlay).
  static std::function<std::unique_ptr<engine::Node>()> panel_factory;

  explicit TavrikRoomSession(OrvaneRoomSessionSettings settings = game_settings());
  // Adds the node under the tree's root unless a node of that name is there.
  static TavrikRoomSession* attach(engine::SceneTree* tree, OrvaneRoomSessionSettings settings = game_settings());

  TavrikLobbySession* lobby() const;

  // ---- what the hunt asks of a room
  bool is_active() const override { return OrvaneRoomSession::is_active(); }
  bool is_host() const override { return OrvaneRoomSession::is_host(); }
  std::string local_player_id() const override { return OrvaneRoomSession::local_player_id(); }
  std::string get_room_mode() const override { return OrvaneRoomSession::get_room_mode(); }
  engine::Json get_players() const override { return OrvaneRoomSession::get_players(); }
  void send_action(const engine::Json& action) override { OrvaneRoomSession::send_action(action); }
  void leave_room() override { OrvaneRoomSession::leave_room(); }
  engine::Signal<engine::Json>& roster_changed() override { return roster_changed_signal; }

 protected:
  std::unique_ptr<OrvaneLobbySession> _make_lobby_session() override;
  std::unique_ptr<engine::Node> _make_panel() override;
  void _on_admission(const engine::Json& allocation) override;
  void _after_roster() override;
};

}  // namespace tavrik
