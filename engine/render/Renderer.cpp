/*
 * Keeps the one renderer game code draws with and implements the null renderer, which builds the
 * frame's render list and fills the stats from it without drawing.
 */
#include "engine/render/Renderer.h"

#include "engine/render/MultiMesh.h"

namespace engine {
namespace {
// Borrowed: a back end must be uninstalled with nullptr before it is destroyed, or
// active_renderer() returns a dangling reference.
IRenderer* g_active = nullptr;
}  // namespace

bool IRenderer::save_screenshot(const std::string& png_path) {
  Image image;
  if (!capture(image)) return false;
  std::string error;
  if (!image.save_png(png_path, &error)) {
    last_error_ = error;
    return false;
  }
  return true;
}

void NullRenderer::render(Node* root, int width, int height) {
  list_.build(root, glm::vec2(float(width > 0 ? width : 0), float(height > 0 ? height : 0)));
  // instances is summed with += below, so the stats must start from zero each frame.
  stats_ = RenderStats{};
  stats_.draw_calls = list_.draw_call_count();
  stats_.opaque_items = int(list_.opaque.size());
  stats_.alpha_items = int(list_.transparent.size());
  stats_.culled = list_.culled;
  stats_.backdrops = int(list_.backdrops.size());
  for (const auto* items : {&list_.opaque, &list_.transparent})
    for (const auto& item : *items)
      if (item.multimesh) stats_.instances += item.multimesh->visible_instance_count();
}

bool NullRenderer::capture(Image& out) {
  out = Image{};
  last_error_ = "A headless run draws no picture.";
  return false;
}

IRenderer& active_renderer() {
  static NullRenderer null_renderer;
  return g_active ? *g_active : null_renderer;
}

void set_active_renderer(IRenderer* renderer) { g_active = renderer; }

}  // namespace engine
