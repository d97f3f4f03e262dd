/*
 * Refreshes the stored time on each draw, using 0 outside a tree; an empty source draws nothing.
 */
#include "engine/ui/ShaderRect.h"

#include "engine/core/SceneTree.h"

namespace engine::ui {

void ShaderRect::draw(Canvas& canvas) {
  if (params_.source.empty() || size().x == 0.0 || size().y == 0.0) return;
  params_.time = tree() ? tree()->process_time() : 0.0;
  canvas.draw_shader_rect(local_rect(), params_);
}

}  // namespace engine::ui
