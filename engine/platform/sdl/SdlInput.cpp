/*
 * Translates one SDL event at a time into engine events appended to the caller's list; input with
 * no engine equivalent is dropped. translate() does the dispatch and leans on small lookup
 * functions that turn SDL codes into engine enums. Two pieces of state outlast a call: the one
 * open controller, known by its instance id, and a map from SDL finger ids to small touch indices.
 * A controller must have been opened, by open_first_pad() or a device-added event, before its
 * buttons and axes get through. Likewise a finger must go down before its motion or release is
 * reported.
 */
#include "engine/platform/sdl/SdlInput.h"

namespace engine {

Key key_from_scancode(SDL_Scancode code) {
  // SDL numbers A to Z in a row, so the offset from A carries over as long as Key::A to Key::Z are
  // also consecutive and in order. SDL_SCANCODE_C is A + 2 and becomes Key::A + 2.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    return static_cast<Key>(static_cast<int32_t>(Key::A) + (code - SDL_SCANCODE_A));
  }
  // SDL places 0 after 9, so only 1 to 9 can be shifted as a range; 0 has its own case in the
  // switch.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return static_cast<Key>(static_cast<int32_t>(Key::Num1) + (code - SDL_SCANCODE_1));
  }
  // F13 and up do not follow F12 in SDL's numbering; they end as Key::Unknown.
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    return static_cast<Key>(static_cast<int32_t>(Key::F1) + (code - SDL_SCANCODE_F1));
  }
  switch (code) {
    case SDL_SCANCODE_0:
      return Key::Num0;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_RETURN:
      return Key::Enter;
    case SDL_SCANCODE_KP_ENTER:
      return Key::KpEnter;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_DELETE:
      return Key::Delete;
    case SDL_SCANCODE_INSERT:
      return Key::Insert;
    case SDL_SCANCODE_LEFT:
      return Key::Left;
    case SDL_SCANCODE_RIGHT:
      return Key::Right;
    case SDL_SCANCODE_UP:
      return Key::Up;
    case SDL_SCANCODE_DOWN:
      return Key::Down;
    case SDL_SCANCODE_HOME:
      return Key::Home;
    case SDL_SCANCODE_END:
      return Key::End;
    case SDL_SCANCODE_PAGEUP:
      return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
      return Key::PageDown;
    // Left and right modifiers share one key, so the resulting event does not tell which side was
    // used.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
      return Key::Shift;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return Key::Ctrl;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return Key::Alt;
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
      return Key::Meta;
    case SDL_SCANCODE_MINUS:
      return Key::Minus;
    case SDL_SCANCODE_EQUALS:
      return Key::Equal;
    case SDL_SCANCODE_COMMA:
      return Key::Comma;
    case SDL_SCANCODE_PERIOD:
      return Key::Period;
    case SDL_SCANCODE_SLASH:
      return Key::Slash;
    case SDL_SCANCODE_BACKSLASH:
      return Key::Backslash;
    case SDL_SCANCODE_SEMICOLON:
      return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE:
      return Key::Apostrophe;
    case SDL_SCANCODE_GRAVE:
      return Key::Grave;
    case SDL_SCANCODE_LEFTBRACKET:
      return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET:
      return Key::RightBracket;
    default:
      return Key::Unknown;
  }
}

// Each KMOD mask tested here covers the left and right bits together, so either side sets the one
// engine flag. Lock keys such as Caps Lock are ignored.
uint32_t modifiers_from_sdl(uint16_t mod) {
  uint32_t out = ModNone;
  if (mod & KMOD_SHIFT) out |= ModShift;
  if (mod & KMOD_CTRL) out |= ModCtrl;
  if (mod & KMOD_ALT) out |= ModAlt;
  if (mod & KMOD_GUI) out |= ModMeta;
  return out;
}

namespace {

MouseButton mouse_button(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case SDL_BUTTON_X1:
      return MouseButton::Extra1;
    case SDL_BUTTON_X2:
      return MouseButton::Extra2;
    default:
      return MouseButton::None;
  }
}

