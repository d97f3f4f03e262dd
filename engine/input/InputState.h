#pragma once
// What is held right now, built from the input events a node receives: keys
// by physical position, the left mouse button, and the first connected
// gamepad's buttons and axes. Fed one event at a time by its owner; reading
// it never allocates.
#include <array>
#include <cstdint>

#include "engine/input/InputEvent.h"

namespace engine {

class InputState {
 public:
  static constexpr int MAX_PADS = 8;

  // Takes in one event (any kind; the ones it does not track are ignored).
  void feed(const InputEvent& event);
  // Forgets everything held (focus lost: the releases will not arrive).
  void release_all();

  bool key_held(Key key) const;
  bool mouse_held(MouseButton button) const;

  // The first connected pad: the lowest device number seen connected (or
  // sending input) and not disconnected since; -1 for none.
  int first_pad() const;
  bool pad_connected() const { return first_pad() >= 0; }
  bool pad_button(PadButton button) const;
  double pad_axis(PadAxis axis) const;

 private:
  struct Pad {
    bool connected = false;
    uint32_t buttons = 0;
    std::array<double, 6> axes{};
  };
  static constexpr int KEY_COUNT = 128;
  std::array<bool, KEY_COUNT> keys_{};
  uint32_t mouse_ = 0;
  std::array<Pad, MAX_PADS> pads_{};
};

}  // namespace engine
