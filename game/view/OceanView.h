#pragma once
// The 3D presentation of one hunt: water backdrop, coast scenery, fish
// batches, sharks, guardians, caches, wildlife and effects, seen side-on by an
// orthographic display camera. A hidden simulation camera decides what counts
// as "on screen" for gameplay; its maths runs without any display.
//
// The hunt creates one view per hunt, awaits `build`, then calls `update_view`
// once per simulation step. The view never changes game state, and keeps
// copies of every list it is handed.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Task.h"
#include "engine/data/Json.h"
#include "engine/data/Math.h"
#include "engine/render/Node3D.h"
#include "engine/ui/UiTypes.h"
#include "game/model/GuardianRecords.h"
#include "game/model/WildLife.h"
#include "game/art/FeastLook.h"
#include "game/art/ReplicaMotion.h"
#include "engine/data/Rng.h"
#include "game/view/CoastScenery.h"
#include "game/view/GraphicsSettings.h"
#include "game/view/SplashPool.h"
#include "game/view/ViewCameras.h"

namespace engine {
class BackdropRect;
class Camera3D;
class MultiMeshInstance3D;
class ShaderMaterial;
class StandardMaterial;
class SkinnedBatch;
class WorldEnvironment;
class DirectionalLight3D;
class Model;
}  // namespace engine

namespace tavrik {

class CoastData;
class CoastalEcosystem;
class SharkController;
class ProductionShark3D;
class ViewSharkModel;
struct CoastSpeciesRow;
class BossArt;
class WildLifeArt;
class BloodClouds;

class OceanView : public engine::Node3D {
 public:
  using Reporter = std::function<void(double fraction, const std::string& message)>;

  OceanView();
  ~OceanView() override;

  // ---- public fields
  const CoastData* coast = nullptr;
  ProductionShark3D* hero = nullptr;   // the player's shark model, from the build on
  engine::Camera3D* camera = nullptr;  // the display camera, from the build on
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

  // ---- the build's texts
  static constexpr std::string_view COAST_MISSING =
      "A coastal location could not be opened. Recompile TAVRIKON with the coastal assets included.";
  static constexpr std::string_view FISH_MISSING =
      "One of the coastal creatures could not be opened. Recompile the complete game source.";
  static constexpr std::string_view FISH_WITHOUT_MESH = "A coastal creature has no readable mesh.";
  static constexpr std::string_view SHARK_MISSING =
      "The shark model could not be opened. Recompile with the included baked shark asset.";
  static constexpr int BUILD_STEPS = 19;
  static constexpr int FIRST_FISH_STEP = 7;
  static constexpr int LAST_FISH_STEP = 15;  // later species repeat it, so progress never passes the shark's
  static constexpr int START_FISH_CAPACITY = 184;
  static constexpr int START_HUNTERS = 3;
  // Reef sharks drawn at once; a coast crowded beyond it draws the first ones in the fish order.
  static constexpr int HUNTER_LIMIT = 24;
  static constexpr uint64_t SPLASH_SEED = 98713;

  // The shark model file the hero and the hunters are built from (tests point elsewhere).
  std::string shark_model_path = "g1/assets/tavrik_shark_arcade.glb";

  // One coast species as the view draws it.
  struct FishSpecies {
    const CoastSpeciesRow* row = nullptr;
    bool reef_shark = false;
    double extent = 0.0;                           // culling extent
    engine::MultiMeshInstance3D* batch = nullptr;  // none for the reef shark
    int count = 0;                                 // instances written this update
    double scale = 1.0;                            // length / mesh_length
  };

