/*
 * Folds the mesh's box, moved by each visible instance's transform, into one local box, starting
 * from instance 0 so no default box is merged in.
 */
#include "engine/render/MultiMeshInstance3D.h"

namespace engine {

Aabb MultiMeshInstance3D::local_aabb() const {
  if (!multimesh_ || !multimesh_->mesh()) return {};
  const Aabb mesh_box = multimesh_->mesh()->aabb();
  const int n = multimesh_->visible_instance_count();
  if (n <= 0) return {};
  Aabb box = mesh_box.transformed(multimesh_->instance_transform(0));
  for (int i = 1; i < n; ++i) box = box.merged(mesh_box.transformed(multimesh_->instance_transform(i)));
  return box;
}

}  // namespace engine
