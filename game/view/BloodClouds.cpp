/*
 * Keeps a fixed pool of blood clouds and draws the visible ones as a single instanced batch.
 * emit_cloud only changes slot state; advance then ages the slots, packs the clouds in view into
 * the front of the instance buffer and uploads it. A slot's index is therefore not its instance
 * index. Emissions are tested against the view rectangle stored by the latest advance, so that
 * call has to keep coming as the camera moves.
 */
#include "game/view/BloodClouds.h"

#include <cmath>

#include "engine/render/ShippedShader.h"
#include "engine/render/Mesh.h"

namespace tavrik {

using engine::Vec2;

namespace {
constexpr double FEED_AGE = 0.32;  // a cloud younger than this takes nearby emissions
constexpr double FEED_DISTANCE_SQUARED = 1.25;
constexpr double EMIT_MARGIN = 6.0;  // blood further outside the last view is never made
constexpr double GOLDEN_FRACTION = 0.61803398875;
}  // namespace

BloodClouds::BloodClouds() : engine::Node3D("BloodClouds") {
  // The colour floats stay white for good; only transforms and custom data change.
  for (int i = 0; i < MAX_CLOUDS; ++i) {
    // Each instance has 20 floats: 0 to 11 are three transform rows of four, 12 to 15 the colour,
    // 16 to 19 the custom data. update() never writes 12 to 15, so they must be set here.
    float* inst = buffer_.data() + static_cast<ptrdiff_t>(i) * INSTANCE_FLOATS;
    inst[0] = inst[5] = inst[10] = 1.0f;
    for (int c = 0; c < 4; ++c) inst[12 + c] = 1.0f;
  }
}

// Can be called repeatedly; batch_ marks the work as done. The uniforms take the stored quality
// and gentle values because set_quality may have run before the material existed.
void BloodClouds::ensure_built() {
  if (batch_) return;
  multimesh_ = std::make_shared<engine::MultiMesh>(engine::primitives::quad({2.0f, 2.0f}));
  multimesh_->set_instance_count(MAX_CLOUDS);
  multimesh_->set_buffer(buffer_);
  multimesh_->set_visible_instance_count(0);
  material_ = std::make_shared<engine::ShaderMaterial>(engine::shipped_shader("shaders/BloodCloud"));
  material_->set_uniform("detail_level", quality_);
  material_->set_uniform("gentle", gentle_);
  auto batch = std::make_unique<engine::MultiMeshInstance3D>("BloodCloudBatch");
  batch->set_multimesh(multimesh_);
  batch->set_material_override(material_);
  batch->cast_shadows = false;
  // Fixed bounds: the batch is never culled by its contents' box.
  batch->custom_aabb = engine::Aabb{{-20000.0f, -1000.0f, 2.95f}, {40000.0f, 3000.0f, 0.5f}};
  batch->hide();
  batch_ = add_child(std::move(batch));
  visible_count_ = 0;
}

BloodClouds::Slot BloodClouds::slot(int i) const {
  if (i < 0 || i >= MAX_CLOUDS) return {};
  return {alive_[i] != 0, age_[i], duration_[i], strength_[i], seed_[i], position_[i], drift_[i]};
}

void BloodClouds::emit_cloud(Vec2 world_pos, double strength, Vec2 direction) {
  ensure_built();
  // Written as !(strength > 0.0) so zero and negative strengths are both refused. Paused emissions
  // are dropped, not queued.
  if (paused_ || !world_pos.is_finite() || !std::isfinite(strength) || !(strength > 0.0)) return;
  // Before the first advance the rectangle has no area, and emissions are accepted at any
  // position.
  const bool has_area = last_rect_.width > 0.0 && last_rect_.height > 0.0;
  if (has_area && !last_rect_.grow(EMIT_MARGIN).has_point(world_pos)) return;

  // Counts emissions that feed an existing cloud too, unlike sequence_, which counts only started
  // clouds.
  accepted_ += 1;
  const double power = engine::clampd(strength, 0.15, 2.5);
  if (!direction.is_finite()) direction = {};

  int free_slot = -1;
  int most_aged = -1;
  double most_aged_fraction = -1.0;
  for (int i = 0; i < MAX_CLOUDS; ++i) {
    if (!alive_[i]) {
      if (free_slot < 0) free_slot = i;
      continue;
    }
    // The first match in slot order wins, not the nearest. Feeding a cloud of strength 1 with
    // power 1 gives 1.32 and moves it 18% of the way. Its age is untouched, so steady bites cannot
    // keep it young forever.
    if (age_[i] < FEED_AGE && position_[i].distance_squared_to(world_pos) <= FEED_DISTANCE_SQUARED) {
      strength_[i] = std::min(2.5, strength_[i] + 0.32 * power);
      position_[i] = engine::lerp(position_[i], world_pos, 0.18);
      duration_[i] = std::max(duration_[i], 2.3 + 0.3 * power);
      return;
    }
    const double f = life_fraction(i);
    if (f > most_aged_fraction) {
      most_aged_fraction = f;
      most_aged = i;
    }
  }
  if (most_aged < 0) most_aged = 0;
  // At the budget even a free slot is refused and the most aged cloud is overwritten, which leaves
  // the active count unchanged.
  if (active_count_ >= budget_) free_slot = -1;
  int target = most_aged;
  if (free_slot >= 0) {
    target = free_slot;
    active_count_ += 1;
  }

  sequence_ += 1;
  // The fractional part of successive multiples spreads the seeds evenly without a random
  // generator: 0.618, 0.236, 0.854 and so on.
  const double scaled = double(sequence_) * GOLDEN_FRACTION;
  const double seed = scaled - std::floor(scaled);
  alive_[target] = 1;
  age_[target] = 0.0;
  duration_[target] = 2.3 + 0.3 * power;
  strength_[target] = power;
  seed_[target] = seed;
  position_[target] = world_pos;
  drift_[target] = direction.limit_length(1.0) * (0.32 + 0.1 * power) + Vec2((seed - 0.5) * 0.16, 0.13);
}

// The rectangle is stored and the clouds are repacked even while paused, so a moving camera still
// culls correctly; only the time step becomes zero. A non-finite dt counts as zero, and a long one
// is cut to one second.
void BloodClouds::advance(double dt, const engine::Rect2& view_rect, bool reduced_effects) {
  ensure_built();
  last_rect_ = view_rect;
  if (reduced_effects != gentle_) {
    gentle_ = reduced_effects;
    material_->set_uniform("gentle", gentle_);
  }
  double step = std::isfinite(dt) ? engine::clampd(dt, 0.0, 1.0) : 0.0;
  if (paused_) step = 0.0;
  update(step);
}

void BloodClouds::update(double step) {
  const engine::Rect2& rect = last_rect_;
  const bool has_area = rect.width > 0.0 && rect.height > 0.0;
  active_count_ = 0;
  int drawn = 0;
  for (int i = 0; i < MAX_CLOUDS; ++i) {
    if (!alive_[i]) continue;
    age_[i] += step;
    if (age_[i] >= duration_[i]) {
      alive_[i] = 0;
      continue;
    }
    active_count_ += 1;
    const double f = engine::clampd(age_[i] / std::max(0.1, duration_[i]), 0.0, 1.0);
    const double s = strength_[i];
    // Strength 1 grows from about 1.24 at birth to 2.48 at the end of life.
    const double radius = (0.68 + 0.85 * std::sqrt(s)) * (0.78 + 0.78 * f) * (1.0 + 0.16 * std::max(0.0, s - 0.75));
    // Computed from the starting point and the age, not accumulated, so position_ keeps the origin
    // that emit_cloud measures against.
    const Vec2 centre = position_[i] + drift_[i] * (gentle_ ? 0.55 : 1.0) * age_[i];
    if (has_area && !rect.grow(radius).has_point(centre)) continue;  // lives on, not drawn

    const double angle = engine::TAU * seed_[i] + (gentle_ ? 0.0 : 0.1 * f);
    const double sx = radius * (1.02 + 0.14 * seed_[i]);
    const double sy = radius * (0.87 + 0.14 * f);
    const double opacity = std::min(0.58, 0.44 + 0.06 * s) * (gentle_ ? 0.72 : 1.0);
    const double c = std::cos(angle), sn = std::sin(angle);

    float* inst = buffer_.data() + static_cast<ptrdiff_t>(drawn) * INSTANCE_FLOATS;
    inst[0] = float(c * sx);
    inst[1] = float(-sn * sy);
    inst[2] = 0.0f;
    inst[3] = float(centre.x);
    inst[4] = float(sn * sx);
    inst[5] = float(c * sy);
    inst[6] = 0.0f;
    inst[7] = float(centre.y);
    inst[8] = 0.0f;
    inst[9] = 0.0f;
    inst[10] = 1.0f;
    inst[11] = float(CLOUD_DEPTH);
    inst[16] = float(f);
    inst[17] = float(seed_[i]);
    inst[18] = float(opacity);
    inst[19] = 1.0f;
    drawn += 1;
  }
  // With nothing drawn the old floats may stay, as the batch is hidden.
  if (drawn > 0) multimesh_->set_buffer(buffer_);
  if (drawn != visible_count_) {
    multimesh_->set_visible_instance_count(drawn);
    visible_count_ = drawn;
  }
  batch_->set_visible(drawn > 0);
}

void BloodClouds::set_quality(int level) {
  level = int(engine::clampi(level, 0, 3));
  if (level == quality_) return;
  quality_ = level;
  budget_ = QUALITY_BUDGETS[size_t(level)];
  if (!batch_) return;
  material_->set_uniform("detail_level", quality_);
  // Lowering the level removes the clouds nearest their end first, until the new budget holds.
  while (active_count_ > budget_) {
    int oldest = -1;
    double oldest_fraction = -1.0;
    for (int i = 0; i < MAX_CLOUDS; ++i) {
      if (alive_[i] && life_fraction(i) > oldest_fraction) {
        oldest_fraction = life_fraction(i);
        oldest = i;
      }
    }
    if (oldest < 0) break;
    alive_[oldest] = 0;
    active_count_ -= 1;
  }
  // A zero step repacks the buffer without ageing, so removed clouds vanish at once, even when
  // paused.
  update(0.0);
}

// The emission and seed counters and the last view rectangle are kept.
void BloodClouds::clear() {
  alive_.fill(0);
  active_count_ = 0;
  visible_count_ = 0;
  if (batch_) {
    multimesh_->set_visible_instance_count(0);
    batch_->hide();
  }
}

}  // namespace tavrik
