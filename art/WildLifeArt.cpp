// Placeholder so the view links while the wildlife art is being written.
#include "art/WildLifeArt.h"

namespace tavrik {

WildLifeArt::WildLifeArt() : engine::Node3D("WildLifeArt") {}
WildLifeArt::~WildLifeArt() = default;
void WildLifeArt::set_network_frame(bool, int64_t, double, double, bool) {}
void WildLifeArt::set_feast_active(bool, bool) {}
void WildLifeArt::sync(const std::vector<WildlifeActor>&, const std::vector<WildlifeShot>&, double, engine::Rect2,
                       bool) {}

}  // namespace tavrik
