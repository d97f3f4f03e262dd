// The cloud-save client's status button, its one dialog, the ownership pause
// and the dialog's actions.
#include <string>

#include "engine/core/SceneTree.h"
#include "engine/data/Json.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/Control.h"
#include "engine/ui/Label.h"
#include "engine/ui/ModalDialog.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_cloud_save_client.h"
#include "sdk/orvane_cloud_save_client_parts.h"

using engine::Json;
using namespace orvane_cloud_save_parts;

namespace {

// The keys are the values that _choice can hold, and _show_dialog calls this only while a choice
// is open. A key without a branch yields an empty text, so a new choice needs its sentence here as
// well as its button rules in _show_dialog and _on_dialog_action.
const char* CHOICE_TEXT(const std::string& choice) {
  if (choice == "switch_cloud")
    return "This device contains another account's progress. Load this account's cloud save to continue. The "
           "device copy will be backed up separately.";
  if (choice == "switch_empty")
    return "This account has no cloud save yet. Start a fresh save for this account. The other account's device "
           "progress will be backed up separately.";
  if (choice == "switch_guest")
    return "You are signed out. Start a fresh guest save to play without changing the previous account's progress. "
           "Its device copy will be backed up separately.";
  if (choice == "claim_guest")
    return "This account has no cloud save yet. Keep this device's guest progress as your account save? A separate "
           "guest backup is kept first.";
  if (choice == "conflict")
    return "Your device and cloud contain different progress. Choose one complete save. Cloud ends the current run "
           "and reloads the game; Device replaces the cloud copy. Both copies are backed up first.";
  if (choice == "recover")
    return "The device save could not be read. You can load your cloud backup and reload the game. The original "
           "device files will be preserved first.";
  return "";
}

}  // namespace

// ---------------------------------------------------------------------------
// controls

void OrvaneCloudSaveClient::_build_controls() {
  using namespace engine::ui;
  auto layer = std::make_unique<CanvasLayer>(OVERLAY_LAYER, "CloudSaveLayer");
  // The ownership pause stops the scene tree, and the buttons that end that pause live under this
  // layer. It has to keep processing while the tree is paused, or the player could not get out.
  layer->set_process_mode(engine::ProcessMode::Always);
  _layer = add_child(std::move(layer));
  auto* holder = _layer->emplace_child<Control>("CloudSaveControls");
  holder->set_anchors_and_offsets_full_rect();
  // The holder spans the whole screen so that its children can anchor to the edges. Ignoring the
  // mouse lets clicks outside the button reach the game underneath.
  holder->set_mouse_filter(MouseFilter::Ignore);
  auto* button = holder->emplace_child<Button>("Cloud save", "CloudStatusButton");
  // A corner button over the game takes the pointer only: the arrows and the
  // stick steer the game, and landing the focus here would let the next
  // Space, Enter or A press it instead.
  button->set_focus_mode(engine::ui::FocusMode::Click);
  // Left and right are both tied to the right edge of the holder, so the offsets below set place
  // and size together: 154 wide and 38 high. On a holder 1280 wide the button runs from x = 1112
  // to x = 1266.
  button->set_anchor(Side::Left, 1.0);
  button->set_anchor(Side::Right, 1.0);
  button->set_anchor(Side::Top, 0.0);
  button->set_anchor(Side::Bottom, 0.0);
  button->set_offset(Side::Left, -168);
  button->set_offset(Side::Right, -14);
  button->set_offset(Side::Top, 12);
  button->set_offset(Side::Bottom, 50);
  button->add_theme_font_size_override("font_size", 16);
  button->set_tooltip_text(_status);
  button->pressed.connect(this, [this] { _show_dialog(); });
  _button = button;

  auto* dialog = holder->emplace_child<ModalDialog>("CloudSaveDialog");
  dialog->set_custom_minimum_size({520, 230});
  dialog->hide();
  dialog->closed.connect(this, [this] { _on_dialog_closed(); });
  auto* column = dialog->emplace_child<VBoxContainer>("CloudSaveColumn");
  column->emplace_child<Label>("Your saved progress", "CloudSaveTitle");
  _dialog_text = column->emplace_child<Label>("", "CloudSaveText");
  _dialog_text->set_autowrap(true);
  _dialog_text->set_custom_minimum_size({500, 0});
  _row = column->emplace_child<HBoxContainer>("CloudSaveActions");
  _dialog = dialog;
  // Every button is made once and later shown or hidden. The second argument is the key that
  // action_button looks up and that _on_dialog_action compares, so a changed key must change in
  // all those places.
  _add_action_button("Use cloud & reload", "cloud");
  _add_action_button("Keep this device save", "device");
  _add_action_button("Start a fresh save", "fresh");
  _add_action_button("Link ORVANE account", "link");
  _add_action_button("Open approval page", "approval");
  // "Close"/"Later" stands at the right end of the row.
  _add_action_button("Close", "later");
}

