#pragma once
// The fifty wildlife kinds with their animated limbs, wings, tentacles, tails
// and weapons, their projectiles and tow ropes, drawn from the wildlife's
// records each tick. Models load lazily; a missing one is logged once and left out.
//
// Rigs (one instanced model per drawn actor) are pooled: shown while their
// actor is near the screen, hidden on a free list when it is not, reused for
// the same kind. Lanes, ropes and projectile models are pooled likewise; the
// art makes every lane and rope it can draw at once when it enters the tree,
// so the first charge or tow of a hunt loads and makes nothing. The
// rigs and cue models carry the pose only: their parts are drawn through
// merged batches shared by every actor (bodies() with the feast look, cues()
// without), so a frame costs a draw per material, not per actor or shape.
// A steady frame makes no nodes and allocates nothing; the lists handed to
// sync are read during the call only.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/art/ArtSupport.h"
#include "game/art/FeastLook.h"
#include "game/art/ReplicaMotion.h"
#include "engine/data/Math.h"
#include "engine/render/Node3D.h"
#include "game/model/WildLife.h"

namespace tavrik {

class WildLifeArt : public engine::Node3D {
 public:
  static constexpr std::string_view ASSET_ROOT = "art/assets/wildlife/";
  static constexpr std::string_view LANE_MODEL = "art/assets/bosses/charge_cue.glb";
  static constexpr std::string_view MISSING_PREFIX = "Rire Ravav artwork is missing: ";
  static constexpr size_t MAX_VISIBLE = 80;
  static constexpr size_t MAX_POOLED = 96;
  static constexpr size_t MAX_PROJECTILES = 24;
  static constexpr size_t MAX_CUES = 80;
  // Room for an actor's id in a rig, so reusing it for another actor does not allocate.
  static constexpr size_t ACTOR_ID_ROOM = 63;
  static constexpr double DEFAULT_MODEL_RADIUS = 8.0;
  static constexpr double ACTOR_DEPTH = 0.9, LANE_DEPTH = 1.8, ROPE_DEPTH = 0.4, PROJECTILE_DEPTH = 1.65;

  // The joints the animation turns, in this order.
  enum Joint : uint8_t {
    ArmLeft,
    ArmRight,
    LegLeft,
    LegRight,
    WingNear,
    WingFar,
    Tentacle0,
    Tentacle7 = Tentacle0 + 7,
    Tail,
    TailMid,
    TailTip,
    Jaw,
    ClawNear,
    ClawFar,
    FinNear,
    FinFar,
    Weapon,
    JointCount
  };
  static constexpr std::array<std::string_view, JointCount> JOINT_NAMES = {
      "ArmLeft",   "ArmRight",  "LegLeft",   "LegRight",  "WingNear",  "WingFar",   "Tentacle0", "Tentacle1",
      "Tentacle2", "Tentacle3", "Tentacle4", "Tentacle5", "Tentacle6", "Tentacle7", "Tail",      "TailMid",
      "TailTip",   "Jaw",       "ClawNear",  "ClawFar",   "FinNear",   "FinFar",    "Weapon"};

  // Computed once per kind when the art is made.
  struct Traits {
    bool upright = false, swimming = false, human = false, adult = false, riding = false, wings = false,
         tentacles = false;
  };
  struct Rig {
    size_t kind = 0;  // index into WildLifeContent::SPECIES
    engine::Node3D* root = nullptr;
    std::array<engine::Node3D*, JointCount> joints{};
    Traits traits;
    art::PartBatches::Parts parts;  // its meshes, drawn through bodies()
    int64_t kept = -1;              // the frame in which its actor was last a candidate
    std::string actor;              // the id of the actor it draws, while it draws one
  };

  WildLifeArt();
  ~WildLifeArt() override;

