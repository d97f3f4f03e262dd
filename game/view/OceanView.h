#pragma once
// The 3D presentation of one hunt: water backdrop, coast scenery, fish
// batches, sharks, guardians, caches, wildlife and effects, seen side-on by an
// orthographic display camera. A hidden simulation camera decides what counts
// as "on screen" for gameplay; its maths runs without any display.
//
// The hunt creates one view per hunt, awaits `build`, then calls `update_view`
// once per simulation step. The view never changes game state, and keeps
// copies of every list it is handed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Task.h"
#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/render/Node3D.h"
#include "engine/ui/UiTypes.h"
#include "game/model/GuardianRecords.h"
#include "game/model/WildLife.h"
#include "game/view/GraphicsSettings.h"

namespace engine {
class Camera3D;
}

namespace tavrik {

class CoastData;
class CoastalEcosystem;
class SharkController;
class ProductionShark3D;

class OceanView : public engine::Node3D {
 public:
  using Reporter = std::function<void(double fraction, const std::string& message)>;

  OceanView();
  ~OceanView() override;

  // ---- public fields
  const CoastData* coast = nullptr;
  ProductionShark3D* hero = nullptr;        // the player's shark model, from the build on
  engine::Camera3D* camera = nullptr;       // the display camera, from the build on
  std::string load_error;
  bool reduced_effects = false;
  bool network_visuals = false;
  double network_snapshot_age = 0.0;
  int64_t network_snapshot_sequence = -1;

  // ---- build and graphics
  // Builds everything in 19 steps, one frame apart, reporting each (k/19).
  // False with `load_error` when the coast scenes, a fish or the shark model
  // cannot be opened.
  engine::Task<bool> build(const CoastData& world, Reporter report);
  void apply_graphics(const engine::Json& settings);
  void apply_graphics(const GraphicsPreferences& settings);

  // ---- cameras and rectangles (valid before the build too)
  engine::Vec2 screen_to_water(engine::Vec2 screen_position) const;
  void snap_camera(engine::Vec2 at);
  engine::Rect2 simulation_water_rect(double margin = 0.0) const;
  engine::Rect2 draw_water_rect(double margin = 0.0) const;
  engine::Rect2 visible_water_rect(double margin = 0.0) const;
  bool is_water_visible(engine::Vec2 at, double padding = 0.0) const;
  // The visible size of the interface's content area (16:9 units) that the
  // rectangles and the projection read; the view follows the window scaling
  // when inside a tree with one, else this value (1280x720 at first).
  void set_screen_size(engine::Vec2 size);

  // ---- per step
  void update_view(double dt, const SharkController& player, const CoastalEcosystem& ecosystem,
                   const std::vector<std::string>& collected);
  void set_depths(const std::vector<BossStatus>& bosses, const std::vector<BossOrb>& projectiles,
                  const std::vector<TreasureArtRow>& caches);
  void set_wildlife(const std::vector<WildlifeActor>& actors, const std::vector<WildlifeShot>& projectiles);
  void set_actors_paused(bool value);
  void set_feedback(double food, double frenzy, bool active = false);
  void set_exploration(const std::vector<std::string>& discovered, const std::vector<std::string>& completed = {});
  void splash(engine::Vec2 point, engine::ui::Color tint, int amount = 12);
  void blood(engine::Vec2 point, engine::Vec2 direction = {}, double strength = 1.0);
  void sync_feast(const SharkController& player);

  bool actors_paused() const { return actors_paused_; }
  double clock() const { return clock_; }

 private:
  bool actors_paused_ = false;
  double clock_ = 0.0;
  engine::Vec2 screen_size_{1280.0, 720.0};
};

}  // namespace tavrik
