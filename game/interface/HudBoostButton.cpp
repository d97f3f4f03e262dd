/*
 * Tracks one hold at a time and turns pointer events into `hold_changed` signals. Presses reach
 * `begin` through `gui_input`; button-up events and `poll_mouse` both end in `release`.
 */
#include "game/interface/HudBoostButton.h"

namespace tavrik {

using engine::MouseButton;

HudBoostButton::HudBoostButton() : Button("", "BoostButton") {
  set_focus_mode(engine::ui::FocusMode::None);
  // The pressed look follows the hold; toggle mode only lends its state.
  set_toggle_mode(true);
}

void HudBoostButton::begin(Source source, int32_t finger) {
  // The first pointer keeps the hold; a second press changes nothing until it ends.
  if (held()) return;
  // State is set before the signal goes out, so a handler reading `held` sees the new value.
  source_ = source;
  finger_ = finger;
  set_pressed_no_signal(true);
  hold_changed.emit(true);
}

void HudBoostButton::release() {
  if (!held()) return;
  source_ = Source::None;
  finger_ = -1;
  set_pressed_no_signal(false);
  hold_changed.emit(false);
}

void HudBoostButton::poll_mouse() {
  if (source_ == Source::Mouse && !mouse_down_) release();
}

void HudBoostButton::gui_input(const engine::InputEvent& event) {
  if (const auto* b = event.as<engine::MouseButtonEvent>()) {
    if (b->button != MouseButton::Left) return;
    accept_event();
    mouse_down_ = b->pressed;
    if (b->pressed) {
      // Disabling blocks new holds only; a release still ends one already running.
      if (!is_disabled()) begin(Source::Mouse, -1);
    } else if (source_ == Source::Mouse) {
      release();
    }
    return;
  }
  if (const auto* m = event.as<engine::MouseMotionEvent>()) {
    accept_event();
    // Motion only records the button state; a mouse hold whose button is up ends at the next
    // `poll_mouse`.
    mouse_down_ = (m->button_mask & 1u) != 0;
    return;
  }
  if (const auto* t = event.as<engine::TouchEvent>()) {
    accept_event();
    if (t->pressed) {
      if (!is_disabled()) begin(Source::Finger, t->index);
    } else if (source_ == Source::Finger && t->index == finger_) {
      release();
    }
    return;
  }
}

}  // namespace tavrik
