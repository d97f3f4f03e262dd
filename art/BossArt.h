#pragma once
// The three coastal guardians with their attack cues, the guardian orbs and
// the six expedition caches, drawn from the records the view hands over each
// tick. Models load lazily; a missing one is logged once and left out.
#include <string>
#include <vector>

#include "engine/data/Math.h"
#include "engine/render/Node3D.h"
#include "game/model/GuardianRecords.h"

namespace tavrik {

class BossArt : public engine::Node3D {
 public:
  BossArt();
  ~BossArt() override;

  void set_network_frame(bool active, int64_t sequence, double age, double dt, bool paused = false);
  void set_feast_active(bool active, bool reduced_effects = false);
  // Draws one tick; an all-zero rectangle turns culling off.
  void sync(const std::vector<BossStatus>& statuses, const std::vector<BossOrb>& projectiles, double dt,
            engine::Rect2 view_rect, bool reduced_effects, const std::vector<TreasureArtRow>& treasures = {});
};

}  // namespace tavrik
