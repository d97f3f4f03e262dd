#pragma once
// The animated shark drawn for every shark of the game (the player, reef-shark
// hunters, crew members, the lab). Pure presentation: callers place and scale
// it and hand it a swim speed, a heading or 3D aim and a spine bend each step;
// per rendered frame it turns and pitches toward the aim without rolling,
// bends its spine through fifteen spring-damped joints, runs a swim wave down
// the body, snaps its jaw in a 0.22 s bite, flutters its pectoral fins and
// tints its skin through g1/SharkSkin.
//
// The bones are reached through SharkPose, so the animation maths runs
// headless against any pose target (the model's Skeleton3D in the game).
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/Material.h"
#include "engine/render/Node3D.h"
#include "engine/render/Skeleton3D.h"

namespace tavrik {

// What the animation needs of a skeleton.
class SharkPose {
 public:
  virtual ~SharkPose() = default;
  virtual int find_bone(std::string_view name) const = 0;  // -1 when missing
  virtual void set_bone_rotation(int bone, const glm::quat& rotation) = 0;
  virtual void reset_bone(int bone) = 0;  // back to the rest pose
};

// SharkPose over a Skeleton3D (held by handle: a freed skeleton is skipped).
class SkeletonSharkPose final : public SharkPose {
 public:
  explicit SkeletonSharkPose(engine::Skeleton3D* skeleton) : skeleton_(skeleton) {}
  int find_bone(std::string_view name) const override;
  void set_bone_rotation(int bone, const glm::quat& rotation) override;
  void reset_bone(int bone) override;

 private:
  engine::Handle<engine::Skeleton3D> skeleton_;
};

class ProductionShark3D : public engine::Node3D {
 public:
  static constexpr int SPINE_COUNT = 15;
  static constexpr std::array<std::string_view, SPINE_COUNT> SPINE_NAMES = {
      "skull",    "neck",      "shoulder",  "spine_01", "spine_02", "spine_03", "spine_04", "spine_05",
      "spine_06", "rear_body", "tail_base", "tail_01",  "tail_02",  "tail_03",  "tail_tip"};
  static constexpr std::array<double, SPINE_COUNT> CURVE_PROFILE = {0,    0,    0,   0.055, 0.08, 0.1,  0.12, 0.13,
                                                                    0.13, 0.12, 0.1, 0.07,  0.05, 0.03, 0.015};
  static constexpr std::string_view MODEL_PATH = "g1/assets/tavrik_shark_arcade.glb";
  static constexpr std::string_view SKIN_SHADER = "g1/SharkSkin";
  static constexpr std::string_view NO_SKELETON_MESSAGE = "The TAVRIKON shark asset has no baked skeleton.";
  static constexpr double MAX_FRAME = 1.0 / 24.0;
  static constexpr double TURN_THRESHOLD = 0.035;

  ProductionShark3D();
  ~ProductionShark3D() override;

  // ---- settings
  double swim_speed = 0.3;
  double max_spine_bend_radians = 1.05;
  double max_depth_bend_radians = 0.6;
  double orientation_response = 18.0;
  // The model file, relative to the shipped resources (tests may point elsewhere).
  std::string model_path = std::string(MODEL_PATH);

  // ---- read by callers
  engine::Skeleton3D* skeleton = nullptr;      // none when the model has no skeleton
  engine::Node3D* art_root = nullptr;          // the instanced model
  engine::Node3D* orientation_root = nullptr;  // carries yaw and pitch
  double bite_clock = -1.0;
  double facing = 1.0;
  double swim_clock = 0.0;
  double bite_duration = 0.22;
  double heading_radians = 0.0;
  double turn_intensity = 0.0;
  std::shared_ptr<engine::ShaderMaterial> body_material;

  // ---- operations
  void set_motion(double speed, double turn, double pitch);
  void set_navigation_vector(glm::dvec3 forward, glm::dvec3 aim_forward, glm::dvec3 turn_axis_world, double bend_z,
                             double bend_y);
  void set_navigation_heading(double angle, double error, double bend);
  void set_facing(double direction);
  void reset_orientation(double angle = 0.0);
  void bite() { bite_clock = 0.0; }
  double bite_amount() const;
  glm::vec3 mouth_position() const;
  double current_spine_bend() const;
  bool is_turning() const { return heading_error_ > TURN_THRESHOLD; }
  double turn_progress() const;
  double visual_forward_sign() const { return facing; }
  void set_tint(glm::vec3 tint);

  // One rendered frame of animation.
  void process(double dt) override;

  // Builds without the scene: the model file is instanced as on entering it.
  void build();
  // Drives the animation through another pose target (tests, or a model
  // whose bones live elsewhere); the bones are looked up at once.
  void attach_pose(std::unique_ptr<SharkPose> pose);

  // ---- state, for tests and the lab
  double yaw() const { return yaw_; }
  double pitch() const { return pitch_; }
  double target_yaw() const { return target_yaw_; }
  double target_pitch() const { return target_pitch_; }
  double bend_z() const { return bend_z_; }
  double bend_y() const { return bend_y_; }
  double heading_error() const { return heading_error_; }
  double joint_depth_angle(int i) const { return joints_[size_t(i)].angle_z; }
  double joint_up_angle(int i) const { return joints_[size_t(i)].angle_y; }
  bool has_pose() const { return pose_ != nullptr; }
  std::optional<glm::vec3> last_tint() const { return tint_; }

  // The upright rotation of (yaw, pitch): about +y by yaw times about +z by pitch.
  static glm::mat3 upright_rotation(double yaw, double pitch);

 protected:
  void _enter_tree() override { build(); }

 private:
  struct Joint {
    int bone = -1;
    double chain = 0.0;
    double stiffness = 72.0;
    double damping = 12.0;
    double wave_weight = 0.0;
    double angle_z = 0.0, angle_y = 0.0;
    double velocity_z = 0.0, velocity_y = 0.0;
  };
  void look_up_bones();
  void apply_tint();
  bool is_shown() const;

  std::unique_ptr<SharkPose> pose_;
  std::array<Joint, SPINE_COUNT> joints_{};
  int jaw_bone_ = -1, fin_near_bone_ = -1, fin_far_bone_ = -1;
  bool built_ = false;
  double yaw_ = 0.0, pitch_ = 0.0, target_yaw_ = 0.0, target_pitch_ = 0.0;
  double bend_z_ = 0.0, bend_y_ = 0.0, heading_error_ = 0.0;
  std::optional<glm::vec3> tint_;  // kept from before the material exists
  bool tint_written_ = false;
};

}  // namespace tavrik
