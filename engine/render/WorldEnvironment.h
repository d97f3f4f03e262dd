#pragma once
// The look of the whole 3D scene: ambient light, fog, tone mapping and the
// colour behind everything. The renderer uses the first one in the tree (defaults
// when there is none).
#include <cmath>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/Node.h"

namespace engine {

enum class ToneMap { Linear, Filmic };

struct EnvironmentSettings {
  glm::vec3 clear_color{0.0f, 0.0f, 0.0f};  // sRGB, behind everything
  glm::vec3 ambient_color{0.0f};            // sRGB
  float ambient_energy = 1.0f;
  ToneMap tone_map = ToneMap::Linear;
  float exposure = 1.0f;
  float white = 1.0f;  // filmic: the linear value that maps to white
  // Depth fog over every mesh surface (lit, unshaded, instanced and shader
  // materials alike; not the backdrops): a surface at view depth d keeps
  // exp(-fog_density * d) of its colour and takes the rest from fog_color.
  bool fog_enabled = false;
  glm::vec3 fog_color{0.0f};  // sRGB
  float fog_density = 0.01f;  // per world unit

  // The share of fog (0..1) at a view depth; 0 when fog is off.
  float fog_amount(float view_depth) const {
    if (!fog_enabled || !(fog_density > 0.0f) || !(view_depth > 0.0f)) return 0.0f;
    return 1.0f - std::exp(-fog_density * view_depth);
  }
};

class WorldEnvironment : public Node {
 public:
  explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}
  EnvironmentSettings settings;
};

}  // namespace engine
