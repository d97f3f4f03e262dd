/*
 * Stores per-instance transform, colour and custom floats in one flat buffer. The setters write at
 * the instance's stride and bump the version, so a holder of the buffer can notice changes by
 * comparing versions. Out-of-range indices are ignored on write and give defaults on read.
 */
#include "engine/render/MultiMesh.h"

#include <algorithm>
#include <atomic>

namespace engine {

uint64_t MultiMesh::next_serial() {
  // Atomic, so objects built on different threads get distinct numbers; 0 is not handed out first.
  static std::atomic<uint64_t> serial{1};
  return serial.fetch_add(1);
}

void MultiMesh::set_instance_count(int count) {
  if (count < 0) count = 0;
  const int old = count_;
  data_.resize(size_t(count) * FLOATS_PER_INSTANCE);
  for (int i = old; i < count; ++i) {
    float* p = data_.data() + size_t(i) * FLOATS_PER_INSTANCE;
    std::fill(p, p + FLOATS_PER_INSTANCE, 0.0f);
    // Row by row with four entries each, the diagonal falls at 0, 5 and 10.
    p[0] = p[5] = p[10] = 1.0f;                                                                // identity rows
    p[COLOR_OFFSET] = p[COLOR_OFFSET + 1] = p[COLOR_OFFSET + 2] = p[COLOR_OFFSET + 3] = 1.0f;  // white
  }
  count_ = count;
  mark_changed();
}

void MultiMesh::set_visible_instance_count(int count) {
  // Stored unclamped: 50 with 10 instances draws 10, and draws 50 once the batch grows that far.
  visible_ = count < 0 ? -1 : count;
  mark_changed();
}

void MultiMesh::set_instance_transform(int i, const Transform3D& t) {
  if (!valid(i)) return;
  const auto rows = t.rows();
  std::copy(rows.begin(), rows.end(), data_.begin() + ptrdiff_t(i) * FLOATS_PER_INSTANCE);
  mark_changed();
}

Transform3D MultiMesh::instance_transform(int i) const {
  return valid(i) ? Transform3D::from_rows(data_.data() + size_t(i) * FLOATS_PER_INSTANCE) : Transform3D{};
}

void MultiMesh::set_instance_color(int i, glm::vec4 c) {
  if (!valid(i)) return;
  float* p = data_.data() + size_t(i) * FLOATS_PER_INSTANCE + COLOR_OFFSET;
  p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  mark_changed();
}

glm::vec4 MultiMesh::instance_color(int i) const {
  if (!valid(i)) return glm::vec4(0.0f);
  const float* p = data_.data() + size_t(i) * FLOATS_PER_INSTANCE + COLOR_OFFSET;
  return {p[0], p[1], p[2], p[3]};
}

void MultiMesh::set_instance_custom(int i, glm::vec4 c) {
  if (!valid(i)) return;
  float* p = data_.data() + size_t(i) * FLOATS_PER_INSTANCE + CUSTOM_OFFSET;
  p[0] = c.x, p[1] = c.y, p[2] = c.z, p[3] = c.w;
  mark_changed();
}

glm::vec4 MultiMesh::instance_custom(int i) const {
  if (!valid(i)) return glm::vec4(0.0f);
  const float* p = data_.data() + size_t(i) * FLOATS_PER_INSTANCE + CUSTOM_OFFSET;
  return {p[0], p[1], p[2], p[3]};
}

void MultiMesh::set_buffer(std::span<const float> data) {
  // Surplus input is dropped and a short one leaves the tail alone: 30 floats into two instances
  // replace instance 0 and the first ten floats of instance 1.
  const size_t n = std::min(data.size(), data_.size());
  std::copy(data.begin(), data.begin() + ptrdiff_t(n), data_.begin());
  mark_changed();
}

}  // namespace engine