// A button's engine bit is its MouseButton value minus one, so these five values must be at least
// 1. The bits are rebuilt one by one because SDL has its own order: left, middle, right.
uint32_t button_mask(uint32_t sdl_state) {
  uint32_t out = 0;
  if (sdl_state & SDL_BUTTON_LMASK) out |= 1u << (static_cast<int>(MouseButton::Left) - 1);
  if (sdl_state & SDL_BUTTON_RMASK) out |= 1u << (static_cast<int>(MouseButton::Right) - 1);
  if (sdl_state & SDL_BUTTON_MMASK) out |= 1u << (static_cast<int>(MouseButton::Middle) - 1);
  if (sdl_state & SDL_BUTTON_X1MASK) out |= 1u << (static_cast<int>(MouseButton::Extra1) - 1);
  if (sdl_state & SDL_BUTTON_X2MASK) out |= 1u << (static_cast<int>(MouseButton::Extra2) - 1);
  return out;
}

// Buttons outside this list give Invalid, which translate() drops.
PadButton pad_button(uint8_t b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return PadButton::Guide;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return PadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::DpadRight;
    default:
      return PadButton::Invalid;
  }
}

// SDL reports the triggers as axes, not buttons, so they come through here along with the sticks.
PadAxis pad_axis(uint8_t a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return PadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return PadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return PadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return PadAxis::TriggerLeft;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return PadAxis::TriggerRight;
    default:
      return PadAxis::Invalid;
  }
}

}  // namespace

SdlInput::~SdlInput() { close_pad(); }

// Does no harm when no pad is open. Clearing both fields together keeps the rule that pad_id_ is
// only meaningful while pad_ is set.
void SdlInput::close_pad() {
  if (pad_) SDL_GameControllerClose(pad_);
  pad_ = nullptr;
  pad_id_ = -1;
}

// Does nothing while a pad is open, so it can run at start and again on every device-added event
// without reporting a second connection.
void SdlInput::open_first_pad(std::vector<InputEvent>& out) {
  if (pad_) return;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i)) continue;
    // A controller that fails to open is passed over and the next one is tried.
    if (SDL_GameController* pad = SDL_GameControllerOpen(i)) {
      pad_ = pad;
      // The loop index is only a place in SDL's current device list. Button, axis and removal
      // events carry the instance id, so that is what has to be kept for comparing.
      pad_id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
      out.push_back(PadConnectionEvent{0, true});
      return;
    }
  }
}

// Gives a known finger its index, or with create set, a new finger the lowest free one. With 0, 1
// and 2 held, lifting 1 makes the next new finger 1, while 0 and 2 keep theirs. An unknown finger
// without create gives -1.
int32_t SdlInput::touch_index(SDL_FingerID finger, bool create) {
  auto it = fingers_.find(finger);
  if (it != fingers_.end()) return it->second;
  if (!create) return -1;
  // The lowest index not held by another finger.
  auto taken = [this](int32_t i) {
    for (const auto& [id, held] : fingers_) {
      if (held == i) return true;
    }
    return false;
  };
  // The search must end: n held fingers cannot fill all the indices from 0 to n.
  int32_t index = 0;
  while (taken(index)) ++index;
  fingers_[finger] = index;
  return index;
}

