#pragma once
// A hidden SDL window with an OpenGL 3.3 core context, for tests, benchmarks
// and tools that draw without showing anything.
#include <memory>
#include <string>

namespace engine {

class HiddenGlContext {
 public:
  // Nullptr with a sentence in error when no display or no GL 3.3 is available.
  static std::unique_ptr<HiddenGlContext> create(int width, int height, std::string* error = nullptr);
  ~HiddenGlContext();
  HiddenGlContext(const HiddenGlContext&) = delete;
  HiddenGlContext& operator=(const HiddenGlContext&) = delete;

  void make_current();
  void swap();
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  HiddenGlContext() = default;
  void* window_ = nullptr;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0;
};

}  // namespace engine