  void set_network_frame(bool active, int64_t sequence, double age, double dt, bool paused = false);
  void set_feast_active(bool active, bool reduced_effects = false);
  // Draws one frame; a rectangle of zero size shows everything.
  void sync(const std::vector<WildlifeActor>& actors, const std::vector<WildlifeShot>& projectiles, double dt,
            engine::Rect2 visible_rect, bool reduced_effects);

  // ---- read by tests and the integrator
  static double model_radius(std::string_view kind);
  static const Traits* traits_of(std::string_view kind);
  double clock() const { return clock_; }
  // The rig drawing an actor id this frame, or nullptr.
  const Rig* rig_for(std::string_view id) const;
  size_t rigs_alive() const { return rigs_.size(); }
  size_t rigs_free() const { return free_.size(); }
  size_t actors_drawn() const { return drawn_; }
  size_t lanes_drawn() const { return lanes_drawn_; }
  size_t ropes_drawn() const { return ropes_drawn_; }
  size_t projectiles_drawn() const { return shots_drawn_; }
  engine::Node3D* lane(size_t i) const { return i < lanes_.size() ? lanes_[i] : nullptr; }
  engine::Node3D* rope(size_t i) const { return i < ropes_.size() ? ropes_[i] : nullptr; }
  engine::Node3D* projectile(size_t i) const { return i < shots_.size() ? shots_[i].model : nullptr; }
  FeastLook& feast_look() { return *feast_; }
  ReplicaMotion& motion() { return motion_; }
  art::ModelShelf& shelf() { return shelf_; }
  const art::PartBatches& bodies() const { return *bodies_; }
  const art::PartBatches& cues() const { return *cues_; }

 private:
  struct Candidate {
    const WildlifeActor* actor = nullptr;
    size_t kind = 0;
    double rank = 0.0;
    size_t order = 0;
    Rig* rig = nullptr;  // the rig already showing its actor, found once per frame
  };
  struct ShotSlot {
    AttackKind kind = AttackKind::None;
    engine::Node3D* model = nullptr;
    art::PartBatches::Parts parts;
  };
  // A shown rig by its actor's id; the id views the rig's own copy.
  struct Shown {
    std::string_view id;
    Rig* rig = nullptr;
  };

  void _ready() override;
  // Makes every warning lane and tow rope the art can draw at once and draws
  // them once, so their batches hold their room before the hunt: the first
  // charge or tow seen makes nothing.
  void build_cue_pools();
  Rig* acquire(size_t kind);
  void release(Rig* rig);
  void animate(Rig& rig, const WildlifeActor& actor, bool reduced);
  void sync_projectiles(const std::vector<WildlifeShot>& projectiles, const engine::Rect2& rect, bool reduced);
  engine::Node3D* cue_model(std::vector<engine::Node3D*>& pool, std::vector<art::PartBatches::Parts>& parts,
                            size_t index, std::string_view file);

  double clock_ = 0.0;
  art::ModelShelf shelf_{std::string(MISSING_PREFIX)};
  std::unique_ptr<FeastLook> feast_;
  ReplicaMotion motion_;
  std::vector<std::unique_ptr<Rig>> rigs_;  // alive, shown and free
  std::vector<Rig*> free_;                  // hidden, oldest freed first
  // Sorted by id, kept in a vector of fixed room so that showing an actor
  // never allocates.
  std::vector<Shown> by_id_;
  std::vector<Shown>::iterator find_shown(std::string_view id);
  std::vector<Candidate> candidates_;
  std::vector<engine::Node3D*> lanes_, ropes_;
  std::vector<art::PartBatches::Parts> lane_parts_, rope_parts_;
  art::PartBatches* bodies_ = nullptr;
  art::PartBatches* cues_ = nullptr;
  std::vector<ShotSlot> shots_;
  int64_t frame_ = 0;
  size_t drawn_ = 0, lanes_drawn_ = 0, ropes_drawn_ = 0, shots_drawn_ = 0;
};

}  // namespace tavrik
