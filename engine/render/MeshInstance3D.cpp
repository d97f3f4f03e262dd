/*
 * Picks the material for each surface of a mesh node and computes the joint matrices that make a
 * skinned mesh follow a skeleton. bind_skeleton resolves joint names to bone indices once, and
 * compute_joint_matrices then uses those stored indices with the skeleton's current pose.
 */
#include "engine/render/MeshInstance3D.h"

namespace engine {

void MeshInstance3D::set_mesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

void MeshInstance3D::set_surface_override_material(size_t surface, std::shared_ptr<Material> m) {
  if (surface >= surface_overrides_.size()) {
    // Clearing a slot that does not exist needs no storage. Setting slot 3 on an empty list grows
    // it to 4, with null in slots 0 to 2.
    if (!m) return;
    surface_overrides_.resize(surface + 1);
  }
  surface_overrides_[surface] = std::move(m);
}

std::shared_ptr<Material> MeshInstance3D::surface_override_material(size_t surface) const {
  return surface < surface_overrides_.size() ? surface_overrides_[surface] : nullptr;
}

std::shared_ptr<Material> MeshInstance3D::active_material(size_t surface) const {
  if (material_override()) return material_override();
  if (auto m = surface_override_material(surface)) return m;
  if (mesh_ && surface < mesh_->surface_count() && mesh_->surface(surface).material)
    return mesh_->surface(surface).material;
  return default_material();
}

void MeshInstance3D::bind_skeleton(Skeleton3D* skeleton, std::shared_ptr<const Skin> skin) {
  skeleton_ = Handle<Skeleton3D>(skeleton);
  skin_ = std::move(skin);
  // Lookups happen only here, so bones added to the skeleton later are not picked up until it is
  // bound again.
  joint_bones_.clear();
  if (skeleton && skin_)
    for (const auto& name : skin_->joint_names) joint_bones_.push_back(skeleton->find_bone(name));
}

bool MeshInstance3D::compute_joint_matrices(std::vector<glm::mat4>& out) const {
  Skeleton3D* skel = skeleton_.get();
  // On false, out is left untouched, so callers must check the result before using it.
  if (!skel || !skin_ || !mesh_ || !mesh_->is_skinned()) return false;
  thread_local std::vector<glm::mat4> poses;  // reused: no allocation per frame
  skel->compute_global_poses(poses);
  // Bone space -> skeleton node -> world -> this node.
  const glm::mat4 to_mesh = global_transform().inverse().to_mat4() * skel->global_transform().to_mat4();
  const size_t n = skin_->joint_names.size();
  out.resize(n);
  for (size_t j = 0; j < n; ++j) {
    const int b = j < joint_bones_.size() ? joint_bones_[j] : -1;
    const glm::mat4 ibm = j < skin_->inverse_binds.size() ? skin_->inverse_binds[j] : glm::mat4(1.0f);
    // A joint without a bone gets the identity, which leaves its vertices at their rest place in
    // the mesh.
    out[j] = b >= 0 && size_t(b) < poses.size() ? to_mesh * poses[size_t(b)] * ibm : glm::mat4(1.0f);
  }
  return true;
}

}  // namespace engine
