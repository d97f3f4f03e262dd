#pragma once
// The fifty wildlife kinds with their animated limbs, wings, tentacles, tails
// and weapons, their projectiles and tow ropes, drawn from the wildlife's
// records each tick. Models load lazily; a missing one is logged once and left out.
#include <vector>

#include "engine/data/Math.h"
#include "engine/render/Node3D.h"
#include "game/model/WildLife.h"

namespace tavrik {

class WildLifeArt : public engine::Node3D {
 public:
  WildLifeArt();
  ~WildLifeArt() override;

  void set_network_frame(bool active, int64_t sequence, double age, double dt, bool paused = false);
  void set_feast_active(bool active, bool reduced_effects = false);
  // Draws one frame; a rectangle of zero size shows everything.
  void sync(const std::vector<WildlifeActor>& actors, const std::vector<WildlifeShot>& projectiles, double dt,
            engine::Rect2 visible_rect, bool reduced_effects);
};

}  // namespace tavrik
