#pragma once
// The physical key of a page's KeyboardEvent.code, as the desktop back end
// maps SDL's scancodes: letters, digits, F1 to F12, the named keys, and both
// sides of each modifier to one key. Plain C++, so the desktop tests check it.
#include <string_view>
#include <utility>

#include "engine/input/InputEvent.h"

namespace engine {

// Key::Unknown for any code the engine has no key for.
inline Key key_from_web_code(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<Key>(static_cast<int32_t>(Key::A) + (code[3] - 'A'));
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<Key>(static_cast<int32_t>(Key::Num0) + (code[5] - '0'));
  if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
    int n = 0;
    for (char c : code.substr(1)) {
      if (c < '0' || c > '9') return Key::Unknown;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 12) return static_cast<Key>(static_cast<int32_t>(Key::F1) + (n - 1));
    return Key::Unknown;
  }
  static const std::pair<std::string_view, Key> named[] = {
      {"Space", Key::Space},
      {"Enter", Key::Enter},
      {"NumpadEnter", Key::KpEnter},
      {"Escape", Key::Escape},
      {"Tab", Key::Tab},
      {"Backspace", Key::Backspace},
      {"Delete", Key::Delete},
      {"Insert", Key::Insert},
      {"ArrowLeft", Key::Left},
      {"ArrowRight", Key::Right},
      {"ArrowUp", Key::Up},
      {"ArrowDown", Key::Down},
      {"Home", Key::Home},
      {"End", Key::End},
      {"PageUp", Key::PageUp},
      {"PageDown", Key::PageDown},
      {"ShiftLeft", Key::Shift},
      {"ShiftRight", Key::Shift},
      {"ControlLeft", Key::Ctrl},
      {"ControlRight", Key::Ctrl},
      {"AltLeft", Key::Alt},
      {"AltRight", Key::Alt},
      {"MetaLeft", Key::Meta},
      {"MetaRight", Key::Meta},
      {"OSLeft", Key::Meta},
      {"OSRight", Key::Meta},
      {"Minus", Key::Minus},
      {"Equal", Key::Equal},
      {"Comma", Key::Comma},
      {"Period", Key::Period},
      {"Slash", Key::Slash},
      {"Backslash", Key::Backslash},
      {"Semicolon", Key::Semicolon},
      {"Quote", Key::Apostrophe},
      {"Backquote", Key::Grave},
      {"BracketLeft", Key::LeftBracket},
      {"BracketRight", Key::RightBracket},
  };
  for (const auto& [name, key] : named) {
    if (code == name) return key;
  }
  return Key::Unknown;
}

}  // namespace engine
