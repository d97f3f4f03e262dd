// Placeholder so the view links while the guardian art is being written.
#include "art/BossArt.h"

namespace tavrik {

BossArt::BossArt() : engine::Node3D("BossArt") {}
BossArt::~BossArt() = default;
void BossArt::set_network_frame(bool, int64_t, double, double, bool) {}
void BossArt::set_feast_active(bool, bool) {}
void BossArt::sync(const std::vector<BossStatus>&, const std::vector<BossOrb>&, double, engine::Rect2, bool,
                   const std::vector<TreasureArtRow>&) {}

}  // namespace tavrik
