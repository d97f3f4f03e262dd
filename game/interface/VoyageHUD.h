#pragma once
// The in-hunt HUD: a layer built in code (vital bars, region line, score,
// combo, boost button, contract card, tip, feast card, marks line, online
// badge, respawn notice, guardian card, toasts) with its dialogs. The hunt
// drives it only through the operations and signals below; the HUD keeps
// copies of everything it is handed.
#include <string>
#include <vector>

#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/ui/CanvasLayer.h"
#include "game/model/MissionStatusRow.h"
#include "game/view/GraphicsSettings.h"

namespace tavrik {

class CoastData;
class CoastalEcosystem;
class SharkController;
class WaterIndicators;
struct RegionRow;

class VoyageHUD : public engine::ui::CanvasLayer {
 public:
  static constexpr int LAYER = 3;

  VoyageHUD();
  ~VoyageHUD() override;

  // The on-field overlay, made when the HUD enters the tree.
  WaterIndicators* indicators = nullptr;

  void toast(const std::string& message, double duration = 3.0);
  // region: nullptr reads as the fallback region ("Open Coast").
  void refresh(const SharkController& player, const RegionRow* region, int64_t score, int combo,
               const std::string& objective, const std::string& next_food, double body_length);
  void refresh_voyage(const engine::Json& data);
  void set_depths(const engine::Json& data);
  void close_dialog(bool resume = true);
  void show_pause(const engine::Json& settings, const std::string& save_message);
  void show_map(const CoastData& world, engine::Vec2 at, const std::vector<std::string>& visited,
                const std::vector<std::string>& pearls, const std::vector<std::string>& discovered_sites = {},
                const std::vector<std::string>& completed_sites = {});
  void show_guide(const CoastData& world, double growth, const std::vector<std::string>& seen,
                  const std::string& category = "reef");
  void show_controls();
  void show_expedition(const engine::Json& data = engine::Json::object());
  void show_missions(const std::vector<MissionStatusRow>& missions = {}, int64_t coins = -1);
  void show_schools(const CoastalEcosystem& ecosystem);
  void show_death(int64_t score, int eaten, int areas, const engine::Json& details = engine::Json::object());
  bool has_dialog() const { return dialog_open_; }

  // ---- signals
  engine::Signal<std::string> dialog_requested;  // a DialogKind
  engine::Signal<> resumed;
  engine::Signal<> menu_requested;
  engine::Signal<> restart_requested;
  engine::Signal<> bite_requested;
  engine::Signal<bool> boost_changed;
  engine::Signal<std::string, bool> setting_changed;
  engine::Signal<GraphicsPreferences> graphics_changed;
  engine::Signal<bool> preview_changed;
  engine::Signal<std::string> track_requested;  // a RouteToken, "" to clear

 protected:
  void _enter_tree() override;

 private:
  bool dialog_open_ = false;
};

}  // namespace tavrik
