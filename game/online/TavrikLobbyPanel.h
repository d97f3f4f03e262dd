/*
 * Declares the node that TavrikRoomSession::panel_factory makes by default and that the room
 * session reaches through its panel port. Control enters by the OrvaneRoomPanel overrides: Boot's
 * multiplayer port calls show_panel, and _after_roster calls refresh_members. The panel keeps its
 * own stage and mode beside a borrowed session pointer, so what it displays and what the session
 * holds are separate state that has to be kept in step.
 */
#pragma once
// The game's multiplayer overlay: a small "Online" toggle while closed; open,
// a shaded screen with one card that offers the mode choice, the public hunts
// of the chosen mode, or the room view of the lobby the player is in. It
// drives the lobby session, shows its sentences, reads the live roster from
// its parent room session, and keeps working while the tree is paused.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/Control.h"
#include "engine/ui/GridContainer.h"
#include "engine/ui/Label.h"
#include "engine/ui/LineEdit.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/ScrollContainer.h"
#include "game/interface/OceanUI.h"
#include "sdk/orvane_room_session.h"

class OrvaneLobbySession;

namespace engine::ui {
class CanvasLayer;
}

namespace tavrik {

// Being a Node lets the room session's factory hand it over as a plain engine::Node, while
// OrvaneRoomPanel supplies the calls the session makes without knowing this class.
class TavrikLobbyPanel : public engine::Node, public OrvaneRoomPanel {
 public:
  static constexpr int LAYER = 90;
  static constexpr double CARD_MAX_WIDTH = 720.0;
  static constexpr double CARD_MAX_HEIGHT = 650.0;
  static constexpr double TOP_BAND = 70.0;
  // At this width a card of CARD_MAX_WIDTH still leaves 740 - 720 = 20 units to spare; a change to
  // either number changes that margin.
  static constexpr double COMPACT_WIDTH = 740.0;
  static constexpr double SHORT_HEIGHT = 420.0;
  // TavrikLobbySession::set_mode returns silently while the session is active, so a refused mode
  // change has to be explained from here.
  static constexpr const char* FINISH_FIRST = "Finish connecting or leave this hunt before changing modes.";
  static constexpr const char* CODE_COPIED = "Room code copied.";

  TavrikLobbyPanel();

  // ---- what the room session uses
  void configure(OrvaneLobbySession* value) override;
  void show_panel() override;
  void hide_panel() override;
  void refresh_members() override;
  // The session accepts exactly "pve" and "pvp"; its set_mode ignores other text and keeps the
  // earlier mode.
  void select_mode(const std::string& value);
  engine::Signal<> closed;

  // Borrowed, and null until set. The pointer has the package's base type, so game additions such
  // as is_passive_account_notice need a downcast like the one in TavrikRoomSession::lobby.
  OrvaneLobbySession* session = nullptr;
  engine::ui::Button* toggle = nullptr;
  engine::ui::Label* status_label = nullptr;
  engine::ui::VBoxContainer* room_list = nullptr;
  engine::ui::LineEdit* code = nullptr;
  engine::ui::CheckBox* private_room = nullptr;
  engine::ui::Label* room_label = nullptr;

  bool is_open() const;
  // These accessors return references into the panel: they follow later changes and must not
  // outlive it, so copy the string to keep a value.
  const std::string& stage() const { return _stage; }
  const std::string& mode() const { return _mode; }
  const std::string& last_error() const { return _last_error; }

  // ---- parts, public for the tests and the screenshots
  engine::ui::CanvasLayer* _layer = nullptr;
  engine::ui::Control* _root = nullptr;
  engine::ui::Control* _overlay = nullptr;
  engine::ui::PanelContainer* _card = nullptr;
  engine::ui::ScrollContainer* _scroll = nullptr;
  engine::ui::VBoxContainer* _content = nullptr;
  engine::ui::Label* _title = nullptr;
  engine::ui::Button* _back = nullptr;
  engine::ui::Button* _close = nullptr;
  engine::ui::Button* _account_button = nullptr;
  engine::ui::Button* _open_link = nullptr;
  engine::ui::Button* _copy_link = nullptr;
  engine::ui::Button* _refresh = nullptr;
  engine::ui::Label* _members = nullptr;
  engine::ui::GridContainer* _member_slots = nullptr;
  engine::ui::Button* _continue = nullptr;
  engine::ui::Button* _leave_button = nullptr;
  engine::ui::Label* _host_note = nullptr;
  // Raw pointers that own nothing. Once the buttons they name are freed, entries left here and in
  // _full_rows dangle.
  std::vector<engine::ui::Button*> _request_buttons;
  std::vector<engine::ui::Button*> _full_rows;

  void input(const engine::InputEvent& event) override;

 protected:
  void _enter_tree() override;

 private:
  engine::Vec2 _view() const;
  void _build();
  void _clear_content();
  void _build_choose(bool take_focus);
  void _build_browse();
  void _build_room();
  void _fill_list();
  void _refresh_list();
  void _join(const std::string& room_code);
  void _close_with_cancel();
  void _apply_busy();
  void _size_card();
  void _on_window_resized();
  void _open_overlay();
  bool _busy() const;
  engine::ui::Button* _panel_button(const std::string& text, std::function<void()> callback, engine::Node* parent);
  engine::ui::Label* _add_label(engine::Node* parent, const std::string& text, int size, engine::ui::Color tint,
                                LabelWrap wrap = LabelWrap::SingleLine);
  // The session's passive-notice flag is set only while an account failure is being reported, so
  // it has to be read during that report, not afterwards.
  void _on_status(const std::string& text);
  void _on_lobbies(const engine::Json& lobbies);
  void _on_lobby(const engine::Json& lobby);

  std::string _stage = "choose";
  // Starts equal to TavrikLobbySession::selected_mode; change both defaults together.
  std::string _mode = "pve";
  // Starts as an empty array rather than a null value, so it can be read as a list of zero rooms
  // before one arrives.
  engine::Json _rooms = engine::Json::array();
  std::string _last_code;
  std::string _last_room_mode = "pve";
  std::string _last_error;
  bool _mode_compact = false;
  bool _mode_short_view = false;
  bool _mode_layout_queued = false;
  bool _built = false;
  bool _window_linked = false;
};

}  // namespace tavrik
