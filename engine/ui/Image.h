#pragma once
// An RGBA8 picture the canvas can draw (rows top to bottom). Back ends upload
// it once and find it again by its serial.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine::ui {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
  uint64_t serial = next_serial();

  bool is_valid() const { return width > 0 && height > 0 && rgba.size() == size_t(width) * size_t(height) * 4u; }
  static uint64_t next_serial() {
    static uint64_t counter = 0;
    return ++counter;
  }
};

using ImagePtr = std::shared_ptr<const Image>;

}  // namespace engine::ui
