// The shell's dialogs: the quit dialog, the dialog frame and its messages, the new voyage, the help page.
#include "game/shell/Boot.h"

#include <algorithm>

#include "engine/os/OS.h"
#include "engine/ui/ColorRect.h"
#include "engine/ui/GridContainer.h"
#include "game/hunt/BeachGame.h"
#include "game/interface/DenCatalog.h"
#include "game/interface/OceanUI.h"
#include "game/model/VoyageSave.h"
#include "game/shell/BootParts.h"

namespace tavrik {

using boot_parts::add_label;
using boot_parts::coins_of;
using boot_parts::fmt;
using boot_parts::full_rect;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Color;
using engine::ui::Control;
using engine::ui::HBoxContainer;
using engine::ui::Label;
using engine::ui::VBoxContainer;

namespace {

constexpr const char* HELP_TITLE = "HUNTER\xE2\x80\x99S FIELD NOTES";

// One card of the help page: the icon and heading form its title, keys is the gold line under it,
// and body is the muted text below.
struct HelpCard {
  const char* icon;
  const char* heading;
  const char* keys;
  const char* body;
};

// The times and counts in these texts are plain words, not values read from the hunt, so a change
// to the rules has to be repeated here by hand.
constexpr HelpCard HELP_CARDS[] = {
    {"dive", "MOVE & BOOST", "WASD / arrows \xC2\xB7 left stick \xC2\xB7 click or drag",
     "Hold Shift, BOOST or the right trigger to surge; letting go recovers energy. Build speed and aim upward to "
     "breach."},
    {"bite", "FEED & GROW", "Auto bite \xC2\xB7 Space \xC2\xB7 controller A",
     "Eating smaller creatures refills hunger and grows your shark. Larger prey need more growth. Health recovery "
     "pauses for eight seconds after a hit."},
    {"stamina", "FEAST MODE", "Chain meals within five seconds",
     "Feeding fills the feast meter. Feast mode lasts eight seconds with free boosting, triple meal score and larger "
     "predators on the menu."},
    {"expedition", "EXPLORE THE COAST", "M \xC2\xB7 Coast map    /    G \xC2\xB7 Field guide",
     "Twelve regions hide guardian fights, Tidepearls and secret sites. Farther shores bring stronger threats, and "
     "breach training opens higher routes."},
    {"crew", "HUNT TOGETHER", "PvE cooperation \xC2\xB7 PvP rivalry",
     "Room hunts share a starter loadout, and the crew keeps swimming while menus are open. Each player earns their "
     "own marks without replacing their solo hunt."},
    {"settings", "KEEP YOUR PROGRESS", "Escape / Start \xC2\xB7 Pause",
     "Solo hunts, marks, upgrades and gameplay preferences sync with your account and keep an offline cache. Graphics "
     "preferences stay on this device."},
};

}  // namespace

// ---------------------------------------------------------------------------------
// window close

void Boot::_on_close_request() {
  // Closing saves first. With a hunt running, the program quits only if the save succeeds;
  // otherwise the player decides in the quit dialog. Without a hunt there is nothing to save and
  // it quits at once.
  engine::OS& os = engine::OS::get();
  // The request is answered here; a later close asks again.
  os.dismiss_close_request();
  if (BeachGame* g = game.get()) {
    if (!_save_game(*g)) {
      _show_quit_dialog();
      return;
    }
    // The progress has just been saved, so the hunt is marked inert before the program goes down,
    // as the other ways of ending a hunt do.
    g->initialized = false;
  }
  os.request_quit();
  if (tree()) tree()->quit();
}

void Boot::_show_quit_dialog() {
  // The dialog is built once and kept. Later requests skip to the sizing below and show the same
  // one again.
  if (!quit_dialog) {
    auto dialog = std::make_unique<engine::ui::ModalDialog>("QuitDialog");
    dialog->add_theme_stylebox_override("panel", OceanUI::card(OceanUI::DEEP, 20));
    auto* column = dialog->add_child(std::make_unique<VBoxContainer>("QuitColumn"));
    add_label(column, "This voyage could not be saved", 22, OceanUI::GOLD, LabelWrap::Words);
    Label* text = add_label(column,
                            "Closing now will lose progress since the last successful save. Stay in the water to "
                            "keep playing, or close without saving.",
                            15, OceanUI::MUTED, LabelWrap::Words);
    text->set_v_size_flags(engine::ui::SizeExpandFill);
    auto* row = column->add_child(std::make_unique<HBoxContainer>("QuitActions"));
    row->set_alignment(engine::ui::BoxContainer::Alignment::End);
    Button* confirm = OceanUI::button(
        "Close without saving",
        [this] {
          // No further save is tried here: the player has accepted the loss, and the hunt is made
          // inert before quitting.
          if (BeachGame* g = game.get()) g->initialized = false;
          engine::OS::get().request_quit();
          if (tree()) tree()->quit();
        },
        row);
    confirm->set_name("CloseWithoutSaving");
    Button* cancel = OceanUI::accent_button(
        "Keep playing",
        [this] {
          // The member is read at the press, not captured, because it is assigned only after this
          // button has been made.
          if (quit_dialog) quit_dialog->close();
        },
        row);
    cancel->set_name("KeepPlaying");
    // Layer 100 lies above the loading card's layer 30, so the question stays visible during a
    // load.
    auto layer = std::make_unique<engine::ui::CanvasLayer>(100, "QuitLayer");
    auto* added_layer = add_child(std::move(layer));
    quit_dialog = added_layer->add_child(std::move(dialog));
  }
  // A fixed-size dialog never grows past a small logical canvas.
  const Vec2 view = _viewport();
  // Each side is the smaller of its fixed size and the view less 16. A view 300 wide allows at
  // most 284, and one narrower than 16 gives 0, not a negative size.
  quit_dialog->set_custom_minimum_size({std::min(QUIT_DIALOG_WIDTH, std::max(0.0, view.x - 16.0)),
                                        std::min(QUIT_DIALOG_HEIGHT, std::max(0.0, view.y - 16.0))});
  quit_dialog->set_size(quit_dialog->custom_minimum_size());
  quit_dialog->popup_centered();
  // The focus starts on the choice that loses nothing, so an accept press made by reflex keeps the
  // voyage. It is set on each showing, not just the first.
  if (auto* keep = quit_dialog->find_child_as<Button>("KeepPlaying")) keep->grab_focus();
}

void Boot::input(const engine::InputEvent& event) {
  // With no dialog open the event is left alone for others to handle.
  if (!help) return;
  // Escape or the pad's B button counts, and only when pressed, so letting go of the button does
  // not dismiss a second dialog.
  const bool cancel = event.is_key_pressed(engine::Key::Escape) || [&] {
    const auto* pad = event.as<engine::PadButtonEvent>();
    return pad && pad->pressed && pad->button == engine::PadButton::B;
  }();
  if (!cancel) return;
  _dismiss_dialog();
  // Marked as handled so that the same press does not go on to act on whatever lies beneath the
  // dialog.
  if (tree()) tree()->set_input_as_handled();
}

// ---------------------------------------------------------------------------------
// the dialog frame

engine::ui::VBoxContainer* Boot::_message(const std::string& title, const std::string& text) {
  // One dialog is open at a time: the old one goes first, and the width and back action return to
  // their defaults. Callers that want others must set them after this call.
  _close_help();
  _modal_wide = false;
  _modal_back = nullptr;
  auto dialog = std::make_unique<Control>("ShoreDialog");
  full_rect(dialog.get());
  dialog->set_mouse_filter(engine::ui::MouseFilter::Pass);
  // The dialog hangs under the menu when there is one, and under the shell itself otherwise.
  help = menu ? menu->add_child(std::move(dialog)) : add_child(std::move(dialog));
  auto* shade =
      help->add_child(std::make_unique<engine::ui::ColorRect>(Color(0.005f, 0.02f, 0.04f, 0.9f), "DialogShade"));
  full_rect(shade);
  // The shade covers the whole view and stops the mouse, so nothing behind the dialog can be
  // clicked.
  shade->set_mouse_filter(engine::ui::MouseFilter::Stop);

  auto panel = std::make_unique<engine::ui::PanelContainer>("DialogCard");
  panel->add_theme_stylebox_override("panel", OceanUI::card(Color::hex(0x071c2a), 20));
  _modal_panel = help->add_child(std::move(panel));
  // When the content later needs more or less room, such as a failure text appearing, the panel
  // asks for a new layout by itself.
  _modal_panel->minimum_size_changed.connect(this, [this] { _schedule_layout(); });

  _modal_chrome = _modal_panel->add_child(std::make_unique<VBoxContainer>("DialogColumn"));
  _modal_chrome->add_theme_constant_override("separation", 12);
  auto* header = _modal_chrome->add_child(std::make_unique<HBoxContainer>("DialogHeader"));
  _modal_heading = add_label(header, title, 25, OceanUI::GOLD, LabelWrap::Words);
  _modal_heading->set_name("DialogHeading");
  _modal_heading->set_h_size_flags(engine::ui::SizeExpandFill);
  // The count is taken when the dialog is built and does not follow the profile afterwards; a page
  // that spends marks has to be rebuilt to show it.
  Label* marks = OceanUI::badge(header, fmt("%lld MARKS", coins_of(*profile)), OceanUI::GOLD);
  marks->set_name("DialogMarks");
  if (auto* box = dynamic_cast<Control*>(marks->parent())) box->set_v_size_flags(engine::ui::SizeShrinkCenter);
  Button* close = OceanUI::icon_button(
      "close", "Back", [this] { _dismiss_dialog(); }, header);
  close->set_name("CloseDialog");
  close->set_custom_minimum_size({44, 40});
  close->set_v_size_flags(engine::ui::SizeShrinkCenter);

  auto scroll = std::make_unique<engine::ui::ScrollContainer>("DialogScroll");
  // Moving the focus by keyboard or pad scrolls the focused control into view, so long pages can
  // be used without a mouse.
  scroll->set_follow_focus(true);
  // The scroll area takes the height left over, while the header and the return button sit outside
  // it and do not scroll away.
  scroll->set_v_size_flags(engine::ui::SizeExpandFill);
  _modal_scroll = _modal_chrome->add_child(std::move(scroll));
  _modal_body = _modal_scroll->add_child(std::make_unique<VBoxContainer>("DialogBody"));
  _modal_body->set_h_size_flags(engine::ui::SizeExpandFill);
  _modal_body->add_theme_constant_override("separation", 14);
  if (!text.empty()) add_label(_modal_body, text, 14, OceanUI::MUTED, LabelWrap::Words)->set_name("DialogText");
  _modal_return_button = OceanUI::action_button(
      "back", "RETURN TO SHORE", [this] { _dismiss_dialog(); }, _modal_chrome);
  _modal_return_button->set_name("DialogBack");
  _layout_ui();
  // A default focus, so the dialog can be used without a mouse from the start. Callers with a
  // better first choice move it after this returns.
  close->grab_focus();
  return _modal_body;
}

void Boot::_dismiss_dialog() {
  if (_modal_back) {
    // The action is copied because running it leads to _close_help, which clears _modal_back.
    // Called in place, it would destroy itself midway, along with the tab name that a purchase
    // dialog's action has captured and passes on by reference.
    std::function<void()> back = _modal_back;
    back();
  } else {
    _close_help();
  }
}

void Boot::_close_help() {
  // The member is cleared first, so a new dialog can be built at once. queue_free delays the
  // actual removal, which lets a handler of one of the dialog's own buttons finish.
  if (help) {
    Control* dialog = help;
    help = nullptr;
    dialog->queue_free();
  }
  // These point into the dialog that is about to be freed, so they must not outlive it. Code such
  // as _track_from_shore tests them for null.
  _modal_panel = nullptr;
  _modal_chrome = nullptr;
  _modal_body = nullptr;
  _modal_scroll = nullptr;
  _modal_return_button = nullptr;
  _modal_heading = nullptr;
  _modal_tabs = nullptr;
  _modal_sections = nullptr;
  _modal_back = nullptr;
}

void Boot::_confirm_new() {
  // With no voyage to lose there is nothing to ask, and the hunt starts straight away.
  if (!profile->has_voyage()) {
    _start(false);
    return;
  }
  VBoxContainer* body = _message("Start a new voyage?",
                                 "Your current hunt ends when the new coast opens. Banked Shore marks, contracts, "
                                 "upgrades and discoveries stay with your account. Your new selection and difficulty "
                                 "apply to the next hunt.");
  auto* row = body->add_child(std::make_unique<HBoxContainer>("NewVoyageActions"));
  Button* start = OceanUI::accent_button(
      "Start in the shallows", [this] { _start(false); }, row);
  start->set_name("StartFresh");
  start->set_h_size_flags(engine::ui::SizeExpandFill);
  Button* keep = OceanUI::button(
      "Keep my current voyage", [this] { _close_help(); }, row);
  keep->set_name("KeepVoyage");
  keep->set_h_size_flags(engine::ui::SizeExpandFill);
  // The focus goes to keeping the voyage, so ending the current hunt takes a deliberate move to
  // the other button.
  keep->grab_focus();
}

void Boot::_show_multiplayer() {
  _close_help();
  // Any open dialog is closed even if nothing follows: without a tree or the ports function there
  // is no room panel to show.
  if (!tree() || !room_session_ports) return;
  // Only the direct children of the root are searched, so the session node has to sit right under
  // it.
  engine::Node* session = tree()->root()->find_child(ROOM_SESSION, engine::ChildSearch::Children);
  if (!session) return;
  RoomSessionPorts ports = room_session_ports(*session);
  // The port may be unset, and calling an empty function would throw.
  if (ports.show_panel) ports.show_panel();
}

// ---------------------------------------------------------------------------------
// the help page

void Boot::_show_help() {
  _message(HELP_TITLE, "The essentials, one current at a time.");
  // Set after _message, which resets it, and before the page width is asked for. The back action
  // stays empty, so leaving this page closes the dialog, even when it was opened from the den's
  // settings.
  _modal_wide = true;
  engine::ui::GridContainer* grid = DenCatalog::grid(_modal_body, _page_width());
  for (const HelpCard& c : HELP_CARDS) {
    VBoxContainer* card = DenCatalog::card(grid, OceanUI::TEAL);
    OceanUI::section_heading(c.icon, c.heading, card);
    add_label(card, c.keys, 14, OceanUI::GOLD, LabelWrap::Words);
    add_label(card, c.body, 14, OceanUI::MUTED, LabelWrap::Words);
  }
  // The cards were added after _message did its own layout, so the page is laid out again.
  _layout_ui();
}

}  // namespace tavrik
