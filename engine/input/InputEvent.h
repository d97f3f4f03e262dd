#pragma once
// Input events as the scene tree delivers them, independent of the window
// back end (the desktop back end translates its events into these).
// Positions are window coordinates in pixels, as doubles.
#include <cstdint>
#include <string>
#include <variant>

#include "engine/data/Math.h"

namespace engine {

enum class Key : int32_t {
  Unknown = 0,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Num0,
  Num1,
  Num2,
  Num3,
  Num4,
  Num5,
  Num6,
  Num7,
  Num8,
  Num9,
  Space,
  Enter,
  Escape,
  Tab,
  Backspace,
  Delete,
  Insert,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Shift,
  Ctrl,
  Alt,
  Meta,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Minus,
  Equal,
  Comma,
  Period,
  Slash,
  Backslash,
  Semicolon,
  Apostrophe,
  Grave,
  LeftBracket,
  RightBracket,
  KpEnter,
};

// Modifier bits held during an event.
enum KeyModifier : uint32_t {
  ModNone = 0,
  ModShift = 1u << 0,
  ModCtrl = 1u << 1,
  ModAlt = 1u << 2,
  ModMeta = 1u << 3,
};

enum class MouseButton : int32_t {
  None = 0,
  Left = 1,
  Right = 2,
  Middle = 3,
  WheelUp = 4,
  WheelDown = 5,
  Extra1 = 8,
  Extra2 = 9
};

enum class PadButton : int32_t {
  Invalid = -1,
  A = 0,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
};

enum class PadAxis : int32_t { Invalid = -1, LeftX = 0, LeftY, RightX, RightY, TriggerLeft, TriggerRight };

struct KeyEvent {
  Key key = Key::Unknown;
  bool pressed = false;
  bool echo = false;  // a held key repeating
  uint32_t modifiers = ModNone;
};

// Text typed (UTF-8), for text fields.
struct TextInputEvent {
  std::string text;
};

struct MouseButtonEvent {
  MouseButton button = MouseButton::None;
  bool pressed = false;
  bool double_click = false;
  Vec2 position;
  uint32_t modifiers = ModNone;
};

struct MouseMotionEvent {
  Vec2 position;
  Vec2 relative;
  uint32_t button_mask = 0;  // bit (button - 1) set while held
};

struct MouseWheelEvent {
  Vec2 position;
  Vec2 delta;  // +y away from the user
};

struct TouchEvent {
  int32_t index = 0;  // finger
  bool pressed = false;
  Vec2 position;
};

struct TouchDragEvent {
  int32_t index = 0;
  Vec2 position;
  Vec2 relative;
};

struct PadButtonEvent {
  int32_t device = 0;
  PadButton button = PadButton::Invalid;
  bool pressed = false;
};

struct PadAxisEvent {
  int32_t device = 0;
  PadAxis axis = PadAxis::Invalid;
  double value = 0.0;  // -1..1 for sticks, 0..1 for triggers
};

struct PadConnectionEvent {
  int32_t device = 0;
  bool connected = false;
};

// The window's close button (or the system asking the program to quit).
struct CloseRequestEvent {};

struct InputEvent {
  using Data = std::variant<KeyEvent, TextInputEvent, MouseButtonEvent, MouseMotionEvent, MouseWheelEvent, TouchEvent,
                            TouchDragEvent, PadButtonEvent, PadAxisEvent, PadConnectionEvent, CloseRequestEvent>;
  Data data;

  InputEvent() : data(CloseRequestEvent{}) {}
  template <class T>
  InputEvent(T event) : data(std::move(event)) {}  // NOLINT: implicit on purpose

  template <class T>
  const T* as() const {
    return std::get_if<T>(&data);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(data);
  }
  bool is_key_pressed(Key key) const {
    const KeyEvent* k = as<KeyEvent>();
    return k && k->pressed && !k->echo && k->key == key;
  }
};

}  // namespace engine