// The action key is copied into the press handler, which therefore does not depend on the caller's
// string. The button is also listed in _actions, where action_button finds it.
engine::ui::Button* OrvaneCloudSaveClient::_add_action_button(const std::string& label, const std::string& action) {
  auto* b = _row->emplace_child<engine::ui::Button>(label, "CloudAction_" + action);
  b->pressed.connect(this, [this, action] { _on_dialog_action(action); });
  _actions.emplace_back(action, b);
  // A button added after "later" would land to its right, so "later" is moved back to the last
  // place. While "later" does not exist yet the lookup gives null and nothing moves.
  if (auto* later = action_button("later"); later && action != "later") _row->move_child(later, -1);
  return b;
}

// Gives null for a key that has no button, so callers test the result before using it.
engine::ui::Button* OrvaneCloudSaveClient::action_button(const std::string& action) const {
  for (const auto& [a, b] : _actions)
    if (a == action) return b;
  return nullptr;
}

bool OrvaneCloudSaveClient::dialog_visible() const { return _dialog && _dialog->is_visible(); }

std::string OrvaneCloudSaveClient::dialog_text() const { return _dialog_text ? _dialog_text->text() : std::string(); }

// Stores the sentence, derives the short button label from its wording, then emits status_changed,
// also when no button has been built. Callers that open or clear a choice do so before calling,
// because the label depends on _choice and _owner as well.
void OrvaneCloudSaveClient::_set_status(const std::string& message) {
  _status = message;
  if (_button) {
    // The choice or the guest state gives the starting label, and a known phrase in the message
    // overrides it. The search is case-sensitive: "Connection timed out" gives "Cloud: offline",
    // while "account connection" in lower case matches nothing and keeps the starting label.
    std::string label = !_choice.empty() ? "Cloud: choose" : _owner == "guest" ? "Cloud: sign in" : "Cloud save";
    auto has = [&](const char* t) { return message.find(t) != std::string::npos; };
    if (has("up to date") || has("backed up")) label = "Cloud: saved";
    else if (has("unavailable") || has("Connection") || has("timed out")) label = "Cloud: offline";
    else if (has("backing up")) label = "Cloud: saving";
    _button->set_text(label);
    _button->set_tooltip_text(message);
  }
  status_changed.emit(message);
}

// Works out every button and the whole text afresh from the current state, then opens the dialog.
// _set_status does not rewrite the text of an open dialog, so a change of state shows there once
// this method runs again.
void OrvaneCloudSaveClient::_show_dialog() {
  if (!_dialog) return;
  OrvaneAccountClient* acct = _account();
  const bool linked = acct && acct->is_linked();
  auto show = [&](const char* action, bool on) {
    if (auto* b = action_button(action)) b->set_visible(on);
  };
  // Device progress may be kept only if it belongs to a guest or to the current owner. Otherwise
  // one account's files could be uploaded as another's. The "device" action repeats this test.
  const bool device_ok = (_disk_owner == "guest" || _disk_owner == _owner);
  show("cloud", files_count(_remote) > 0 && _choice != "switch_guest");
  show("device", (_choice == "conflict" || _choice == "claim_guest") && device_ok);
  show("fresh", _choice == "switch_empty" || _choice == "switch_guest");
  show("later", _later_allowed());
  if (auto* later = action_button("later")) later->set_text(_choice.empty() ? "Close" : "Later");
  show("link", !linked);
  // Searching from position 0 makes this a prefix test. The button appears only for an https
  // address, and the "approval" action checks the same again before opening it.
  show("approval", !linked && acct && acct->approval_url.rfind("https://", 0) == 0);
  _update_extra_buttons();
  std::string text = _choice.empty() ? _status + "." : CHOICE_TEXT(_choice);
  // A pairing code replaces the choice text, but only after the player pressed the link button,
  // which sets _link_requested.
  if (_link_requested && acct && !acct->pair_code.empty())
    text = "Approve account code " + acct->pair_code +
           " on the ORVANE website. Return here after approving to check your cloud save.";
  if (_ownership_pause) text += "\n\nPlay is paused until the correct save is loaded.";
  text += _extra_dialog_text();
  _dialog_text->set_text(text);
  _dialog->set_size({580, 260});
  _dialog->popup_centered();
}

