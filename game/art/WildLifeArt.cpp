/*
 * Poses pooled models from the wildlife's records and hands them to two batches, one for bodies
 * and one for warning lanes, ropes and projectiles. A call to sync goes through fixed stages: pick
 * the actors that reach the view, match them to rigs by id, give back the unmatched rigs, then
 * pose and draw what is left, and last the projectiles. Both batches stay open from the start of
 * sync to its end, so drawing belongs between those points. Facts about a kind come from one table
 * built on first use and indexed like the species catalogue. Network motion for a frame has to be
 * set before sync, which samples it and then closes it.
 */
#include "game/art/WildLifeArt.h"

#include <algorithm>
#include <cmath>

#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"
#include "engine/render/Transform3D.h"

namespace tavrik {

using art::finite_or;
using art::finite_point;
using engine::Node3D;
using engine::Vec2;

namespace {

using Species = WildLifeContent;
// Doubles as the index that means "not in the catalogue", see kind_index.
constexpr size_t KINDS = WildLifeContent::SPECIES_COUNT;

struct KindRadius {
  std::string_view kind;
  double radius;
};
// Reach of a model from its origin at scale 1, used to decide whether a body touches the view. A
// catalogue kind without a row here keeps DEFAULT_MODEL_RADIUS, 8.0, which is larger than every
// entry and so errs towards drawing.
constexpr KindRadius MODEL_RADII[] = {{"alien", 1.44},
                                      {"astronaut", 1.47},
                                      {"barracuda", 2.31},
                                      {"beach_vendor", 1.64},
                                      {"beachgoer", 1.48},
                                      {"businessman", 1.7},
                                      {"businesswoman", 1.68},
                                      {"cormorant", 2.52},
                                      {"crab", 2.2},
                                      {"dockworker_man", 1.49},
                                      {"dockworker_woman", 1.49},
                                      {"fisher_man", 2.23},
                                      {"fisher_woman", 2.21},
                                      {"fishing_boat", 3.25},
                                      {"flying_fish", 2.17},
                                      {"gull", 2.41},
                                      {"hammerhead", 3.22},
                                      {"jellyfish", 1.92},
                                      {"jetski", 1.93},
                                      {"jogger_man", 1.45},
                                      {"jogger_woman", 1.43},
                                      {"lifeguard_man", 1.86},
                                      {"lifeguard_woman", 1.84},
                                      {"lionfish", 2.31},
                                      {"lobster", 2.2},
                                      {"manta", 2.75},
                                      {"marlin", 2.71},
                                      {"moray", 3.39},
                                      {"octopus", 2.66},
                                      {"orca", 3.62},
                                      {"paraglider", 4.5},
                                      {"pelican", 2.41},
                                      {"pufferfish", 1.46},
                                      {"reef_shark", 3.22},
                                      {"sailboat", 4.15},
                                      {"sailor", 1.47},
                                      {"scuba_diver", 1.6},
                                      {"scuba_woman", 1.61},
                                      {"skier", 1.81},
                                      {"squid", 2.89},
                                      {"stingray", 2.39},
                                      {"sunfish", 2.17},
                                      {"surfer_man", 2.14},
                                      {"surfer_woman", 2.14},
                                      {"swimmer", 1.42},
                                      {"swimmer_woman", 1.43},
                                      {"tourist_man", 1.5},
                                      {"tourist_woman", 1.5},
                                      {"turtle", 1.82},
                                      {"ufo", 2.42}};

// Kinds whose pitch is held at zero, so they turn with their heading but do not tip along it. None
// of them is in SWIMMERS, which adds a pitch of its own.
constexpr std::string_view UPRIGHT[] = {"beachgoer",     "skier",           "paraglider",     "sailboat",
                                        "fishing_boat",  "jetski",          "alien",          "astronaut",
                                        "ufo",           "jellyfish",       "surfer_man",     "surfer_woman",
                                        "lifeguard_man", "lifeguard_woman", "businessman",    "businesswoman",
                                        "fisher_man",    "fisher_woman",    "dockworker_man", "dockworker_woman",
                                        "tourist_man",   "tourist_woman",   "jogger_man",     "jogger_woman",
                                        "beach_vendor",  "sailor"};
// Membership also makes a kind human, so these need no entry in HUMAN_KINDS. Out of the water
// their limb swing fades as they slow down; swimmer_woman and scuba_woman are in SWIMMERS too and
// keep the full stroke.
constexpr std::string_view ADULT_ROLES[] = {
    "swimmer_woman", "surfer_man", "surfer_woman", "lifeguard_man",  "lifeguard_woman",  "businessman",
    "businesswoman", "fisher_man", "fisher_woman", "dockworker_man", "dockworker_woman", "tourist_man",
    "tourist_woman", "jogger_man", "jogger_woman", "beach_vendor",   "sailor",           "scuba_woman"};
constexpr std::string_view SWIMMERS[] = {"swimmer", "scuba_diver", "swimmer_woman", "scuba_woman"};
constexpr std::string_view HUMAN_KINDS[] = {"swimmer",    "beachgoer", "scuba_diver", "skier",
                                            "paraglider", "alien",     "astronaut"};
constexpr std::string_view WING_KINDS[] = {"gull", "pelican", "stingray", "manta", "flying_fish", "cormorant"};
constexpr std::string_view TENTACLE_KINDS[] = {"squid", "octopus", "jellyfish"};

// A linear search, meant for filling the kind table once and not for use per actor.
template <size_t N>
bool listed(const std::string_view (&list)[N], std::string_view kind) {
  return std::find(std::begin(list), std::end(list), kind) != std::end(list);
}

// Per kind: what the animation needs to know, and the model file.
struct KindInfo {
  // Copied into each rig when it is made; the flags below stay here and are read through the rig's
  // kind.
  WildLifeArt::Traits traits;
  double radius = WildLifeArt::DEFAULT_MODEL_RADIUS;
  std::string file;
  // Name comparisons settled in advance, so that animating an actor compares no strings.
  bool skier = false, paraglider = false, astronaut = false, surfer = false, fisher = false, vendor = false,
       gull = false, stingray = false, manta = false, flying_fish = false, trawler = false;
};

// The entry at index i describes SPECIES[i], so an index from kind_index or Rig::kind can be used
// here directly. The table is built at the first call and stays unchanged afterwards, which lets
// callers keep pointers into it.
const std::array<KindInfo, KINDS>& kind_infos() {
  static const std::array<KindInfo, KINDS> infos = [] {
    std::array<KindInfo, KINDS> out;
    for (size_t i = 0; i < KINDS; ++i) {
      const std::string_view k = Species::SPECIES[i].id;
      KindInfo& info = out[i];
      WildLifeArt::Traits& t = info.traits;
      t.upright = listed(UPRIGHT, k);
      t.swimming = listed(SWIMMERS, k);
      t.adult = listed(ADULT_ROLES, k);
      t.human = t.adult || listed(HUMAN_KINDS, k);
      t.riding = k == "skier" || k == "paraglider";
      t.wings = listed(WING_KINDS, k);
      t.tentacles = listed(TENTACLE_KINDS, k);
      for (const KindRadius& r : MODEL_RADII)
        if (r.kind == k) info.radius = r.radius;
      // For example "gull" gives "art/assets/wildlife/gull.glb": a catalogue id has to match its
      // file name.
      info.file = std::string(WildLifeArt::ASSET_ROOT) + std::string(k) + ".glb";
      info.skier = k == "skier";
      info.paraglider = k == "paraglider";
      info.astronaut = k == "astronaut";
      info.surfer = k == "surfer_man" || k == "surfer_woman";
      info.fisher = k == "fisher_man" || k == "fisher_woman";
      info.vendor = k == "beach_vendor";
      info.gull = k == "gull";
      info.stingray = k == "stingray";
      info.manta = k == "manta";
      info.flying_fish = k == "flying_fish";
      info.trawler = k == "fishing_boat";
    }
    return out;
  }();
  return infos;
}

// The catalogue index of an actor's kind, or KINDS for a kind outside it.
size_t kind_index(const WildlifeActor& a) {
  // The species number is believed only when its row carries the same id as the actor's kind. A
  // negative, too large or stale number falls through to the search by name.
  if (a.species >= 0 && size_t(a.species) < KINDS && Species::SPECIES[size_t(a.species)].id == a.kind)
    return size_t(a.species);
  const SpeciesRow* row = Species::find_species(a.kind);
  return row ? size_t(row - Species::SPECIES.data()) : KINDS;
}

// The projectile kinds that have models; any other is drawn as an orb.
AttackKind shot_model_kind(AttackKind k) {
  // Folding the other kinds into Orb here also keeps a projectile slot from swapping its model
  // between two kinds that look the same.
  return k == AttackKind::Harpoon || k == AttackKind::Ink ? k : AttackKind::Orb;
}
// Built once and returned by reference, so asking for the path each frame does not allocate.
const std::string& shot_file(AttackKind k) {
  static const std::string harpoon = std::string(WildLifeArt::ASSET_ROOT) + "projectile_harpoon.glb";
  static const std::string ink = std::string(WildLifeArt::ASSET_ROOT) + "projectile_ink.glb";
  static const std::string orb = std::string(WildLifeArt::ASSET_ROOT) + "projectile_orb.glb";
  return k == AttackKind::Harpoon ? harpoon : k == AttackKind::Ink ? ink : orb;
}
const std::string& rope_file() {
  static const std::string file = std::string(WildLifeArt::ASSET_ROOT) + "tow_rope.glb";
  return file;
}

// Sets the rotation outright, in radians, instead of adding to it. A model without the joint
// passes nullptr and is skipped, so animate can address joints that a kind may lack.
void turn(Node3D* joint, double x, double y, double z) {
  if (joint) joint->set_rotation({float(x), float(y), float(z)});
}

// The entry of a list sorted by id that holds id, or the list's end.
template <typename List>
auto find_by_id(List& list, std::string_view id) {
  // The search stops at the first id not less than the one sought, so equality is still to be
  // checked: looking for "b" among "a" and "c" stops at "c".
  auto it = std::lower_bound(list.begin(), list.end(), id, [](const auto& s, std::string_view k) { return s.id < k; });
  return it != list.end() && it->id == id ? it : list.end();
}

void no_shadows(Node3D* root) {
  engine::for_each_node_of<engine::MeshInstance3D>(root, [](engine::MeshInstance3D* m) { m->cast_shadows = false; });
}

}  // namespace

// The kind table and the room in the lists are prepared here, ahead of the first frame. The load
// hook must be in place before the shelf is asked for a model, and that first happens in _ready or
// sync.
WildLifeArt::WildLifeArt() : engine::Node3D("WildLifeArt"), feast_(std::make_unique<FeastLook>()) {
  (void)kind_infos();
  bodies_ = add_child(std::make_unique<art::PartBatches>("WildLifeBodies"));
  cues_ = add_child(std::make_unique<art::PartBatches>("WildLifeCues"));
  // The file's own materials, shared by all its instances: vertex colours
  // give the albedo.
  shelf_.on_load = [](engine::Model& model) {
    for (const auto& mesh : model.meshes()) {
      if (!mesh) continue;
      for (size_t s = 0; s < mesh->surface_count(); ++s) {
        const auto& m = mesh->surface(s).material;
        // The kind check is what makes the static_cast below valid.
        if (!m || m->kind() != engine::Material::Kind::Standard) continue;
        auto& standard = static_cast<engine::StandardMaterial&>(*m);
        standard.vertex_color_as_albedo = true;
        // White, so that the vertex colours come through untinted.
        standard.albedo = glm::vec4(1.0f);
      }
    }
  };
  // Room up to the fixed limits, so these lists do not reallocate while they stay within them.
  rigs_.reserve(MAX_POOLED);
  free_.reserve(MAX_POOLED);
  by_id_.reserve(MAX_POOLED);
  candidates_.reserve(WildLife::ACTOR_LIMIT * 2);
  lanes_.reserve(MAX_CUES);
  ropes_.reserve(MAX_CUES);
  lane_parts_.reserve(MAX_CUES);
  rope_parts_.reserve(MAX_CUES);
  shots_.reserve(MAX_PROJECTILES);
}

WildLifeArt::~WildLifeArt() = default;

// An unknown kind and a catalogue kind without a listed radius both give DEFAULT_MODEL_RADIUS, so
// the result does not tell them apart.
double WildLifeArt::model_radius(std::string_view kind) {
  const SpeciesRow* row = Species::find_species(kind);
  return row ? kind_infos()[size_t(row - Species::SPECIES.data())].radius : DEFAULT_MODEL_RADIUS;
}

// Returns nullptr for a kind outside the catalogue. The pointer otherwise leads into the static
// table and outlives the art.
const WildLifeArt::Traits* WildLifeArt::traits_of(std::string_view kind) {
  const SpeciesRow* row = Species::find_species(kind);
  return row ? &kind_infos()[size_t(row - Species::SPECIES.data())].traits : nullptr;
}

// To be called before the sync of the same frame: sync reads whether motion is enabled, both to
// widen its view test and to choose the drawn positions, and then ends the motion's frame.
void WildLifeArt::set_network_frame(bool active, int64_t sequence, double age, double dt, bool paused) {
  motion_.begin_frame(active, sequence, age, dt, paused);
}

void WildLifeArt::set_feast_active(bool active, bool reduced_effects) {
  feast_->set_active(active, reduced_effects);
  // Follows what the feast reports after the call, not the argument. A null look takes the feast
  // material off the bodies again.
  bodies_->set_look(feast_->active() ? std::shared_ptr<engine::Material>(feast_->material()) : nullptr);
}

// Good until the next sync, which may give the rig to another actor or take it apart.
const WildLifeArt::Rig* WildLifeArt::rig_for(std::string_view id) const {
  auto it = find_by_id(by_id_, id);
  return it == by_id_.end() ? nullptr : it->rig;
}

std::vector<WildLifeArt::Shown>::iterator WildLifeArt::find_shown(std::string_view id) {
  return find_by_id(by_id_, id);
}

void WildLifeArt::_ready() { build_cue_pools(); }

void WildLifeArt::build_cue_pools() {
  // Terminates because a successful call at index size() appends exactly one model, while a model
  // that cannot be had returns nullptr and ends the loop. Sync then tries again when a cue is
  // needed.
  while (lanes_.size() < MAX_CUES && cue_model(lanes_, lane_parts_, lanes_.size(), LANE_MODEL)) {
  }
  while (ropes_.size() < MAX_CUES && cue_model(ropes_, rope_parts_, ropes_.size(), rope_file())) {
  }
  // The cues are left hidden, waiting for a sync to use them.
  auto draw_all = [&](const std::vector<Node3D*>& pool, const std::vector<art::PartBatches::Parts>& parts) {
    for (size_t i = 0; i < pool.size(); ++i) {
      pool[i]->show();
      cues_->draw(pool[i], parts[i]);
      pool[i]->hide();
    }
  };
  cues_->begin();
  draw_all(lanes_, lane_parts_);
  draw_all(ropes_, rope_parts_);
  // Starting over before end() closes the batch on a frame without the trial draws.
  cues_->begin();
  cues_->end();
}

// Returns a rig of the kind, still hidden if it was reused, or nullptr when the model is missing
// or no room can be made. The caller has to write the actor's id and enter the rig in by_id_.
WildLifeArt::Rig* WildLifeArt::acquire(size_t kind) {
  for (size_t i = 0; i < free_.size(); ++i) {
    if (free_[i]->kind != kind) continue;
    Rig* rig = free_[i];
    free_.erase(free_.begin() + std::ptrdiff_t(i));
    return rig;
  }
  const KindInfo& info = kind_infos()[kind];
  // Nothing is evicted for a kind whose model cannot be had.
  engine::Model* model = shelf_.model(info.file);
  if (!model) return nullptr;
  // Shown rigs number at most MAX_VISIBLE, so a full pool of 96 has at least 16 on the free list
  // to choose from. The victim is the most recently freed one, while reuse above takes the oldest
  // match.
  if (rigs_.size() >= MAX_POOLED) {
    if (free_.empty()) return nullptr;
    Rig* victim = free_.back();
    free_.pop_back();
    // Done while the root still exists: the feast must forget it before it leaves the tree.
    feast_->unregister(victim->root);
    remove_child(victim->root);
    // Erasing the owner destroys the Rig, so pointers to it held elsewhere end here. This is why
    // sync stops using the rigs it looked up earlier once it has released one in its drawing loop.
    auto it = std::find_if(rigs_.begin(), rigs_.end(), [&](const auto& r) { return r.get() == victim; });
    if (it != rigs_.end()) rigs_.erase(it);
  }
  auto rig = std::make_unique<Rig>();
  rig->kind = kind;
  rig->traits = info.traits;
  // Sized for reuse: assigning a later id of up to ACTOR_ID_ROOM characters needs no new buffer.
  rig->actor.reserve(ACTOR_ID_ROOM);
  std::unique_ptr<Node3D> root = model->instantiate();
  // Later nodes of the same name replace earlier ones; children come after
  // their parent in this walk.
  engine::for_each_node_of<Node3D>(root.get(), [&](Node3D* n) {
    // JOINT_NAMES and the Joint enum must keep the same order, since the position of the name
    // becomes the joint's index. Joints not found stay nullptr.
    for (size_t j = 0; j < JointCount; ++j)
      if (JOINT_NAMES[j] == n->name()) rig->joints[j] = n;
  });
  no_shadows(root.get());
  rig->root = add_child(std::move(root));
  bodies_->adopt(rig->root, rig->parts);
  feast_->register_root(rig->root);
  rigs_.push_back(std::move(rig));
  return rigs_.back().get();
}

// Leaves by_id_ alone, because one caller is in the middle of erasing from it. Each caller must
// drop the entry itself before the rig can be reused, as the entry's id views the string in the
// rig.
void WildLifeArt::release(Rig* rig) {
  rig->root->hide();
  free_.push_back(rig);
}

// Returns the cue at index, making it if the pool ends just there, so index must not exceed
// pool.size(). Pool and parts grow together and share indices. Returns nullptr, with both
// unchanged, when the model cannot be had.
engine::Node3D* WildLifeArt::cue_model(std::vector<engine::Node3D*>& pool, std::vector<art::PartBatches::Parts>& parts,
                                       size_t index, std::string_view file) {
  if (index < pool.size()) return pool[index];
  std::unique_ptr<Node3D> model = shelf_.instance(file);
  if (!model) return nullptr;
  no_shadows(model.get());
  pool.push_back(add_child(std::move(model)));
  parts.emplace_back();
  cues_->adopt(pool.back(), parts.back());
  return pool.back();
}

void WildLifeArt::sync(const std::vector<WildlifeActor>& actors, const std::vector<WildlifeShot>& projectiles,
                       double dt, engine::Rect2 visible_rect, bool reduced_effects) {
  // A stall of 0.5 s moves the animation on by 0.1 s, and a negative or non-finite step leaves it
  // standing.
  clock_ += engine::clampd(finite_or(dt, 0.0), 0.0, 0.1);
  feast_->tick(dt);
  ++frame_;
  bodies_->begin();
  cues_->begin();
  const Vec2 centre = visible_rect.center();
  const auto& infos = kind_infos();
  // Network motion may draw an actor away from its recorded position, so the view test allows for
  // that distance.
  const double extra = motion_.enabled ? ReplicaMotion::MAX_EXTRAPOLATE_DISTANCE : 0.0;

  // Candidates: the body, the warning lane or the tow rope reaches the view.
  candidates_.clear();
  size_t lanes = 0, ropes = 0;
  for (const WildlifeActor& a : actors) {
    const size_t kind = kind_index(a);
    if (kind >= KINDS) continue;
    const Vec2 at = finite_point(a.pos);
    const double scale = engine::clampd(finite_or(a.scale, 1.0), 0.25, 3.5);
    // An orca at scale 2 reaches 3.62 * 2 = 7.24 around its position, plus the allowance for
    // motion. The scale is limited in the same way when the rig is posed, and the two should stay
    // alike.
    const bool body = art::in_view(at, visible_rect, infos[kind].radius * scale + extra);
    // A lane or rope can cross the view while its actor is outside it. The actor is then still a
    // candidate, since cues are drawn along with their actor.
    const bool lane = a.state == ActorState::Windup &&
                      art::box_meets(finite_point(a.attack_from), finite_point(a.attack_end), 0.8, visible_rect);
    const bool rope =
        infos[kind].skier && a.tow_from && art::box_meets(at, finite_point(*a.tow_from), 0.5, visible_rect);
    if (!body && !lane && !rope) continue;
    lanes += lane;
    ropes += rope;
    const double d2 = centre.distance_squared_to(at);
    // Lower ranks win. A hostile actor at distance 10 ranks 100 * 0.35 = 35, ahead of a peaceful
    // one at distance 6, which ranks 36. The order is the position in this list and settles ties.
    candidates_.push_back({&a, kind, a.hostile ? d2 * 0.35 : d2, candidates_.size(), nullptr});
  }
  // Sorting is needed only when something has to be left out; otherwise the caller's order stands.
  // std::sort does not keep equal elements in place, so the comparison on order makes the choice
  // repeatable from frame to frame.
  if (candidates_.size() > MAX_VISIBLE || lanes > MAX_CUES || ropes > MAX_CUES) {
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& x, const Candidate& y) {
      return x.rank < y.rank || (x.rank == y.rank && x.order < y.order);
    });
    if (candidates_.size() > MAX_VISIBLE) candidates_.resize(MAX_VISIBLE);
  }

  // Rigs whose actor is no longer a candidate go back to the free list.
  for (Candidate& c : candidates_) {
    // Marks the rigs that are still wanted before the sweep below, which releases those without
    // this frame's number. Doing both before the drawing loop leaves the freed rigs available to
    // acquire.
    auto it = find_shown(c.actor->id);
    c.rig = it == by_id_.end() ? nullptr : it->rig;
    if (c.rig) c.rig->kept = frame_;
  }
  std::erase_if(by_id_, [&](const Shown& s) {
    if (s.rig->kept == frame_) return false;
    release(s.rig);
    return true;
  });

  // The rigs are scattered over the heap: their nodes are asked for all at
  // once, before the first is posed.
  for (const Candidate& c : candidates_) {
    if (!c.rig) continue;
    art::PartBatches::prefetch(c.rig->root, c.rig->parts);
    for (const Node3D* joint : c.rig->joints) art::PartBatches::prefetch(joint);
  }

  drawn_ = lanes_drawn_ = ropes_drawn_ = 0;
  // Once a rig is let go below (and may be taken apart for room), the rigs
  // found above are looked up again.
  bool let_go = false;
  for (const Candidate& c : candidates_) {
    const WildlifeActor& a = *c.actor;
    if (a.id.empty()) continue;
    Rig* rig = let_go ? nullptr : c.rig;
    if (!rig) {  // also an actor shown by an earlier candidate of the same id
      auto it = find_shown(a.id);
      rig = it == by_id_.end() ? nullptr : it->rig;
    }
    // A rig's model is fixed to its kind, so the actor needs another one. The old entry is erased
    // before acquire runs, because acquire may reuse or destroy the rig whose string the entry
    // views.
    if (rig && rig->kind != c.kind) {  // a skier that became a swimmer
      release(rig);
      by_id_.erase(find_shown(a.id));
      rig = nullptr;
      let_go = true;
    }
    if (!rig) {
      rig = acquire(c.kind);
      if (!rig) continue;
      // The id is copied first and viewed afterwards, since assigning can move the string's
      // buffer. The insertion keeps by_id_ sorted, as find_by_id requires.
      rig->actor.assign(a.id);
      const Shown shown{rig->actor, rig};
      by_id_.insert(std::lower_bound(by_id_.begin(), by_id_.end(), shown,
                                     [](const Shown& x, const Shown& y) { return x.id < y.id; }),
                    shown);
    }
    rig->kept = frame_;
    rig->root->show();
    ++drawn_;

    const Vec2 at = finite_point(a.pos);
    Vec2 pose = at;
    double heading = finite_or(a.heading, 0.0);
    if (motion_.enabled) {
      // A velocity that is not finite is passed on as unknown instead of as zero, which would
      // claim that the actor stands still.
      const Vec2 velocity = a.velocity.is_finite() ? a.velocity : ReplicaMotion::UNKNOWN_VELOCITY;
      const ReplicaRow& row = motion_.sample(std::string_view(a.id), at, heading, velocity, a.kind);
      pose = row.position;
      heading = row.heading;
    }
    art::Facing facing = art::facing_of(heading, 1.35);
    if (rig->traits.upright) facing.pitch = 0.0;
    // Tips the model back a quarter turn: level travel, with pitch 0, gives -PI/2, and a climb or
    // dive is kept relative to that.
    if (rig->traits.swimming) facing.pitch -= engine::PI * 0.5;
    const double scale = engine::clampd(finite_or(a.scale, 1.0), 0.25, 3.5);
    rig->root->set_position({float(pose.x), float(pose.y), float(ACTOR_DEPTH)});
    rig->root->set_basis(art::facing_basis(facing.yaw, facing.pitch, scale));
    // The joints are turned before the rig is handed to the batch, so that the draw belongs to
    // this frame's pose.
    animate(*rig, a, reduced_effects);
    bodies_->draw(rig->root, rig->parts);

    if (a.state == ActorState::Windup && lanes_drawn_ < MAX_CUES) {
      // The count rises only after a cue was obtained, so the lanes in use fill the pool from
      // index 0 without gaps, and hiding from lanes_drawn_ onwards is enough. Ropes work the same
      // way.
      if (Node3D* lane = cue_model(lanes_, lane_parts_, lanes_drawn_, LANE_MODEL)) {
        art::stretch_unit(lane, finite_point(a.attack_from), finite_point(a.attack_end), 0.45, LANE_DEPTH);
        cues_->draw(lane, lane_parts_[lanes_drawn_]);
        ++lanes_drawn_;
      }
    }
    if (infos[c.kind].skier && a.tow_from && ropes_drawn_ < MAX_CUES) {
      const Vec2 boat = finite_point(*a.tow_from);
      // Squared distance: a rope of 0.5 or less is left out, for instance with offsets of 0.3 and
      // 0.4, which give exactly 0.25.
      if (at.distance_squared_to(boat) > 0.25) {
        if (Node3D* rope = cue_model(ropes_, rope_parts_, ropes_drawn_, rope_file())) {
          art::stretch_unit(rope, at + Vec2{facing.side * 0.2, 0.15}, boat, 1.0, ROPE_DEPTH);
          cues_->draw(rope, rope_parts_[ropes_drawn_]);
          ++ropes_drawn_;
        }
      }
    }
  }
  for (size_t i = lanes_drawn_; i < lanes_.size(); ++i) lanes_[i]->hide();
  for (size_t i = ropes_drawn_; i < ropes_.size(); ++i) ropes_[i]->hide();

  // The candidates point into the caller's list: nothing of it is kept.
  candidates_.clear();
  motion_.end_frame();
  // Projectiles go into the cue batch as well, so this has to come before cues_->end().
  sync_projectiles(projectiles, visible_rect, reduced_effects);
  bodies_->end();
  cues_->end();
}

