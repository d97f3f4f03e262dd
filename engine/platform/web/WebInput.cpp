/*
 * Collects browser input through html5 callbacks and by polling the gamepad, and hands it over
 * once a frame. attach() registers the callbacks with this object as their user pointer; each one
 * translates its event and pushes it to the shared queue, and its return value says whether the
 * browser's default action is suppressed. Gamepad state is compared with what was last reported,
 * so only changes are queued, both from take() and from a timer that runs while a pad is in use.
 * take() samples once more, then empties the queue into the caller's list. detach() must run
 * before the object goes away, which the destructor sees to.
 */
#include "engine/platform/web/WebInput.h"

#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstring>

#include "engine/data/Text.h"
#include "engine/platform/web/WebKeys.h"

namespace engine {

namespace {

// Both limits are inclusive; the distance is in the CSS pixels of the mouse position.
constexpr double DOUBLE_CLICK_MS = 500.0;
constexpr double DOUBLE_CLICK_DISTANCE = 5.0;

uint32_t modifiers(EM_BOOL shift, EM_BOOL ctrl, EM_BOOL alt, EM_BOOL meta) {
  uint32_t out = ModNone;
  if (shift) out |= ModShift;
  if (ctrl) out |= ModCtrl;
  if (alt) out |= ModAlt;
  if (meta) out |= ModMeta;
  return out;
}

// MouseEvent.button: 0 main, 1 middle, 2 secondary, 3 back, 4 forward.
MouseButton mouse_button(unsigned short b) {
  switch (b) {
    case 0:
      return MouseButton::Left;
    case 1:
      return MouseButton::Middle;
    case 2:
      return MouseButton::Right;
    case 3:
      return MouseButton::Extra1;
    case 4:
      return MouseButton::Extra2;
    default:
      return MouseButton::None;
  }
}

// MouseEvent.buttons: bit 0 main, 1 secondary, 2 middle, 3 back, 4 forward.
uint32_t button_mask(unsigned short buttons) {
  // The page's order here differs from that of MouseEvent.button: secondary is bit 1 and middle
  // bit 2. A value of 3 therefore means Left and Right are held, and each gets the bit of its
  // MouseButton value minus one.
  uint32_t out = 0;
  if (buttons & 1) out |= 1u << (static_cast<int>(MouseButton::Left) - 1);
  if (buttons & 2) out |= 1u << (static_cast<int>(MouseButton::Right) - 1);
  if (buttons & 4) out |= 1u << (static_cast<int>(MouseButton::Middle) - 1);
  if (buttons & 8) out |= 1u << (static_cast<int>(MouseButton::Extra1) - 1);
  if (buttons & 16) out |= 1u << (static_cast<int>(MouseButton::Extra2) - 1);
  return out;
}

// The standard gamepad mapping's button order.
constexpr PadButton STANDARD_BUTTONS[17] = {
    PadButton::A,
    PadButton::B,
    PadButton::X,
    PadButton::Y,
    PadButton::LeftShoulder,
    PadButton::RightShoulder,
    PadButton::Invalid,
    PadButton::Invalid,
    PadButton::Back,
    PadButton::Start,
    PadButton::LeftStick,
    PadButton::RightStick,
    PadButton::DpadUp,
    PadButton::DpadDown,
    PadButton::DpadLeft,
    PadButton::DpadRight,
    PadButton::Guide,
};

// Limits v to lo..1, with lo at -1 for sticks and 0 for triggers. NaN and infinity become 0, which
// also matters to sample_pad(): NaN never equals itself, so it would look like a change at every
// sample.
double clamp_unit(double v, double lo) {
  if (!std::isfinite(v)) return 0.0;
  if (v < lo) return lo;
  if (v > 1.0) return 1.0;
  return v;
}

// Keys the browser keeps for itself: reload, full screen, developer tools,
// and every shortcut with Ctrl or Meta held.
bool browser_keeps(const EmscriptenKeyboardEvent* e, Key key) {
  // This decides only who handles the key afterwards; on_key() has queued the key event for the
  // game by then.
  if (e->ctrlKey || e->metaKey) return true;
  return key == Key::F5 || key == Key::F11 || key == Key::F12;
}

// One keydown can queue two events: the physical key from code, then the text from key. They are
// judged separately, so a key the engine does not know can still type a character.
EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* user) {
  auto* in = static_cast<WebInput*>(user);
  const Key key = key_from_web_code(e->code);
  const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
  if (key != Key::Unknown) {
    KeyEvent k;
    k.key = key;
    k.pressed = down;
    k.echo = e->repeat != 0;
    k.modifiers = modifiers(e->shiftKey, e->ctrlKey, e->altKey, e->metaKey);
    in->queue.push_back(k);
  }
  // KeyboardEvent.key is the typed character when it is one code point;
  // otherwise a name such as "Shift" or "ArrowLeft".
  if (down && !e->ctrlKey && !e->metaKey) {
    // Repeats of a held key pass through here as well, so holding a letter keeps typing it.
    const std::string typed(e->key);
    // Control characters are kept out. The cast matters where char is signed: the first UTF-8 byte
    // of "é" is 0xC3, which would be negative and fail the test against 0x20.
    if (!typed.empty() && text::length(typed) == 1 && static_cast<unsigned char>(typed[0]) >= 0x20 && typed[0] != 0x7F)
      in->queue.push_back(TextInputEvent{typed});
  }
  // Taken keys do not scroll the page or reach the browser's own shortcuts.
  return key != Key::Unknown && !browser_keeps(e, key) ? EM_TRUE : EM_FALSE;
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* user) {
  auto* in = static_cast<WebInput*>(user);
  const Vec2 at{static_cast<double>(e->targetX), static_cast<double>(e->targetY)};
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    MouseMotionEvent m;
    m.position = at;
    m.relative = {static_cast<double>(e->movementX), static_cast<double>(e->movementY)};
    m.button_mask = button_mask(e->buttons);
    in->queue.push_back(m);
    return EM_TRUE;
  }
  MouseButtonEvent m;
  m.button = mouse_button(e->button);
  // A button the engine does not know is left to the browser.
  if (m.button == MouseButton::None) return EM_FALSE;
  m.pressed = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
  m.position = at;
  m.modifiers = modifiers(e->shiftKey, e->ctrlKey, e->altKey, e->metaKey);
  const int slot = static_cast<int>(m.button);
  // The bounds match the ten entries of last_press_ms and last_press_at. Each button has its own
  // slot, so a left press followed by a right one is no double click.
  if (m.pressed && slot >= 0 && slot < 10) {
    const double now = emscripten_get_now();
    const Vec2 d{at.x - in->last_press_at[slot].x, at.y - in->last_press_at[slot].y};
    // Presses on one spot at 1000, 1300 and 1500 ms: the second is 300 ms after the first, so it
    // is a double click and stores 0. The third then measures 1500 ms and counts as single.
    m.double_click =
        now - in->last_press_ms[slot] <= DOUBLE_CLICK_MS && std::sqrt(d.x * d.x + d.y * d.y) <= DOUBLE_CLICK_DISTANCE;
    // A third quick press starts a new pair.
    in->last_press_ms[slot] = m.double_click ? 0.0 : now;
    in->last_press_at[slot] = at;
  }
  in->queue.push_back(m);
  return EM_TRUE;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void* user) {
  auto* in = static_cast<WebInput*>(user);
  // One notch is about 100 pixels, 3 lines or one page; the engine counts
  // notches, +y away from the user (the page's deltaY is +down).
  double per_notch = 100.0;
  if (e->deltaMode == DOM_DELTA_LINE) per_notch = 3.0;
  if (e->deltaMode == DOM_DELTA_PAGE) per_notch = 1.0;
  MouseWheelEvent w;
  w.position = {static_cast<double>(e->mouse.targetX), static_cast<double>(e->mouse.targetY)};
  // Only y changes sign: 200 pixels down gives -2 notches, and -3 lines gives +1.
  w.delta = {e->deltaX / per_notch, -e->deltaY / per_notch};
  // A broken delta is not queued, but the event is still claimed so that the page does not scroll.
  if (!std::isfinite(w.delta.x) || !std::isfinite(w.delta.y)) return EM_TRUE;
  in->queue.push_back(w);
  return EM_TRUE;
}

EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* user) {
  auto* in = static_cast<WebInput*>(user);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& p = e->touches[i];
    // The list also holds fingers that merely rest on the screen. Without this test, a second
    // finger going down would report the first one as pressed again.
    if (!p.isChanged) continue;
    const Vec2 at{static_cast<double>(p.targetX), static_cast<double>(p.targetY)};
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      TouchEvent t;
      t.index = in->touch_index(p.identifier, true);
      t.pressed = true;
      t.position = at;
      in->finger_at[p.identifier] = at;
      in->queue.push_back(t);
    } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
      const int32_t index = in->touch_index(p.identifier, false);
      if (index < 0) continue;
      TouchDragEvent d;
      d.index = index;
      d.position = at;
      // Touch points carry no movement of their own, so it is taken from the stored position,
      // which must be read before it is overwritten. From (100, 50) to (104, 47) gives (4, -3).
      const Vec2 from = in->finger_at[p.identifier];
      d.relative = {at.x - from.x, at.y - from.y};
      in->finger_at[p.identifier] = at;
      in->queue.push_back(d);
    } else {
      // Both touchend and touchcancel land here, so a touch the browser cancels is released like
      // any other.
      const int32_t index = in->touch_index(p.identifier, false);
      if (index < 0) continue;
      TouchEvent t;
      t.index = index;
      t.pressed = false;
      t.position = at;
      // Both maps drop the identifier together, which frees the index for the next finger; index
      // itself was copied above.
      in->fingers.erase(p.identifier);
      in->finger_at.erase(p.identifier);
      in->queue.push_back(t);
    }
  }
  // No emulated mouse events follow: touch arrives as touch only.
  return EM_TRUE;
}

}  // namespace

