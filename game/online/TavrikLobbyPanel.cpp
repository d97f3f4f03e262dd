/*
 * Draws the multiplayer overlay and turns its buttons into lobby session calls. _stage names the
 * page shown, choose, browse or room, and a page is built anew after _clear_content has dropped
 * the old controls and the pointers to them. The session answers through signals: a lobby list
 * refills the browse page, a held lobby switches to the room page, and status text goes to the
 * label below. _apply_busy has to follow such changes, because it sets the enabled state of the
 * request buttons. Without a session the panel still opens but sends no requests.
 */
#include "game/online/TavrikLobbyPanel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/core/SceneTree.h"
#include "engine/os/OS.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/ColorRect.h"
#include "engine/ui/FlowContainer.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/online/TavrikLobbySession.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_lobby_session.h"

namespace tavrik {

using engine::Json;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::Side;
using engine::ui::StyleBox;
using engine::ui::VBoxContainer;

namespace {

constexpr const char* SEP = " \xC2\xB7 ";
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

std::string upper(std::string s) {
  // toupper is undefined for negative values other than EOF and char may be signed, so the byte
  // goes through unsigned char first. The change is made byte by byte, so multi-byte UTF-8 letters
  // are not mapped as letters.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string format(const char* fmt, auto... args) {
  char buf[512];
  // A result longer than 511 characters is cut, since snprintf keeps the last of the 512 bytes for
  // the terminator. The arguments are C varargs: strings must come in as c_str(), and 64-bit
  // counts as long long to match %lld.
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A whole, finite count from a peer's record; `fallback` otherwise.
int64_t count_of(const Json& row, const char* key, int64_t fallback) {
  const Json* v = engine::find_key(row, key);
  if (!v || !v->is_number()) return fallback;
  const double d = v->get<double>();
  // The upper limit also keeps the cast below within range. Zero is a valid count and a fraction
  // is cut off: 3.9 gives 3, while -1 with a fallback of 4 gives 4.
  if (!std::isfinite(d) || d < 0.0 || d > 1.0e6) return fallback;
  return int64_t(d);
}
std::string mode_of(const Json& lobby) {
  const Json* settings = engine::find_key(lobby, "settings");
  // Only the exact text "pvp" inside a settings object gives pvp. A missing, misspelt or
  // non-object setting counts as pve, so callers can rely on getting one of these two values.
  return settings && settings->is_object() && engine::text_or(*settings, "mode", "") == "pvp" ? "pvp" : "pve";
}
std::string text_of(const Json& row, const char* key) {
  return row.is_object() ? engine::text_or(row, key, "") : std::string();
}

// Glyph of a panel button, chosen once from its first text.
std::string glyph_for(const std::string& text) {
  // The first match wins. These first tests respect case, while the link, account and code tests
  // use the lowercased text. "Leave hunt" gets "back", "Copy room code" gets "private", and
  // "Create hunt" matches nothing and falls through to "crew".
  if (contains(text, "Close") || contains(text, "Cancel")) return "close";
  if (contains(text, "Return") || contains(text, "Change") || contains(text, "Leave")) return "back";
  const std::string l = lower(text);
  if (contains(l, "link") || contains(l, "account") || contains(l, "code")) return "private";
  if (contains(text, "Refresh")) return "globe";
  return "crew";
}

Color alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

StyleBox mode_frame(Color tint, float a) {
  StyleBox b = OceanUI::card(Color(0.04f, 0.13f, 0.19f, 0.96f), 12);
  b.set_border_width_all(1);
  b.set_border_width(Side::Left, 4);
  b.border_color = alpha(tint, a);
  return b;
}

void ignore_mouse(engine::Node* n) {
  // Nodes that are not controls are passed over, but their children are still visited. With the
  // whole subtree ignoring the mouse, a click on a label or picture reaches the button that holds
  // it.
  if (auto* c = dynamic_cast<Control*>(n)) c->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  for (const auto& child : n->children()) ignore_mouse(child.get());
}

}  // namespace

TavrikLobbyPanel::TavrikLobbyPanel() : engine::Node("TavrikLobbyPanel") {}

bool TavrikLobbyPanel::is_open() const { return _overlay && _overlay->is_visible(); }

// No session counts as not busy, so the pages can be built and browsed before configure has been
// called.
bool TavrikLobbyPanel::_busy() const { return session && session->active(); }

engine::Vec2 TavrikLobbyPanel::_view() const {
  if (_root)
    if (engine::ui::UiWindow* w = _root->ui_window()) {
      const engine::Vec2 s = w->canvas_size();
      if (s.x > 0 && s.y > 0) return s;
    }
  // Used when there is no window yet or its canvas still has a zero side, so that the layout sums
  // never start from an empty view.
  return {1280, 720};
}

// ---------------------------------------------------------------------------------
// building

void TavrikLobbyPanel::_enter_tree() {
  set_process_mode(engine::ProcessMode::Always);
  if (!_built) _build();
  // The node can enter the tree more than once. The flag keeps the resize handler from being
  // connected twice, and if no window is found this time, the next entry tries again.
  if (!_window_linked)
    if (engine::ui::UiWindow* w = _root->ui_window()) {
      _window_linked = true;
      w->size_changed.connect(this, [this] { _on_window_resized(); });
      _on_window_resized();
    }
}

Label* TavrikLobbyPanel::_add_label(engine::Node* parent, const std::string& text, int size, Color tint,
                                    LabelWrap wrap) {
  return parent->add_child(OceanUI::label(text, size, tint, wrap == LabelWrap::Words));
}

Button* TavrikLobbyPanel::_panel_button(const std::string& text, std::function<void()> callback, engine::Node* parent) {
  Button* b = OceanUI::action_button(glyph_for(text), text, std::move(callback), parent);
  // The width grows with the byte length of the first text and stops at 260: "Close" gives 8.5 * 5
  // + 72 = 114.5, and from 23 bytes on the limit holds. A later set_text does not run this sum
  // again.
  b->set_custom_minimum_size({std::min(260.0, 8.5 * double(text.size()) + 72.0), 42});
  b->add_theme_font_size_override("font_size", 16);
  return b;
}

void TavrikLobbyPanel::_build() {
  _built = true;
  _layer = add_child(std::make_unique<engine::ui::CanvasLayer>(LAYER, "LobbyLayer"));
  auto root = std::make_unique<Control>("LobbyRoot");
  root->set_anchors_and_offsets_full_rect();
  // The root covers the whole view even when the panel is closed, so it must let the mouse through
  // to the game. The overlay below does the reverse and stops clicks beside the card from reaching
  // the game while it is open.
  root->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  root->set_theme(OceanUI::ocean_theme());
  _root = _layer->add_child(std::move(root));

  auto overlay = std::make_unique<Control>("LobbyOverlay");
  overlay->set_anchors_and_offsets_full_rect();
  overlay->set_mouse_filter(engine::ui::MouseFilter::Stop);
  _overlay = _root->add_child(std::move(overlay));
  auto* shade =
      _overlay->add_child(std::make_unique<engine::ui::ColorRect>(Color(0.004f, 0.02f, 0.035f, 0.82f), "Shade"));
  shade->set_anchors_and_offsets_full_rect();

  auto card = std::make_unique<engine::ui::PanelContainer>("LobbyCard");
  card->add_theme_stylebox_override("panel", OceanUI::card(Color(0.027f, 0.1f, 0.15f, 0.96f), 18));
  _card = _overlay->add_child(std::move(card));
  auto* column = _card->add_child(std::make_unique<VBoxContainer>("LobbyColumn"));
  column->add_theme_constant_override("separation", 8);

  auto* mast = column->add_child(std::make_unique<HBoxContainer>("Masthead"));
  mast->add_theme_constant_override("separation", 12);
  OceanHUDGlyph* crest = OceanUI::illustration("crew", OceanUI::TEAL, mast, 44);
  crest->set_custom_minimum_size({44, 44});
  crest->set_v_size_flags(engine::ui::SizeShrinkCenter);
  auto* words = mast->add_child(std::make_unique<VBoxContainer>("MastWords"));
  words->set_h_size_flags(engine::ui::SizeExpandFill);
  words->add_theme_constant_override("separation", 0);
  _add_label(words, "TAVRIK  /  COASTAL NETWORK", 10, OceanUI::MUTED);
  _title = _add_label(words, "MULTIPLAYER", 25, OceanUI::GOLD, LabelWrap::Words);
  _title->set_name("LobbyTitle");

  auto scroll = std::make_unique<engine::ui::ScrollContainer>("LobbyScroll");
  scroll->set_follow_focus(true);
  scroll->set_v_size_flags(engine::ui::SizeExpandFill);
  _scroll = column->add_child(std::move(scroll));
  _content = _scroll->add_child(std::make_unique<VBoxContainer>("LobbyContent"));
  _content->set_h_size_flags(engine::ui::SizeExpandFill);
  _content->add_theme_constant_override("separation", 10);

  // This label belongs to the column and not to _content, so _clear_content leaves it alone and a
  // message outlasts a change of page. The account row and the footer are kept the same way, which
  // is why their pointers are never reset there.
  status_label = _add_label(column, "", 14, OceanUI::MUTED, LabelWrap::Words);
  status_label->set_name("RoomStatus");
  status_label->hide();

  auto* account = column->add_child(std::make_unique<engine::ui::FlowContainer>("AccountRow"));
  account->add_theme_constant_override("h_separation", 8);
  account->add_theme_constant_override("v_separation", 6);
  _account_button = _panel_button(
      "Link account",
      [this] {
        if (session) session->link_account();
      },
      account);
  _account_button->set_name("LinkAccount");
  _open_link = _panel_button(
      "Open account link",
      [this] {
        if (session) session->open_approval();
      },
      account);
  _open_link->set_name("OpenAccountLink");
  _open_link->hide();
  _copy_link = _panel_button(
      "Copy link code",
      [this] {
        if (session) session->copy_pair_code();
      },
      account);
  _copy_link->set_name("CopyLinkCode");
  _copy_link->hide();

  auto* footer = column->add_child(std::make_unique<HBoxContainer>("LobbyFooter"));
  footer->add_theme_constant_override("separation", 8);
  _back = _panel_button(
      "Change mode", [this] { _build_choose(true); }, footer);
  _back->set_name("ChangeMode");
  auto* spring = footer->add_child(std::make_unique<Control>("FooterSpring"));
  spring->set_h_size_flags(engine::ui::SizeExpandFill);
  spring->set_mouse_filter(engine::ui::MouseFilter::Ignore);
  _close = _panel_button(
      "Close", [this] { _close_with_cancel(); }, footer);
  _close->set_name("LobbyClose");

  // A child of _root and not of _overlay, because it has to stay visible when the overlay is
  // hidden. _open_overlay and hide_panel show one and hide the other.
  toggle = _panel_button(
      "Online", [this] { is_open() ? hide_panel() : show_panel(); }, _root);
  toggle->set_name("OnlineToggle");
  // Pointer only, like every corner control over the hunt: the arrows and the
  // stick steer the shark and must not move the focus onto it.
  toggle->set_focus_mode(engine::ui::FocusMode::Click);
  toggle->set_custom_minimum_size({100, 42});
  toggle->set_position({12, 12});
  toggle->set_size({100, 42});
  toggle->set_tooltip_text("Multiplayer hunts and room status");

  _overlay->hide();
  _card->minimum_size_changed.connect(this, [this] { _size_card(); });
  // Gives _content a first page and sets _stage, without taking the focus, as the overlay has just
  // been hidden.
  _build_choose(false);
  _size_card();
}

void TavrikLobbyPanel::_clear_content() {
  // The button lists and page pointers are emptied before the controls go, because _apply_busy and
  // refresh_members reach controls through them. A pointer added for a new page control must be
  // reset here too. Other methods take null to mean that the control is not on the current page.
  _request_buttons.clear();
  _full_rows.clear();
  room_list = nullptr;
  code = nullptr;
  private_room = nullptr;
  _refresh = nullptr;
  room_label = nullptr;
  _members = nullptr;
  _member_slots = nullptr;
  _continue = nullptr;
  _leave_button = nullptr;
  _host_note = nullptr;
  if (!_content) return;
  while (_content->child_count() > 0) _content->child(0)->queue_free();
}

// ---------------------------------------------------------------------------------
// configuration, opening and closing

void TavrikLobbyPanel::configure(OrvaneLobbySession* value) {
  session = value;
  if (!session) return;
  session->status_changed.connect(this, [this](const std::string& t) { _on_status(t); });
  session->lobbies_received.connect(this, [this](const Json& l) { _on_lobbies(l); });
  session->lobby_changed.connect(this, [this](const Json& l) { _on_lobby(l); });
  session->activity_changed.connect(this, [this] { _apply_busy(); });
  // A lobby joined before these connections were made will not be signalled again, so it is
  // applied by hand here.
  if (!session->current_lobby.empty()) _on_lobby(session->current_lobby);
  _apply_busy();
}

void TavrikLobbyPanel::_open_overlay() {
  if (!_built) return;
  _overlay->show();
  toggle->hide();
}

void TavrikLobbyPanel::show_panel() {
  if (!_built) _build();
  // The overlay has to be visible before a page is built, since _build_browse and _build_choose
  // take the focus only when is_open() is true.
  _open_overlay();
  if (session && !session->current_lobby.empty()) {
    _build_room();
  } else if (_stage == "browse") {
    _build_browse();
    // _refresh_list clears _last_error and overwrites the status text. After a failure the list is
    // therefore not fetched by itself, and the message stays readable until the player acts.
    if (!_busy() && _last_error.empty()) _refresh_list();
  } else {
    _build_choose(true);
  }
  _size_card();
}

void TavrikLobbyPanel::hide_panel() {
  if (!_built) return;
  _overlay->hide();
  toggle->show();
  closed.emit();
}

void TavrikLobbyPanel::_close_with_cancel() {
  // Cancels only a request that has not led to a lobby yet. Once a lobby is held, closing just
  // hides the panel and the hunt goes on.
  if (session && session->active() && session->current_lobby.empty()) session->cancel();
  hide_panel();
}

void TavrikLobbyPanel::input(const engine::InputEvent& event) {
  if (!is_open()) return;
  const bool cancel = event.is_key_pressed(engine::Key::Escape) || [&] {
    const auto* pad = event.as<engine::PadButtonEvent>();
    return pad && pad->pressed && pad->button == engine::PadButton::B;
  }();
  // An event that something else has already handled is left alone, so one press of Escape or B
  // does not act twice. For the same reason the event is marked as handled after the panel has
  // closed.
  if (!cancel || (tree() && tree()->is_input_handled())) return;
  _close_with_cancel();
  if (tree()) tree()->set_input_as_handled();
}

// ---------------------------------------------------------------------------------
// the mode choice

void TavrikLobbyPanel::_build_choose(bool take_focus) {
  // A page change during a request would remove the controls that the request belongs to, so the
  // current page stays and the status line tells the player to finish first.
  if (_busy()) {
    status_label->set_text(FINISH_FIRST);
    _apply_busy();
    return;
  }
  _clear_content();
  _stage = "choose";
  _title->set_text("MULTIPLAYER");
  _back->hide();
  _close->set_text("Return to shore");
  const engine::Vec2 view = _view();
  // Both flags are kept as members so that _on_window_resized can tell whether a new size calls
  // for a different layout.
  _mode_compact = view.x < COMPACT_WIDTH;
  _mode_short_view = view.y < SHORT_HEIGHT;
  if (!_mode_compact)
    _add_label(_content, "The same living coast. Choose your hunt.", 16, OceanUI::PAPER, LabelWrap::Words);

  auto grid = std::make_unique<engine::ui::GridContainer>("ModeCards");
  grid->set_columns(_mode_compact ? 2 : 1);
  grid->add_theme_constant_override("h_separation", 10);
  grid->add_theme_constant_override("v_separation", 10);
  grid->set_h_size_flags(engine::ui::SizeExpandFill);
  auto* cards = _content->add_child(std::move(grid));

  struct ModeRow {
    const char* mode;
    const char* title;
    const char* line;
    const char* tag;
    Color tint;
  };
  const ModeRow rows[] = {
      {"pve", "HUNT TOGETHER", "Feed, explore and face the coast as a crew.", "NO PLAYER DAMAGE", OceanUI::TEAL},
      {"pvp", "SHARK VERSUS SHARK", "Outmaneuver rival hunters. Grow and survive.", "PLAYER DAMAGE ON",
       OceanUI::DANGER},
  };
  Button* first = nullptr;
  for (const ModeRow& r : rows) {
    const std::string mode = r.mode;
    auto* b = cards->add_child(std::make_unique<Button>("", "Mode" + upper(mode)));
    b->pressed.connect(this, [this, mode] { select_mode(mode); });
    b->set_tooltip_text(std::string(r.title) + SEP + r.line + " " + r.tag);
    b->set_h_size_flags(engine::ui::SizeExpandFill);
    b->set_focus_mode(engine::ui::FocusMode::All);
    b->add_theme_stylebox_override("normal", mode_frame(r.tint, 0.3f));
    StyleBox focus = mode_frame(r.tint, 0.7f);
    focus.bg_color = Color(0, 0, 0, 0);  // drawn over the card's content
    b->add_theme_stylebox_override("focus", focus);
    b->add_theme_stylebox_override("hover", mode_frame(r.tint, 0.7f));
    b->add_theme_stylebox_override("pressed", mode_frame(r.tint, 0.7f));
    b->add_theme_stylebox_override("disabled", mode_frame(alpha(r.tint, 0.5f), 0.2f));
    // Three layouts result. A wide view puts a 70 picture beside the text in a card 112 high. A
    // narrow, short view also sets them side by side, with a 28 picture in 138. A narrow, tall
    // view stacks a 38 picture above the text in 172.
    const bool beside = !_mode_compact || _mode_short_view;
    const double height = !_mode_compact ? 112.0 : (_mode_short_view ? 138.0 : 172.0);
    const double art = !_mode_compact ? 70.0 : (_mode_short_view ? 28.0 : 38.0);
    b->set_custom_minimum_size({0, height});

    std::unique_ptr<engine::ui::BoxContainer> box;
    if (beside) box = std::make_unique<HBoxContainer>("ModeBody");
    else box = std::make_unique<VBoxContainer>("ModeBody");
    box->add_theme_constant_override("separation", beside ? 14 : 6);
    auto* body = b->add_child(std::move(box));
    body->set_anchors_and_offsets_full_rect();
    body->set_offset(Side::Left, 16);
    body->set_offset(Side::Top, 10);
    body->set_offset(Side::Right, -10);
    body->set_offset(Side::Bottom, -8);
    OceanHUDGlyph* pic = OceanUI::illustration(mode, r.tint, body, art);
    pic->set_custom_minimum_size({art, art});
    pic->set_v_size_flags(engine::ui::SizeShrinkCenter);
    if (!beside) pic->set_h_size_flags(engine::ui::SizeShrinkBegin);
    auto* text = body->add_child(std::make_unique<VBoxContainer>("ModeText"));
    text->set_h_size_flags(engine::ui::SizeExpandFill);
    text->set_v_size_flags(engine::ui::SizeShrinkCenter);
    text->add_theme_constant_override("separation", 4);
    Label* caption =
        _add_label(text, upper(mode) + "  /  " + r.title, _mode_compact ? 14 : 17, r.tint, LabelWrap::Words);
    caption->set_name("ModeCaption");
    _add_label(text, r.line, _mode_compact ? 12 : 14, OceanUI::PAPER, LabelWrap::Words);
    Label* tag = OceanUI::badge(text, r.tag, r.tint);
    if (auto* holder = dynamic_cast<Control*>(tag->parent())) holder->set_h_size_flags(engine::ui::SizeShrinkBegin);
    // Must run after the picture, labels and badge have been added, as it only reaches the
    // children present at this moment.
    ignore_mouse(body);
    _request_buttons.push_back(b);
    if (!first) first = b;
  }
  _add_label(_content,
             _mode_compact ? "Shared starter loadouts \xC2\xB7 solo training stays solo."
                           : "Shared starter loadouts keep room hunts fair. Solo training stays in solo hunts.",
             13, OceanUI::MUTED, LabelWrap::Words);
  // Rebuilds caused by a resize pass false, so that changing the window size does not pull the
  // focus onto the first card.
  if (take_focus && first && is_open()) first->grab_focus();
  _apply_busy();
}

void TavrikLobbyPanel::_on_window_resized() {
  _size_card();
  if (_stage != "choose" || _mode_layout_queued || !tree()) return;
  const engine::Vec2 view = _view();
  // Only crossing a threshold matters. Other size changes need no new page, as _size_card has
  // already fitted the card.
  if ((view.x < COMPACT_WIDTH) == _mode_compact && (view.y < SHORT_HEIGHT) == _mode_short_view) return;
  _mode_layout_queued = true;
  // Resizing can send many signals in a row, and _mode_layout_queued folds them into one rebuild.
  // Stage and busy state are tested again inside, because either may have changed before the
  // deferred call runs.
  tree()->call_deferred(this, [this] {
    _mode_layout_queued = false;
    if (_stage == "choose" && !_busy()) _build_choose(false);
  });
}

void TavrikLobbyPanel::select_mode(const std::string& value) {
  // Values other than the two known modes are dropped, as are clicks without a session or during a
  // running request. From here on _mode is one of the two.
  if ((value != "pve" && value != "pvp") || !session || session->active()) return;
  _mode = value;
  if (auto* game = dynamic_cast<TavrikLobbySession*>(session)) game->set_mode(value);
  _last_error.clear();
  // Drops the list fetched earlier, so the browse page opens without old rows and is filled when
  // the answer to _refresh_list arrives.
  _rooms = Json::array();
  _build_browse();
  _refresh_list();
}

// ---------------------------------------------------------------------------------
// the public hunts

void TavrikLobbyPanel::_build_browse() {
  _clear_content();
  _stage = "browse";
  _title->set_text(upper(_mode) + " HUNTS");
  _back->show();
  _close->set_text("Close");
  if (_mode == "pvp")
    _add_label(_content, "Other sharks can attack you \xC2\xB7 Grow and survive", 15, OceanUI::GOLD, LabelWrap::Words);
  else _add_label(_content, "Hunt together \xC2\xB7 No player damage", 15, OceanUI::TEAL, LabelWrap::Words);

  auto* actions = _content->add_child(std::make_unique<engine::ui::FlowContainer>("HuntActions"));
  actions->add_theme_constant_override("h_separation", 8);
  actions->add_theme_constant_override("v_separation", 6);
  Button* create = _panel_button(
      "Create hunt",
      [this] {
        if (!session) return;
        _last_error.clear();
        // The box is read at the moment of the click: ticked creates a "code" lobby, otherwise a
        // "public" one. The null test covers a page that has since been cleared.
        session->create_lobby(private_room && private_room->is_pressed() ? "code" : "public");
      },
      actions);
  create->set_name("CreateHunt");
  auto check = std::make_unique<engine::ui::CheckBox>("Invite only", "InviteOnly");
  check->set_tooltip_text("Only people with the room code can join");
  check->set_custom_minimum_size({0, 42});
  check->add_theme_font_size_override("font_size", 15);
  private_room = actions->add_child(std::move(check));
  _refresh = _panel_button(
      "Refresh", [this] { _refresh_list(); }, actions);
  _refresh->set_name("RefreshHunts");

  auto* join_row = _content->add_child(std::make_unique<HBoxContainer>("JoinRow"));
  join_row->add_theme_constant_override("separation", 8);
  auto field = std::make_unique<engine::ui::LineEdit>("RoomCode");
  field->set_placeholder("Friend\xE2\x80\x99s room code");
  field->set_max_length(16);
  field->set_custom_minimum_size({120, 42});
  field->set_h_size_flags(engine::ui::SizeExpandFill);
  code = join_row->add_child(std::move(field));
  code->text_submitted.connect(this, [this](const std::string& t) { _join(t); });
  Button* join = _panel_button(
      "Join hunt",
      [this] {
        if (code) _join(code->text());
      },
      join_row);
  join->set_name("JoinHunt");
  _request_buttons.push_back(create);
  _request_buttons.push_back(_refresh);
  _request_buttons.push_back(join);

  // The code remembered by _build_room is offered again only under the mode it was played in. A
  // pvp room is not offered on the pve page.
  if (!_last_code.empty() && _last_room_mode == _mode) {
    // The button captures its own copy, so its action keeps matching its caption even if
    // _last_code changes later.
    const std::string last = _last_code;
    Button* rejoin = _panel_button(
        "Rejoin " + last, [this, last] { _join(last); }, _content);
    rejoin->set_name("Rejoin");
    rejoin->set_h_size_flags(engine::ui::SizeShrinkBegin);
    _request_buttons.push_back(rejoin);
  }

  OceanUI::section_heading("globe", "PUBLIC HUNTS", _content);
  auto list = std::make_unique<VBoxContainer>("PublicHunts");
  list->add_theme_constant_override("separation", 6);
  list->set_h_size_flags(engine::ui::SizeExpandFill);
  room_list = _content->add_child(std::move(list));
  _fill_list();
  // The control that had the focus may have gone with the old page, so it is given a new place
  // here for keyboard and pad players.
  if (is_open() && _refresh) _refresh->grab_focus();
  _apply_busy();
}

void TavrikLobbyPanel::_refresh_list() {
  if (!session || session->active()) return;
  _last_error.clear();
  status_label->set_text(format("Finding %s hunts\xE2\x80\xA6", upper(_mode).c_str()));
  session->list_lobbies();
  // Needed after the text is set, as _apply_busy is what shows the status label once it is no
  // longer empty.
  _apply_busy();
}

void TavrikLobbyPanel::_join(const std::string& room_code) {
  if (!session || session->active()) return;
  _last_error.clear();
  // _build_room can change _mode without telling the session, so the mode is handed over again
  // before each join.
  if (auto* game = dynamic_cast<TavrikLobbySession*>(session)) game->set_mode(_mode);
  session->join_lobby(room_code);
}

void TavrikLobbyPanel::_fill_list() {
  if (!room_list) return;
  while (room_list->child_count() > 0) {
    auto* old = room_list->child(0);
    // The row has to leave both lists before it is freed, or _apply_busy would use a dead pointer.
    // For the "no hunts" label the cast gives null, which matches nothing in the lists.
    std::erase(_request_buttons, dynamic_cast<Button*>(old));
    std::erase(_full_rows, dynamic_cast<Button*>(old));
    old->queue_free();
  }
  int shown = 0;
  for (const Json& row : _rooms) {
    if (!row.is_object()) continue;
    // Rows of the other mode are skipped even if the session delivers them, as are rows without a
    // room code, since there would be nothing to join with.
    if (mode_of(row) != _mode) continue;
    const std::string room_code = text_of(row, "room_code");
    if (room_code.empty()) continue;
    std::string host;
    // The name is looked for in three steps: the player whose role is "host", then the row's
    // host_name, then a fixed text, so a row never shows an empty title.
    if (const Json* players = engine::find_key(row, "players"); players && players->is_array())
      for (const Json& p : *players)
        if (text_of(p, "role") == "host") host = text_of(p, "name");
    if (host.empty()) host = text_of(row, "host_name");
    if (host.empty()) host = "Coastal hunt";
    const int64_t count = count_of(row, "player_count", 0);
    const int64_t capacity = count_of(row, "max_players", 4);
    // With both counts missing this compares 0 with 4 and the room counts as open. 4 of 4 is full,
    // and so is a record with more players than places.
    const bool full = count >= capacity;

    Button* b = OceanUI::action_button(
        "crew", "", [this, room_code] { _join(room_code); }, room_list);
    b->set_name("Room_" + room_code);
    b->set_custom_minimum_size({0, 66});
    b->set_tooltip_text(upper(_mode) + SEP + "Code " + room_code + SEP + "Join the ongoing hunt");
    auto* lines = b->add_child(std::make_unique<VBoxContainer>("RoomLines"));
    lines->set_anchors_and_offsets_full_rect();
    lines->set_offset(Side::Left, 49);
    lines->set_offset(Side::Right, -12);
    lines->set_offset(Side::Top, 9);
    lines->set_offset(Side::Bottom, -9);
    lines->add_theme_constant_override("separation", 2);
    Label* name = _add_label(lines, host, 15, OceanUI::PAPER);
    name->set_ellipsis(true);
    name->set_name("RoomHost");
    Label* line = _add_label(lines,
                             format("%lld / %lld hunters \xC2\xB7 %s", (long long)count, (long long)capacity,
                                    full ? "FULL" : "JOIN ONGOING HUNT"),
                             13, full ? OceanUI::MUTED : OceanUI::TEAL);
    line->set_ellipsis(true);
    line->set_name("RoomLine");
    ignore_mouse(lines);
    _request_buttons.push_back(b);
    // The row is only noted here and not yet disabled. Callers of _fill_list must run _apply_busy
    // afterwards, as both of them do.
    if (full) _full_rows.push_back(b);
    ++shown;
  }
  if (shown == 0) {
    Label* none = _add_label(
        room_list,
        format("No public %s hunts found. Create one or use a friend\xE2\x80\x99s code.", upper(_mode).c_str()), 14,
        OceanUI::MUTED, LabelWrap::Words);
    none->set_name("NoHunts");
  }
}

// ---------------------------------------------------------------------------------
// the room view

void TavrikLobbyPanel::_build_room() {
  if (!session) return;
  const Json lobby = session->current_lobby;
  _clear_content();
  _stage = "room";
  _mode = mode_of(lobby);
  // Code and mode are remembered beyond the life of this page, because the browse page uses them
  // for its "Rejoin" button once the room is gone.
  _last_code = text_of(lobby, "room_code");
  _last_room_mode = _mode;
  _back->hide();
  _close->set_text("Close");
  room_label = _add_label(_content, "ROOM " + _last_code, 23, OceanUI::PAPER);
  room_label->set_name("RoomLabel");
  _add_label(_content,
             _mode == "pvp" ? "Player damage is on. Protect your fresh spawn and grow."
                            : "Explore together. Player damage is off.",
             14, _mode == "pvp" ? OceanUI::GOLD : OceanUI::TEAL, LabelWrap::Words);
  _members = _add_label(_content, std::string("Connecting hunters") + ELLIPSIS, 13, OceanUI::MUTED);
  _members->set_name("HuntersLine");
  auto slots = std::make_unique<engine::ui::GridContainer>("HunterSlots");
  slots->set_columns(2);
  slots->add_theme_constant_override("h_separation", 8);
  slots->add_theme_constant_override("v_separation", 8);
  slots->set_h_size_flags(engine::ui::SizeExpandFill);
  _member_slots = _content->add_child(std::move(slots));

  auto* row = _content->add_child(std::make_unique<engine::ui::FlowContainer>("RoomActions"));
  row->add_theme_constant_override("h_separation", 8);
  row->add_theme_constant_override("v_separation", 6);
  _continue = _panel_button(
      "Continue hunt", [this] { hide_panel(); }, row);
  _continue->set_name("ContinueHunt");
  Button* copy = _panel_button(
      "Copy room code",
      [this] {
        if (_last_code.empty()) return;
        engine::OS::get().set_clipboard(_last_code);
        status_label->set_text(CODE_COPIED);
        _apply_busy();
      },
      row);
  copy->set_name("CopyRoomCode");
  _host_note =
      _add_label(_content, "As host, leaving ends this hunt for everyone.", 13, OceanUI::GOLD, LabelWrap::Words);
  _host_note->set_name("HostNote");
  _leave_button = _panel_button(
      "Leave hunt", [this] { leaving.emit(); }, _content);
  _leave_button->set_name("LeaveHunt");
  _leave_button->set_h_size_flags(engine::ui::SizeShrinkBegin);
  refresh_members();
  _apply_busy();
}

void TavrikLobbyPanel::refresh_members() {
  if (!_members || !_member_slots || !session) return;
  const Json& lobby = session->current_lobby;
  // The live room is found through the parent node. Under any other parent the cast gives null,
  // and the page falls back to the lobby record and shows "CONNECTING".
  auto* room = dynamic_cast<OrvaneRoomSession*>(parent());
  const bool live = room && room->is_active();
  // An active room knows who is really connected, so its list is preferred. Until then the lobby
  // record's players are shown, and a missing or unusable list counts as empty.
  Json members =
      live ? room->get_players() : (lobby.is_object() ? lobby.value("players", Json::array()) : Json::array());
  if (!members.is_array()) members = Json::array();
  bool host = false;
  if (live) host = room->is_host();
  else if (const Json* h = engine::find_key(lobby, "is_host"); h && h->is_boolean()) host = h->get<bool>();
  // The limit of 32 keeps a huge max_players from creating as many boxes: 1000 becomes 32, and a
  // missing value becomes 4.
  const int64_t capacity = std::min<int64_t>(count_of(lobby, "max_players", 4), 32);
  const std::string own = room ? room->local_player_id() : std::string();

  _members->set_text(format("%d / %lld HUNTERS  \xC2\xB7  %s", int(members.size()), (long long)capacity,
                            live ? "CONNECTED" : "CONNECTING"));
  while (_member_slots->child_count() > 0) _member_slots->child(0)->queue_free();
  // Two hunters in a room for four give four boxes, the last two empty. If more hunters are
  // present than the capacity says, each still gets a box: six of four gives six.
  const size_t slots = std::max(members.size(), size_t(std::max<int64_t>(capacity, 0)));
  for (size_t i = 0; i < slots; ++i) {
    const bool taken = i < members.size() && members[i].is_object();
    auto* box = _member_slots->add_child(std::make_unique<engine::ui::PanelContainer>("HunterSlot"));
    box->add_theme_stylebox_override("panel", OceanUI::card(Color(0.04f, 0.14f, 0.2f, 0.9f), 8));
    box->set_h_size_flags(engine::ui::SizeExpandFill);
    auto* line = box->add_child(std::make_unique<HBoxContainer>("SlotRow"));
    line->add_theme_constant_override("separation", 8);
    OceanHUDGlyph* g =
        OceanUI::glyph(taken ? "shark" : "crew", taken ? OceanUI::TEAL : OceanUI::MUTED.darkened(0.35f), line);
    g->set_custom_minimum_size({24, 24});
    g->set_v_size_flags(engine::ui::SizeShrinkCenter);
    auto* text = line->add_child(std::make_unique<VBoxContainer>("SlotText"));
    text->set_h_size_flags(engine::ui::SizeExpandFill);
    text->add_theme_constant_override("separation", 0);
    if (taken) {
      const Json& m = members[i];
      std::string name = text_of(m, "name");
      if (name.empty()) name = "Hunter";
      Label* n = _add_label(text, name, 15, OceanUI::PAPER);
      n->set_ellipsis(true);
      n->set_tooltip_text(name);
      n->set_name("SlotName");
      std::string who;
      const Json* id = engine::find_key(m, "id");
      // Ids may arrive as text or as whole numbers. A number is turned into its digits, 7 into
      // "7", so that it can be compared with local_player_id.
      std::string id_text =
          id && id->is_string() ? id->get<std::string>() : (id && id->is_number_integer() ? id->dump() : "");
      // The own row is tested first, so a host sees "YOU" on it and not "HOST". An empty own id is
      // ruled out, as it would otherwise match hunters without an id.
      if (!own.empty() && id_text == own) who = "YOU \xC2\xB7 ";
      else if (text_of(m, "role") == "host") who = "HOST \xC2\xB7 ";
      Label* s = _add_label(text, who + (live ? "SWIMMING" : "JOINING"), 10, OceanUI::TEAL);
      s->set_name("SlotLine");
    } else {
      Label* n = _add_label(text, "Open water", 15, OceanUI::MUTED.darkened(0.35f));
      n->set_name("SlotName");
      Label* s = _add_label(text, "WAITING FOR HUNTER", 10, OceanUI::MUTED.darkened(0.35f));
      s->set_name("SlotLine");
    }
  }
  if (_continue) {
    // The player cannot go back to the hunt before the room is active. refresh_members has to run
    // again after the connection is made to release the button; _on_status does so.
    _continue->set_disabled(!live);
    _continue->set_text(live ? "Continue hunt" : std::string("Connecting") + ELLIPSIS);
  }
  if (_host_note) _host_note->set_visible(host);
  if (_leave_button) _leave_button->set_text(host ? "End hunt for everyone" : "Leave hunt");
  _title->set_text(upper(_mode) + SEP + (live ? "LIVE HUNT" : "JOINING HUNT"));
}

// ---------------------------------------------------------------------------------
// the lobby session's signals

void TavrikLobbyPanel::_on_lobbies(const Json& lobbies) {
  _rooms = lobbies.is_array() ? lobbies : Json::array();
  // On other pages the list is only stored, and the next _build_browse shows it through
  // _fill_list.
  if (_stage == "browse") _fill_list();
  _apply_busy();
}

void TavrikLobbyPanel::_on_lobby(const Json& lobby) {
  if (lobby.is_object() && !lobby.empty()) {
    // _build_room reads session->current_lobby and not the argument, so the session must have
    // stored the lobby before it sends this signal.
    _build_room();
    toggle->set_text(upper(mode_of(lobby)));
  } else {
    toggle->set_text("Online");
    // Only the room page loses its meaning when the lobby ends. A player on the choose or browse
    // page stays where they are.
    if (_stage == "room") _build_browse();
  }
  _apply_busy();
}

void TavrikLobbyPanel::_on_status(const std::string& text) {
  status_label->set_text(text);
  // A failure by the session's own account of it, whatever its words: the
  // website's sentences and the time-out name no common keyword.
  if (session && session->is_failure_report()) {
    _last_error = text;
    auto* game = dynamic_cast<TavrikLobbySession*>(session);
    // A passive account notice only goes into the toggle's tooltip, so it does not cover a running
    // hunt. Other failures open the overlay, so that the player sees the message.
    if (game && game->is_passive_account_notice()) toggle->set_tooltip_text(text);
    else _open_overlay();
  }
  // A status message can go along with a change in the connection, so the slots are redrawn too.
  // Away from the room page this returns at once, because _members is null.
  refresh_members();
  _apply_busy();
}

// ---------------------------------------------------------------------------------
// the busy state and the card's size

void TavrikLobbyPanel::_apply_busy() {
  // configure may call this before the controls exist. The state is not lost, as the first page
  // built calls it again.
  if (!_built) return;
  const bool busy = _busy();
  const bool held = session && !session->current_lobby.empty();
  status_label->set_visible(!status_label->text().empty());
  for (Button* b : _request_buttons) b->set_disabled(busy);
  // Has to come after the loop above, which enables every request button when nothing is running.
  // In the other order full rooms would become clickable.
  for (Button* b : _full_rows) b->set_disabled(true);
  _back->set_disabled(busy);
  // The condition matches _close_with_cancel, so the caption tells what the button will do: it
  // reads "Cancel connection" exactly when a click would cancel the request.
  if (busy && !held) _close->set_text("Cancel connection");
  else _close->set_text(_stage == "choose" ? "Return to shore" : "Close");
  if (private_room) private_room->set_disabled(busy);
  if (code) code->set_editable(!busy);
  OrvaneAccountClient* account = session ? session->account : nullptr;
  const bool pairing = account && !account->pair_code.empty();
  // The link and copy buttons make sense only while a pairing code exists. "Link account" follows
  // its own rule and stays until the account is linked, also when there is no account client.
  _open_link->set_visible(pairing);
  _copy_link->set_visible(pairing);
  _account_button->set_visible(!account || !account->is_linked());
  _account_button->set_disabled(busy);
  _size_card();
}

void TavrikLobbyPanel::_size_card() {
  // Resize and size signals can come in before the card is complete, so nothing is measured until
  // all three controls exist.
  if (!_card || !_content || !status_label) return;
  const engine::Vec2 view = _view();
  // Leaves a margin around the card in small views: 320 by 480 allows at most 296 by 398. The
  // outer limit of zero keeps a tiny view from giving a negative size.
  const double w = std::max(0.0, std::min(CARD_MAX_WIDTH, view.x - 24.0));
  const double h = std::max(0.0, std::min(CARD_MAX_HEIGHT, view.y - 82.0));
  // The content is narrower than the card to leave room for its padding: a card of 296 gives 234.
  // Below a card width of 242 the floor of 180 takes over, so wrapped text keeps a usable line
  // length.
  const double inner = std::max(180.0, w - 62.0);
  _content->set_custom_minimum_size({inner, 0});
  status_label->set_custom_minimum_size({std::max(180.0, w - 52.0), 0});
  _card->set_custom_minimum_size({w, h});
  _card->set_size({w, h});
  // Centres the card across the view and in the height left under TOP_BAND. When the card is
  // taller than that space, the limit of zero keeps its top at the band instead of above it.
  _card->set_position({(view.x - w) / 2.0, TOP_BAND + std::max(0.0, (view.y - TOP_BAND - h) / 2.0)});
}

}  // namespace tavrik
