/*
 * Computes a light's fade with distance: range 5, attenuation 2 and distance 2.5 give 0.5^2 =
 * 0.25.
 */
#include "engine/render/PointLight3D.h"

#include <algorithm>
#include <cmath>

namespace engine {

float PointLight3D::falloff(float distance) const {
  if (!(range > 0.0f) || !(distance < range)) return 0.0f;
  const float t = 1.0f - std::max(distance, 0.0f) / range;
  return std::pow(t, std::max(attenuation, 0.0f));
}

}  // namespace engine
