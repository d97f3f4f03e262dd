/*
 * Every registration records the meshes under a root with the overrides they carry at that moment,
 * and apply() walks those rows to write either the shared material or the recorded override. A
 * hook node under the root calls back into _root_left() when the tree is left, and that restores
 * the meshes and erases the entry. Hooks reach this object only through the shared cell self_, so
 * the cell must be nulled before anything else is torn down. set_active() switches all registered
 * roots, and tick() moves one clock that they share through the single material.
 */
#include "game/art/FeastLook.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/render/ShippedShader.h"
#include "engine/core/Node.h"
#include "engine/render/Model.h"

namespace tavrik {

namespace {

constexpr const char* HOOK_NAME = "FeastLookHook";

// A plain child of a registered root: its exit from the scene is the root's,
// since a subtree leaves children first. It watches its look weakly, so a
// look destroyed earlier is never called.
class FeastLookHook final : public engine::Node {
 public:
  FeastLookHook() : engine::Node(HOOK_NAME) {}
  void arm(std::weak_ptr<FeastLook*> look, engine::ObjectId root) {
    look_ = std::move(look);
    root_ = root;
  }
  void disarm() { look_.reset(); }
  bool armed() const { return !look_.expired(); }

 protected:
  // Two checks are needed: an expired weak pointer means the cell is gone, while a null inside it
  // means the look is being destroyed. Clearing look_ before the call leaves the hook disarmed, so
  // a later registration of the same root can reuse it.
  void _exit_tree() override {
    std::shared_ptr<FeastLook*> look = look_.lock();
    look_.reset();  // once
    if (look && *look) (*look)->_root_left(root_);
  }

 private:
  std::weak_ptr<FeastLook*> look_;
  engine::ObjectId root_;
};

}  // namespace

FeastLook::FeastLook() : FeastLook(nullptr) {}

FeastLook::FeastLook(std::shared_ptr<engine::ShaderMaterial> material)
    : material_(std::move(material)), self_(std::make_shared<FeastLook*>(this)) {
  if (!material_) material_ = std::make_shared<engine::ShaderMaterial>(engine::shipped_shader("shaders/FeastLook"));
}

FeastLook::~FeastLook() {
  *self_ = nullptr;
  for (auto& [key, reg] : roots_) {
    drop_hook(reg);
    apply(reg, Look::Own);
  }
  roots_.clear();
}

bool FeastLook::is_registered(const engine::Node* root) const {
  return root && roots_.count(root->object_id().value()) > 0;
}

void FeastLook::register_root(engine::Node* root) {
  if (!root || root->is_queued_for_deletion() || !engine::is_instance_valid(root->object_id())) return;
  const uint64_t key = root->object_id().value();
  // A second pass while the look is active would record the feast material as a mesh's own
  // override, and the real one would be lost.
  if (roots_.count(key)) return;

  Registration reg;
  reg.root = engine::Handle<engine::Node>(root);
  engine::for_each_node_of<engine::MeshInstance3D>(root, [&](engine::MeshInstance3D* mesh) {
    if (mesh->mesh()) reg.rows.push_back({engine::Handle<engine::MeshInstance3D>(mesh), mesh->material_override()});
  });

  // Reuse a disarmed hook of an earlier registration, else add one.
  FeastLookHook* hook = nullptr;
  for (size_t i = 0; i < root->child_count() && !hook; ++i) {
    auto* candidate = dynamic_cast<FeastLookHook*>(root->child(i));
    if (candidate && !candidate->armed()) hook = candidate;
  }
  if (!hook) hook = root->add_child(std::make_unique<FeastLookHook>());
  if (hook) {
    hook->arm(self_, root->object_id());
    reg.hook = engine::Handle<engine::Node>(hook);
  }

  auto [it, added] = roots_.emplace(key, std::move(reg));
  // This comes after the rows are filled, so they hold the overrides from before the switch.
  if (active_) apply(it->second, Look::Feast);
}

void FeastLook::unregister(engine::Node* root) {
  if (!root || !engine::is_instance_valid(root->object_id())) return;
  auto it = roots_.find(root->object_id().value());
  if (it == roots_.end()) return;
  // The hook goes first because restore_root() erases the registration that refers to it.
  drop_hook(it->second);
  restore_root(it->first);
}

void FeastLook::_root_left(engine::ObjectId root) {
  auto it = roots_.find(root.value());
  if (it == roots_.end()) return;
  it->second.hook.reset();  // it has fired and disarmed itself
  restore_root(it->first);
}

void FeastLook::restore_root(uint64_t key) {
  auto it = roots_.find(key);
  if (it == roots_.end()) return;
  apply(it->second, Look::Own);
  roots_.erase(it);
}

void FeastLook::drop_hook(Registration& reg) {
  // Disarmed, never removed: this may run while the tree walks the root.
  if (auto* hook = dynamic_cast<FeastLookHook*>(reg.hook.get())) hook->disarm();
  reg.hook.reset();
}

void FeastLook::apply(Registration& reg, Look look) {
  for (Row& row : reg.rows) {
    engine::MeshInstance3D* mesh = row.mesh.get();
    if (!mesh) continue;  // freed meanwhile
    mesh->set_material_override(look == Look::Feast ? std::shared_ptr<engine::Material>(material_) : row.own_override);
  }
}

void FeastLook::prune_dead() {
  for (auto it = roots_.begin(); it != roots_.end();) {
    it = it->second.root.is_valid() ? std::next(it) : roots_.erase(it);
  }
}

void FeastLook::set_active(bool value, bool reduced_effects) {
  // Handled before the early return below, so a change of reduced effects reaches the shader even
  // when the active state stays the same.
  if (reduced_effects != gentle_) {
    gentle_ = reduced_effects;
    if (material_) material_->set_uniform("gentle", gentle_);
  }
  if (value == active_) return;
  active_ = value;
  prune_dead();
  for (auto& [key, reg] : roots_) apply(reg, active_ ? Look::Feast : Look::Own);
}

void FeastLook::tick(double dt) {
  if (!active_ || gentle_ || !std::isfinite(dt) || !(dt > 0.0)) return;
  // A long step counts as at most 0.1 s: from 599.95, a step of 0.5 gives 600.05 and wraps to
  // 0.05. Staying below 600 also keeps the float passed to the shader finely stepped.
  clock_ = std::fmod(clock_ + std::min(dt, 0.1), CLOCK_WRAP);
  if (material_) material_->set_uniform("feast_clock", float(clock_));
}

}  // namespace tavrik
