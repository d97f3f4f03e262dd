#pragma once
// A stand-alone development scene that tries a fully 3D, inertial
// target-pursuit steering model on the animated shark outside any hunt. The
// shark chases a steering target set with the keyboard, the pointer or a
// touch, or follows an automatic 18-second demo path, inside a small lit
// underwater room; the model's spine follows the turn actually achieved.
// Esc or "Return to shore" hands the window back to the shell's scene.
#include <array>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/SceneTree.h"
#include "engine/data/Math.h"
#include "engine/input/InputEvent.h"
#include "engine/render/Node3D.h"

namespace engine {
class Camera3D;
class MeshInstance3D;
namespace ui {
class Label;
class Button;
}  // namespace ui
}  // namespace engine

namespace tavrik {

class ProductionShark3D;

class SharkLab : public engine::Node3D {
 public:
  // Pursuit tuning.
  static constexpr double MOVEMENT_SPEED = 4.25;
  static constexpr double BOOST_SPEED = 7.15;
  static constexpr double ACCELERATION = 4.8;
  static constexpr double WATER_DRAG = 2.35;
  static constexpr double LOW_SPEED_TURN_RATE = 2.7;
  static constexpr double HIGH_SPEED_TURN_RATE = 1.38;
  static constexpr double BOOST_TURN_SCALE = 0.84;
  static constexpr double TURN_TORQUE_ACCELERATION = 2.85;
  static constexpr double TURN_REVERSAL_TORQUE = 1.35;
  static constexpr double TURN_BRAKE_ACCELERATION = 2.1;
  static constexpr double TURN_JERK = 6.25;
  static constexpr double ANGULAR_DAMPING = 0.34;
  static constexpr double GUIDANCE_RATE_LOW = 3.1;
  static constexpr double GUIDANCE_RATE_HIGH = 1.55;
  static constexpr double VELOCITY_RESPONSE_LOW = 1.72;
  static constexpr double VELOCITY_RESPONSE_HIGH = 0.72;
  static constexpr double HARD_TURN_VELOCITY_RESPONSE_SCALE = 0.58;
  static constexpr double HARD_TURN_SPEED_LOSS = 0.34;
  static constexpr double ARRIVAL_RADIUS = 1.35;
  static constexpr double PURSUIT_SLOW_RADIUS = 4.0;
  static constexpr double KEYBOARD_TARGET_DISTANCE = 8.0;
  static constexpr double FOG_DENSITY = 0.016;
  static constexpr double DEPTH_FILL_ENERGY = 0.72;
  static constexpr double DEPTH_FILL_RANGE = 18.0;
  static constexpr const char* TITLE = "TAVRIKON · Shark Lab";
  static constexpr const char* DETAIL =
      "G1I · world target pursuit · jerk-limited turn torque · rotational + translational inertia · spine follows "
      "achieved turn";
  static constexpr const char* CONTROLS =
      "WASD / ARROWS set pursuit target · CLICK/TOUCH sets a world target · SHIFT/BOOST · SPACE/BITE · Q/E inspect · "
      "Z/X zoom · TAB 3D target demo · R reset";

  SharkLab();
  ~SharkLab() override;

  // The scene the lab leaves to (the shell's); set by the shell.
  static void set_return_scene(engine::SceneFactory factory);

  // ---- pursuit state
  double current_speed = 0.0;
  glm::dvec3 current_forward{1, 0, 0}, desired_forward{1, 0, 0}, guidance_forward{1, 0, 0};
  glm::dvec3 angular_velocity{0.0}, angular_acceleration_state{0.0}, travel_velocity{0.0};
  glm::dvec3 last_turn_axis{0, 0, 1};
  glm::dvec3 steering_target{7, 0, 0};
  bool steering_target_active = false, forced_target_active = false, pointer_steering_active = false;
  double pointer_steering_strength = 0.0;
  int tracked_touch = -1;
  bool boost_button = false;
  glm::dvec3 home_position{-1, 0, 0};
  glm::dvec3 position{-1, 0, 0};
  // ---- lab state
  double elapsed = 0.0;
  bool demo_enabled = false;
  bool demo_bitten = false;
  double camera_orbit = 0.0;
  double camera_distance = 12.2;

  // ---- steps (public for tests)
  void pursuit_step(double dt, bool has_target, glm::dvec3 target, double strength, bool boosting);
  void manual_step(double dt);
  void demo_step(double dt);
  void reset();
  void press_key(engine::Key key);
  void set_key_held(engine::Key key, bool held);
  // Pointer steering toward a window point.
  void pointer_target(engine::Vec2 screen);
  void leave();
  std::string status_text() const;
  static glm::dvec3 turn_toward(glm::dvec3 from, glm::dvec3 to, double max_angle, glm::dvec3 fallback_axis);

  ProductionShark3D* shark() const { return shark_; }
  engine::Camera3D* camera() const { return camera_; }
  double turn_rate_cap() const;

  void process(double dt) override;
  void input(const engine::InputEvent& event) override;

 protected:
  void _enter_tree() override;

 private:
  void build();
  void camera_step(double dt, bool snap);
  void sync_marker();
  bool held(engine::Key key) const;
  engine::Vec2 viewport() const;

  bool built_ = false;
  ProductionShark3D* shark_ = nullptr;
  engine::Camera3D* camera_ = nullptr;
  engine::MeshInstance3D* marker_ = nullptr;
  struct Speck {
    engine::Node3D* node = nullptr;
    double start_y = 0.0, phase = 0.0;
  };
  std::vector<Speck> specks_;
  std::vector<engine::Key> held_;
  bool mouse_left_ = false;
  engine::ui::Label* status_ = nullptr;
  engine::ui::Label* detail_ = nullptr;
};

}  // namespace tavrik
