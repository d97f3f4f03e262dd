#pragma once
// Turns SDL events into engine input events: physical keys (scancodes),
// text, mouse, touch, and the first connected gamepad.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/input/InputEvent.h"

namespace engine {

Key key_from_scancode(SDL_Scancode code);
uint32_t modifiers_from_sdl(uint16_t mod);

class SdlInput {
 public:
  SdlInput() = default;
  ~SdlInput();
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // Appends the input events for one SDL event. window_w/h (window
  // coordinates) scale touch positions, which SDL gives from 0 to 1.
  // Gamepad hot-plug events open and close the first controller.
  void translate(const SDL_Event& event, int window_w, int window_h, std::vector<InputEvent>& out);
  // Opens the first controller already plugged in (at start).
  void open_first_pad(std::vector<InputEvent>& out);
  void close_pad();

 private:
  int32_t touch_index(SDL_FingerID finger, bool create);

  SDL_GameController* pad_ = nullptr;
  SDL_JoystickID pad_id_ = -1;
  std::map<SDL_FingerID, int32_t> fingers_;
};

}  // namespace engine
