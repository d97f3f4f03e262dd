// The shell's start-up: the assembly the programs call, the room session's wiring, the shell's lifetime
// in the tree and the scene hooks it forwards to the hunt.
#include "game/shell/Boot.h"

#include "engine/core/Node.h"
#include "engine/os/OS.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/OceanAccountStyle.h"
#include "game/interface/OceanUI.h"
#include "game/interface/OceanUIScale.h"
#include "game/lab/SharkLab.h"
#include "game/model/VoyageSave.h"
#include "game/online/TavrikCloudSave.h"
#include "game/online/TavrikRoomSession.h"
#include "game/shell/BootParts.h"

namespace tavrik {

using boot_parts::full_rect;
using engine::Json;

Boot::HuntFactory Boot::hunt_factory = [] { return std::unique_ptr<engine::Node>(new BeachGame()); };
engine::SceneFactory Boot::lab_factory = [] {
  // The lab leaves by starting a fresh shell from the beginning.
  SharkLab::set_return_scene(Boot::scene_factory());
  return std::unique_ptr<engine::Node>(new SharkLab());
};
std::function<Boot::RoomSessionPorts(engine::Node&)> Boot::room_session_ports;

void Boot::wire_room_session() {
  room_session_ports = [](engine::Node& node) {
    RoomSessionPorts ports;
    auto* session = dynamic_cast<TavrikRoomSession*>(&node);
    if (!session || session->off()) return ports;
    ports.session_started = &session->session_started;
    ports.session_ended = &session->session_ended;
    if (session->panel_port) ports.show_panel = [session] { session->panel_port->show_panel(); };
    return ports;
  };
  // The hooks are taken and called at once, within one step of the session.
  TavrikRoomSession::default_scene_hooks = [](engine::Node* scene) {
    OrvaneSceneHooks hooks;
    if (auto* boot = dynamic_cast<Boot*>(scene)) {
      hooks.capture = [boot] { return boot->orvane_online_capture(); };
      hooks.capture_text = [boot] { return boot->orvane_online_capture_text(); };
      hooks.apply = [boot](const Json& s) { boot->orvane_online_apply(s); };
      hooks.action = [boot](const Json& a, const std::string& id) { boot->orvane_online_action(a, id); };
    } else if (auto* hunt = dynamic_cast<BeachGame*>(scene)) {
      hooks.capture = [hunt] { return hunt->orvane_online_capture(); };
      hooks.capture_text = [hunt] { return hunt->orvane_online_capture_text(); };
      hooks.apply = [hunt](const Json& s) { hunt->orvane_online_apply(s); };
      hooks.action = [hunt](const Json& a, const std::string& id) { hunt->orvane_online_action(a, id); };
    }
    return hooks;
  };
}

Boot::Assembly Boot::assemble(engine::SceneTree& tree) {
  Assembly made;
  wire_room_session();
  made.cloud_save = TavrikCloudSave::attach(&tree);
  made.room_session = TavrikRoomSession::attach(&tree);
  // The shell is the main scene, made from its factory so a reload starts it afresh.
  tree.change_scene(scene_factory());
  return made;
}

// ---------------------------------------------------------------------------------
// start-up and lifetime

Boot::Boot() : Control("Boot") {}

Boot::~Boot() = default;

engine::SceneFactory Boot::scene_factory() {
  return [] { return std::unique_ptr<engine::Node>(new Boot()); };
}

void Boot::_enter_tree() {
  Control::_enter_tree();
  // 1. Fill the window; the pointer passes through the shell's own area. A
  // press on a control that only passes it on is still taken by the UI, so
  // the shell ignores the mouse: a press on open water then reaches the hunt
  // (pointer steering), while the controls above still take their own.
  full_rect(this);
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
  // 2. The window scaling, applied at once so later layouts read the scaled size.
  if (!find_child("OceanUIScale", engine::ChildSearch::Children)) add_child(std::make_unique<OceanUIScale>());
  // 3. The shared theme.
  set_theme(OceanUI::ocean_theme());
  // 4. The close path decides what a window-close request does.
  engine::OS& os = engine::OS::get();
  os.set_auto_accept_quit(false);
  connections_.emplace_back(os.close_requested.connect(this, [this] { _on_close_request(); }));
  connections_.emplace_back(os.focus_lost.connect(this, [this] {
    if (BeachGame* g = game.get(); g && g->initialized) g->notify_focus_lost();
  }));
  connections_.emplace_back(os.application_paused.connect(this, [this] {
    if (BeachGame* g = game.get(); g && g->initialized) g->notify_application_paused();
  }));
  // 5. Resizes run the layout pass at once.
  connections_.emplace_back(resized.connect(this, [this] { _layout_ui(); }));
  // 6. The profile (reads the coast data's keys, then the save file).
  if (!profile) profile = std::make_unique<VoyageSave>();
  // 7. The cloud-save node lives at the root, beside the scene, so a restore's
  // scene reload keeps it (the start-up put it there before the account
  // client could bind one of its own; a shell made without the start-up
  // gets it here). The restyling waits three frames on its own.
  TavrikCloudSave::attach(tree());
  OceanAccountStyle::attach(this);
  // 8. The shore menu.
  _show_menu();
  // 9. The room session's signals, when online play exists.
  _connect_room_session();
}

void Boot::_exit_tree() {
  // A replaced shell takes its hunt with it: the hunt does no further work.
  if (BeachGame* g = game.get()) g->initialized = false;
  connections_.clear();
  room_connected_ = false;
  engine::OS::get().set_auto_accept_quit(true);
  Control::_exit_tree();
}

void Boot::_connect_room_session() {
  room_connected_ = false;
  if (!tree() || !room_session_ports) return;
  engine::Node* session = tree()->root()->find_child(ROOM_SESSION, engine::ChildSearch::Children);
  if (!session) return;
  RoomSessionPorts ports = room_session_ports(*session);
  if (ports.session_started)
    connections_.emplace_back(ports.session_started->connect(this, [this](bool host) { _online_start(host); }));
  if (ports.session_ended) connections_.emplace_back(ports.session_ended->connect(this, [this] { _show_menu(); }));
  room_connected_ = ports.session_started || ports.session_ended;
}

// ---------------------------------------------------------------------------------
// scene hooks and platform notifications

Json Boot::orvane_online_capture() {
  BeachGame* g = game.get();
  if (g && g->initialized) return g->orvane_online_capture();
  return Json::object();
}

std::string Boot::orvane_online_capture_text() {
  BeachGame* g = game.get();
  if (g && g->initialized) return g->orvane_online_capture_text();
  return "{}";
}

void Boot::orvane_online_apply(const Json& snapshot) {
  if (BeachGame* g = game.get(); g && g->initialized) g->orvane_online_apply(snapshot);
}

void Boot::orvane_online_action(const Json& action, std::string_view player_id) {
  if (BeachGame* g = game.get(); g && g->initialized) g->orvane_online_action(action, player_id);
}

}  // namespace tavrik