  // ---- read-outs of the picture (tests, the bench, the crew presentation)
  bool built() const { return built_; }
  const ViewCameras& cameras() const;
  double simulation_camera_size() const { return cameras_.simulation_size(); }
  engine::Vec2 simulation_camera_position() const { return cameras_.simulation_position(); }
  const std::vector<FishSpecies>& fish_species() const { return species_; }
  int fish_capacity() const { return fish_capacity_; }
  const std::vector<ViewSharkModel*>& hunters() const { return hunters_; }
  // Draws the hunter models (their own meshes are hidden).
  const engine::SkinnedBatch* hunter_batch() const { return hunter_batch_; }
  const SplashPool& splashes() const { return splashes_; }
  CoastScenery* scenery() const { return scenery_.get(); }
  BloodClouds* blood_clouds() const { return blood_; }
  BossArt* boss_art() const { return boss_art_; }
  WildLifeArt* wildlife_art() const { return wildlife_art_; }
  engine::BackdropRect* backdrop() const { return backdrop_; }
  const std::shared_ptr<engine::ShaderMaterial>& fish_material() const { return fish_material_; }
  const std::shared_ptr<engine::StandardMaterial>& scenery_material() const { return scenery_material_; }
  engine::WorldEnvironment* environment() const { return environment_; }
  const FeastLook& hunter_feast() const { return hunter_feast_; }
  const ReplicaMotion& fish_motion() const { return fish_motion_; }
  const GraphicsPreferences& graphics() const { return graphics_; }
  double view_distance() const { return view_distance_; }
  int particle_budget() const { return particle_budget_; }
  double scenery_padding() const { return scenery_padding_; }
  int msaa() const { return msaa_; }
  glm::vec3 region_surface() const { return region_surface_; }
  glm::vec3 region_deep() const { return region_deep_; }
  double hunger_ratio() const { return hunger_ratio_; }
  bool feast_active() const { return feast_active_; }
  // Times the feast look was switched.
  int feast_switches() const { return feast_switches_; }
  const std::vector<BossStatus>& guardian_states() const { return guardian_states_; }
  const std::vector<WildlifeActor>& wildlife_states() const { return wildlife_states_; }

 private:
  std::shared_ptr<engine::Model> load_model(const std::string& relative) const;
  void apply_profile(const GraphicsProfile& profile);
  ViewSharkModel* add_hunter();
  void sync_camera_nodes();
  void refresh_screen() const;
  void draw_fish(const CoastalEcosystem& ecosystem, const engine::Rect2& bounds);
  void write_backdrop(const SharkController& player, double dt);
  void place_hero(const SharkController& player);

  bool built_ = false;
  bool actors_paused_ = false;
  double clock_ = 0.0;
  engine::Vec2 screen_size_{1280.0, 720.0};
  mutable ViewCameras cameras_;

  GraphicsPreferences graphics_;
  double view_distance_ = 1.0;
  int particle_budget_ = 80;
  double scenery_padding_ = 100.0;
  int msaa_ = 0;

  engine::Rng rng_{SPLASH_SEED};
  engine::BackdropRect* backdrop_ = nullptr;
  std::shared_ptr<engine::ShaderMaterial> backdrop_material_;
  engine::WorldEnvironment* environment_ = nullptr;
  engine::DirectionalLight3D* sun_ = nullptr;
  engine::DirectionalLight3D* rim_ = nullptr;
  engine::Camera3D* simulation_camera_ = nullptr;
  std::shared_ptr<engine::StandardMaterial> scenery_material_;
  std::unique_ptr<CoastScenery> scenery_;
  std::vector<FishSpecies> species_;
  int fish_capacity_ = START_FISH_CAPACITY;
  std::shared_ptr<engine::ShaderMaterial> fish_material_;
  int fish_clock_uniform_ = -1;
  std::vector<ViewSharkModel*> hunters_;
  FeastLook hunter_feast_;
  engine::SkinnedBatch* hunter_batch_ = nullptr;
  ReplicaMotion fish_motion_;
  BossArt* boss_art_ = nullptr;
  WildLifeArt* wildlife_art_ = nullptr;
  BloodClouds* blood_ = nullptr;
  SplashPool splashes_;

  // Backdrop state.
  glm::vec3 region_surface_{0.1412f, 0.4824f, 0.5373f};  // "247b89"
  glm::vec3 region_deep_{0.0314f, 0.1569f, 0.2118f};     // "082836"
  double hunger_ratio_ = 1.0;
  std::array<int, 6> backdrop_uniforms_{};

  // Kept by every update for graphics redraws; the lists are copies.
  const SharkController* last_player_ = nullptr;
  const CoastalEcosystem* last_ecosystem_ = nullptr;
  std::vector<std::string> collected_;
  bool redrawing_ = false;

  // Handed in by the hunt (copies), drawn at the next update.
  std::vector<BossStatus> guardian_states_;
  std::vector<BossOrb> guardian_projectiles_;
  std::vector<TreasureArtRow> treasure_states_;
  std::vector<WildlifeActor> wildlife_states_;
  std::vector<WildlifeShot> wildlife_projectiles_;
  // What the copies dropped, kept for their storage (see copy_over).
  std::vector<BossStatus> spare_guardians_;
  std::vector<BossOrb> spare_guardian_shots_;
  std::vector<TreasureArtRow> spare_treasures_;
  std::vector<WildlifeActor> spare_wildlife_;
  std::vector<WildlifeShot> spare_wildlife_shots_;

  // Feast look.
  bool feast_active_ = false;
  bool feast_switched_ = false;
  bool feast_reduced_ = false;
  int feast_switches_ = 0;
};

}  // namespace tavrik