WebInput::~WebInput() { detach(); }

// Browser identifiers can be any number, so fingers get the lowest free index instead. With 0 and
// 1 held, lifting 0 makes the next finger 0 again.
int32_t WebInput::touch_index(long identifier, bool create) {
  auto it = fingers.find(identifier);
  if (it != fingers.end()) return it->second;
  if (!create) return -1;
  auto taken = [this](int32_t i) {
    for (const auto& [id, held] : fingers) {
      if (held == i) return true;
    }
    return false;
  };
  int32_t index = 0;
  while (taken(index)) ++index;
  fingers[identifier] = index;
  return index;
}

void WebInput::attach(const std::string& canvas_selector) {
  if (attached_) return;
  attached_ = true;
  // A copy is kept because detach() must name the same canvas to remove the callbacks.
  canvas_ = canvas_selector;
  const char* canvas = canvas_.c_str();
  // Keys are heard on the window, so the canvas does not need the keyboard focus.
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &on_key);
  emscripten_set_mousedown_callback(canvas, this, EM_TRUE, &on_mouse);
  emscripten_set_mouseup_callback(canvas, this, EM_TRUE, &on_mouse);
  emscripten_set_mousemove_callback(canvas, this, EM_TRUE, &on_mouse);
  emscripten_set_wheel_callback(canvas, this, EM_TRUE, &on_wheel);
  emscripten_set_touchstart_callback(canvas, this, EM_TRUE, &on_touch);
  emscripten_set_touchmove_callback(canvas, this, EM_TRUE, &on_touch);
  emscripten_set_touchend_callback(canvas, this, EM_TRUE, &on_touch);
  emscripten_set_touchcancel_callback(canvas, this, EM_TRUE, &on_touch);
}

