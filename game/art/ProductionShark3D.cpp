/*
 * The navigation calls store clamped targets, and process() moves the drawn pose toward them frame
 * by frame. Nothing animates until a pose exists, which comes either from build() when the model
 * has a skeleton or from attach_pose(). Bone indices are looked up once per pose, and a missing
 * bone stays at -1 and is skipped. Joint angles and velocities persist between frames, so the
 * spine carries momentum until a reset or a new pose zeroes it.
 */
#include "game/art/ProductionShark3D.h"

#include <cmath>
#include <map>

#include "engine/data/AssetPaths.h"
#include "engine/render/ShippedShader.h"
#include "engine/core/Log.h"
#include "engine/data/Math.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Model.h"

namespace tavrik {

namespace {

constexpr double HALF_PI = engine::PI / 2.0;
// Stops about 89.3 degrees up or down, just short of vertical.
constexpr double PITCH_LIMIT = HALF_PI - 0.012;

glm::quat about(glm::vec3 axis, double angle) { return glm::angleAxis(float(angle), axis); }

// Each model file is read once and instanced for every shark.
std::shared_ptr<engine::Model> load_model(const std::string& relative) {
  static std::map<std::string, std::shared_ptr<engine::Model>> cache;
  auto it = cache.find(relative);
  if (it != cache.end()) return it->second;
  std::string error;
  std::shared_ptr<engine::Model> model = engine::Model::load_glb(engine::asset_path(relative), &error);
  if (!model) engine::Log::error("The shark model " + relative + " could not be read: " + error);
  // A failed load is cached as null too, so a missing file is logged once and not read again for
  // the next shark.
  cache.emplace(relative, model);
  return model;
}

bool named(const engine::MeshInstance3D* node, std::string_view name) {
  return node->name() == name || (node->mesh() && node->mesh()->name() == name);
}

}  // namespace

int SkeletonSharkPose::find_bone(std::string_view name) const {
  engine::Skeleton3D* s = skeleton_.get();
  return s ? s->find_bone(name) : -1;
}

void SkeletonSharkPose::set_bone_rotation(int bone, const glm::quat& rotation) {
  if (engine::Skeleton3D* s = skeleton_.get()) s->set_bone_pose_rotation(bone, rotation);
}

void SkeletonSharkPose::reset_bone(int bone) {
  if (engine::Skeleton3D* s = skeleton_.get()) s->reset_bone_pose(bone);
}

ProductionShark3D::ProductionShark3D() : engine::Node3D("ProductionShark3D") {
  for (int i = 0; i < SPINE_COUNT; ++i) {
    Joint& j = joints_[size_t(i)];
    // The chain value runs from 0 at the skull to 1 at the tail tip, making the tail looser and
    // its wave larger. The middle joint, i = 7, has chain 0.5, stiffness 48.5, damping 9.1 and
    // wave weight about 0.28.
    j.chain = double(i) / double(SPINE_COUNT - 1);
    j.stiffness = 72.0 + (25.0 - 72.0) * j.chain;
    j.damping = 12.0 + (6.2 - 12.0) * j.chain;
    j.wave_weight = std::pow(j.chain, 1.85);
  }
}

ProductionShark3D::~ProductionShark3D() = default;

glm::mat3 ProductionShark3D::upright_rotation(double yaw, double pitch) {
  return engine::orthonormalized(engine::rotation_y(float(yaw)) * engine::rotation_z(float(pitch)));
}

void ProductionShark3D::build() {
  if (built_) return;
  // Set before loading, so entering the tree again neither adds a second model nor retries a
  // failed one.
  built_ = true;
  auto orientation = std::make_unique<engine::Node3D>("Orientation");
  orientation->set_basis(upright_rotation(yaw_, pitch_));
  orientation_root = add_child(std::move(orientation));

  std::shared_ptr<engine::Model> model = load_model(model_path);
  if (model && orientation_root) {
    art_root = orientation_root->add_child(model->instantiate());
    skeleton = engine::find_first_node_of<engine::Skeleton3D>(art_root);
  }
  // Created even when the model failed to load, so a tint always has a material to go to after the
  // build.
  body_material = std::make_shared<engine::ShaderMaterial>(engine::shipped_shader(SKIN_SHADER));
  if (art_root) {
    engine::for_each_node_of<engine::MeshInstance3D>(art_root, [&](engine::MeshInstance3D* mesh) {
      mesh->cast_shadows = false;
      mesh->extra_cull_margin = 5.0f;
      if (named(mesh, "Skin")) {
        mesh->set_material_override(body_material);
      } else if (named(mesh, "Eyes") || named(mesh, "TeethMouth")) {
        auto detail = std::make_shared<engine::StandardMaterial>();
        detail->vertex_color_as_albedo = true;
        detail->vertex_color_is_srgb = false;
        const bool eyes = named(mesh, "Eyes");
        detail->roughness = eyes ? 0.32f : 0.6f;
        detail->specular = eyes ? 0.28f : 0.2f;
        mesh->set_material_override(detail);
        if (!eyes) mesh->show();
      }
    });
  }
  // A tint set before the build is kept and written now.
  if (tint_) apply_tint();
  if (!skeleton) {
    engine::Log::error(NO_SKELETON_MESSAGE);
    return;
  }
  // This replaces a pose attached earlier, so attach_pose() has to follow the build to last.
  // Without a skeleton the earlier pose is kept.
  pose_ = std::make_unique<SkeletonSharkPose>(skeleton);
  look_up_bones();
}

void ProductionShark3D::attach_pose(std::unique_ptr<SharkPose> pose) {
  pose_ = std::move(pose);
  look_up_bones();
}

void ProductionShark3D::look_up_bones() {
  for (int i = 0; i < SPINE_COUNT; ++i) {
    Joint& j = joints_[size_t(i)];
    j.bone = pose_ ? pose_->find_bone(SPINE_NAMES[size_t(i)]) : -1;
    j.angle_z = j.angle_y = j.velocity_z = j.velocity_y = 0.0;
  }
  jaw_bone_ = pose_ ? pose_->find_bone("jaw") : -1;
  fin_near_bone_ = pose_ ? pose_->find_bone("pectoral_near") : -1;
  fin_far_bone_ = pose_ ? pose_->find_bone("pectoral_far") : -1;
}

void ProductionShark3D::set_motion(double speed, double turn, double pitch) {
  (void)pitch;  // the pitch follows the aim, not this argument
  swim_speed = std::isfinite(speed) ? engine::clampd(speed, 0.0, 1.0) : 0.0;
  turn_intensity = std::isfinite(turn) ? engine::clampd(std::abs(turn), 0.0, 1.0) : 0.0;
}

void ProductionShark3D::set_navigation_vector(glm::dvec3 forward, glm::dvec3 aim_forward, glm::dvec3 turn_axis_world,
                                              double bend_z, double bend_y) {
  glm::dvec3 aim(1.0, 0.0, 0.0);
  const double len2 = glm::dot(aim_forward, aim_forward);
  // An aim shorter than about 0.003, or one that is not finite, falls back to +x.
  if (std::isfinite(len2) && len2 > 0.00001) aim = aim_forward / std::sqrt(len2);
  const double horizontal = std::sqrt(aim.x * aim.x + aim.z * aim.z);
  // Aimed straight up or down, the shark keeps its side.
  if (horizontal > 0.075) target_yaw_ = std::atan2(-aim.z, aim.x);
  target_pitch_ = engine::clampd(std::atan2(aim.y, horizontal), -PITCH_LIMIT, PITCH_LIMIT);

  if (std::isfinite(forward.x) && std::isfinite(forward.y)) heading_radians = std::atan2(forward.y, forward.x);
  const double error = glm::length(turn_axis_world);
  // The length of the axis is the size of the remaining turn, so its sign and direction are
  // dropped.
  heading_error_ = std::isfinite(error) ? error : 0.0;
  bend_z_ = std::isfinite(bend_z) ? engine::clampd(bend_z, -max_spine_bend_radians, max_spine_bend_radians) : 0.0;
  bend_y_ = std::isfinite(bend_y) ? engine::clampd(bend_y, -max_depth_bend_radians, max_depth_bend_radians) : 0.0;
}

void ProductionShark3D::set_navigation_heading(double angle, double error, double bend) {
  const glm::dvec3 f(std::cos(angle), std::sin(angle), 0.0);
  set_navigation_vector(f, f, glm::dvec3(0.0, 0.0, error), bend, 0.0);
}

void ProductionShark3D::set_facing(double direction) {
  const double angle = direction >= 0.0 ? 0.0 : engine::PI;
  // The error is measured from the old heading, which the call then overwrites.
  set_navigation_heading(angle, engine::wrap_angle(angle - heading_radians), 0.0);
}

void ProductionShark3D::reset_orientation(double angle) {
  // Chosen first because a near-vertical angle leaves the yaw untouched in the next call. For PI /
  // 2 the side picked here, 0, is the one that stands.
  target_yaw_ = std::cos(angle) >= 0.0 ? 0.0 : engine::PI;
  set_navigation_heading(angle, 0.0, 0.0);
  // Copying the targets skips the easing, so the shark is at its new orientation at once.
  yaw_ = target_yaw_;
  pitch_ = target_pitch_;
  if (orientation_root) orientation_root->set_basis(upright_rotation(yaw_, pitch_));
  for (Joint& j : joints_) {
    j.angle_z = j.angle_y = j.velocity_z = j.velocity_y = 0.0;
    if (pose_ && j.bone >= 0) pose_->reset_bone(j.bone);
  }
}

double ProductionShark3D::bite_amount() const {
  if (bite_clock < 0.0) return 0.0;
  // Half a sine wave: closed at 0, fully open at 0.11 s, closed again at 0.22 s. The clamp keeps
  // the jaw shut if bite_duration is set longer.
  return std::sin(engine::PI * engine::clampd(bite_clock / 0.22, 0.0, 1.0));
}

glm::vec3 ProductionShark3D::mouth_position() const {
  if (!orientation_root) return global_position();
  const glm::dvec2 hinge(2.12, -0.29), lip(3.65, -0.28);
  // The lip is swung about the hinge by the same 0.58 that process() gives the jaw bone, so the
  // two must change together. The result lies 35 percent of the way from the resting lip to the
  // lowered one: at full bite, about (3.54, -0.61) before the world transform.
  const double a = -0.09 - 0.58 * bite_amount();
  const glm::dvec2 d = lip - hinge;
  const glm::dvec2 lowered =
      hinge + glm::dvec2(d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a));
  const glm::dvec2 p = lip + (lowered - lip) * 0.35;
  return orientation_root->global_transform().xform(glm::vec3(float(p.x), float(p.y), 0.0f));
}

