// Placeholder so the HUD links while the overlay is being written.
#include "game/interface/WaterIndicators.h"

namespace tavrik {

WaterIndicators::WaterIndicators() : engine::ui::Control("WaterIndicators") {}
WaterIndicators::~WaterIndicators() = default;
void WaterIndicators::set_feedback(double, double, bool) {}
void WaterIndicators::set_exploration(const std::vector<std::string>&, const std::vector<std::string>&) {}
void WaterIndicators::add_catch(engine::Vec2, int, bool, bool) {}

}  // namespace tavrik
