#pragma once
// An 8-bit RGBA picture, rows from the top; written to PNG with stb_image_write.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4

  bool empty() const { return width <= 0 || height <= 0; }
  // The pixel at (x, y) from the top-left; zero outside the picture.
  glm::u8vec4 pixel(int x, int y) const;
  // Writes a PNG; false with a sentence in error when it cannot.
  bool save_png(const std::string& path, std::string* error = nullptr) const;
};

}  // namespace engine
