/*
 * Shows a game's room card with its corner toggle and ties both to one OrvaneLobbySession, which
 * it borrows. Presses call the session, and the session's three signals come back through
 * _on_status(), _on_lobby() and _on_lobbies() to refresh the labels and rows. The controls are
 * built once, by whichever comes first of entering the tree, configure() and show_panel(), and the
 * signal handlers rely on that. Card geometry is set in _size_card() alone, which runs again when
 * the canvas, the column or the rows change.
 */
#include "sdk/orvane_managed_lobby_panel.h"

#include <cmath>
#include <cstdio>

#include "engine/core/SceneTree.h"
#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/Control.h"
#include "engine/ui/FlowContainer.h"
#include "engine/ui/Theme.h"
#include "engine/ui/UiWindow.h"
#include "sdk/orvane_lobby_session.h"

using engine::Json;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::Label;
using engine::ui::Side;
using engine::ui::StyleBox;

namespace {

// Escaped bytes keep the separator independent of the encoding in which the source is saved.
constexpr const char* SEP = " \xC2\xB7 ";

// The card's own colours.
const Color CARD_FILL{0.035f, 0.055f, 0.1f, 0.98f};
const Color CARD_BORDER{0.28f, 0.6f, 0.7f, 1.0f};
const Color INK{0.94f, 0.97f, 1.0f, 1.0f};
const Color DIM_INK{0.6f, 0.68f, 0.76f, 1.0f};
const Color BUTTON_FILL{0.08f, 0.16f, 0.24f, 1.0f};
const Color BUTTON_HOVER{0.12f, 0.24f, 0.33f, 1.0f};
const Color BUTTON_PRESSED{0.05f, 0.1f, 0.16f, 1.0f};
const Color FIELD_FILL{0.015f, 0.03f, 0.06f, 1.0f};

constexpr double CARD_RADIUS = 14.0;
constexpr double CARD_SIDE_MARGIN = 18.0;
constexpr double CARD_END_MARGIN = 14.0;
constexpr int COLUMN_GAP = 9;
constexpr int TITLE_SIZE = 24;
constexpr int TEXT_SIZE = 16;
// Room kept below the card so that it never meets the canvas edge.
constexpr double BOTTOM_MARGIN = 12.0;
// Upper bound for the player counts shown in a row; it also keeps the printed text well inside its
// 64 byte buffer.
constexpr int64_t MAX_COUNT = 1000000;

// `side` is the content margin at left and right, `end` the one at top and bottom: 14 and 6 leave
// 14 beside the text and 6 above and below it.
StyleBox box(Color fill, Color border, double border_width, double radius, double side, double end) {
  StyleBox b;
  b.bg_color = fill;
  b.border_color = border;
  b.set_border_width_all(border_width);
  b.corner_radius = radius;
  b.set_content_margin(Side::Left, side);
  b.set_content_margin(Side::Right, side);
  b.set_content_margin(Side::Top, end);
  b.set_content_margin(Side::Bottom, end);
  return b;
}

Color with_alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

// Set on the panel's root control, so the look reaches the controls below it without styling each
// one. The card's own plate is an override made in _build().
engine::ui::ThemePtr rooms_theme() {
  auto t = std::make_shared<engine::ui::Theme>();
  t->set_default_font_size(TEXT_SIZE);
  t->set_color("Label", "font_color", INK);
  for (const char* type : {"Button", "CheckBox"}) {
    t->set_color(type, "font_color", INK);
    t->set_color(type, "font_hover_color", Color(1, 1, 1, 1));
    t->set_color(type, "font_focus_color", Color(1, 1, 1, 1));
    t->set_color(type, "font_pressed_color", INK);
    t->set_color(type, "font_hover_pressed_color", INK);
    t->set_color(type, "font_disabled_color", DIM_INK);
    t->set_constant(type, "h_separation", 6);
  }
  t->set_stylebox("Button", "normal", box(BUTTON_FILL, with_alpha(CARD_BORDER, 0.55f), 1, 8, 14, 6));
  t->set_stylebox("Button", "hover", box(BUTTON_HOVER, CARD_BORDER, 1, 8, 14, 6));
  t->set_stylebox("Button", "pressed", box(BUTTON_PRESSED, CARD_BORDER, 1, 8, 14, 6));
  t->set_stylebox("Button", "disabled",
                  box(with_alpha(BUTTON_FILL, 0.5f), with_alpha(CARD_BORDER, 0.25f), 1, 8, 14, 6));
  // Only an outline with no content margins, so that it can lie over a button, check box or field
  // without hiding what is under it.
  StyleBox focus = box(Color(0, 0, 0, 0), INK, 2, 8, 0, 0);
  focus.draw_center = false;
  t->set_stylebox("Button", "focus", focus);
  // The check box is a plain mark and its words, on no plate.
  const StyleBox bare = box(Color(0, 0, 0, 0), Color(0, 0, 0, 0), 0, 6, 6, 6);
  for (const char* state : {"normal", "hover", "pressed", "disabled"}) t->set_stylebox("CheckBox", state, bare);
  t->set_stylebox("CheckBox", "focus", focus);
  t->set_color("CheckBox", "check_color", CARD_BORDER);
  t->set_stylebox("LineEdit", "normal", box(FIELD_FILL, with_alpha(CARD_BORDER, 0.7f), 1, 8, 10, 8));
  t->set_stylebox("LineEdit", "read_only", box(FIELD_FILL, with_alpha(CARD_BORDER, 0.3f), 1, 8, 10, 8));
  t->set_stylebox("LineEdit", "focus", focus);
  t->set_color("LineEdit", "font_color", INK);
  t->set_color("LineEdit", "font_placeholder_color", DIM_INK);
  t->set_color("LineEdit", "caret_color", INK);
  t->set_color("LineEdit", "selection_color", with_alpha(CARD_BORDER, 0.6f));
  t->set_stylebox("VScrollBar", "scroll", box(with_alpha(FIELD_FILL, 0.8f), Color(0, 0, 0, 0), 0, 4, 0, 0));
  t->set_stylebox("VScrollBar", "grabber", box(with_alpha(CARD_BORDER, 0.55f), Color(0, 0, 0, 0), 0, 4, 0, 0));
  t->set_stylebox("VScrollBar", "grabber_highlight", box(with_alpha(CARD_BORDER, 0.8f), Color(0, 0, 0, 0), 0, 4, 0, 0));
  t->set_stylebox("VScrollBar", "grabber_pressed", box(CARD_BORDER, Color(0, 0, 0, 0), 0, 4, 0, 0));
  t->set_constant("ScrollContainer", "scrollbar_width", 10);
  t->set_stylebox("TooltipPanel", "panel", box(CARD_FILL, CARD_BORDER, 1, 6, 8, 6));
  return t;
}

// A button that never asks for more width than the card can give: a longer
// text is drawn cut with an ellipsis instead of pushing the card wider.
class CardButton : public Button {
 public:
  using Button::Button;
  // The early return matters: _size_card() sets the limits on every run, and an unchanged limit
  // must not start another round of minimum size updates.
  void set_width_limit(double w) {
    if (w == limit_) return;
    limit_ = w;
    update_minimum_size();
  }

