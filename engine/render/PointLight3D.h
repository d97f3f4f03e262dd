#pragma once
// A point light: shines from its world position in every direction and fades
// to nothing at its range. Lit surfaces take at most
// RenderList::MAX_POINT_LIGHTS_PER_DRAW of them, chosen per draw as the ones
// that reach the draw's bounds most strongly.
#include <string>

#include <glm/glm.hpp>

#include "engine/render/Node3D.h"

namespace engine {

class PointLight3D : public Node3D {
 public:
  explicit PointLight3D(std::string name = "PointLight3D") : Node3D(std::move(name)) {}

  glm::vec3 color{1.0f};  // sRGB
  float energy = 1.0f;
  float range = 5.0f;  // world units; nothing is lit beyond it
  // Shape of the fade: the light at distance d is energy * (1 - d / range)^attenuation.
  float attenuation = 1.0f;

  // The light's share (0..1) at distance d, by the fade above.
  float falloff(float distance) const;
};

}  // namespace engine
