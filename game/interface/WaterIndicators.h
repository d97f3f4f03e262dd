#pragma once
// The on-field overlay of the hunt: rising catch labels, site pills, the
// destination marker, threat edges and the low-hunger edge, drawn by
// projecting world points through the view's display camera. It only reads
// the objects the hunt hands it; the hunt outlives it.
#include <string>
#include <vector>

#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/ui/Control.h"

namespace engine {
class Camera3D;
}

namespace tavrik {

class CoastData;
class CoastalEcosystem;
class SharkController;
class WildLife;

class WaterIndicators : public engine::ui::Control {
 public:
  WaterIndicators();
  ~WaterIndicators() override;

  // Written once by the hunt in `begin`.
  const CoastData* world = nullptr;
  const engine::Camera3D* camera = nullptr;
  const SharkController* player = nullptr;
  const CoastalEcosystem* ecosystem = nullptr;
  const WildLife* wildlife = nullptr;
  bool reduced_effects = false;
  // Written by the HUD's set_depths (a copy).
  engine::Json depths = engine::Json::object();

  void set_feedback(double food, double frenzy, bool active = false);
  void set_exploration(const std::vector<std::string>& discovered, const std::vector<std::string>& completed = {});
  void add_catch(engine::Vec2 at, int points, bool school_clear = false, bool rush = false);
};

}  // namespace tavrik