double ProductionShark3D::current_spine_bend() const {
  double sum = 0.0;
  for (const Joint& j : joints_) sum += j.angle_z;
  return sum;
}

double ProductionShark3D::turn_progress() const { return engine::clampd(heading_error_ / engine::PI, 0.0, 1.0); }

void ProductionShark3D::set_tint(glm::vec3 tint) {
  // An equal tint is skipped only if it was already written or there is no material yet to write
  // it to.
  if (tint_ && *tint_ == tint && (tint_written_ || !body_material)) return;
  tint_ = tint;
  apply_tint();
}

void ProductionShark3D::apply_tint() {
  if (!body_material || !tint_) return;
  body_material->set_uniform("color_tint", *tint_);
  tint_written_ = true;
}

bool ProductionShark3D::is_shown() const { return is_visible_in_tree(); }

void ProductionShark3D::process(double frame_time) {
  // A frame time that is not a finite positive number advances nothing.
  if (!pose_ || !std::isfinite(frame_time) || !(frame_time > 0.0)) return;
  // The cap keeps the spring steps small after a stall: a frame of 0.5 s advances clocks and
  // joints by only 1/24 s.
  const double dt = std::min(frame_time, MAX_FRAME);

  swim_clock += dt * (2.35 + (7.25 - 2.35) * std::pow(swim_speed, 0.72));
  if (bite_clock >= 0.0) {
    bite_clock += dt;
    if (bite_clock >= bite_duration) bite_clock = -1.0;
  }
  if (!is_shown()) return;  // clocks run on, the pose stays

  // The exponential form makes the easing independent of frame rate. At 60 frames a second and a
  // response of 18, each frame closes about 26 percent of the gap.
  const double response = 1.0 - std::exp(-orientation_response * dt);
  yaw_ += engine::wrap_angle(target_yaw_ - yaw_) * response;
  pitch_ += (target_pitch_ - pitch_) * response;
  const glm::mat3 orientation = upright_rotation(yaw_, pitch_);
  if (orientation_root) orientation_root->set_basis(orientation);

  const double amplitude = (0.01 + 0.062 * swim_speed) * (1.0 - 0.38 * turn_intensity);
  // The skull, joint 0, is left out, so it follows the orientation node without bending.
  for (int i = 1; i < SPINE_COUNT; ++i) {
    Joint& j = joints_[size_t(i)];
    if (j.bone < 0) continue;
    // The profile entries add up to 1, so once the springs settle with all bones present, the
    // joint angles sum to the requested bend.
    const double profile = CURVE_PROFILE[size_t(i)];
    const double decay = std::exp(-j.damping * dt);
    // Velocity is updated before the angle that uses it. Damping as an exponential factor can
    // shrink the velocity but never reverse it.
    j.velocity_z = (j.velocity_z + (bend_z_ * profile - j.angle_z) * j.stiffness * dt) * decay;
    j.angle_z += j.velocity_z * dt;
    j.velocity_y = (j.velocity_y + (bend_y_ * profile - j.angle_y) * j.stiffness * dt) * decay;
    j.angle_y += j.velocity_y * dt;
    // The phase falls behind with distance along the chain, so the wave travels toward the tail.
    // The neck and shoulder get none, which keeps the head steady.
    const double wave = i <= 2 ? 0.0 : std::sin(swim_clock - j.chain * 3.45) * amplitude * j.wave_weight;
    const glm::quat rz = about({0, 0, 1}, j.angle_z + 0.18 * wave);
    const glm::quat ry = about({0, 1, 0}, j.angle_y + wave);
    pose_->set_bone_rotation(j.bone, rz * ry);
  }
  if (jaw_bone_ >= 0) pose_->set_bone_rotation(jaw_bone_, about({0, 0, 1}, -0.58 * bite_amount()));
  const double flutter = std::sin(swim_clock * 0.44) * 0.034;
  if (fin_near_bone_ >= 0) pose_->set_bone_rotation(fin_near_bone_, about({1, 0, 0}, flutter));
  if (fin_far_bone_ >= 0) pose_->set_bone_rotation(fin_far_bone_, about({1, 0, 0}, -flutter));

  // Read from the world transform, so a rotated or mirrored parent counts in the facing.
  const glm::vec3 x_axis = orientation_root ? orientation_root->global_transform().basis[0] : glm::vec3(orientation[0]);
  facing = x_axis.x >= 0.0f ? 1.0 : -1.0;
}

}  // namespace tavrik
