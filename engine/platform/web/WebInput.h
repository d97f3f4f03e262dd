#pragma once
// Turns the page's html5 events into engine input events, as the desktop back
// end does with SDL's: physical keys (KeyboardEvent.code), typed text, mouse
// on the canvas, touch, and the first gamepad with the standard mapping.
// Positions are CSS pixels from the canvas's top-left corner, the window
// coordinates of the browser build. Events queue up between frames and are
// taken by the loop at the start of the next one.
//
// The page only tells the pad's state when asked, so while a pad is in use it
// is asked between frames too (every PAD_SAMPLE_MS): a button tapped for less
// than a frame, which a slow frame would otherwise never see, is still
// pressed for the game, and its release waits until one frame has taken the
// press, so that the game's per-frame reads of the held buttons see it.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/InputEvent.h"

namespace engine {

class WebInput {
 public:
  WebInput() = default;
  ~WebInput();
  WebInput(const WebInput&) = delete;
  WebInput& operator=(const WebInput&) = delete;

  // Listens on the window (keys) and on the canvas (mouse, wheel, touch).
  void attach(const std::string& canvas_selector);
  void detach();
  // Moves the queued events into out; samples the gamepads first.
  void take(std::vector<InputEvent>& out);

  static constexpr double PAD_SAMPLE_MS = 8.0;

  // ---- called by the html5 callbacks (public for them only)
  std::vector<InputEvent> queue;
  std::map<long, int32_t> fingers;  // touch identifier -> index
  std::map<long, Vec2> finger_at;   // last position per identifier
  int32_t touch_index(long identifier, bool create);
  double last_press_ms[10] = {};
  Vec2 last_press_at[10];

 private:
  static void sample_between_frames(void* self);
  void sample_pad();
  void set_sampling(bool on);
  bool attached_ = false;
  std::string canvas_;
  long pad_index_ = -1;
  long sample_timer_ = 0;
  bool pad_buttons_[17] = {};  // as last reported to the game
  bool pad_fresh_[17] = {};    // a press reported since the last take()
  double pad_axes_[6] = {};
};

}  // namespace engine
