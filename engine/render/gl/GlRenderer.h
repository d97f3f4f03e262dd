#pragma once
// The OpenGL 3.3 core back end (libepoxy), using only what OpenGL ES 3.0 /
// WebGL2 also offers. Create it with a current context; it draws into the
// context's default framebuffer and keeps the last picture for capture().
#include <memory>
#include <string>

#include "engine/render/Renderer.h"

namespace engine {

class GlRenderer final : public IRenderer {
 public:
  GlRenderer();
  ~GlRenderer() override;
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Compiles the renderer's own shaders and makes its text atlas; false with
  // last_error() when the context cannot serve.
  bool init();
  bool is_ready() const;

  const char* backend_name() const override { return "gl"; }
  void render(Node* root, int width, int height) override;
  bool capture(Image& out) override;

  // Frees every GPU resource (call before the context goes away).
  void shutdown();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
