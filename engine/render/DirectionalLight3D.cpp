/*
 * Derives the light's unit direction from its world basis, falling back to -z.
 */
#include "engine/render/DirectionalLight3D.h"

namespace engine {

glm::vec3 DirectionalLight3D::direction() const {
  const glm::vec3 d = -global_transform().basis[2];
  const float len = glm::length(d);
  return len > 0 ? d / len : glm::vec3(0, 0, -1);
}

}  // namespace engine
