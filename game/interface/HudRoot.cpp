/*
 * Runs the base layout pass first, then has the HUD place its cards, until `detach` clears the
 * pointer.
 */
#include "game/interface/HudRoot.h"

#include "game/interface/VoyageHUD.h"

namespace tavrik {

HudRoot::HudRoot(VoyageHUD* hud) : Control("VoyageHUDRoot"), hud_(hud) {
  set_mouse_filter(engine::ui::MouseFilter::Ignore);
  set_anchors_and_offsets_full_rect();
}

void HudRoot::_layout_children() {
  Control::_layout_children();
  if (hud_) hud_->_layout();
}

}  // namespace tavrik
