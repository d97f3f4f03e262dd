/*
 * Folds a stream of input events into a picture of what is held at this moment. feed() sorts each
 * event into the key table, the mouse bit mask or a pad slot, and release_all() clears them
 * without an event. Numbers made from enums and device indices are range-checked before they index
 * an array or shift a bit, so odd values are dropped on the way in and read as not held. The pad
 * reads go through first_pad(), so buttons and axes come from the same device.
 */
#include "engine/input/InputState.h"

#include <cmath>

namespace engine {

namespace {
bool pad_slot(int32_t device) { return device >= 0 && device < InputState::MAX_PADS; }
}  // namespace

void InputState::feed(const InputEvent& event) {
  if (const KeyEvent* k = event.as<KeyEvent>()) {
    const int index = int(k->key);
    if (index > 0 && index < KEY_COUNT) keys_[size_t(index)] = k->pressed;
  } else if (const MouseButtonEvent* m = event.as<MouseButtonEvent>()) {
    const int b = int(m->button);
    if (b >= 1 && b < 32) {
      if (m->pressed) mouse_ |= 1u << (b - 1);
      else mouse_ &= ~(1u << (b - 1));
    }
  } else if (const MouseMotionEvent* mm = event.as<MouseMotionEvent>()) {
    // The motion mask overwrites the left, right and middle bits, which corrects a missed press or
    // release; higher buttons such as Extra1 (8, bit 7) keep what the button events set.
    mouse_ = (mouse_ & ~0x7u) | (mm->button_mask & 0x7u);
  } else if (const PadConnectionEvent* c = event.as<PadConnectionEvent>()) {
    if (!pad_slot(c->device)) return;
    // A fresh Pad, so nothing held on an earlier device in this slot carries over.
    pads_[size_t(c->device)] = Pad{};
    pads_[size_t(c->device)].connected = c->connected;
  } else if (const PadButtonEvent* pb = event.as<PadButtonEvent>()) {
    if (!pad_slot(pb->device)) return;
    const int b = int(pb->button);
    if (b < 0 || b >= 32) return;
    Pad& pad = pads_[size_t(pb->device)];
    pad.connected = true;
    if (pb->pressed) pad.buttons |= 1u << b;
    else pad.buttons &= ~(1u << b);
  } else if (const PadAxisEvent* pa = event.as<PadAxisEvent>()) {
    if (!pad_slot(pa->device)) return;
    const int a = int(pa->axis);
    if (a < 0 || a >= 6) return;
    Pad& pad = pads_[size_t(pa->device)];
    pad.connected = true;
    // NaN would slip through both comparisons of the clamp below, so it becomes 0 first.
    const double v = std::isfinite(pa->value) ? pa->value : 0.0;
    pad.axes[size_t(a)] = v < -1.0 ? -1.0 : v > 1.0 ? 1.0 : v;
  }
}

void InputState::release_all() {
  keys_.fill(false);
  mouse_ = 0;
  // `connected` stays as it is: losing focus does not unplug a pad.
  for (Pad& pad : pads_) {
    pad.buttons = 0;
    pad.axes.fill(0.0);
  }
}

bool InputState::key_held(Key key) const {
  const int index = int(key);
  return index > 0 && index < KEY_COUNT && keys_[size_t(index)];
}

bool InputState::mouse_held(MouseButton button) const {
  const int b = int(button);
  return b >= 1 && b < 32 && (mouse_ & (1u << (b - 1))) != 0;
}

int InputState::first_pad() const {
  for (int i = 0; i < MAX_PADS; ++i) {
    if (pads_[size_t(i)].connected) return i;
  }
  return -1;
}

bool InputState::pad_button(PadButton button) const {
  const int pad = first_pad();
  const int b = int(button);
  return pad >= 0 && b >= 0 && b < 32 && (pads_[size_t(pad)].buttons & (1u << b)) != 0;
}

double InputState::pad_axis(PadAxis axis) const {
  const int pad = first_pad();
  const int a = int(axis);
  return pad >= 0 && a >= 0 && a < 6 ? pads_[size_t(pad)].axes[size_t(a)] : 0.0;
}

}  // namespace engine