void SdlInput::translate(const SDL_Event& e, int window_w, int window_h, std::vector<InputEvent>& out) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyEvent k;
      k.key = key_from_scancode(e.key.keysym.scancode);
      k.pressed = e.type == SDL_KEYDOWN;
      k.echo = e.key.repeat != 0;
      k.modifiers = modifiers_from_sdl(e.key.keysym.mod);
      // A key the engine does not know is dropped here, but text it types still arrives through
      // SDL_TEXTINPUT.
      if (k.key != Key::Unknown) out.push_back(k);
      break;
    }
    case SDL_TEXTINPUT:
      out.push_back(TextInputEvent{std::string(e.text.text)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touch arrives as touch
      MouseButtonEvent m;
      m.button = mouse_button(e.button.button);
      m.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      // SDL counts quick clicks in a row, so a third press, with clicks at 3, is marked as a
      // double click too. A release never is.
      m.double_click = m.pressed && e.button.clicks >= 2;
      m.position = {static_cast<double>(e.button.x), static_cast<double>(e.button.y)};
      // SDL's button event has no modifier field, so the current keyboard state is asked for
      // instead.
      m.modifiers = modifiers_from_sdl(static_cast<uint16_t>(SDL_GetModState()));
      if (m.button != MouseButton::None) out.push_back(m);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      MouseMotionEvent m;
      m.position = {static_cast<double>(e.motion.x), static_cast<double>(e.motion.y)};
      m.relative = {static_cast<double>(e.motion.xrel), static_cast<double>(e.motion.yrel)};
      m.button_mask = button_mask(e.motion.state);
      out.push_back(m);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      MouseWheelEvent w;
      int x = 0, y = 0;
      // The position is where SDL last saw the cursor when this event is translated, not one
      // stored with the wheel event.
      SDL_GetMouseState(&x, &y);
      w.position = {static_cast<double>(x), static_cast<double>(y)};
      // A flipped wheel (natural scrolling) reports opposite signs; multiplying by -1 undoes it,
      // so 1.5 becomes -1.5.
      const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
      w.delta = {e.wheel.preciseX * flip, e.wheel.preciseY * flip};
      out.push_back(w);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP: {
      const bool down = e.type == SDL_FINGERDOWN;
      // Only a press may create an index. The release of a finger that was never seen going down
      // gets -1 and is dropped.
      const int32_t index = touch_index(e.tfinger.fingerId, down);
      if (index < 0) break;
      TouchEvent t;
      t.index = index;
      t.pressed = down;
      // SDL's 0 to 1 range is scaled to the window: x = 0.25 in a window 800 wide gives 200.
      t.position = {e.tfinger.x * static_cast<float>(window_w), e.tfinger.y * static_cast<float>(window_h)};
      // The index was copied above, so the release still carries it while the next new finger may
      // already reuse it.
      if (!down) fingers_.erase(e.tfinger.fingerId);
      out.push_back(t);
      break;
    }
    case SDL_FINGERMOTION: {
      const int32_t index = touch_index(e.tfinger.fingerId, false);
      if (index < 0) break;
      TouchDragEvent d;
      d.index = index;
      d.position = {e.tfinger.x * static_cast<float>(window_w), e.tfinger.y * static_cast<float>(window_h)};
      d.relative = {e.tfinger.dx * static_cast<float>(window_w), e.tfinger.dy * static_cast<float>(window_h)};
      out.push_back(d);
      break;
    }
    // The event's own device is not looked at: the scan starts from the front of the list and
    // stops at once if a pad is already open.
    case SDL_CONTROLLERDEVICEADDED:
      open_first_pad(out);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      // Removal carries an instance id, so unplugging a controller that is not in use changes
      // nothing.
      if (pad_ && e.cdevice.which == pad_id_) {
        // The old pad must be closed first, or open_first_pad() would return early. The disconnect
        // is queued before any connect, so the game sees the two in order.
        close_pad();
        out.push_back(PadConnectionEvent{0, false});
        open_first_pad(out);
      }
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      if (!pad_ || e.cbutton.which != pad_id_) break;
      PadButtonEvent b;
      b.device = 0;
      b.button = pad_button(e.cbutton.button);
      b.pressed = e.type == SDL_CONTROLLERBUTTONDOWN;
      if (b.button != PadButton::Invalid) out.push_back(b);
      break;
    }
    case SDL_CONTROLLERAXISMOTION: {
      if (!pad_ || e.caxis.which != pad_id_) break;
      PadAxisEvent a;
      a.device = 0;
      a.axis = pad_axis(e.caxis.axis);
      // SDL's range is -32768 to 32767, so the lowest value comes out just below -1 and needs the
      // clamp.
      double v = e.caxis.value / 32767.0;
      if (v < -1.0) v = -1.0;
      if (v > 1.0) v = 1.0;
      a.value = v;
      if (a.axis != PadAxis::Invalid) out.push_back(a);
      break;
    }
    default:
      break;
  }
}

}  // namespace engine