// Which joints are turned depends on the kind and not on the actor. A reused rig therefore has the
// previous actor's pose overwritten in its first frame.
void WildLifeArt::animate(Rig& rig, const WildlifeActor& actor, bool reduced) {
  const KindInfo& info = kind_infos()[rig.kind];
  const Traits& t = rig.traits;
  auto& j = rig.joints;
  const double speed = actor.velocity.is_finite() ? actor.velocity.length() : 0.0;
  const double moving = engine::clampd(speed / 4.0, 0.0, 1.0);
  // The limbs move faster with speed, up to 4 units per second: at speed 2, moving is 0.5 and the
  // phase runs at 3.9 radians per second. The actor's own phase keeps neighbours from moving in
  // step.
  const double phase = clock_ * (2.4 + 3.0 * moving) + finite_or(actor.phase, 0.0);
  const double g = reduced ? 0.6 : 1.0;

  // Later cases override or scale earlier ones, so their order matters. The surfer's pose comes
  // after the adult scaling because surfers are adults and would otherwise lose their raised arms
  // when slow.
  if (t.human) {
    const double a = t.swimming ? 0.75 : 0.35, l = t.swimming ? 0.24 : 0.33;
    double arm = std::sin(phase) * a * g;
    double leg = std::sin(phase + 0.5) * l * g;
    if (t.riding) {
      arm = info.skier ? 1.05 : 2.55;
      leg = 0.16;
    }
    if (info.astronaut) {
      arm = 0.5 + std::sin(phase * 0.5) * 0.12 * g;
      leg *= 0.4;
    }
    // Standing still stops the legs, but the arms keep 12 percent of their swing: 0.35 * 0.12 is
    // about 0.04 radians.
    if (t.adult && !t.swimming) {
      leg *= moving;
      arm *= std::max(0.12, moving);
    }
    if (info.surfer) {
      arm = 0.9 + std::sin(phase * 0.6) * 0.06 * g;
      leg = 0.07;
    }
    turn(j[ArmLeft], 0, 0, arm);
    turn(j[ArmRight], 0, 0, -arm);
    turn(j[LegLeft], 0, 0, leg);
    turn(j[LegRight], 0, 0, -leg);
    // Replaces the right arm's turn from just above, while the left arm keeps the common motion.
    if (info.fisher) turn(j[ArmRight], 0, 0, -0.15 + std::sin(phase * 0.4) * 0.025 * g);
    if (info.vendor) turn(j[ArmRight], 0, 0, -0.11);
  }
  if (t.wings) {
    // The factors combine: a manta swings 0.7 * 0.42 = 0.294 radians and a flying fish 0.7 * 0.2 =
    // 0.14, both before g.
    double flap = std::sin(phase * (info.gull ? 1.6 : 0.9)) * (info.stingray ? 0.25 : 0.7) * g;
    if (info.manta) flap *= 0.42;
    if (info.flying_fish) flap *= 0.2;
    turn(j[WingNear], flap, 0, 0.08);
    // The far wing rests at half a turn, so subtracting the flap mirrors the near wing.
    turn(j[WingFar], engine::PI - flap, 0, -0.08);
  }
  if (t.tentacles) {
    for (size_t i = 0; i < 8; ++i) {
      // Each tentacle runs 0.7 radians ahead of the one before it, so a wave passes through them
      // instead of a common swing.
      const double wave = std::sin(phase * 0.75 + 0.7 * double(i)) * 0.2 * g;
      turn(j[Tentacle0 + i], 0, 0.75 * wave, wave);
    }
  }
  // The three tail joints lag 0.7 radians behind one another and swing wider towards the tip,
  // which sends a bend down the tail. From here to the fins no trait is checked: models without
  // these joints are passed over by turn.
  turn(j[Tail], 0, std::sin(1.3 * phase) * 0.23 * g, std::sin(phase) * 0.035);
  turn(j[TailMid], 0, std::sin(1.3 * phase - 0.7) * 0.28 * g, std::sin(phase - 0.7) * 0.05);
  turn(j[TailTip], 0, std::sin(1.3 * phase - 1.4) * 0.31 * g, std::sin(phase - 1.4) * 0.07);
  turn(j[Jaw], 0, 0, -0.13 - std::sin(0.6 * phase) * 0.07 * g);
  turn(j[ClawNear], 0, 0, std::sin(phase) * 0.12 * g);
  turn(j[ClawFar], 0, 0, -std::sin(phase + 0.7) * 0.1 * g);
  turn(j[FinNear], std::sin(0.7 * phase) * 0.1 * g, 0, 0);
  turn(j[FinFar], -std::sin(0.7 * phase) * 0.1 * g, 0, 0);
  if (info.trawler) turn(j[Weapon], 0, 0, 0);
}

