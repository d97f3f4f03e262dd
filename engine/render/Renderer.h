#pragma once
// The renderer interface. A back end draws the tree under a root node through
// its current camera (Camera3D), with its first WorldEnvironment (fog
// included), its first two visible DirectionalLight3D nodes, its visible
// PointLight3D nodes (a few per draw), its BackdropRect nodes behind the 3D
// scene, and every visible mesh, instanced batch and label.
//
// The frame: backdrops, then opaque surfaces, then the alpha pass sorted far
// to near, into an HDR target (multisampled with two samples or not,
// switchable at any time), then tone mapping to the screen.
//
// Game code reaches the renderer through active_renderer(), which is a null
// renderer until a back end is installed (the dedicated server and the model
// tests never have GL).
#include <string>

#include "engine/render/Image.h"
#include "engine/render/RenderList.h"

namespace engine {

class Node;

struct RenderStats {
  int draw_calls = 0;  // every draw of the frame, tone mapping included
  int opaque_items = 0;
  int alpha_items = 0;
  int instances = 0;  // instances drawn by batches
  int culled = 0;     // items left out by the frustum test
  int backdrops = 0;
};

class IRenderer {
 public:
  virtual ~IRenderer() = default;
  virtual const char* backend_name() const = 0;

  // Draws one frame of width x height pixels.
  virtual void render(Node* root, int width, int height) = 0;

  // 0: no multisampling; 1: two samples. Takes effect at the next frame.
  virtual void set_msaa(int level) { msaa_ = level >= 1 ? 1 : 0; }
  int msaa() const { return msaa_; }

  const RenderStats& last_frame_stats() const { return stats_; }

  // The last drawn frame as it reached the screen; false (with last_error) when
  // there is none, as in a headless run.
  virtual bool capture(Image& out) = 0;
  bool save_screenshot(const std::string& png_path);

  const std::string& last_error() const { return last_error_; }

 protected:
  RenderStats stats_;
  std::string last_error_;
  int msaa_ = 0;
};

// Gathers the frame like any back end and counts its draw calls, drawing nothing.
class NullRenderer final : public IRenderer {
 public:
  const char* backend_name() const override { return "null"; }
  void render(Node* root, int width, int height) override;
  bool capture(Image& out) override;
  const RenderList& last_list() const { return list_; }

 private:
  RenderList list_;
};

// The renderer game code draws with; a null renderer when none is installed.
IRenderer& active_renderer();
// Installs a back end (not owned; nullptr returns to the null renderer).
void set_active_renderer(IRenderer* renderer);

}  // namespace engine
