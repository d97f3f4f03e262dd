#pragma once
// The look of the whole 3D scene: ambient light, tone mapping and the colour
// behind everything. The renderer uses the first one in the tree (defaults
// when there is none).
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
};

class WorldEnvironment : public Node {
 public:
  explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}
  EnvironmentSettings settings;
};

}  // namespace engine
