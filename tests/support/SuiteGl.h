#pragma once
// One hidden GL context and 3D renderer for a whole test suite, opened in
// SetUpTestSuite and closed in TearDownTestSuite; `ready()` is false without
// a display or without OpenGL 3.3, and the suite's tests then skip.
#include <memory>

#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/HiddenGlContext.h"

class SuiteGl {
 public:
  // The libraries the driver loaded stay resident for the leak checker
  // (pin_loaded_libraries of SystemGlLeaks.h), which the caller passes in.
  void open(int width, int height, void (*pin)()) {
    if (!engine::DesktopLoop::display_available()) return;
    context_ = engine::HiddenGlContext::create(width, height);
    if (!context_) return;
    renderer_ = std::make_unique<engine::GlRenderer>();
    if (!renderer_->init()) renderer_.reset();
    if (pin) pin();
  }
  void close() {
    if (renderer_) renderer_->shutdown();
    renderer_.reset();
    context_.reset();
  }
  bool ready() const { return context_ && renderer_; }
  engine::GlRenderer* renderer() const { return renderer_.get(); }

 private:
  std::unique_ptr<engine::HiddenGlContext> context_;
  std::unique_ptr<engine::GlRenderer> renderer_;
};