void WebInput::detach() {
  if (!attached_) return;
  attached_ = false;
  // The timer holds a pointer to this object, so it must stop as well. Switching off does not
  // depend on attached_, which is already false here.
  set_sampling(false);
  const char* canvas = canvas_.c_str();
  // Registering a null callback removes the earlier one. Events already queued stay until take().
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_wheel_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchstart_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(canvas, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(canvas, nullptr, EM_TRUE, nullptr);
}

void WebInput::sample_between_frames(void* self) { static_cast<WebInput*>(self)->sample_pad(); }

void WebInput::set_sampling(bool on) {
  // A timer id of 0 means none is running, so repeated calls do not start a second one. After
  // detach() none can start.
  if (on && sample_timer_ == 0 && attached_) {
    sample_timer_ = emscripten_set_interval(&WebInput::sample_between_frames, PAD_SAMPLE_MS, this);
  } else if (!on && sample_timer_ != 0) {
    emscripten_clear_interval(sample_timer_);
    sample_timer_ = 0;
  }
}

void WebInput::sample_pad() {
  // Emscripten answers the count and status calls below from this snapshot, so it has to be taken
  // first.
  if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
  const int count = emscripten_get_num_gamepads();
  EmscriptenGamepadEvent state;
  // The pad in use went away: report it, then look for another.
  if (pad_index_ >= 0) {
    if (emscripten_get_gamepad_status(int(pad_index_), &state) != EMSCRIPTEN_RESULT_SUCCESS || !state.connected ||
        std::strcmp(state.mapping, "standard") != 0) {
      // With the index back at -1 the search below runs in the same call, so another pad can take
      // over at once, its connect queued after this disconnect.
      pad_index_ = -1;
      set_sampling(false);
      queue.push_back(PadConnectionEvent{0, false});
    }
  }
  if (pad_index_ < 0) {
    for (int i = 0; i < count; ++i) {
      if (emscripten_get_gamepad_status(i, &state) != EMSCRIPTEN_RESULT_SUCCESS) continue;
      // Only pads the browser maps to the standard layout are game pads.
      if (!state.connected || std::strcmp(state.mapping, "standard") != 0) continue;
      pad_index_ = i;
      // Starting from all released and centred means that a button already held when the pad is
      // picked up is reported as a press.
      for (bool& b : pad_buttons_) b = false;
      for (bool& b : pad_fresh_) b = false;
      for (double& a : pad_axes_) a = 0.0;
      queue.push_back(PadConnectionEvent{0, true});
      set_sampling(true);
      break;
    }
    if (pad_index_ < 0) return;
    if (emscripten_get_gamepad_status(int(pad_index_), &state) != EMSCRIPTEN_RESULT_SUCCESS) return;
  }
  // Buttons past the 17 of the standard table are ignored.
  const int buttons = state.numButtons < 17 ? state.numButtons : 17;
  for (int b = 0; b < buttons; ++b) {
    // Entries 6 and 7 are the triggers, which are reported as axes further down.
    if (STANDARD_BUTTONS[b] == PadButton::Invalid) continue;
    const bool down = state.digitalButton[b] != 0;
    if (down == pad_buttons_[b]) continue;
    // A press no frame has taken yet stays down until one has.
    if (!down && pad_fresh_[b]) continue;
    // A tap between two frames: the press is queued and marked fresh, the release is skipped while
    // the mark stands, and the first sample after take() clears the mark queues it, provided the
    // button is still up.
    pad_buttons_[b] = down;
    pad_fresh_[b] = down;
    queue.push_back(PadButtonEvent{0, STANDARD_BUTTONS[b], down});
  }
  double values[6] = {0, 0, 0, 0, 0, 0};
  for (int a = 0; a < 4 && a < state.numAxes; ++a) values[a] = clamp_unit(state.axis[a], -1.0);
  // Both trigger entries must exist before they are read; otherwise the triggers stay at 0, as do
  // stick axes the pad lacks.
  if (state.numButtons > 7) {
    values[4] = clamp_unit(state.analogButton[6], 0.0);
    values[5] = clamp_unit(state.analogButton[7], 0.0);
  }
  static constexpr PadAxis AXES[6] = {PadAxis::LeftX,  PadAxis::LeftY,       PadAxis::RightX,
                                      PadAxis::RightY, PadAxis::TriggerLeft, PadAxis::TriggerRight};
  for (int a = 0; a < 6; ++a) {
    if (values[a] == pad_axes_[a]) continue;
    pad_axes_[a] = values[a];
    queue.push_back(PadAxisEvent{0, AXES[a], values[a]});
  }
}

void WebInput::take(std::vector<InputEvent>& out) {
  // Sampling before the queue is emptied lets this frame have the newest pad state.
  sample_pad();
  for (InputEvent& e : queue) out.push_back(std::move(e));
  queue.clear();
  // This frame has the presses: a release seen from now on goes out.
  for (bool& b : pad_fresh_) b = false;
}

}  // namespace engine