void OrvaneCloudSaveClient::_close_dialog() {
  if (_dialog && _dialog->is_visible()) {
    _closing_by_code = true;
    _dialog->close();
    _closing_by_code = false;
  }
}

void OrvaneCloudSaveClient::_on_dialog_closed() {}

// The flag records that this client asked for the pause. It is set even without a tree, and a
// repeated call does nothing.
void OrvaneCloudSaveClient::_pause_for_ownership() {
  if (_ownership_pause) return;
  _ownership_pause = true;
  if (tree()) tree()->set_paused(true);
}

void OrvaneCloudSaveClient::_release_ownership_pause() {
  // Without this test, a release with no ownership pause in force would resume a game that
  // something else had paused.
  if (!_ownership_pause) return;
  _ownership_pause = false;
  if (tree()) tree()->set_paused(false);
}

// ---------------------------------------------------------------------------
// dialog actions

void OrvaneCloudSaveClient::_on_dialog_action(const std::string& action) {
  // The state may have moved on since the dialog was drawn, so the save actions below test their
  // conditions again instead of relying on which buttons were visible.
  OrvaneAccountClient* acct = _account();
  if (action == "link") {
    if (!acct) return;
    _link_requested = true;
    acct->begin_pairing();
    _set_status("Account link: checking the website");
  } else if (action == "approval") {
    if (acct && acct->approval_url.rfind("https://", 0) == 0) acct->open_approval_page();
  } else if (action == "later") {
    _close_dialog();
    _on_dialog_closed();
  } else if (action == "cloud") {
    if (_validate_snapshot(_remote) && files_count(_remote) > 0) _restore_and_reload(_remote, _owner, _remote_revision);
  } else if (action == "fresh") {
    if (_choice == "switch_empty" || _choice == "switch_guest")
      _restore_and_reload(_empty_snapshot(), _owner, _remote_revision);
  } else if (action == "device") {
    // The order from here on matters: both copies are preserved first, then the device files
    // change owner, and only then does the sync state change. An early return leaves _choice and
    // any pause in place, so the player can choose again.
    if (!(_disk_owner == "guest" || _disk_owner == _owner)) return;
    if (_choice != "conflict" && _choice != "claim_guest") return;
    Json snap = _snapshot();
    if (snap.empty() || !_preserve_backup("device_choice", snap)) {
      _set_status("Could not preserve the device copy \xC2\xB7 no cloud changes made");
      return;
    }
    // Keeping an empty device save would replace the cloud copy with nothing.
    if (files_count(snap) == 0) {
      _set_status(ST_NO_DEVICE_SAVE);
      return;
    }
    if (files_count(_remote) > 0 && !_preserve_backup("cloud_choice", _remote)) {
      _set_status("Could not preserve the cloud copy \xC2\xB7 no cloud changes made");
      return;
    }
    if (!_set_disk_owner(_owner)) return;
    // The upload reports _revision as the revision it knows. Taking over the cloud's number marks
    // the replacement as deliberate: if the device knew 4 and the cloud is at 7, the upload says
    // 7.
    _revision = _remote_revision;
    // _upload returns at once unless the client is initialized, no choice is open and the disk
    // owner matches, so these assignments have to come before the call.
    _initialized = true;
    _choice.clear();
    _close_dialog();
    _release_ownership_pause();
    _upload(snap);
  }
}