 protected:
  // Only the width is cut. A text that needs 420 under a limit of 354 asks for 354, and the height
  // stays as the base class measured it.
  engine::Vec2 _content_minimum_size() const override {
    engine::Vec2 m = Button::_content_minimum_size();
    if (m.x > limit_) m.x = limit_;
    return m;
  }

 private:
  // Large enough to mean no limit until set_limits() has visited the button.
  double limit_ = 1.0e9;
};

// Walks the whole tree below n and lowers the limit once for each scroll area passed. With a limit
// of 364 and bars 10 wide, buttons in the card's column get 354 and those in the room list, one
// scroll area deeper, get 344.
void set_limits(engine::Node* n, double limit) {
  for (const auto& c : n->children()) {
    // A scroll area inside the card gives up its bar's width.
    double inner = limit;
    if (auto* s = dynamic_cast<engine::ui::ScrollContainer*>(c.get()))
      inner = limit - std::fmax(0.0, double(s->get_theme_constant("scrollbar_width")));
    if (auto* b = dynamic_cast<CardButton*>(c.get())) b->set_width_limit(std::fmax(0.0, inner));
    set_limits(c.get(), inner);
  }
}

// Reads a missing member or one that is not text as "", which lets callers chain fallbacks with
// empty().
std::string name_of(const Json& row, const char* key) {
  const Json* v = engine::find_key(row, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

OrvaneManagedLobbyPanel::OrvaneManagedLobbyPanel() : engine::Node("OrvaneManagedLobbyPanel") {}

OrvaneManagedLobbyPanel::~OrvaneManagedLobbyPanel() {
  // These slots capture this, so they must be cut before the panel's memory goes away.
  for (auto& c : _links) c.disconnect();
  _window_link.disconnect();
}

// The canvas width less a margin on both sides, held between CARD_MIN_WIDTH and CARD_WIDTH. The
// minimum is applied last, so a very narrow canvas still gets a card of that width, even if it
// reaches past the edge.
double OrvaneManagedLobbyPanel::card_width(double visible_width) {
  double w = visible_width - 2.0 * MARGIN;
  if (!(w < CARD_WIDTH)) w = CARD_WIDTH;  // a NaN width takes the full card
  if (w < CARD_MIN_WIDTH) w = CARD_MIN_WIDTH;
  return w;
}

// Picks out the sentences that should open a closed card. The words are matched in lower case and
// anywhere in the text, so "Room Unavailable" counts, and so does a longer word that contains one
// of them.
bool OrvaneManagedLobbyPanel::opens_card(const std::string& sentence) {
  const std::string l = engine::text::to_lower(sentence);
  for (const char* word : {"could not", "unavailable", "ended"})
    if (l.find(word) != std::string::npos) return true;
  return false;
}

// Builds one row's caption. The host's name comes from the first player with the role "host", then
// from host_name, then from name, and at last from the room code. Host "Red" in room AB12 with 2
// of 4 players gives Red, AB12, 2/4 and Join with SEP between them; a row with nothing but that
// code gives Room AB12, AB12, 0/4 and Join.
std::string OrvaneManagedLobbyPanel::row_text(const Json& lobby) {
  const std::string room_code = name_of(lobby, "room_code");
  std::string host;
  if (const Json* players = engine::find_key(lobby, "players"); players && players->is_array()) {
    for (const Json& p : *players) {
      if (p.is_object() && name_of(p, "role") == "host") {
        host = name_of(p, "name");
        break;
      }
    }
  }
  if (host.empty()) host = name_of(lobby, "host_name");
  if (host.empty()) host = name_of(lobby, "name");
  if (host.empty()) host = "Room " + room_code;
  // Counts arrive as JSON numbers (2 or 2.0); anything but a whole count in
  // range reads as its default.
  const int64_t count = engine::whole_or(lobby, "player_count", 0, 0, MAX_COUNT);
  const int64_t capacity = engine::whole_or(lobby, "max_players", 4, 0, MAX_COUNT);
  char occupancy[64];
  std::snprintf(occupancy, sizeof occupancy, "%lld/%lld", static_cast<long long>(count),
                static_cast<long long>(capacity));
  return host + SEP + room_code + SEP + occupancy + SEP + "Join";
}

bool OrvaneManagedLobbyPanel::is_open() const { return card && card->is_visible(); }

// Falls back to 1280 by 720 while there is no window or its canvas has no area yet, so that a
// panel built outside the tree can still be sized.
engine::Vec2 OrvaneManagedLobbyPanel::_view() const {
  if (_root)
    if (engine::ui::UiWindow* w = _root->ui_window()) {
      const engine::Vec2 s = w->canvas_size();
      if (s.x > 0 && s.y > 0) return s;
    }
  return {1280, 720};
}

// ---------------------------------------------------------------------------------
// building

void OrvaneManagedLobbyPanel::_enter_tree() {
  set_process_mode(engine::ProcessMode::Always);
  // configure() or show_panel() may have built the controls already. The card is then sized again
  // below, now against the real canvas.
  if (!_built) _build();
  if (!_window_link.connected())
    if (engine::ui::UiWindow* w = _root->ui_window())
      _window_link = w->size_changed.connect(this, [this] { _size_card(); });
  _size_card();
}

// Cut here and made again in _enter_tree(), so a panel moved to another window follows the new
// one's size.
void OrvaneManagedLobbyPanel::_exit_tree() { _window_link.disconnect(); }

// The parent owns the button; the returned pointer is only borrowed. Being a CardButton, it is one
// of those whose width set_limits() holds down.
Button* OrvaneManagedLobbyPanel::_button(const std::string& text, std::function<void()> action, engine::Node* parent) {
  auto b = std::make_unique<CardButton>(text, "Button");
  b->set_custom_minimum_size({0, BUTTON_HEIGHT});
  b->set_focus_mode(engine::ui::FocusMode::All);
  Button* made = parent->add_child(std::move(b));
  made->pressed.connect(this, std::move(action));
  return made;
}

void OrvaneManagedLobbyPanel::_build() {
  // Set first, so that nothing called during the build can start a second one.
  _built = true;
  _layer = add_child(std::make_unique<engine::ui::CanvasLayer>(LAYER, "RoomsLayer"));
  auto root = std::make_unique<Control>("RoomsRoot");
  root->set_anchors_and_offsets_full_rect();
  root->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  root->set_theme(rooms_theme());
  _root = _layer->add_child(std::move(root));

  // 1. The corner toggle.
  toggle = _button(
      TOGGLE_TEXT, [this] { is_open() ? hide_panel() : show_panel(); }, _root);
  toggle->set_name("RoomsToggle");
  // Pointer only: the game owns the arrows and the stick outside the card.
  toggle->set_focus_mode(engine::ui::FocusMode::Click);
  toggle->set_custom_minimum_size({100, 42});
  toggle->set_offset(Side::Left, MARGIN);
  toggle->set_offset(Side::Top, MARGIN);
  toggle->set_offset(Side::Right, MARGIN + 100);
  toggle->set_offset(Side::Bottom, MARGIN + 42);

  // 2. The card. Its column sits in a scroll area of its own, which only
  // scrolls when the canvas is too short for the whole card.
  auto made = std::make_unique<engine::ui::PanelContainer>("RoomsCard");
  made->add_theme_stylebox_override("panel",
                                    box(CARD_FILL, CARD_BORDER, 2, CARD_RADIUS, CARD_SIDE_MARGIN, CARD_END_MARGIN));
  // The root lets the pointer through to the game, while the card has to stop it, or clicks on the
  // card would also reach what lies behind.
  made->set_mouse_filter(engine::ui::MouseFilter::Stop);
  card = _root->add_child(std::move(made));
  _card_scroll = card->add_child(std::make_unique<engine::ui::ScrollContainer>("CardScroll"));
  _column = _card_scroll->add_child(std::make_unique<engine::ui::VBoxContainer>("RoomsColumn"));
  _column->add_theme_constant_override("separation", COLUMN_GAP);
  _column->set_v_size_flags(engine::ui::SizeExpandFill);
  // Wrapped labels change height with their text, and the card has to be measured again when they
  // do.
  _column->minimum_size_changed.connect(this, [this] { _size_card(); });

  // 2.1 The title.
  _title = _column->add_child(std::make_unique<Label>(TITLE, "RoomsTitle"));
  _title->add_theme_font_size_override("font_size", TITLE_SIZE);
  _title->set_autowrap(true);

  // 2.2 The room line.
  room_label = _column->add_child(std::make_unique<Label>(NO_ROOM, "RoomLine"));
  room_label->set_autowrap(true);

  // 2.3 Create room, Invite only, Refresh.
  auto* actions = _column->add_child(std::make_unique<engine::ui::FlowContainer>("RoomActions"));
  actions->add_theme_constant_override("h_separation", 8);
  actions->add_theme_constant_override("v_separation", 8);
  _create = _button(
      "Create room",
      [this] {
        if (session) session->create_lobby(private_room && private_room->is_pressed() ? "code" : "public");
      },
      actions);
  _create->set_name("CreateRoom");
  auto check = std::make_unique<engine::ui::CheckBox>("Invite only", "InviteOnly");
  check->set_custom_minimum_size({0, BUTTON_HEIGHT});
  check->set_focus_mode(engine::ui::FocusMode::All);
  private_room = actions->add_child(std::move(check));
  _refresh = _button(
      "Refresh",
      [this] {
        if (session) session->list_lobbies();
      },
      actions);
  _refresh->set_name("RefreshRooms");

  // 2.4 The code field and Join.
  auto* join_row = _column->add_child(std::make_unique<engine::ui::HBoxContainer>("JoinRow"));
  join_row->add_theme_constant_override("separation", 8);
  auto field = std::make_unique<engine::ui::LineEdit>("RoomCode");
  field->set_placeholder("Room code");
  field->set_max_length(CODE_LENGTH);
  field->set_custom_minimum_size({0, BUTTON_HEIGHT});
  field->set_h_size_flags(engine::ui::SizeExpandFill);
  code = join_row->add_child(std::move(field));
  // Enter in the field and the Join button take the same path, as do the rows of the room list.
  code->text_submitted.connect(this, [this](const std::string& t) { _join_code(t); });
  _join = _button(
      "Join",
      [this] {
        if (code) _join_code(code->text());
      },
      join_row);
  _join->set_name("JoinRoom");

  // 2.5 The public rooms.
  auto list_scroll = std::make_unique<engine::ui::ScrollContainer>("RoomListScroll");
  // This minimum is part of the column's own height; _size_card() counts on that when it adds the
  // rest of the rows.
  list_scroll->set_custom_minimum_size({0, LIST_MIN_HEIGHT});
  list_scroll->set_v_size_flags(engine::ui::SizeExpandFill);
  _list_scroll = _column->add_child(std::move(list_scroll));
  room_list = _list_scroll->add_child(std::make_unique<engine::ui::VBoxContainer>("RoomList"));
  room_list->add_theme_constant_override("separation", 6);
  room_list->set_h_size_flags(engine::ui::SizeExpandFill);

  // 2.6 The status line.
  status_label = _column->add_child(std::make_unique<Label>(FIRST_STATUS, "RoomStatus"));
  status_label->set_autowrap(true);

  // 2.7 The account row: always all three.
  auto* account = _column->add_child(std::make_unique<engine::ui::FlowContainer>("AccountRow"));
  account->add_theme_constant_override("h_separation", 8);
  account->add_theme_constant_override("v_separation", 8);
  _link = _button(
      "Link account",
      [this] {
        if (session) session->link_account();
      },
      account);
  _link->set_name("LinkAccount");
  _open_link = _button(
      "Open account link",
      [this] {
        if (session) session->open_approval();
      },
      account);
  _open_link->set_name("OpenAccountLink");
  _copy_link = _button(
      "Copy link code",
      [this] {
        if (session) session->copy_pair_code();
      },
      account);
  _copy_link->set_name("CopyLinkCode");

  // 2.8 Copy room code, Leave room, Close.
  auto* footer = _column->add_child(std::make_unique<engine::ui::FlowContainer>("RoomFooter"));
  footer->add_theme_constant_override("h_separation", 8);
  footer->add_theme_constant_override("v_separation", 8);
  _copy_room = _button(
      "Copy room code",
      [this] {
        if (!session) return;
        engine::OS::get().set_clipboard(name_of(session->current_lobby, "room_code"));
      },
      footer);
  _copy_room->set_name("CopyRoomCode");
  _leave = _button(
      "Leave room",
      [this] {
        if (!session) return;
        // session is read again after this signal because a receiver can call configure() from
        // inside it, with null too.
        leaving.emit();
        // The receiver may have dropped the session's wish already; cancelling
        // again is harmless and also covers a panel with no room session.
        if (session) session->cancel();
      },
      footer);
  _leave->set_name("LeaveRoom");
  _close = _button(
      "Close", [this] { hide_panel(); }, footer);
  _close->set_name("CloseRooms");

  // 3. Closed at start.
  card->hide();
  _size_card();
}

void OrvaneManagedLobbyPanel::_size_card() {
  // The column can report a new size while _build() is still adding children, before the list
  // exists. _sizing stops the loop in which setting button limits changes the column's size and
  // calls back here.
  if (!card || !_list_scroll || !room_list || _sizing) return;
  _sizing = true;
  const engine::Vec2 view = _view();
  const double w = card_width(view.x);
  // The width left for the column between the card's side margins: a card 400 wide leaves 364.
  const double inner_w = std::fmax(0.0, w - 2.0 * CARD_SIDE_MARGIN);
  // Buttons never ask for more than the column can give, even with the
  // card's scroll bar showing.
  set_limits(card, inner_w);
  // The room list takes the spare height: the card grows until every row
  // shows or the canvas ends, and the list scrolls past that.
  const double bar = std::fmax(0.0, double(_list_scroll->get_theme_constant("scrollbar_width")));
  // Measured with the list's scroll bar taken off, since rows that wrap in the narrower space come
  // out taller.
  const double rows = room_list->minimum_height_for_width(std::fmax(0.0, inner_w - bar));
  // The column already includes LIST_MIN_HEIGHT for the list, so only the surplus is added: rows
  // 80 taller than that minimum add 80, shorter ones add nothing.
  const double extra = rows > LIST_MIN_HEIGHT ? rows - LIST_MIN_HEIGHT : 0.0;
  const double need = _column->minimum_height_for_width(inner_w) + extra + 2.0 * CARD_END_MARGIN;
  double h = need > CARD_MIN_HEIGHT ? need : CARD_MIN_HEIGHT;
  // On a short canvas the card ends above the bottom edge and its column scrolls.
  const double room = std::fmax(0.0, view.y - CARD_TOP - BOTTOM_MARGIN);
  // Applied after the minimum height, so on a very low canvas the available room wins over
  // CARD_MIN_HEIGHT.
  if (h > room) h = room;
  // The minimum size and the offsets state the same rectangle; changing one without the other
  // would let them disagree about the card's size.
  card->set_custom_minimum_size({w, h});
  card->set_offset(Side::Left, MARGIN);
  card->set_offset(Side::Top, CARD_TOP);
  card->set_offset(Side::Right, MARGIN + w);
  card->set_offset(Side::Bottom, CARD_TOP + h);
  _sizing = false;
}

// ---------------------------------------------------------------------------------
// configuration, opening and closing

void OrvaneManagedLobbyPanel::configure(OrvaneLobbySession* value) {
  for (auto& c : _links) c.disconnect();
  _links.clear();
  session = value;
  if (!session) return;
  // The handlers use the labels and the list without null checks, so the controls must exist
  // before any signal is linked.
  if (!_built) _build();
  _links.push_back(session->status_changed.connect(this, [this](const std::string& t) { _on_status(t); }));
  _links.push_back(session->lobbies_received.connect(this, [this](const Json& l) { _on_lobbies(l); }));
  _links.push_back(session->lobby_changed.connect(this, [this](const Json& l) { _on_lobby(l); }));
  // The current lobby is shown at once, because a room joined before this call sends no new signal
  // for it.
  _on_lobby(session->current_lobby);
}

void OrvaneManagedLobbyPanel::show_panel() {
  if (!_built) _build();
  card->show();
  _size_card();
  // The public list is asked for only while the session is not active.
  if (session && !session->active()) session->list_lobbies();
}

// Once built, `closed` goes out on every call, even if the card was hidden already.
void OrvaneManagedLobbyPanel::hide_panel() {
  if (!_built) return;
  card->hide();
  closed.emit();
}

void OrvaneManagedLobbyPanel::_join_code(const std::string& room_code) {
  // The session trims the code, turns it to upper case and answers a blank one.
  if (session) session->join_lobby(room_code);
}

// ---------------------------------------------------------------------------------
// the lobby session's signals

void OrvaneManagedLobbyPanel::_on_status(const std::string& text) {
  status_label->set_text(text);
  // Shows the card directly instead of through show_panel(), so a failure sentence does not set
  // off a new list request, whose own failure could come straight back here.
  if (!is_open() && opens_card(text)) card->show();
  if (!is_open()) return;
  // On a canvas too short for the whole card, scroll the new sentence into view.
  _size_card();
  // The layout runs now so that the scroll below works with the label's new place and not the one
  // it had before the text changed.
  if (engine::ui::UiWindow* w = _root->ui_window()) w->layout_now();
  _card_scroll->ensure_control_visible(status_label);
}

// An empty object or any other JSON type means no room, and both the room line and the toggle go
// back to their first texts.
void OrvaneManagedLobbyPanel::_on_lobby(const Json& lobby) {
  if (lobby.is_object() && !lobby.empty()) {
    const std::string room_code = name_of(lobby, "room_code");
    room_label->set_text("Room code: " + room_code);
    toggle->set_text("Room " + room_code);
  } else {
    room_label->set_text(NO_ROOM);
    toggle->set_text(TOGGLE_TEXT);
  }
}

void OrvaneManagedLobbyPanel::_on_lobbies(const Json& lobbies) {
  while (room_list->child_count() > 0) room_list->child(0)->queue_free();
  // Anything but an array is treated as an empty list and gets the "no rooms" label.
  const Json list = lobbies.is_array() ? lobbies : Json::array();
  if (list.empty()) {
    Label* none = room_list->add_child(std::make_unique<Label>(NO_ROOMS, "NoRooms"));
    none->set_autowrap(true);
  }
  for (const Json& entry : list) {
    // Skipped entries get no row and no label in their place.
    if (!entry.is_object()) continue;
    const std::string room_code = name_of(entry, "room_code");
    // The code is captured by value, because the row outlives both this loop and the received
    // JSON.
    Button* row = _button(
        row_text(entry), [this, room_code] { _join_code(room_code); }, room_list);
    row->set_name("Room_" + room_code);
    row->set_alignment(engine::ui::HAlign::Left);
    row->set_h_size_flags(engine::ui::SizeExpandFill);
  }
  // The new rows may need more or less height, and their buttons have not been given a width limit
  // yet.
  _size_card();
}
