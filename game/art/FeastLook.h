#pragma once
// The feast-mode look of creature models: while active, every mesh of every
// registered model is drawn with one shared feast material instead of its own
// override; when it ends, or a model goes away, each mesh gets back exactly
// the override it had. Materials a mesh carries per surface are untouched.
//
// A registration ends safely whichever side goes first: a model that leaves
// the scene gets its own materials back and is forgotten; a FeastLook that is
// destroyed first gives every live model its materials back and leaves no
// hook behind.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Material.h"
#include "engine/render/MeshInstance3D.h"

namespace tavrik {

class FeastLook {
 public:
  static constexpr double CLOCK_WRAP = 600.0;

  FeastLook();
  // A given material (tests); the shipped shaders/FeastLook otherwise.
  explicit FeastLook(std::shared_ptr<engine::ShaderMaterial> material);
  ~FeastLook();
  FeastLook(const FeastLook&) = delete;
  FeastLook& operator=(const FeastLook&) = delete;

  void register_root(engine::Node* root);
  void unregister(engine::Node* root);
  void set_active(bool value, bool reduced_effects = false);
  void tick(double dt);

  bool active() const { return active_; }
  bool gentle() const { return gentle_; }
  double clock() const { return clock_; }
  const std::shared_ptr<engine::ShaderMaterial>& material() const { return material_; }
  bool is_registered(const engine::Node* root) const;
  size_t registered_count() const { return roots_.size(); }

  // Called by the hook node when a registered root leaves the scene.
  void _root_left(engine::ObjectId root);

 private:
  struct Row {
    engine::Handle<engine::MeshInstance3D> mesh;
    std::shared_ptr<engine::Material> own_override;
  };
  struct Registration {
    engine::Handle<engine::Node> root;
    engine::Handle<engine::Node> hook;  // child of the root that reports its exit
    std::vector<Row> rows;
  };
  enum class Look { Own, Feast };  // the meshes' own materials, or the shared feast one
  void apply(Registration& reg, Look look);
  void restore_root(uint64_t key);
  void drop_hook(Registration& reg);
  void prune_dead();

  std::shared_ptr<engine::ShaderMaterial> material_;
  std::unordered_map<uint64_t, Registration> roots_;  // by the root's object id
  std::shared_ptr<FeastLook*> self_;                  // watched weakly by the hooks
  bool active_ = false;
  bool gentle_ = false;
  double clock_ = 0.0;
};

}  // namespace tavrik
