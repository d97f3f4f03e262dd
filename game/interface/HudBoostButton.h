#pragma once
// The HUD's hold-to-boost button. It reports its hold through `hold_changed`
// and never presses anything by itself. A hold belongs to the pointer that
// began it: the mouse (released by the left button coming up anywhere, which
// the window's pointer capture delivers here, or by `poll_mouse` once the
// button is known to be up) or one finger (released only by that finger
// coming up or being cancelled; other fingers are ignored while it holds).
// `release` ends any hold (focus loss, a dialog opening).
#include <cstdint>

#include "engine/ui/Button.h"

namespace tavrik {

class HudBoostButton : public engine::ui::Button {
 public:
  enum class Source { None, Mouse, Finger };

  HudBoostButton();

  bool held() const { return source_ != Source::None; }
  Source source() const { return source_; }
  int32_t finger() const { return finger_; }
  // Whether the left mouse button was down at the last mouse event seen.
  bool mouse_left_down() const { return mouse_down_; }

  // Ends a mouse hold whose button is no longer down (the per-frame check).
  void poll_mouse();
  // Ends whatever hold there is.
  void release();

  void gui_input(const engine::InputEvent& event) override;

  engine::Signal<bool> hold_changed;

 private:
  void begin(Source source, int32_t finger);
  Source source_ = Source::None;
  int32_t finger_ = -1;
  bool mouse_down_ = false;
};

}  // namespace tavrik
