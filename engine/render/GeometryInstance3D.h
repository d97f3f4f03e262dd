#pragma once
// What every drawn 3D node shares: the material override that replaces the
// materials of all its surfaces, culling settings and the shadow flag.
#include <memory>
#include <optional>
#include <string>

#include "engine/render/Material.h"
#include "engine/render/Node3D.h"

namespace engine {

class GeometryInstance3D : public Node3D {
 public:
  explicit GeometryInstance3D(std::string name) : Node3D(std::move(name)) {}

  // Replaces every surface's material while set (highest precedence).
  const std::shared_ptr<Material>& material_override() const { return material_override_; }
  void set_material_override(std::shared_ptr<Material> m) { material_override_ = std::move(m); }

  // Kept for callers that switch shadows off; this renderer casts none.
  bool cast_shadows = false;
  // Grows the culling box on every side (bent or moved vertices).
  float extra_cull_margin = 0.0f;
  // When set, culling uses this box (local space) instead of the content's.
  std::optional<Aabb> custom_aabb;

  // The content's own box in local space (empty when there is nothing to draw).
  virtual Aabb local_aabb() const { return {}; }
  // The culling box in world space for the given world transform.
  Aabb culling_aabb(const Transform3D& world) const {
    return (custom_aabb ? *custom_aabb : local_aabb()).grown(extra_cull_margin).transformed(world);
  }

 private:
  std::shared_ptr<Material> material_override_;
};

}  // namespace engine