// Slots are filled in list order from index 0 and are not tied to a particular projectile. When
// one disappears the later ones move down a slot, which may then need another model.
void WildLifeArt::sync_projectiles(const std::vector<WildlifeShot>& projectiles, const engine::Rect2& rect,
                                   bool reduced) {
  shots_drawn_ = 0;
  for (const WildlifeShot& shot : projectiles) {
    const Vec2 at = finite_point(shot.pos);
    const AttackKind kind = shot_model_kind(shot.kind);
    const double radius = std::max(0.15, finite_or(shot.radius, 0.3));
    // An orb of radius 0.5 gets a margin of 1.5, and a small one still gets 1.0. The harpoon is
    // drawn at a fixed size, so its margin does not depend on the radius.
    const double extent = kind == AttackKind::Harpoon ? 1.2 : std::max(1.0, 3.0 * radius);
    if (!art::in_view(at, rect, extent)) continue;
    // Projectiles beyond the limit are dropped by list position, not by distance from the centre.
    // Those out of view do not count.
    if (shots_drawn_ >= MAX_PROJECTILES) break;
    if (shots_drawn_ == shots_.size()) shots_.push_back({});
    ShotSlot& slot = shots_[shots_drawn_];
    // The parts are cleared together with the old model they came from, before the new one is
    // adopted. The kind is recorded even if loading fails, and the missing model then makes the
    // next use try again.
    if (!slot.model || slot.kind != kind) {
      if (slot.model) remove_child(slot.model);
      slot.model = nullptr;
      slot.parts.clear();
      slot.kind = kind;
      std::unique_ptr<Node3D> model = shelf_.instance(shot_file(kind));
      if (!model) continue;  // the slot is tried again by the next projectile
      no_shadows(model.get());
      slot.model = add_child(std::move(model));
      cues_->adopt(slot.model, slot.parts);
    }
    ++shots_drawn_;
    double angle = shot.heading;
    // Falls back to the direction of travel, and to 0 if the velocity is not finite either.
    if (!std::isfinite(angle)) angle = shot.velocity.is_finite() ? shot.velocity.angle() : 0.0;
    if (kind == AttackKind::Orb && !reduced) angle += clock_ * 0.8;
    // The radius is at least 0.15, so an orb or ink model is scaled to no less than 0.15 / 0.34,
    // about 0.44; a radius of 0.34 draws it at scale 1.
    const double scale = kind == AttackKind::Harpoon ? 1.0 : radius / 0.34;
    slot.model->show();
    slot.model->set_position({float(at.x), float(at.y), float(PROJECTILE_DEPTH)});
    slot.model->set_basis(engine::rotation_z(float(angle)) * float(scale));
    cues_->draw(slot.model, slot.parts);
  }
  // A slot whose model failed to load has none to hide.
  for (size_t i = shots_drawn_; i < shots_.size(); ++i)
    if (shots_[i].model) shots_[i].model->hide();
}

}  // namespace tavrik
