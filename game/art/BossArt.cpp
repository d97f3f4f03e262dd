/*
 * Turns each tick's guardian, orb and cache records into posed, lazily made node trees, then draws
 * them through two sets of merged batches. Rigs sit in vectors indexed by the position of their id
 * in the content tables, so a record is matched by id once and by index after that. A tick runs in
 * a fixed order: advance the clock, pose guardians, close the motion frame, pose orbs and caches,
 * and draw the batches last, once every transform is final. One clamped clock drives all the
 * swings, pulses and spins computed here.
 */
#include "game/art/BossArt.h"

#include <algorithm>
#include <cmath>

#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"
#include "game/model/DepthsContent.h"

namespace tavrik {

using art::finite_or;
using art::finite_point;
using engine::Node3D;
using engine::Vec2;

namespace {

constexpr double ORB_RADIUS = 0.5;      // the orb model's own radius
constexpr double FAN_FLIGHT = 21.0;     // an orb's flight in a volley
// 0.6 more than FAN_FLIGHT, which leaves room for the width of the outermost arrows, drawn at a
// width scale of 0.55 / ARROW_WIDTH.
constexpr double FAN_REACH_PAD = 21.6;  // the fan's reach beyond 0.7 x radius, for culling
constexpr glm::vec3 CUE_EMISSION{0.45f, 0.35f, 0.25f};
constexpr glm::vec3 GLOW_EMISSION{0.2f, 0.42f, 0.38f};

glm::vec3 at_depth(Vec2 p, double depth) { return {float(p.x), float(p.y), float(depth)}; }

bool is_windup(BossState s) {
  return s == BossState::Windup || s == BossState::SlamWindup || s == BossState::OrbWindup;
}
bool is_attacking(BossState s) { return s == BossState::Charge || s == BossState::Slam || s == BossState::Orbs; }

// A model may lack any joint. Its pointer then stays null and the turn is skipped, so one
// animation serves differently built bodies.
void turn(Node3D* joint, float x, float y, float z) {
  if (joint) joint->set_rotation({x, y, z});
}

// The asset folder's files, joined once so that a tick never builds a path.
const std::string& cue_path(int which) {
  // Built on the first call and kept. The order must match CueFile below, whose enumerators are
  // the indices; which is not range checked.
  static const std::string paths[] = {
      std::string(BossArt::ASSET_FOLDER) + "weakpoint_cue.glb", std::string(BossArt::ASSET_FOLDER) + "charge_cue.glb",
      std::string(BossArt::ASSET_FOLDER) + "danger_ring.glb", std::string(BossArt::ASSET_FOLDER) + "lure_orb.glb",
      std::string(BossArt::ASSET_FOLDER) + "treasure_cache.glb"};
  return paths[which];
}
enum CueFile { Weakpoint, Charge, Ring, Orb, Cache };

}  // namespace

// Every per-guardian and per-cache vector is sized here to its id list and never resized, so one
// index is valid in all of them. Both batch nodes become children of this node because PartBatches
// needs the instances it adopts to be its siblings.
BossArt::BossArt() : engine::Node3D("BossArt"), feast_(std::make_unique<FeastLook>()) {
  for (const BossRow& row : DepthsContent::BOSSES()) guardian_ids_.push_back(row.id);
  for (const TreasureRow& row : DepthsContent::TREASURES()) cache_ids_.push_back(row.id);
  guardians_.resize(guardian_ids_.size());
  guardian_failed_.assign(guardian_ids_.size(), false);
  guardians_seen_.assign(guardian_ids_.size(), false);
  caches_.resize(cache_ids_.size());
  caches_seen_.assign(cache_ids_.size(), false);
  orbs_.reserve(MAX_PROJECTILES);
  orb_parts_.reserve(MAX_PROJECTILES);
  bodies_ = add_child(std::make_unique<art::PartBatches>("GuardianBodies"));
  cues_ = add_child(std::make_unique<art::PartBatches>("GuardianCues"));
}

BossArt::~BossArt() = default;

// Belongs before the tick's sync: sync samples motion_ for each shown guardian and then closes the
// frame with end_frame.
void BossArt::set_network_frame(bool active, int64_t sequence, double age, double dt, bool paused) {
  motion_.begin_frame(active, sequence, age, dt, paused);
}

void BossArt::set_feast_active(bool active, bool reduced_effects) {
  feast_->set_active(active, reduced_effects);
  // Only the guardian bodies take the feast material. Cues, orbs and caches are drawn through
  // cues_ and keep their own colours; passing null gives the bodies theirs back.
  bodies_->set_look(feast_->active() ? std::shared_ptr<engine::Material>(feast_->material()) : nullptr);
}

const BossArt::GuardianRig* BossArt::guardian_rig(std::string_view id) const {
  for (size_t i = 0; i < guardian_ids_.size(); ++i)
    if (guardian_ids_[i] == id) return guardians_[i].get();
  return nullptr;
}

const BossArt::CacheRig* BossArt::cache_rig(std::string_view id) const {
  for (size_t i = 0; i < cache_ids_.size(); ++i)
    if (cache_ids_[i] == id) return caches_[i].get();
  return nullptr;
}

// False also covers an unknown id and a guardian that was never tried.
bool BossArt::guardian_failed(std::string_view id) const {
  for (size_t i = 0; i < guardian_ids_.size(); ++i)
    if (guardian_ids_[i] == id) return guardian_failed_[i];
  return false;
}

std::unique_ptr<Node3D> BossArt::instance(std::string_view file) { return shelf_.instance(file); }

void BossArt::dress(engine::Node* node, std::vector<std::shared_ptr<engine::StandardMaterial>>* glow,
                    Dressing dressing) {
  engine::for_each_node_of<engine::MeshInstance3D>(node, [&](engine::MeshInstance3D* mesh) {
    mesh->cast_shadows = false;
    if (!mesh->mesh()) return;
    const bool cue = dressing == Dressing::Cue;
    const bool glows = cue || art::is_glow_name(mesh->name());
    for (size_t s = 0; s < mesh->mesh()->surface_count(); ++s) {
      // An override already set on the instance wins over the material stored in the mesh.
      // Surfaces with neither, or with a material that is not Standard, are left as they are.
      std::shared_ptr<engine::Material> own = mesh->surface_override_material(s);
      if (!own) own = mesh->mesh()->surface(s).material;
      if (!own || own->kind() != engine::Material::Kind::Standard) continue;
      // A copy per mesh and user: tinting one guardian's glow never reaches
      // another's, nor the loaded file's shared material.
      auto copy = static_cast<const engine::StandardMaterial&>(*own).duplicate();
      // With a white albedo the colour painted into the vertices comes through untinted.
      copy->vertex_color_as_albedo = true;
      copy->albedo = glm::vec4(1.0f);
      if (glows) {
        copy->emission_enabled = true;
        copy->emission = cue ? CUE_EMISSION : GLOW_EMISSION;
        copy->emission_energy = 0.5f;
        // Callers pass a list only when they will change the energy later through write_energy.
        // With a null list the copy still glows, but stays at 0.5.
        if (glow) glow->push_back(copy);
      }
      if (cue) copy->flags.unshaded = true;
      mesh->set_surface_override_material(s, copy);
    }
  });
}

// last remembers the value written to the whole list, so an unchanged energy touches no material.
// Rigs start it at -1, which no caller passes, so the first write goes through and replaces the
// 0.5 set by dress.
void BossArt::write_energy(std::vector<std::shared_ptr<engine::StandardMaterial>>& list, double& last, double value) {
  if (last == value) return;
  last = value;
  for (auto& m : list) m->emission_energy = float(value);
}

BossArt::GuardianRig* BossArt::ensure_guardian(size_t index) {
  if (guardians_[index]) return guardians_[index].get();
  if (guardian_failed_[index] || guardian_rig_count_ >= MAX_GUARDIANS) return nullptr;
  // A rig that cannot be made is remembered, so no later tick reads or
  // instances anything for it again.
  guardian_failed_[index] = true;
  const std::string& id = guardian_ids_[index];
  std::unique_ptr<Node3D> model = instance(std::string(ASSET_FOLDER) + id + ".glb");
  if (!model) return nullptr;
  std::unique_ptr<Node3D> weak = instance(cue_path(Weakpoint));
  if (!weak) return nullptr;
  std::unique_ptr<Node3D> arrow = instance(cue_path(Charge));
  if (!arrow) return nullptr;
  std::unique_ptr<Node3D> ring = instance(cue_path(Ring));
  if (!ring) return nullptr;
  // Reached only when the body and all three cues were instanced. Each early return above leaves
  // the mark set, which is why it is set before the loading and cleared here. Being over
  // MAX_GUARDIANS returns earlier and sets no mark.
  guardian_failed_[index] = false;

  auto rig = std::make_unique<GuardianRig>();
  rig->id = id;
  for (const BossRow& row : DepthsContent::BOSSES())
    if (row.id == id) rig->crab = row.kind == "crab";

  // Joints are found by exact node name. The length test keeps the leg index to one digit:
  // "Leg_Near_2" has 10 characters and fills legs_near[2], while "Leg_Near_12" is ignored.
  engine::for_each_node_of<Node3D>(model.get(), [&](Node3D* n) {
    const std::string& name = n->name();
    if (name == "Jaw") rig->jaw = n;
    else if (name == "TailRoot") rig->tail_root = n;
    else if (name == "TailMid") rig->tail_mid = n;
    else if (name == "TailTip") rig->tail_tip = n;
    else if (name == "FinNear") rig->fin_near = n;
    else if (name == "FinFar") rig->fin_far = n;
    else if (name == "Lure") rig->lure = n;
    else if (name == "Claw_Near") rig->claw_near = n;
    else if (name == "Claw_Far") rig->claw_far = n;
    else if (name.size() == 10 && name.starts_with("Leg_Near_") && name[9] >= '0' && name[9] <= '3')
      rig->legs_near[size_t(name[9] - '0')] = n;
    else if (name.size() == 9 && name.starts_with("Leg_Far_") && name[8] >= '0' && name[8] <= '3')
      rig->legs_far[size_t(name[8] - '0')] = n;
  });

  // Dressing must come before adopt, which picks batches by the materials it finds on the meshes.
  // The glow list it fills is handed to adopt as the live materials. Moving the model into the
  // tree gives ownership to this node, and the raw joint pointers stay valid because the nodes
  // themselves do not move.
  dress(model.get(), &rig->glow, Dressing::Body);
  rig->model = add_child(std::move(model));
  // The glow copies change per guardian, so they keep batches of their own.
  bodies_->adopt(rig->model, rig->model_parts, &rig->glow);
  feast_->register_root(rig->model);
  dress(weak.get(), nullptr, Dressing::Cue);
  dress(arrow.get(), nullptr, Dressing::Cue);
  dress(ring.get(), &rig->ring_glow, Dressing::Cue);
  rig->weak_cue = add_child(std::move(weak));
  rig->arrow = add_child(std::move(arrow));
  rig->ring = add_child(std::move(ring));
  cues_->adopt(rig->weak_cue, rig->weak_parts);
  cues_->adopt(rig->arrow, rig->arrow_parts);
  cues_->adopt(rig->ring, rig->ring_parts, &rig->ring_glow);
  for (size_t i = 0; i < rig->fan.size(); ++i) {
    std::unique_ptr<Node3D> fan = instance(cue_path(Charge));
    // A fan arrow that cannot be instanced becomes an empty node, so fan never holds null and
    // hide_guardian and the drawing need no test. Unlike the other cues, it does not fail the rig.
    if (!fan) fan = std::make_unique<Node3D>("FanArrow");
    dress(fan.get(), nullptr, Dressing::Cue);
    rig->fan[i] = add_child(std::move(fan));
    cues_->adopt(rig->fan[i], rig->fan_parts[i]);
  }
  hide_guardian(*rig);
  guardians_[index] = std::move(rig);
  ++guardian_rig_count_;
  return guardians_[index].get();
}

void BossArt::hide_guardian(GuardianRig& rig) {
  rig.model->hide();
  rig.weak_cue->hide();
  rig.arrow->hide();
  rig.ring->hide();
  for (Node3D* f : rig.fan) f->hide();
}

// Poses the joints from clock_ and the state alone, keeping nothing between ticks. Reduced effects
// scale most swings by 0.65. At rest the jaw opens between 0.01 and 0.06 (0.035 plus or minus
// 0.025), so it never closes fully.
void BossArt::animate(GuardianRig& rig, BossState state, bool reduced) {
  const bool winding = is_windup(state);
  const bool attacking = is_attacking(state);
  const double speed = attacking ? 8.2 : 2.1;
  const double a = reduced ? 0.65 : 1.0;
  const double p = clock_ * speed;
  const double open = attacking ? 0.42 : winding ? 0.19 : 0.035 + 0.025 * std::sin(p);
  turn(rig.jaw, 0, 0, float(-open));
  turn(rig.tail_root, 0, float(0.19 * a * std::sin(p)), float(0.045 * std::sin(p)));
  // Each tail section runs later in phase than the one before it (0, 0.7, 1.25) and swings wider,
  // so the bend travels from root to tip.
  turn(rig.tail_mid, 0, float(0.24 * a * std::sin(p - 0.7)), float(0.045 * std::sin(p - 0.7)));
  turn(rig.tail_tip, 0, float(0.3 * a * std::sin(p - 1.25)), float(0.055 * std::sin(p - 1.25)));
  turn(rig.fin_near, float(0.19 * a * std::sin(0.8 * p)), 0, float(0.06 * std::sin(0.8 * p)));
  turn(rig.fin_far, float(-0.19 * a * std::sin(0.8 * p)), 0, float(-0.06 * std::sin(0.8 * p)));
  turn(rig.lure, float(0.04 * a * std::sin(0.55 * p)), 0, float(0.035 * a * std::sin(0.55 * p)));
  if (!rig.crab) return;
  const double lift = attacking ? -0.2 : winding ? 0.45 : 0.04 + 0.035 * std::sin(p);
  turn(rig.claw_near, 0, 0, float(lift));
  turn(rig.claw_far, 0, 0, float(lift + 0.06));
  for (size_t i = 0; i < 4; ++i) {
    // Neighbouring legs are 1.4 apart in phase, and the far leg mirrors the near one.
    const double leg = 0.065 * a * std::sin(p + 1.4 * double(i));
    turn(rig.legs_near[i], 0, 0, float(leg));
    turn(rig.legs_far[i], 0, 0, float(-leg));
  }
}

void BossArt::sync(const std::vector<BossStatus>& statuses, const std::vector<BossOrb>& projectiles, double dt,
                   engine::Rect2 view_rect, bool reduced_effects, const std::vector<TreasureArtRow>& treasures) {
  // One tick adds at most 0.1, so a long stall does not make the animation leap. A negative or
  // non-finite dt adds nothing.
  clock_ += engine::clampd(finite_or(dt, 0.0), 0.0, 0.1);
  feast_->tick(dt);
  std::fill(guardians_seen_.begin(), guardians_seen_.end(), false);

  for (const BossStatus& s : statuses) {
    size_t index = guardian_ids_.size();
    for (size_t i = 0; i < guardian_ids_.size(); ++i)
      if (guardian_ids_[i] == s.id) index = i;
    if (index == guardian_ids_.size()) continue;
    guardians_seen_[index] = true;

    const Vec2 at = finite_point(s.pos);
    const BossState state = s.state;
    const double radius = finite_or(s.radius, 3.8);
    const double lane_radius = std::max(0.5, finite_or(s.attack_radius, 2.0));
    // For the fallback radius 3.8 this gives 7.6, just above the 7.5 floor.
    double render_radius = std::max(7.5, 2.0 * radius);
    // The culling test uses the reported position, while the body may be drawn up to this far from
    // it.
    if (motion_.enabled) render_radius += ReplicaMotion::MAX_EXTRAPOLATE_DISTANCE;

    bool shown = state != BossState::Defeated && art::in_view(at, view_rect, render_radius);
    // The body can be out of view while its attack still crosses the screen. The charge lane, or
    // the reach of the orb fan, then keeps the guardian shown so the warning is not culled. For a
    // radius of 3.8 the fan test reaches 2.66 + 21.6 = 24.26.
    if (!shown && (state == BossState::Windup || state == BossState::Charge)) {
      shown = art::box_meets(finite_point(s.attack_from), finite_point(s.attack_end), lane_radius, view_rect);
    } else if (!shown && state == BossState::OrbWindup) {
      shown = art::in_view(at, view_rect, 0.7 * radius + FAN_REACH_PAD);
    }

    GuardianRig* rig = guardians_[index].get();
    // A guardian out of view that has no rig yet loads nothing. One with a rig goes on, so that it
    // gets hidden below.
    if (!shown && !rig) continue;
    if (!rig) rig = ensure_guardian(index);
    if (!rig) continue;
    // Everything is hidden first and the code below shows only what this state needs. Without
    // this, a cue from the previous state would stay on screen.
    hide_guardian(*rig);
    if (!shown) continue;
    rig->model->show();

    const double heading = finite_or(s.heading, 0.0);
    Vec2 pose = at;
    double pose_heading = heading;
    if (motion_.enabled) {
      const Vec2 hint = state == BossState::Charge ? ReplicaMotion::UNKNOWN_VELOCITY : Vec2{};
      const ReplicaRow& row = motion_.sample(s.id, at, heading, hint, boss_state_name(state));
      pose = row.position;
      pose_heading = row.heading;
    }
    art::Facing facing = art::facing_of(pose_heading, 1.25);
    // The crab tilts far less: the limit of 1.25 becomes 0.35.
    if (rig->crab) facing.pitch *= 0.28;
    rig->model->set_position(at_depth(pose, GUARDIAN_DEPTH));
    rig->model->set_basis(art::facing_basis(facing.yaw, facing.pitch));
    animate(*rig, state, reduced_effects);

    if (s.vulnerable) {
      rig->weak_cue->show();
      rig->weak_cue->set_position(at_depth(finite_point(s.weakpoint), WEAKPOINT_DEPTH));
      const double pulse = reduced_effects ? 0.65 : 0.65 * (1.0 + 0.065 * std::sin(3.4 * clock_));
      rig->weak_cue->set_basis(glm::mat3(float(pulse)));
    }
    write_energy(rig->glow, rig->glow_energy, s.vulnerable ? 0.85 : 0.13);

    switch (state) {
      case BossState::Windup:
      case BossState::Charge:
        // There is no show() here because stretch_unit decides visibility and hides a lane shorter
        // than 0.1. Dividing by the cue's own width turns lane_radius into a scale: 2.0 / 0.36 is
        // about 5.56.
        art::stretch_unit(rig->arrow, finite_point(s.attack_from), finite_point(s.attack_end),
                          lane_radius / ARROW_WIDTH, ARROW_DEPTH);
        break;
      case BossState::SlamWindup:
      case BossState::Slam: {
        // Read again rather than taken from lane_radius, because the fallback for a slam is 4.6,
        // not 2.0.
        const float r = float(std::max(0.5, finite_or(s.attack_radius, 4.6)));
        rig->ring->show();
        rig->ring->set_position(at_depth(at, RING_DEPTH));
        rig->ring->set_basis(glm::mat3(glm::vec3(r, 0, 0), glm::vec3(0, r, 0), glm::vec3(0, 0, 1)));
        // The ring brightens from 0.4 to 1.0 as telegraph runs from 0 to 1; halfway it is 0.7.
        write_energy(rig->ring_glow, rig->ring_energy,
                     0.4 + 0.6 * engine::clampd(finite_or(s.telegraph, 0.0), 0.0, 1.0));
        break;
      }
      case BossState::OrbWindup: {
        const int n = s.phase > 1 ? 5 : 3;
        const double spread = n == 5 ? 0.64 : 0.42;
        const double start = 0.7 * radius;
        for (int i = 0; i < n; ++i) {
          // Spreads n arrows evenly from heading - spread to heading + spread. With n = 3 and
          // heading 0 the angles are -0.42, 0 and 0.42; with n = 5 they are -0.64, -0.32, 0, 0.32
          // and 0.64. n must not exceed FAN_ARROWS, the size of fan.
          const double angle = heading - spread + 2.0 * spread * double(i) / double(n - 1);
          const Vec2 d = Vec2::from_angle(angle);
          art::stretch_unit(rig->fan[size_t(i)], at + d * start, at + d * (start + FAN_FLIGHT), 0.55 / ARROW_WIDTH,
                            ARROW_DEPTH);
        }
        break;
      }
      default:
        break;
    }
  }

  // A guardian missing from this tick's statuses was not touched by the loop above and would
  // otherwise keep its last pose on screen.
  for (size_t i = 0; i < guardians_.size(); ++i)
    if (guardians_[i] && !guardians_seen_[i]) hide_guardian(*guardians_[i]);

  motion_.end_frame();
  sync_projectiles(projectiles, view_rect, reduced_effects);
  sync_treasures(treasures, view_rect, reduced_effects);
  draw_batches();
}

// Rigs are visited in table order every tick. That keeps the order of surfaces steady, so the
// batches can reuse the vertices they wrote last time and update only the transforms.
void BossArt::draw_batches() {
  bodies_->begin();
  cues_->begin();
  for (const auto& rig : guardians_) {
    if (!rig) continue;
    bodies_->draw(rig->model, rig->model_parts);
    cues_->draw(rig->weak_cue, rig->weak_parts);
    cues_->draw(rig->arrow, rig->arrow_parts);
    cues_->draw(rig->ring, rig->ring_parts);
    for (size_t i = 0; i < rig->fan.size(); ++i) cues_->draw(rig->fan[i], rig->fan_parts[i]);
  }
  for (size_t i = 0; i < orbs_shown_; ++i) cues_->draw(orbs_[i], orb_parts_[i]);
  for (const auto& rig : caches_)
    if (rig) cues_->draw(rig->model, rig->parts);
  bodies_->end();
  cues_->end();
}

void BossArt::sync_projectiles(const std::vector<BossOrb>& projectiles, const engine::Rect2& rect, bool reduced) {
  // Pool nodes are not tied to particular orbs: the i-th orb in view takes the i-th node, whose
  // position and basis are then set afresh.
  orbs_shown_ = 0;
  for (const BossOrb& orb : projectiles) {
    const Vec2 at = finite_point(orb.pos);
    if (!art::in_view(at, rect, 1.0)) continue;
    // Orbs out of view were skipped above, so the limit counts only drawn ones.
    if (orbs_shown_ >= MAX_PROJECTILES) break;
    if (orbs_shown_ == orbs_.size()) {
      if (orb_pool_closed_) break;
      std::unique_ptr<Node3D> model = instance(cue_path(Orb));
      if (!model) {
        orb_pool_closed_ = true;
        break;
      }
      dress(model.get(), nullptr, Dressing::Cue);
      orbs_.push_back(add_child(std::move(model)));
      orb_parts_.emplace_back();
      cues_->adopt(orbs_.back(), orb_parts_.back());
    }
    Node3D* node = orbs_[orbs_shown_++];
    node->show();
    node->set_position(at_depth(at, ORB_DEPTH));
    // The model is scaled from its own radius: 0.55 / 0.5 gives 1.1. The floor of 0.1 keeps a zero
    // or negative radius from collapsing or mirroring it.
    const double scale = std::max(0.1, finite_or(orb.radius, 0.55)) / ORB_RADIUS;
    const double spin = reduced ? 0.0 : clock_ * 1.35;
    node->set_basis(engine::rotation_z(float(spin)) * float(scale));
  }
  for (size_t i = orbs_shown_; i < orbs_.size(); ++i) orbs_[i]->hide();
}

// Failures are not marked here as they are for guardians. A later tick asks the shelf again, which
// returns null without another read.
BossArt::CacheRig* BossArt::ensure_cache(size_t index) {
  if (caches_[index]) return caches_[index].get();
  if (cache_rig_count_ >= MAX_CACHES) return nullptr;
  std::unique_ptr<Node3D> model = instance(cue_path(Cache));
  if (!model) return nullptr;
  auto rig = std::make_unique<CacheRig>();
  rig->id = cache_ids_[index];
  engine::for_each_node_of<Node3D>(model.get(), [&](Node3D* n) {
    if (n->name() == "Lid") rig->lid = n;
    else if (n->name() == "Crystal") rig->crystal = n;
  });
  dress(model.get(), &rig->glow, Dressing::Body);
  rig->model = add_child(std::move(model));
  // Dressed as a body, so only the meshes named for it glow, but adopted by cues_, which keeps the
  // feast look off the caches.
  cues_->adopt(rig->model, rig->parts, &rig->glow);
  caches_[index] = std::move(rig);
  ++cache_rig_count_;
  return caches_[index].get();
}

void BossArt::sync_treasures(const std::vector<TreasureArtRow>& treasures, const engine::Rect2& rect, bool reduced) {
  std::fill(caches_seen_.begin(), caches_seen_.end(), false);
  for (const TreasureArtRow& t : treasures) {
    size_t index = cache_ids_.size();
    for (size_t i = 0; i < cache_ids_.size(); ++i)
      if (cache_ids_[i] == t.id) index = i;
    if (index == cache_ids_.size()) continue;
    caches_seen_[index] = true;
    const Vec2 at = finite_point(t.pos);
    const bool shown = !t.collected && art::in_view(at, rect, 2.0);
    CacheRig* rig = caches_[index].get();
    // A cache that is collected or out of view never causes a load; an existing rig still goes on
    // to be hidden.
    if (!rig && shown) rig = ensure_cache(index);
    if (!rig) continue;
    rig->model->set_visible(shown);
    if (!shown) continue;
    rig->model->set_position(at_depth(at, CACHE_DEPTH));
    if (rig->lid) rig->lid->set_rotation({t.locked ? -0.12f : -0.8f, 0, 0});
    if (rig->crystal) {
      rig->crystal->set_visible(!t.locked);
      // Bobs between 0.465 and 0.595. Only the height is replaced, so the crystal keeps its
      // modelled x and z.
      const double height = reduced ? 0.45 : 0.53 + 0.065 * std::sin(1.7 * clock_);
      const glm::vec3 p = rig->crystal->position();
      rig->crystal->set_position({p.x, float(height), p.z});
      rig->crystal->set_rotation({0, reduced ? 0.0f : float(clock_ * 0.8), 0});
    }
    write_energy(rig->glow, rig->glow_energy, t.locked ? 0.1 : 0.6);
  }
  for (size_t i = 0; i < caches_.size(); ++i)
    if (caches_[i] && !caches_seen_[i]) caches_[i]->model->hide();
}

}  // namespace tavrik
