#pragma once
// The package's own "Rooms" overlay, which the room session builds when a game
// supplies no panel of its own: a corner toggle and one plain card that shows
// every control at once (create, invite only, refresh, join by code, the
// public rooms, the status line, the account link buttons, copy code, leave
// and close). It drives the lobby session, shows its sentences and draws its
// own styles from the engine's UI toolkit. It keeps running while the tree is
// paused.
//
// It has no sentences of its own for failures: the lobby session and the room
// session supply them, and the lobby session refuses a second action itself,
// so no button is ever disabled here.
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/Label.h"
#include "engine/ui/LineEdit.h"
#include "engine/ui/PanelContainer.h"
#include "engine/ui/ScrollContainer.h"
#include "sdk/orvane_room_session.h"

class OrvaneLobbySession;

namespace engine::ui {
class CanvasLayer;
class Control;
}  // namespace engine::ui

class OrvaneManagedLobbyPanel : public engine::Node, public OrvaneRoomPanel {
 public:
  static constexpr int LAYER = 90;
  static constexpr double MARGIN = 12.0;  // the toggle's and the card's left edge
  static constexpr double CARD_TOP = 62.0;
  static constexpr double CARD_WIDTH = 460.0;
  static constexpr double CARD_MIN_WIDTH = 260.0;
  static constexpr double CARD_MIN_HEIGHT = 380.0;
  static constexpr double LIST_MIN_HEIGHT = 110.0;
  static constexpr double BUTTON_HEIGHT = 40.0;
  static constexpr int CODE_LENGTH = 16;

  static constexpr const char* TOGGLE_TEXT = "Rooms";
  static constexpr const char* TITLE = "Play together";
  static constexpr const char* NO_ROOM = "Create a room or join your friends.";
  static constexpr const char* FIRST_STATUS = "Use your ORVANE account to play online.";
  static constexpr const char* NO_ROOMS = "No public rooms yet. Create the first one.";

  OrvaneManagedLobbyPanel();
  ~OrvaneManagedLobbyPanel() override;

  // ---- what the room session uses
  void configure(OrvaneLobbySession* value) override;
  void show_panel() override;
  void hide_panel() override;
  engine::Signal<> closed;

  // The card's width for a visible canvas `visible_width` wide.
  static double card_width(double visible_width);
  // Whether a status sentence should open the card.
  static bool opens_card(const std::string& sentence);
  // The text of one public-list row: host · code · occupancy · Join.
  static std::string row_text(const engine::Json& lobby);

  bool is_open() const;

  OrvaneLobbySession* session = nullptr;
  engine::ui::Button* toggle = nullptr;
  engine::ui::PanelContainer* card = nullptr;
  engine::ui::Label* room_label = nullptr;
  engine::ui::VBoxContainer* room_list = nullptr;
  engine::ui::LineEdit* code = nullptr;
  engine::ui::CheckBox* private_room = nullptr;
  engine::ui::Label* status_label = nullptr;

  // ---- parts, public for the tests and the screenshots
  engine::ui::CanvasLayer* _layer = nullptr;
  engine::ui::Control* _root = nullptr;
  engine::ui::ScrollContainer* _card_scroll = nullptr;
  engine::ui::VBoxContainer* _column = nullptr;
  engine::ui::ScrollContainer* _list_scroll = nullptr;
  engine::ui::Label* _title = nullptr;
  engine::ui::Button* _create = nullptr;
  engine::ui::Button* _refresh = nullptr;
  engine::ui::Button* _join = nullptr;
  engine::ui::Button* _link = nullptr;
  engine::ui::Button* _open_link = nullptr;
  engine::ui::Button* _copy_link = nullptr;
  engine::ui::Button* _copy_room = nullptr;
  engine::ui::Button* _leave = nullptr;
  engine::ui::Button* _close = nullptr;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  void _build();
  engine::Vec2 _view() const;
  void _size_card();
  engine::ui::Button* _button(const std::string& text, std::function<void()> action, engine::Node* parent);
  void _join_code(const std::string& room_code);
  void _on_status(const std::string& text);
  void _on_lobbies(const engine::Json& lobbies);
  void _on_lobby(const engine::Json& lobby);

  bool _built = false;
  bool _sizing = false;
  std::vector<engine::Connection> _links;
  engine::Connection _window_link;
};
