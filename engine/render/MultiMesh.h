#pragma once
// An instanced batch: one mesh drawn instance_count times in one draw call.
// Every instance has FLOATS_PER_INSTANCE floats in one buffer:
//   0..11  the 3x4 transform row by row (basis x, y, z column entries, origin)
//   12..15 the colour (linear RGBA; multiplies the vertex colour)
//   16..19 four custom floats (INSTANCE_CUSTOM in shaders)
// Only the first visible_instance_count() instances are drawn.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Mesh.h"
#include "engine/render/Transform3D.h"

namespace engine {

class MultiMesh {
 public:
  static constexpr int FLOATS_PER_INSTANCE = 20;
  static constexpr int COLOR_OFFSET = 12;
  static constexpr int CUSTOM_OFFSET = 16;

  MultiMesh() = default;
  explicit MultiMesh(std::shared_ptr<Mesh> mesh) : mesh_(std::move(mesh)) {}

  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void set_mesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }

  // Resizes the buffer: kept instances keep their data, new ones take the
  // identity transform, white and zero custom data. A negative count is 0.
  void set_instance_count(int count);
  int instance_count() const { return count_; }
  // -1 draws every instance; otherwise held within 0..instance_count.
  void set_visible_instance_count(int count);
  int visible_instance_count() const { return visible_ < 0 ? count_ : (visible_ < count_ ? visible_ : count_); }
  int visible_instance_count_setting() const { return visible_; }

  void set_instance_transform(int i, const Transform3D& t);
  Transform3D instance_transform(int i) const;
  void set_instance_color(int i, glm::vec4 color);
  glm::vec4 instance_color(int i) const;
  void set_instance_custom(int i, glm::vec4 custom);
  glm::vec4 instance_custom(int i) const;

  // Copies the floats in (at most instance_count * 20 of them, from instance 0).
  void set_buffer(std::span<const float> data);
  std::span<const float> buffer() const { return data_; }
  // Direct writes: call mark_changed afterwards.
  float* buffer_data() { return data_.data(); }
  void mark_changed() { ++version_; }
  uint64_t version() const { return version_; }
  uint64_t serial() const { return serial_; }

 private:
  bool valid(int i) const { return i >= 0 && i < count_; }
  std::shared_ptr<Mesh> mesh_;
  std::vector<float> data_;
  int count_ = 0;
  int visible_ = -1;
  uint64_t version_ = 1;
  uint64_t serial_ = next_serial();
  static uint64_t next_serial();
};

}  // namespace engine
