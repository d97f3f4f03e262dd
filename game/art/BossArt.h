#pragma once
// The three coastal guardians with their attack cues, the guardian orbs and
// the six expedition caches, drawn from the records the view hands over each
// tick. Models load lazily; a missing one is logged once and left out.
//
// Rigs are made the first time their guardian or cache is shown and kept,
// hidden while not needed; the orb models are pooled. The rigs carry the pose
// only: their parts are drawn through merged batches (bodies() for the
// guardians, with the feast look; cues() for cues, orbs and caches), so the
// parts of all rigs that share a material cost one draw. A steady tick makes no nodes and
// allocates nothing. The lists handed to sync are read during the
// call only.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/art/ArtSupport.h"
#include "game/art/FeastLook.h"
#include "game/art/ReplicaMotion.h"
#include "engine/data/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Node3D.h"
#include "game/model/GuardianRecords.h"

namespace tavrik {

class BossArt : public engine::Node3D {
 public:
  static constexpr size_t MAX_PROJECTILES = 24;
  static constexpr size_t MAX_GUARDIANS = 3;
  static constexpr size_t MAX_CACHES = 6;
  static constexpr std::string_view ASSET_FOLDER = "art/assets/bosses/";
  static constexpr std::string_view MISSING_PREFIX = "Vadodidud artwork is missing: ";
  static constexpr int FAN_ARROWS = 5;
  // Depths toward the camera.
  static constexpr double GUARDIAN_DEPTH = 0.5, CACHE_DEPTH = 0.6, ORB_DEPTH = 2.1, RING_DEPTH = 2.2, ARROW_DEPTH = 2.3,
                          WEAKPOINT_DEPTH = 2.6;
  static constexpr double ARROW_WIDTH = 0.36;  // the charge cue's own width

  struct GuardianRig {
    std::string id;
    bool crab = false;
    engine::Node3D* model = nullptr;
    engine::Node3D* weak_cue = nullptr;
    engine::Node3D* arrow = nullptr;
    engine::Node3D* ring = nullptr;
    std::array<engine::Node3D*, FAN_ARROWS> fan{};
    engine::Node3D *jaw = nullptr, *tail_root = nullptr, *tail_mid = nullptr, *tail_tip = nullptr, *fin_near = nullptr,
                   *fin_far = nullptr, *lure = nullptr, *claw_near = nullptr, *claw_far = nullptr;
    std::array<engine::Node3D*, 4> legs_near{}, legs_far{};
    std::vector<std::shared_ptr<engine::StandardMaterial>> glow;
    std::vector<std::shared_ptr<engine::StandardMaterial>> ring_glow;
    double glow_energy = -1.0;
    double ring_energy = -1.0;
    // The meshes of the model (bodies()) and of each cue (cues()).
    art::PartBatches::Parts model_parts, weak_parts, arrow_parts, ring_parts;
    std::array<art::PartBatches::Parts, FAN_ARROWS> fan_parts;
  };
  struct CacheRig {
    std::string id;
    engine::Node3D* model = nullptr;
    engine::Node3D* lid = nullptr;
    engine::Node3D* crystal = nullptr;
    std::vector<std::shared_ptr<engine::StandardMaterial>> glow;
    double glow_energy = -1.0;
    art::PartBatches::Parts parts;
  };

  BossArt();
  ~BossArt() override;

  void set_network_frame(bool active, int64_t sequence, double age, double dt, bool paused = false);
  void set_feast_active(bool active, bool reduced_effects = false);
  // Draws one tick; an all-zero rectangle turns culling off.
  void sync(const std::vector<BossStatus>& statuses, const std::vector<BossOrb>& projectiles, double dt,
            engine::Rect2 view_rect, bool reduced_effects, const std::vector<TreasureArtRow>& treasures = {});

  // ---- read by tests and the integrator
  double clock() const { return clock_; }
  // The rig of a guardian or cache id, nullptr when none was made.
  const GuardianRig* guardian_rig(std::string_view id) const;
  const CacheRig* cache_rig(std::string_view id) const;
  // Whether a guardian's rig could not be made (it is never tried again).
  bool guardian_failed(std::string_view id) const;
  size_t orb_pool_size() const { return orbs_.size(); }
  size_t orbs_shown() const { return orbs_shown_; }
  engine::Node3D* orb(size_t i) const { return i < orbs_.size() ? orbs_[i] : nullptr; }
  FeastLook& feast_look() { return *feast_; }
  ReplicaMotion& motion() { return motion_; }
  art::ModelShelf& shelf() { return shelf_; }
  const art::PartBatches& bodies() const { return *bodies_; }
  const art::PartBatches& cues() const { return *cues_; }

 private:
  GuardianRig* ensure_guardian(size_t index);
  CacheRig* ensure_cache(size_t index);
  void hide_guardian(GuardianRig& rig);
  void animate(GuardianRig& rig, BossState state, bool reduced);
  void sync_projectiles(const std::vector<BossOrb>& projectiles, const engine::Rect2& rect, bool reduced);
  void sync_treasures(const std::vector<TreasureArtRow>& treasures, const engine::Rect2& rect, bool reduced);
  void draw_batches();
  std::unique_ptr<engine::Node3D> instance(std::string_view file);
  // A guardian's or cache's body glows where its mesh names say; a cue (the
  // attack markers, orbs) glows all over in the cue colour and unshaded.
  enum class Dressing { Body, Cue };
  static void dress(engine::Node* node, std::vector<std::shared_ptr<engine::StandardMaterial>>* glow,
                    Dressing dressing);
  static void write_energy(std::vector<std::shared_ptr<engine::StandardMaterial>>& list, double& last, double value);

  double clock_ = 0.0;
  art::ModelShelf shelf_{std::string(MISSING_PREFIX)};
  std::unique_ptr<FeastLook> feast_;
  ReplicaMotion motion_;
  // By the index of the id in the guardian and cache tables.
  std::vector<std::string> guardian_ids_, cache_ids_;
  std::vector<std::unique_ptr<GuardianRig>> guardians_;
  std::vector<bool> guardian_failed_;
  std::vector<std::unique_ptr<CacheRig>> caches_;
  size_t guardian_rig_count_ = 0, cache_rig_count_ = 0;
  // Ids met in the current sync (scratch, reused).
  std::vector<bool> guardians_seen_, caches_seen_;
  std::vector<engine::Node3D*> orbs_;
  std::vector<art::PartBatches::Parts> orb_parts_;
  size_t orbs_shown_ = 0;
  art::PartBatches* bodies_ = nullptr;
  art::PartBatches* cues_ = nullptr;
  bool orb_pool_closed_ = false;  // the orb model could not be loaded
};

}  // namespace tavrik
