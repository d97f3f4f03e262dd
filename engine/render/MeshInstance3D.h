#pragma once
// A node that draws a mesh. Per surface the material is the node's override,
// else its override for that surface, else the mesh's own. A skinned mesh
// follows the skeleton it is bound to (bind_skeleton); its joints are matched
// to the skeleton's bones by name when bound.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/GeometryInstance3D.h"
#include "engine/render/Mesh.h"
#include "engine/render/Skeleton3D.h"

namespace engine {

class MeshInstance3D : public GeometryInstance3D {
 public:
  explicit MeshInstance3D(std::string name = "MeshInstance3D") : GeometryInstance3D(std::move(name)) {}

  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void set_mesh(std::shared_ptr<Mesh> mesh);

  // Per-surface overrides, beneath material_override.
  void set_surface_override_material(size_t surface, std::shared_ptr<Material> m);
  std::shared_ptr<Material> surface_override_material(size_t surface) const;
  size_t surface_override_count() const { return surface_overrides_.size(); }
  // The material that draws a surface (never null: falls back to the default).
  std::shared_ptr<Material> active_material(size_t surface) const;

  // Skinning: the skin and the skeleton node it follows.
  void bind_skeleton(Skeleton3D* skeleton, std::shared_ptr<const Skin> skin);
  Skeleton3D* skeleton() const { return skeleton_.get(); }
  const std::shared_ptr<const Skin>& skin() const { return skin_; }
  // Per joint of the skin, the bone index in the skeleton (-1 when missing).
  const std::vector<int>& joint_bones() const { return joint_bones_; }
  // Joint matrices in the mesh's space (pose * inverse bind, carried from the
  // skeleton's space into this node's); false when the mesh is not skinned.
  bool compute_joint_matrices(std::vector<glm::mat4>& out) const;
  // Joint matrices its owner gives instead of a skeleton's (a batch whose
  // vertices name their slots here): drawn with these while not empty.
  std::vector<glm::mat4> joint_palette;

  Aabb local_aabb() const override { return mesh_ ? mesh_->aabb() : Aabb{}; }

 private:
  std::shared_ptr<Mesh> mesh_;
  std::vector<std::shared_ptr<Material>> surface_overrides_;
  Handle<Skeleton3D> skeleton_;
  std::shared_ptr<const Skin> skin_;
  std::vector<int> joint_bones_;
};

}  // namespace engine
