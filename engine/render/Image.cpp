/*
 * Reads pixels and writes PNG files from one RGBA buffer, after checking that it is long enough
 * for the dimensions.
 */
#include "engine/render/Image.h"

#include <stb/stb_image_write.h>

namespace engine {

glm::u8vec4 Image::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height || rgba.size() < size_t(width) * size_t(height) * 4) return {};
  // With width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

bool Image::save_png(const std::string& path, std::string* error) const {
  if (empty() || rgba.size() < size_t(width) * size_t(height) * 4) {
    if (error) *error = "There is no picture to save.";
    return false;
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    if (error) *error = "The picture could not be written to " + path + ".";
    return false;
  }
  return true;
}

}  // namespace engine
