/*
 * Adapts the package's room session to the game through virtual overrides and two replaceable
 * static functions. The panel maker has a working default, whereas the scene hooks stay empty
 * until Boot::wire_room_session fills them. On admission the mode is read from the managed lobby
 * before the connection starts.
 */
#include "game/online/TavrikRoomSession.h"

#include "BuildEnvironment.h"
#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "game/online/TavrikCloudSave.h"
#include "game/online/TavrikLobbyPanel.h"
#include "game/online/TavrikLobbySession.h"

namespace tavrik {

std::function<OrvaneSceneHooks(engine::Node*)> TavrikRoomSession::default_scene_hooks;
std::function<std::unique_ptr<engine::Node>()> TavrikRoomSession::panel_factory = [] {
  return std::unique_ptr<engine::Node>(std::make_unique<TavrikLobbyPanel>());
};

OrvaneRoomSessionSettings TavrikRoomSession::game_settings() {
  OrvaneRoomSessionSettings s;
  s.game_key = TavrikCloudSave::GAME_KEY;
  s.max_players = 4;
  s.main_scene = "Boot";
  s.dedicated_server = engine::OS::get().has_feature("dedicated_server");
  s.web = engine::OS::get().has_feature("web");
  return s;
}

TavrikRoomSession::TavrikRoomSession(OrvaneRoomSessionSettings settings) : OrvaneRoomSession(std::move(settings)) {
  multiplayer_ws_url = std::string(BuildEnvironment::MULTIPLAYER_WS_URL);
  // Looks up default_scene_hooks on each call, so wiring done after construction still takes
  // effect. The check is needed because calling an empty std::function throws.
  scene_hooks = [](engine::Node* scene) {
    return default_scene_hooks ? default_scene_hooks(scene) : OrvaneSceneHooks{};
  };
}

TavrikRoomSession* TavrikRoomSession::attach(engine::SceneTree* tree, OrvaneRoomSessionSettings settings) {
  // Null means that there was no tree or that the name is already taken; the existing node is not
  // returned. Otherwise the root owns the new session and the caller only borrows it.
  if (!tree || tree->root()->find_child(OrvaneRoomSession::NODE_NAME, engine::ChildSearch::Children)) return nullptr;
  return tree->root()->add_child(std::make_unique<TavrikRoomSession>(std::move(settings)));
}

// Yields null when there is no managed session or it is of another type, so callers must check.
TavrikLobbySession* TavrikRoomSession::lobby() const { return dynamic_cast<TavrikLobbySession*>(managed); }

std::unique_ptr<OrvaneLobbySession> TavrikRoomSession::_make_lobby_session() {
  return std::make_unique<TavrikLobbySession>();
}

std::unique_ptr<engine::Node> TavrikRoomSession::_make_panel() { return panel_factory ? panel_factory() : nullptr; }

void TavrikRoomSession::_on_admission(const engine::Json& allocation) {
  // A local copy, which keeps the settings pointer below valid until the mode has been read.
  const engine::Json lobby = managed ? managed->current_lobby : engine::Json::object();
  const engine::Json* settings = engine::find_key(lobby, "settings");
  // Only the exact text "pvp" selects that mode: {"settings":{"mode":"pvp"}} gives "pvp", while
  // "PVP", a missing mode or settings that are not an object give "pve".
  const bool pvp = settings && settings->is_object() && engine::text_or(*settings, "mode", "") == "pvp";
  // Stored before _connect, so anything that runs during connecting reads the new room's mode.
  _room_mode = pvp ? "pvp" : "pve";
  _connect(allocation);
}

void TavrikRoomSession::_after_roster() {
  // The port is null when the session has no panel, and roster changes must still pass through
  // then.
  if (panel_port) panel_port->refresh_members();
}

}  // namespace tavrik
