#pragma once
// Text in the 3D scene that faces the camera: drawn centred on the node's
// position, font_size pixels tall in the glyph atlas and pixel_size world
// units per pixel, in the alpha pass.
#include <string>

#include <glm/glm.hpp>

#include "engine/render/GeometryInstance3D.h"

namespace engine {

class Label3D : public GeometryInstance3D {
 public:
  explicit Label3D(std::string name = "Label3D") : GeometryInstance3D(std::move(name)) {}

  std::string text;  // UTF-8
  int font_size = 32;
  float pixel_size = 0.005f;
  glm::vec4 modulate{1.0f};  // sRGB with alpha
  int outline_size = 0;      // pixels of dark outline
  glm::vec4 outline_modulate{0.0f, 0.0f, 0.0f, 1.0f};
  bool no_depth_test = false;  // drawn over everything
  int render_priority = 0;

  // A rough box for culling: the text's length times the font size.
  Aabb local_aabb() const override;
};

}  // namespace engine
