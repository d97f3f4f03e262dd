/*
 * Keeps rotation and scale together in one basis, splitting them on demand, and derives world
 * state by walking the parent_3d chain on each call, with nothing cached.
 */
#include "engine/render/Node3D.h"

namespace engine {

namespace {
// Scales columns, which are the local axes, so the scale acts before the rotation.
glm::mat3 scaled(const glm::mat3& rotation, glm::vec3 s) {
  return glm::mat3(rotation[0] * s.x, rotation[1] * s.y, rotation[2] * s.z);
}
}  // namespace

void Node3D::set_rotation(glm::vec3 euler) { transform_.basis = scaled(basis_from_euler(euler), scale()); }

glm::vec3 Node3D::rotation() const { return euler_from_basis(orthonormalized(transform_.basis)); }

void Node3D::set_quaternion(const glm::quat& q) {
  transform_.basis = scaled(glm::mat3_cast(glm::normalize(q)), scale());
}

glm::quat Node3D::quaternion() const { return glm::quat_cast(orthonormalized(transform_.basis)); }

void Node3D::set_scale(glm::vec3 s) { transform_.basis = scaled(orthonormalized(transform_.basis), s); }

Node3D* Node3D::parent_3d() const {
  // The spatial flag, set in the Node3D constructor, is what makes the static_cast valid.
  Node* p = parent();
  return p && p->is_spatial() ? static_cast<Node3D*>(p) : nullptr;
}

Transform3D Node3D::global_transform() const {
  Transform3D t = transform_;
  // Ancestors multiply from the left, nearest first: root * ... * parent * local.
  for (const Node3D* p = parent_3d(); p; p = p->parent_3d()) t = p->transform_ * t;
  return t;
}

void Node3D::set_global_transform(const Transform3D& t) {
  const Node3D* p = parent_3d();
  transform_ = p ? p->global_transform().inverse() * t : t;
}

bool Node3D::is_visible_in_tree() const {
  for (const Node3D* n = this; n; n = n->parent_3d())
    if (!n->visible_) return false;
  return true;
}

}  // namespace engine
