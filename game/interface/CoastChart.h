#pragma once
// The coast chart of the map dialog: the nearby stretch or the whole coast,
// with regions, Tidepearls, sites, guardians, caches and the tracked route;
// dragged to pan, scrolled to zoom, focused on a region by the picker.
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/ui/Control.h"

namespace tavrik {

class CoastData;

class CoastChart : public engine::ui::Control {
 public:
  CoastChart();
  ~CoastChart() override;

  void configure(const CoastData& coast, engine::Vec2 at, const std::vector<std::string>& discovered,
                 const std::vector<std::string>& pearls);
  void configure_sites(const std::vector<std::string>& discovered, const std::vector<std::string>& completed = {});
  void configure_depths(const engine::Json& data);
  void set_overview(bool enabled);
  void focus_region(int index);
};

}  // namespace tavrik
