#pragma once
// The application shell: the root of the program's main scene. It creates the
// profile, shows the shore menu and its pages, loads one hunt at a time as its
// own child behind a loading card with a load watchdog, hands the hunt to the
// player and takes it back, forwards the room session's scene hooks to the
// hunt, and decides what a window-close request does.
//
// At most one load is current: every load, return to shore and room start
// advances a generation number, and a load that finds its number outdated
// after one of its waits stops without touching anything. The hunt's `begin`
// runs as a task the hunt owns, so freeing the hunt cancels it; its answer
// reaches the shell only by a handle and is checked against the generation.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/SceneTree.h"
#include "engine/core/Signal.h"
#include "engine/core/Task.h"
#include "engine/data/Json.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/Control.h"
#include "engine/ui/FlowContainer.h"
#include "engine/ui/Label.h"
#include "engine/ui/ModalDialog.h"
#include "engine/ui/OptionButton.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/ProgressBar.h"
#include "engine/ui/ScrollContainer.h"
#include "game/view/GraphicsSettings.h"

namespace tavrik {

class BeachGame;
class ShoreBackdrop;
class TavrikCloudSave;
class TavrikRoomSession;
class VoyageSave;

class Boot : public engine::ui::Control {
 public:
  using Color = engine::ui::Color;

  static constexpr double WATCHDOG_SECONDS = 60.0;
  static constexpr std::string_view ROOM_SESSION = "OrvaneRoomSession";
  static constexpr std::string_view FIRST_STAGE = "Opening the coast";
  static constexpr std::string_view SCENE_MISSING_MESSAGE =
      "The coastal game could not be opened. The compiler output may contain the missing script or resource.";
  static constexpr std::string_view NOT_A_HUNT_MESSAGE =
      "The coastal game did not initialize. Recompile TAVRIKON from the updated source.";
  static constexpr std::string_view LAB_FAILED_MESSAGE =
      "Shark Lab could not open. The coastal voyage is still available.";
  static constexpr double QUIT_DIALOG_WIDTH = 590.0;
  static constexpr double QUIT_DIALOG_HEIGHT = 220.0;

  Boot();
  ~Boot() override;

  // The main scene: a factory that makes a fresh shell (so a scene reload
  // starts the shell again and re-reads the profile).
  static engine::SceneFactory scene_factory();

  // ---- where the shell meets parts that are wired by the program
  // The hunt scene; the default makes a BeachGame. A factory that yields
  // nothing stands for a hunt scene that could not be loaded.
  using HuntFactory = std::function<std::unique_ptr<engine::Node>()>;
  static HuntFactory hunt_factory;
  // The shark lab scene; empty while the program has none (the opener then
  // fails with its sentence).
  static engine::SceneFactory lab_factory;
  // What the shell uses of the room session found at the root by name.
  struct RoomSessionPorts {
    engine::Signal<bool>* session_started = nullptr;
    engine::Signal<>* session_ended = nullptr;
    // Shows the lobby panel; empty when online play is off (no panel).
    std::function<void()> show_panel;
  };
  static std::function<RoomSessionPorts(engine::Node& session)> room_session_ports;
  // Fills room_session_ports and the room session's scene hooks for the
  // game's own room session (called once, by assemble).
  static void wire_room_session();

  // What the start-up put at the root beside the main scene.
  struct Assembly {
    TavrikCloudSave* cloud_save = nullptr;
    TavrikRoomSession* room_session = nullptr;
  };
  // The program's start-up, the one every entry point and the tests call so
  // that what is tested is the order that ships: the room session's wiring,
  // the game's cloud-save node, the room session (whose lobby configures the
  // account client), then the shell as the main scene. The cloud-save node
  // comes first because the account client's deferred binding, run at the
  // end of the first frame, creates the package's plain client under the
  // same name when it finds none, and the game's own node could then never
  // be attached.
  static Assembly assemble(engine::SceneTree& tree);

  // ---- seams for tests (empty: the hunt's own operations)
  std::function<engine::Task<bool>(BeachGame& game, VoyageSave& profile, bool resume)> begin_seam;
  std::function<bool(BeachGame& game)> save_seam;

  // ---- fields of the shell
  std::unique_ptr<VoyageSave> profile;
  engine::Handle<BeachGame> game;
  engine::ui::Control* menu = nullptr;
  bool loading = false;
  double loading_time = 0.0;
  bool last_resume = false;
  std::string last_stage = std::string(FIRST_STAGE);
  engine::ui::CanvasLayer* load_layer = nullptr;
  engine::ui::Control* load_screen = nullptr;
  engine::ui::Label* load_label = nullptr;
  engine::ui::ProgressBar* load_bar = nullptr;
  engine::ui::ModalDialog* quit_dialog = nullptr;
  std::string pending_expedition_target;
  bool pending_expedition_requested = false;

