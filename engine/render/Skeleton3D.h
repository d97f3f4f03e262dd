#pragma once
// A skeleton: bones with a parent, a rest transform (relative to the parent
// bone, or to the skeleton node for a root bone) and a pose composed over the
// rest: local = rest * (translate(pose_position) * rotate(pose_rotation)).
// Bones are ordered parents first.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/Node3D.h"

namespace engine {

struct Bone {
  std::string name;
  int parent = -1;
  Transform3D rest;
  glm::quat pose_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 pose_position{0.0f};
};

// How a skinned mesh's joints map onto a skeleton's bones.
struct Skin {
  std::vector<std::string> joint_names;  // per joint, the bone's name
  std::vector<glm::mat4> inverse_binds;  // per joint, mesh space to bone space
};

class Skeleton3D : public Node3D {
 public:
  // Most bones one skinned mesh may use (a model with more does not load).
  static constexpr int MAX_SKIN_JOINTS = 48;

  explicit Skeleton3D(std::string name = "Skeleton3D") : Node3D(std::move(name)) {}

  // Appends a bone; its parent must come earlier (else it becomes a root).
  int add_bone(std::string name, int parent, const Transform3D& rest);
  int bone_count() const { return int(bones_.size()); }
  const Bone& bone(int i) const { return bones_[size_t(i)]; }
  // Index of the first bone with that name, -1 when there is none.
  int find_bone(std::string_view name) const;

  // Pose setters ignore bad indices (a missing bone is simply left unposed).
  void set_bone_pose_rotation(int i, const glm::quat& q);
  glm::quat bone_pose_rotation(int i) const;
  void set_bone_pose_position(int i, glm::vec3 p);
  void reset_bone_pose(int i);
  void reset_all_poses();

  Transform3D bone_local_pose(int i) const;
  // Relative to the skeleton node.
  Transform3D bone_global_pose(int i) const;
  Transform3D bone_global_rest(int i) const;
  // Every bone's pose relative to the skeleton node, in bone order.
  void compute_global_poses(std::vector<glm::mat4>& out) const;
  // Bumped by every pose change (lets back ends skip unchanged skeletons).
  uint64_t pose_version() const { return pose_version_; }

 private:
  bool valid(int i) const { return i >= 0 && i < int(bones_.size()); }
  std::vector<Bone> bones_;
  uint64_t pose_version_ = 1;
};

}  // namespace engine
