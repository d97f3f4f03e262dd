#include "engine/render/Label3D.h"

#include <algorithm>

namespace engine {

Aabb Label3D::local_aabb() const {
  // About 0.6 of the font size per byte of text, the font size tall; it is a
  // billboard, so the box is taken as deep as it is wide.
  const float h = float(font_size) * pixel_size;
  const float w = std::max(h, float(text.size()) * 0.6f * h);
  return {{-w * 0.5f, -h, -w * 0.5f}, {w, 2 * h, w}};
}

}  // namespace engine
