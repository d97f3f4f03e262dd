/*
 * Tracks which camera is current through a flag on each camera. Making one current, or entering a
 * tree with the flag set, climbs to the topmost parent and clears the flag on the other cameras
 * below it. find_current_camera later searches for that flag, and projection_data gathers the
 * settings and world transform for the camera maths.
 */
#include "engine/render/Camera3D.h"

#include "engine/core/SceneTree.h"

namespace engine {
namespace {
void clear_others(Node* n, const Camera3D* keep) {
  if (auto* c = dynamic_cast<Camera3D*>(n); c && c != keep) c->clear_current();
  for (size_t i = 0; i < n->child_count(); ++i) clear_others(n->child(i), keep);
}
Node* top_of(Node* n) {
  while (n->parent()) n = n->parent();
  return n;
}
}  // namespace

void Camera3D::set_orthographic(float s, float n, float f) {
  projection = ProjectionMode::Orthographic;
  size = s;
  near_plane = n;
  far_plane = f;
}

void Camera3D::set_perspective(float fov, float n, float f) {
  projection = ProjectionMode::Perspective;
  fov_degrees = fov;
  near_plane = n;
  far_plane = f;
}

void Camera3D::make_current() {
  clear_others(top_of(this), this);
  current_ = true;
}

void Camera3D::_enter_tree() {
  // A camera made current outside the tree stays the current one on entering.
  if (current_) clear_others(top_of(this), this);
}

CameraProjection Camera3D::projection_data() const {
  CameraProjection p;
  p.mode = projection;
  p.size = size;
  p.fov_degrees = fov_degrees;
  p.near_plane = near_plane;
  p.far_plane = far_plane;
  p.transform = global_transform();
  return p;
}

Camera3D* find_current_camera(Node* root) {
  if (!root) return nullptr;
  Camera3D* found = nullptr;
  if (auto* c = dynamic_cast<Camera3D*>(root); c && c->is_current()) found = c;
  // A later match replaces an earlier one, so if a parent and its child are both flagged, the
  // child is returned.
  for (size_t i = 0; i < root->child_count(); ++i)
    if (Camera3D* c = find_current_camera(root->child(i))) found = c;
  return found;
}

}  // namespace engine
