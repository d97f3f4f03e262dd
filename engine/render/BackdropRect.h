#pragma once
// A full-screen rectangle painted with a shader material, drawn behind the
// whole 3D scene (lowest layer first). It takes no input.
#include <memory>
#include <string>

#include "engine/core/Node.h"
#include "engine/render/Material.h"

namespace engine {

class BackdropRect : public Node {
 public:
  explicit BackdropRect(std::string name = "BackdropRect") : Node(std::move(name)) {}

  std::shared_ptr<ShaderMaterial> material;
  int layer = -1;
  bool visible = true;
};

}  // namespace engine
