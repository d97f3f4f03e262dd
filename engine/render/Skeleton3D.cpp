/*
 * Computes bone transforms by chaining rests and poses through the parents. add_bone keeps parents
 * ahead of their children, and the rest leans on that order: the single-bone queries walk up until
 * they meet -1, and compute_global_poses fills all bones in one forward pass. Adding a bone or
 * changing a pose raises pose_version_.
 */
#include "engine/render/Skeleton3D.h"

namespace engine {

int Skeleton3D::add_bone(std::string name, int parent, const Transform3D& rest) {
  Bone b;
  b.name = std::move(name);
  // Tested before the bone is appended, so with 3 bones only parents 0 to 2 count; 3, the new bone
  // itself, makes it a root. This rules out cycles, which would hang the walks up the parents.
  b.parent = parent >= 0 && parent < int(bones_.size()) ? parent : -1;
  b.rest = rest;
  bones_.push_back(std::move(b));
  ++pose_version_;
  return int(bones_.size()) - 1;
}

int Skeleton3D::find_bone(std::string_view name) const {
  for (size_t i = 0; i < bones_.size(); ++i)
    if (bones_[i].name == name) return int(i);
  return -1;
}

void Skeleton3D::set_bone_pose_rotation(int i, const glm::quat& q) {
  if (!valid(i)) return;
  bones_[size_t(i)].pose_rotation = q;
  ++pose_version_;
}

glm::quat Skeleton3D::bone_pose_rotation(int i) const {
  return valid(i) ? bones_[size_t(i)].pose_rotation : glm::quat(1, 0, 0, 0);
}

void Skeleton3D::set_bone_pose_position(int i, glm::vec3 p) {
  if (!valid(i)) return;
  bones_[size_t(i)].pose_position = p;
  ++pose_version_;
}

void Skeleton3D::reset_bone_pose(int i) {
  if (!valid(i)) return;
  bones_[size_t(i)].pose_rotation = glm::quat(1, 0, 0, 0);
  bones_[size_t(i)].pose_position = glm::vec3(0.0f);
  ++pose_version_;
}

void Skeleton3D::reset_all_poses() {
  for (int i = 0; i < bone_count(); ++i) reset_bone_pose(i);
}

Transform3D Skeleton3D::bone_local_pose(int i) const {
  if (!valid(i)) return {};
  const Bone& b = bones_[size_t(i)];
  return b.rest * Transform3D(glm::mat3_cast(b.pose_rotation), b.pose_position);
}

Transform3D Skeleton3D::bone_global_pose(int i) const {
  if (!valid(i)) return {};
  Transform3D t = bone_local_pose(i);
  for (int p = bones_[size_t(i)].parent; p >= 0; p = bones_[size_t(p)].parent) t = bone_local_pose(p) * t;
  return t;
}

Transform3D Skeleton3D::bone_global_rest(int i) const {
  if (!valid(i)) return {};
  Transform3D t = bones_[size_t(i)].rest;
  for (int p = bones_[size_t(i)].parent; p >= 0; p = bones_[size_t(p)].parent) t = bones_[size_t(p)].rest * t;
  return t;
}

void Skeleton3D::compute_global_poses(std::vector<glm::mat4>& out) const {
  out.resize(bones_.size());
  for (size_t i = 0; i < bones_.size(); ++i) {
    const glm::mat4 local = bone_local_pose(int(i)).to_mat4();
    const int p = bones_[i].parent;
    // The parent's matrix is already final here, as p is below i, so each bone costs one product
    // at most.
    out[i] = p >= 0 && size_t(p) < i ? out[size_t(p)] * local : local;
  }
}

}  // namespace engine
