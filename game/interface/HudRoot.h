#pragma once
// The full-window root of the in-hunt HUD: lets every pointer event through
// to the hunt and, on each layout pass of the window (a resize, or a request
// coalesced to the end of the frame), has the HUD place its cards.
#include "engine/ui/Control.h"

namespace tavrik {

class VoyageHUD;

class HudRoot : public engine::ui::Control {
 public:
  explicit HudRoot(VoyageHUD* hud);
  void _layout_children() override;
  // Set when the HUD is going away: layout passes then do nothing more.
  void detach() { hud_ = nullptr; }

 private:
  VoyageHUD* hud_;
};

}  // namespace tavrik
