#pragma once
// A directional light: shines along its local -z axis. The renderer uses the
// first two visible ones it meets in the tree.
#include <string>

#include <glm/glm.hpp>

#include "engine/render/Node3D.h"

namespace engine {

class DirectionalLight3D : public Node3D {
 public:
  explicit DirectionalLight3D(std::string name = "DirectionalLight3D") : Node3D(std::move(name)) {}

  glm::vec3 color{1.0f};  // sRGB
  float energy = 1.0f;
  bool cast_shadows = false;  // kept for callers; no shadows are drawn

  // World direction the light travels in (unit length).
  glm::vec3 direction() const;
};

}  // namespace engine
