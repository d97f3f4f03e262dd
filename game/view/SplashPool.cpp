/*
 * Runs a fixed pool of fading splash particles and writes them into one instanced batch. A splash
 * fills free slots and appends their numbers to a list kept in start order; advancing ages and
 * moves the listed slots, and ending by budget cuts off the higher ones. These paths finish in one
 * redraw that packs the live slots into the instance buffer, so the slots hold the state and the
 * buffer is only a copy. Until the batch is built the redraw does nothing.
 */
#include "game/view/SplashPool.h"

#include <cmath>

namespace tavrik {

void SplashPool::build(engine::Node3D* parent) {
  if (batch_ || !parent) return;
  material_ = std::make_shared<engine::StandardMaterial>();
  material_->flags.unshaded = true;
  material_->flags.alpha_blend = true;
  material_->vertex_color_as_albedo = true;
  multimesh_ =
      std::make_shared<engine::MultiMesh>(engine::primitives::sphere(float(RADIUS), float(2.0 * RADIUS), 6, 3));
  multimesh_->set_instance_count(SLOTS);
  multimesh_->set_visible_instance_count(0);
  auto node = std::make_unique<engine::MultiMeshInstance3D>("Splashes");
  node->set_multimesh(multimesh_);
  node->set_material_override(material_);
  node->cast_shadows = false;
  // Particles live anywhere along the coast: never culled by their bounds.
  node->custom_aabb = engine::Aabb{{-20000.0f, -1000.0f, 0.5f}, {40000.0f, 3000.0f, 1.0f}};
  batch_ = parent->add_child(std::move(node));
  // Particles started before the batch existed are dropped here, so the slots and the active list
  // begin empty together.
  for (Slot& s : slots_) s = Slot{};
  active_count_ = 0;
}

int SplashPool::splash(engine::Vec2 point, glm::vec4 tint, int amount, bool reduced, int budget, engine::Rng& rng) {
  if (amount <= 0 || !point.is_finite()) return 0;
  int remaining = reduced && amount > REDUCED_AMOUNT ? REDUCED_AMOUNT : amount;
  const int limit = budget < SLOTS ? budget : SLOTS;
  int started = 0;
  for (int i = 0; i < limit && remaining > 0; ++i) {
    Slot& s = slots_[size_t(i)];
    // A live slot is passed over without using up the remaining amount, so the search goes on to
    // higher slots.
    if (s.life > 0.0) continue;
    s.position = {point.x, point.y, DEPTH};
    s.scale = rng.randf_range(0.7, 1.8);
    s.shown = true;
    // The shortest duration is 0.35, so the fade's division by the total never meets zero for a
    // live particle.
    const double duration = rng.randf_range(0.35, 0.8);
    const double vx = rng.randf_range(-2.8, 2.8);
    const double vy = rng.randf_range(-1.8, 2.8);
    s.life = s.total = duration;
    s.velocity = {vx, vy};
    s.color = tint;
    active_[size_t(active_count_++)] = i;
    --remaining;
    ++started;
  }
  if (started > 0) redraw();
  return started;
}

void SplashPool::remove_active(int index) {
  // Closing the gap by shifting, rather than moving the last entry in, keeps the start order that
  // the drawing relies on.
  for (int k = index + 1; k < active_count_; ++k) active_[size_t(k - 1)] = active_[size_t(k)];
  --active_count_;
}

void SplashPool::end_from(int budget) {
  bool changed = false;
  // Walking backwards lets an entry be removed without skipping one, since the shift only moves
  // entries already visited.
  for (int k = active_count_ - 1; k >= 0; --k) {
    const int i = active_[size_t(k)];
    if (i < budget) continue;
    Slot& s = slots_[size_t(i)];
    s.life = 0.0;
    s.shown = false;
    remove_active(k);
    changed = true;
  }
  if (changed) redraw();
}

void SplashPool::advance(double dt) {
  const double step = std::isfinite(dt) ? dt : 0.0;
  for (int k = active_count_ - 1; k >= 0; --k) {
    Slot& s = slots_[size_t(active_[size_t(k)])];
    s.life -= step;
    if (s.life <= 0.0) {
      s.life = 0.0;
      s.shown = false;
      remove_active(k);
      continue;
    }
    s.position.x += s.velocity.x * step;
    s.position.y += s.velocity.y * step;
  }
  redraw();
}

// Live particles are packed at the front of the batch in the order they started.
void SplashPool::redraw() {
  if (!multimesh_) return;
  float* data = multimesh_->buffer_data();
  for (int k = 0; k < active_count_; ++k) {
    const Slot& s = slots_[size_t(active_[size_t(k)])];
    float* o = data + size_t(k) * engine::MultiMesh::FLOATS_PER_INSTANCE;
    const float sc = float(s.scale);
    o[0] = sc, o[1] = 0.0f, o[2] = 0.0f, o[3] = float(s.position.x);
    o[4] = 0.0f, o[5] = sc, o[6] = 0.0f, o[7] = float(s.position.y);
    o[8] = 0.0f, o[9] = 0.0f, o[10] = sc, o[11] = float(s.position.z);
    // Opacity falls linearly from 0.85 to 0: with 0.2 s left of 0.5 s it is 0.4 * 0.85 = 0.34.
    const double fade = engine::clampd(s.life / s.total, 0.0, 1.0) * 0.85;
    o[12] = s.color.r, o[13] = s.color.g, o[14] = s.color.b, o[15] = float(fade);
    o[16] = o[17] = o[18] = 0.0f, o[19] = 1.0f;
  }
  multimesh_->mark_changed();
  if (multimesh_->visible_instance_count_setting() != active_count_)
    multimesh_->set_visible_instance_count(active_count_);
  batch_->set_visible(active_count_ > 0);
}

}  // namespace tavrik
