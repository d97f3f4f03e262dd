// Placeholder so the HUD links while the chart is being written.
#include "game/interface/CoastChart.h"

namespace tavrik {

CoastChart::CoastChart() : engine::ui::Control("CoastChart") {}
CoastChart::~CoastChart() = default;
void CoastChart::configure(const CoastData&, engine::Vec2, const std::vector<std::string>&,
                           const std::vector<std::string>&) {}
void CoastChart::configure_sites(const std::vector<std::string>&, const std::vector<std::string>&) {}
void CoastChart::configure_depths(const engine::Json&) {}
void CoastChart::set_overview(bool) {}
void CoastChart::focus_region(int) {}

}  // namespace tavrik
