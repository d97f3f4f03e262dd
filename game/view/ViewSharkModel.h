#pragma once
// The animated shark as the view uses it for the hero and the reef-shark
// hunters: its per-frame animation can be stopped while the view's actors
// are paused, and a hunter remembers which fish it showed last.
#include <cstdint>

#include "game/art/ProductionShark3D.h"

namespace tavrik {

class ViewSharkModel final : public ProductionShark3D {
 public:
  ViewSharkModel() { set_name("ViewShark"); }

  // False: the frame step does not run (clocks and pose hold still).
  bool animating = true;
  // The fish this hunter model showed last (none: has_fish false).
  int64_t fish_id = 0;
  bool has_fish = false;

  void process(double dt) override {
    if (animating) ProductionShark3D::process(dt);
  }
};

}  // namespace tavrik
