#pragma once
// Short-lived splash particles: 80 slots of one small sphere, drawn as one
// instanced batch with a colour per particle. A splash takes free slots from
// slot 0 up to the particle budget; a live particle is never taken over, so
// when the free slots run out fewer particles appear. Nothing is allocated
// after the build.
#include <array>
#include <memory>

#include <glm/glm.hpp>

#include "engine/data/Math.h"
#include "engine/data/Rng.h"
#include "engine/render/Material.h"
#include "engine/render/MultiMesh.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/Node3D.h"

namespace tavrik {

class SplashPool {
 public:
  static constexpr int SLOTS = 80;
  static constexpr int REDUCED_AMOUNT = 4;
  static constexpr double DEPTH = 1.0;
  static constexpr double RADIUS = 0.1;

  struct Slot {
    double life = 0.0;   // seconds left; 0 or less: free
    double total = 1.0;  // its duration
    engine::Vec2 velocity;
    glm::vec4 color{1.0f};  // linear, the alpha before fading
    glm::dvec3 position{0.0};
    double scale = 1.0;
    bool shown = false;
  };

  // Creates the batch as a child of parent (once).
  void build(engine::Node3D* parent);
  bool built() const { return batch_ != nullptr; }

  // Starts up to amount particles (at most 4 with reduced effects) in the
  // free slots below min(budget, 80); returns how many started.
  int splash(engine::Vec2 point, glm::vec4 linear_tint, int amount, bool reduced_effects, int budget, engine::Rng& rng);
  // Ends every live particle in a slot at or above the budget.
  void end_from(int budget);
  // Ages and moves the live particles, newest first, and redraws.
  void advance(double dt);

  const Slot& slot(int i) const { return slots_[size_t(i)]; }
  int active_count() const { return active_count_; }
  // Slot number of the i-th live particle in the order they started.
  int active_slot(int i) const { return active_[size_t(i)]; }
  engine::MultiMeshInstance3D* batch() const { return batch_; }
  const std::shared_ptr<engine::StandardMaterial>& material() const { return material_; }

 private:
  void remove_active(int index);
  void redraw();

  std::array<Slot, SLOTS> slots_{};
  std::array<int, SLOTS> active_{};
  int active_count_ = 0;
  engine::MultiMeshInstance3D* batch_ = nullptr;
  std::shared_ptr<engine::MultiMesh> multimesh_;
  std::shared_ptr<engine::StandardMaterial> material_;
};

}  // namespace tavrik
