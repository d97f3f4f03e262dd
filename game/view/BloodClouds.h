#pragma once
// Blood in the water: soft clouds that puff up where a shark bites or is
// hurt, drift, grow and fade within two to three seconds. All clouds are
// camera-facing quads of one instanced batch whose per-instance floats this
// node writes itself, so a frame costs one buffer upload and one draw.
//
// 20 preallocated slots; the quality level sets how many may live at once; an
// emission close to a young cloud feeds it; with no usable slot the most aged
// cloud is recycled.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "engine/data/Math.h"
#include "engine/render/Material.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/Node3D.h"

namespace tavrik {

class BloodClouds : public engine::Node3D {
 public:
  static constexpr int MAX_CLOUDS = 20;
  static constexpr int INSTANCE_FLOATS = 20;
  static constexpr std::array<int, 4> QUALITY_BUDGETS = {8, 14, 20, 20};
  static constexpr double CLOUD_DEPTH = 3.2;

  BloodClouds();

  void emit_cloud(engine::Vec2 world_pos, double strength = 1.0, engine::Vec2 direction = {});
  void advance(double dt, const engine::Rect2& view_rect, bool reduced_effects = false);
  void set_paused(bool value) { paused_ = value; }
  void set_quality(int level);
  void clear();

  int get_active_count() const { return active_count_; }
  int get_visible_count() const { return visible_count_; }
  int64_t get_emission_count() const { return accepted_; }
  int get_cloud_budget() const { return budget_; }
  int quality() const { return quality_; }
  bool paused() const { return paused_; }

  // The batch (built on entering the scene or at the first emission/update).
  engine::MultiMeshInstance3D* batch() const { return batch_; }
  const std::shared_ptr<engine::ShaderMaterial>& material() const { return material_; }
  // The per-instance floats last written (drawn clouds packed from 0).
  const std::array<float, std::size_t(MAX_CLOUDS) * INSTANCE_FLOATS>& instance_buffer() const { return buffer_; }
  // One slot's state, for tests and debugging.
  struct Slot {
    bool alive = false;
    double age = 0.0, duration = 0.0, strength = 0.0, seed = 0.0;
    engine::Vec2 position, drift;
  };
  Slot slot(int i) const;

 protected:
  void _enter_tree() override { ensure_built(); }

 private:
  void ensure_built();
  void update(double step);
  double life_fraction(int i) const { return age_[i] / std::max(duration_[i], 0.1); }

  // Slots in parallel arrays.
  std::array<uint8_t, MAX_CLOUDS> alive_{};
  std::array<double, MAX_CLOUDS> age_{}, duration_{}, strength_{}, seed_{};
  std::array<engine::Vec2, MAX_CLOUDS> position_{}, drift_{};
  std::array<float, std::size_t(MAX_CLOUDS) * INSTANCE_FLOATS> buffer_{};

  engine::Rect2 last_rect_;
  bool paused_ = false;
  bool gentle_ = false;
  int quality_ = 2;
  int budget_ = 20;
  int64_t sequence_ = 0;
  int64_t accepted_ = 0;
  int active_count_ = 0;
  int visible_count_ = 0;

  engine::MultiMeshInstance3D* batch_ = nullptr;
  std::shared_ptr<engine::MultiMesh> multimesh_;
  std::shared_ptr<engine::ShaderMaterial> material_;
};

}  // namespace tavrik