  // ---- fields of the menu and the dialog frame
  ShoreBackdrop* menu_water = nullptr;
  engine::ui::HBoxContainer* _menu_header = nullptr;
  engine::ui::Label* _menu_brand = nullptr;
  engine::ui::HBoxContainer* _menu_split = nullptr;
  engine::ui::VBoxContainer* _menu_left = nullptr;
  engine::ui::VBoxContainer* _menu_hero = nullptr;
  engine::ui::HBoxContainer* _menu_links = nullptr;
  engine::ui::Control* _menu_spacer = nullptr;
  engine::ui::Label* _menu_title = nullptr;
  engine::ui::Label* _menu_subtitle = nullptr;
  engine::ui::Label* _menu_tagline = nullptr;
  engine::ui::Label* _menu_hero_name = nullptr;
  engine::ui::Label* _menu_hero_badge = nullptr;
  engine::ui::Control* _menu_hero_traits = nullptr;
  engine::ui::Label* _menu_hero_detail = nullptr;
  engine::ui::Button* _menu_first_button = nullptr;
  std::vector<engine::ui::Button*> _menu_buttons;  // the left column's, the new-hunt icon included
  std::vector<engine::ui::Button*> _menu_link_buttons;
  engine::ui::Label* error_label = nullptr;
  std::string _menu_error_message;
  engine::ui::Button* _compact_error = nullptr;

  engine::ui::Control* help = nullptr;  // the open shore dialog ("ShoreDialog")
  engine::ui::PanelContainer* _modal_panel = nullptr;
  engine::ui::VBoxContainer* _modal_chrome = nullptr;
  engine::ui::VBoxContainer* _modal_body = nullptr;
  engine::ui::ScrollContainer* _modal_scroll = nullptr;
  engine::ui::Label* _modal_heading = nullptr;
  engine::ui::Button* _modal_return_button = nullptr;
  engine::ui::FlowContainer* _modal_tabs = nullptr;
  engine::ui::OptionButton* _modal_sections = nullptr;
  std::function<void()> _modal_back;
  bool _modal_wide = false;
  bool _layout_queued = false;

  // ---- the shell's operations
  void _start(bool resume_voyage);
  void _restart();
  void _online_start(bool host);
  void _show_menu();
  void _progress(double fraction, const std::string& message);
  void _load_failure(const std::string& message);
  void _loading_card();
  void _clear_overlay();
  engine::Json orvane_online_capture();
  // The same capture as JSON text, which the room session sends as it is.
  std::string orvane_online_capture_text();
  void orvane_online_apply(const engine::Json& snapshot);
  void orvane_online_action(const engine::Json& action, std::string_view player_id);
  void _on_close_request();
  // The generation of the current load (advanced by every load, return to
  // shore and room start).
  uint64_t load_generation() const { return load_generation_; }
  bool room_session_connected() const { return room_connected_; }

  // ---- the menu and its dialog frame
  void _build_menu();
  void _layout_ui();
  void _schedule_layout();
  engine::ui::VBoxContainer* _message(const std::string& title, const std::string& text);
  void _dismiss_dialog();
  void _close_help();
  void _confirm_new();
  void _show_multiplayer();
  void _set_save_issue(const std::string& message);
  void _show_save_issue();
  // Compact and short windows, from the viewport (after the window scaling).
  engine::Vec2 _viewport() const;

  // ---- the shore pages
  void _show_help();
  void _show_den(const std::string& tab, const std::string& message = "");
  void _build_difficulties(engine::Node* parent, double width);
  void _build_contracts(engine::Node* parent, double width);
  void _build_settings(engine::ui::VBoxContainer* body);
  void _request_den_action(const std::string& method, const std::string& key, const std::string& tab);
  void _commit_purchase(const std::string& method, const std::string& key, const std::string& tab, int64_t cost,
                        int64_t level, engine::Handle<engine::ui::Button> confirm);
  void _den_action(const std::string& method, const std::string& key, const std::string& tab);
  void _track_from_shore(const std::string& id);
  void _apply_menu_graphics(const GraphicsPreferences& settings);
  void _open_lab();
  double _page_width() const;

  void process(double dt) override;
  void input(const engine::InputEvent& event) override;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  engine::Task<void> _load(uint64_t generation, bool resume);
  engine::Task<void> _restart_after_frame(uint64_t generation);
  static engine::Task<void> _await_begin(engine::Handle<Boot> boot, engine::Handle<BeachGame> hunt, uint64_t generation,
                                         bool resume);
  void _finish_load(uint64_t generation, BeachGame* hunt, bool ok);
  // False when the hunt was asked to save and could not.
  bool _leave_hunt(bool save);
  void _connect_room_session();
  bool _save_game(BeachGame& hunt);
  void _show_quit_dialog();

  // A save that failed on a room start, until a hunt or the menu shows it.
  std::string unseen_save_issue_;
  uint64_t load_generation_ = 0;
  bool room_connected_ = false;
  std::vector<engine::ScopedConnection> connections_;
};

}  // namespace tavrik
