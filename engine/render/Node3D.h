#pragma once
// A node placed in 3D: a local transform relative to its nearest Node3D
// ancestor (a plain Node in between starts a new chain, as the root does) and
// a visibility flag that hides the whole 3D subtree below it.
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Node.h"
#include "engine/render/Transform3D.h"

namespace engine {

class Node3D : public Node {
 public:
  explicit Node3D(std::string name = "Node3D") : Node(std::move(name)) { spatial_ = true; }

  const Transform3D& transform() const { return transform_; }
  void set_transform(const Transform3D& t) { transform_ = t; }

  glm::vec3 position() const { return transform_.origin; }
  void set_position(glm::vec3 p) { transform_.origin = p; }
  const glm::mat3& basis() const { return transform_.basis; }
  void set_basis(const glm::mat3& b) { transform_.basis = b; }

  // Rotation as angles applied y, then x, then z; the scale is kept.
  void set_rotation(glm::vec3 euler);
  glm::vec3 rotation() const;
  void set_quaternion(const glm::quat& q);
  glm::quat quaternion() const;
  // Scale along the local axes; the rotation is kept.
  void set_scale(glm::vec3 s);
  void set_uniform_scale(float s) { set_scale(glm::vec3(s)); }
  glm::vec3 scale() const { return transform_.scale(); }

  // World transform: the product of the local transforms of the Node3D chain.
  Transform3D global_transform() const;
  void set_global_transform(const Transform3D& t);
  glm::vec3 global_position() const { return global_transform().origin; }
  // The nearest ancestor that is a Node3D with no plain Node in between.
  Node3D* parent_3d() const;

  bool is_visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; }
  void show() { visible_ = true; }
  void hide() { visible_ = false; }
  // Visible itself and every Node3D ancestor of its chain visible.
  bool is_visible_in_tree() const;

 private:
  Transform3D transform_;
  bool visible_ = true;
};

}  // namespace engine
