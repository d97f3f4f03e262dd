/*
 * Runs a small test tank in which one shark chases a steering target in three dimensions. build
 * creates the scene, screen controls and shark once; input turns keys, mouse and touch into a
 * target and flags. For each frame, process lets demo_step or manual_step choose the target and
 * hand it to pursuit_step, which turns the body, moves it and poses the shark model. The camera
 * follows afterwards, so pointer and keyboard steering work with the basis left by the previous
 * camera step. Speed, heading, angular velocity and target flags persist between steps, and reset
 * brings them back to a common start.
 */
#include "game/lab/SharkLab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/Log.h"
#include "engine/data/Math.h"
#include "engine/os/OS.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/PointLight3D.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasLayer.h"
#include "engine/ui/ColorRect.h"
#include "engine/ui/Label.h"
#include "engine/ui/UiWindow.h"
#include "game/art/ProductionShark3D.h"

namespace tavrik {

using engine::clampd;
using glm::dvec3;

namespace {

constexpr float DEG = float(engine::PI / 180.0);
// Compared with squared lengths, so it stands for a length of 0.001.
constexpr double EPS2 = 0.000001;

// Function-local storage is created on first use, so the factory can be set before a lab exists
// and outlasts any one lab.
engine::SceneFactory& return_factory() {
  static engine::SceneFactory factory;
  return factory;
}

double len2(dvec3 v) { return glm::dot(v, v); }
// Returns the fallback for zero, tiny, infinite or NaN lengths. The fallback is handed back as it
// is, so callers must pass a unit vector.
dvec3 safe_normal(dvec3 v, dvec3 fallback) {
  const double l = std::sqrt(len2(v));
  return l > 1e-12 && std::isfinite(l) ? v / l : fallback;
}
// Scales down without changing direction: (3, 4, 0) limited to 2 becomes (1.2, 1.6, 0).
dvec3 limit_length(dvec3 v, double max) {
  const double l = std::sqrt(len2(v));
  return l > max && l > 0.0 ? v * (max / l) : v;
}
dvec3 move_toward(dvec3 from, dvec3 to, double delta) {
  const dvec3 d = to - from;
  const double l = std::sqrt(len2(d));
  // Within one step it returns the goal exactly, so repeated calls settle instead of swinging
  // around it.
  return l <= delta || l == 0.0 ? to : from + d * (delta / l);
}
// Turns v about the axis by Rodrigues' formula, keeping its length. The axis may have any length,
// which lets an angular velocity be passed directly. (1, 0, 0) about z by a quarter turn gives (0,
// 1, 0).
dvec3 rotate(dvec3 v, dvec3 axis, double angle) {
  axis = safe_normal(axis, {0, 0, 1});
  const double c = std::cos(angle), s = std::sin(angle);
  return v * c + glm::cross(axis, v) * s + axis * glm::dot(axis, v) * (1.0 - c);
}
// atan2 gives 0 to pi and stays accurate near both ends, where an arccosine loses precision; the
// inputs need not be normalised.
double angle_between(dvec3 a, dvec3 b) { return std::atan2(std::sqrt(len2(glm::cross(a, b))), glm::dot(a, b)); }
// Eases in and out with zero slope at both ends: 0.25 gives 0.156 and 0.5 gives 0.5.
double smoothstep01(double x) {
  x = clampd(x, 0.0, 1.0);
  return x * x * (3.0 - 2.0 * x);
}
// The orthonormal frame of a forward direction: x forward, y up-ish, z sideways.
void body_frame(dvec3 forward, dvec3& x, dvec3& y, dvec3& z) {
  x = safe_normal(forward, {1, 0, 0});
  dvec3 hint(0, 1, 0);
  // Within about 20 degrees of vertical the cross product with the y axis becomes too short to
  // give a steady direction, so z serves as the hint.
  if (std::abs(glm::dot(x, hint)) > 0.94) hint = {0, 0, 1};
  z = safe_normal(glm::cross(x, hint), {0, 0, 1});
  y = safe_normal(glm::cross(z, x), {0, 1, 0});
}

enum class Shading { Lit, Unshaded };
enum class Blend { Opaque, Alpha };

// Each call makes a new material; build shares one among meshes by passing the same pointer
// around.
std::shared_ptr<engine::StandardMaterial> flat(glm::vec4 colour, Shading shading, Blend blend = Blend::Opaque) {
  auto m = std::make_shared<engine::StandardMaterial>();
  m->albedo = colour;
  m->flags.unshaded = shading == Shading::Unshaded;
  m->flags.alpha_blend = blend == Blend::Alpha;
  return m;
}

}  // namespace

void SharkLab::set_return_scene(engine::SceneFactory factory) { return_factory() = std::move(factory); }

SharkLab::SharkLab() : engine::Node3D("SharkLab") {}
SharkLab::~SharkLab() = default;

void SharkLab::_enter_tree() {
  // Closing the window ends the program at once while the lab runs.
  engine::OS::get().set_auto_accept_quit(true);
  build();
}

void SharkLab::build() {
  // Entering a tree again must not create a second set of children.
  if (built_) return;
  built_ = true;
  auto* env = emplace_child<engine::WorldEnvironment>("UnderwaterEnvironment");
  env->settings.clear_color = {0.03f, 0.16f, 0.19f};
  env->settings.ambient_color = {0.22f, 0.55f, 0.58f};
  env->settings.ambient_energy = 0.74f;
  env->settings.tone_map = engine::ToneMap::Filmic;
  // The water thickens into the background's own teal with distance.
  env->settings.fog_enabled = true;
  env->settings.fog_color = env->settings.clear_color;
  env->settings.fog_density = float(FOG_DENSITY);

  auto* key = emplace_child<engine::DirectionalLight3D>("SurfaceKey");
  key->energy = 1.42f;
  key->set_rotation({-48.0f * DEG, -34.0f * DEG, 8.0f * DEG});
  key->cast_shadows = true;
  auto* fill = emplace_child<engine::DirectionalLight3D>("OppositeSideFill");
  fill->energy = 1.05f;
  fill->set_rotation({18.0f * DEG, 148.0f * DEG, -5.0f * DEG});
  fill->color = {0.55f, 0.8f, 0.85f};
  for (const auto& [name, z] : {std::pair{"DepthFillNear", 6.5f}, std::pair{"DepthFillFar", -6.5f}}) {
    auto* depth_fill = emplace_child<engine::PointLight3D>(name);
    depth_fill->energy = float(DEPTH_FILL_ENERGY);
    depth_fill->range = float(DEPTH_FILL_RANGE);
    depth_fill->set_position({0.0f, 1.4f, z});
  }

  camera_ = emplace_child<engine::Camera3D>("SharkLabCamera");
  camera_->set_perspective(42.0f, 0.05f, 200.0f);
  // Pointer picking and keyboard steering use this camera too, so it has to be the one on screen.
  camera_->make_current();

  auto marker_mesh = engine::primitives::sphere(0.2f, 0.4f, 12, 6);
  marker_ = emplace_child<engine::MeshInstance3D>("SteeringTarget");
  marker_->set_mesh(marker_mesh);
  auto pink = flat({1.0f, 0.35f, 0.7f, 1.0f}, Shading::Unshaded);
  marker_->set_material_override(pink);
  marker_->hide();

  // The room's far wall, a shade lighter than the water it fades into.
  auto* wall = emplace_child<engine::MeshInstance3D>("Backdrop");
  wall->set_mesh(engine::primitives::quad({50.0f, 28.0f}));
  wall->set_material_override(flat({0.05f, 0.24f, 0.28f, 1.0f}, Shading::Unshaded));
  wall->set_position({0.0f, 0.0f, -5.5f});

  auto sphere_mat = flat({0.55f, 0.72f, 0.7f, 1.0f}, Shading::Lit);
  for (int k = 0; k < 11; ++k) {
    const float r = 0.34f + float(k % 3) * 0.12f;
    auto* s = emplace_child<engine::MeshInstance3D>("Reference_" + std::to_string(k));
    s->set_mesh(engine::primitives::sphere(r, 2.0f * r, 16, 8));
    s->set_material_override(sphere_mat);
    // Eleven still spheres span x from -18 to 18 in front of the wall. The remainder varies their
    // height between -3.8 and 3.7 in a fixed pattern.
    s->set_position({-18.0f + 3.6f * float(k), -3.8f + float((7 * k) % 6) * 1.5f, -2.9f});
  }
  auto speck_mesh = engine::primitives::sphere(1.0f, 2.0f, 6, 3);
  auto speck_mat = flat({0.85f, 0.95f, 1.0f, 0.45f}, Shading::Unshaded, Blend::Alpha);
  for (int k = 0; k < 52; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "WaterSpeck_%02d", k);
    auto* s = emplace_child<engine::MeshInstance3D>(name);
    s->set_mesh(speck_mesh);
    s->set_material_override(speck_mat);
    s->set_uniform_scale(0.012f + float(k % 4) * 0.006f);
    // Multiplying by a number that shares no factor with the modulus scatters the specks without a
    // random source, so the layout is the same on every run. Speck 1 lands at x -12.3, y -0.1, z
    // 0.4, and no two of the 52 share a start height.
    const double y = -6.0 + double((59 * k) % 120) * 0.1;
    s->set_position({float(-16.0 + double((37 * k) % 320) * 0.1), float(y), float(-1.9 + double((23 * k) % 42) * 0.1)});
    // The start height and a phase are kept because process computes the bobbing from them.
    specks_.push_back({s, y, 0.61 * k});
  }

  shark_ = emplace_child<ProductionShark3D>();
  shark_->set_name("G1IInertialTargetPursuitShark");
  shark_->build();
  shark_->set_uniform_scale(0.9f);

  // The screen: panel, texts and buttons on the 1280 x 720 reference.
  auto* layer = emplace_child<engine::ui::CanvasLayer>(1, "LabScreen");
  auto* panel = layer->emplace_child<engine::ui::ColorRect>(engine::ui::Color{0.02f, 0.07f, 0.09f, 0.78f}, "Panel");
  panel->set_rect({{16.0, 16.0}, {640.0, 104.0}});
  auto* title = panel->emplace_child<engine::ui::Label>(TITLE, "Title");
  title->set_rect({{16.0, 10.0}, {608.0, 30.0}});
  title->add_theme_font_size_override("font_size", 22);
  status_ = panel->emplace_child<engine::ui::Label>("", "Status");
  status_->set_rect({{16.0, 44.0}, {608.0, 24.0}});
  detail_ = panel->emplace_child<engine::ui::Label>(DETAIL, "Detail");
  detail_->set_rect({{16.0, 72.0}, {608.0, 24.0}});
  detail_->add_theme_font_size_override("font_size", 12);
  detail_->set_ellipsis(true);
  auto* controls = layer->emplace_child<engine::ui::Label>(CONTROLS, "Controls");
  controls->set_rect({{40.0, 680.0}, {1000.0, 24.0}});
  controls->set_horizontal_alignment(engine::ui::HAlign::Center);
  controls->add_theme_font_size_override("font_size", 12);
  auto* back = layer->emplace_child<engine::ui::Button>("Return to shore", "ReturnButton");
  back->set_rect({{1080.0, 16.0}, {184.0, 44.0}});
  back->pressed.connect(this, [this] { leave(); });
  auto* boost = layer->emplace_child<engine::ui::Button>("BOOST", "BoostButton");
  boost->set_rect({{1060.0, 600.0}, {96.0, 56.0}});
  // Held state, not a click: manual_step combines it with Shift for as long as the button is down.
  boost->button_down.connect(this, [this] { boost_button = true; });
  boost->button_up.connect(this, [this] { boost_button = false; });
  auto* bite = layer->emplace_child<engine::ui::Button>("BITE", "BiteButton");
  bite->set_rect({{1168.0, 600.0}, {96.0, 56.0}});
  bite->pressed.connect(this, [this] { shark_->bite(); });

  // Comes last because it places the shark, the marker and the camera created above.
  reset();
}

// Without a stored factory or a tree the lab logs an error and keeps running.
void SharkLab::leave() {
  engine::SceneFactory& factory = return_factory();
  if (!factory || !tree()) {
    engine::Log::error("The shark lab has no scene to return to.");
    return;
  }
  tree()->change_scene(factory);
}

// Moves from the low-speed turn rate at rest to the high-speed one at boost speed. The exponent
// below 1 makes the change come early: half of boost speed is already 58% of the way.
double SharkLab::turn_rate_cap() const {
  const double r = clampd(current_speed / BOOST_SPEED, 0.0, 1.0);
  return LOW_SPEED_TURN_RATE + (HIGH_SPEED_TURN_RATE - LOW_SPEED_TURN_RATE) * std::pow(r, 0.78);
}

// Turns one direction toward another by at most max_angle and lands exactly on the goal once it is
// in reach. A zero goal, or a limit that is zero, negative or NaN, leaves the direction as it was.
dvec3 SharkLab::turn_toward(dvec3 from, dvec3 to, double max_angle, dvec3 fallback) {
  from = safe_normal(from, {1, 0, 0});
  to = safe_normal(to, from);
  const double angle = angle_between(from, to);
  if (angle <= 0.00001 || !(max_angle > 0.0)) return from;
  if (angle <= max_angle) return to;
  dvec3 axis = glm::cross(from, to);
  if (len2(axis) < EPS2) {
    // Opposite directions have no unique turning axis, so the part of the fallback perpendicular
    // to the heading is used, then the y axis, then z. From (1, 0, 0) to (-1, 0, 0) with fallback
    // z and a limit of 0.1, the result is about (0.995, 0.100, 0).
    axis = fallback - from * glm::dot(fallback, from);
    if (len2(axis) < EPS2) axis = glm::cross(from, dvec3(0, 1, 0));
    if (len2(axis) < EPS2) axis = glm::cross(from, dvec3(0, 0, -1));
  }
  return rotate(from, axis, max_angle);
}

// Advances the shark by one step: smooth the guidance direction, derive a wanted angular velocity,
// apply it under torque and jerk limits, then update speed, position and pose. s is the steering
// strength. A zero or non-finite step leaves everything unchanged.
void SharkLab::pursuit_step(double dt, bool has_target, dvec3 target, double s, bool boosting) {
  if (!std::isfinite(dt) || dt <= 0.0) return;
  const double top = boosting ? BOOST_SPEED : MOVEMENT_SPEED;
  const double r = clampd(current_speed / BOOST_SPEED, 0.0, 1.0);
  const double cap = turn_rate_cap() * (boosting ? BOOST_TURN_SCALE : 1.0);
  const double distance = std::sqrt(len2(target - position));
  // A target on top of the shark has no usable direction. It is then neither valid nor absent:
  // both branches below are skipped and the shark brakes and coasts.
  const bool valid = has_target && distance > 0.001;
  dvec3 desired_av(0.0);
  double e = 0.0;
  if (valid) {
    const dvec3 raw = (target - position) / distance;
    if (len2(guidance_forward) < EPS2) guidance_forward = current_forward;
    const double rate = (GUIDANCE_RATE_LOW + (GUIDANCE_RATE_HIGH - GUIDANCE_RATE_LOW) * std::pow(r, 0.72)) *
                        (0.68 + 0.32 * clampd(s, 0.0, 1.0)) * (boosting ? 0.86 : 1.0);
    // The guidance direction chases the target at its own limited rate and the body chases the
    // guidance, so a target that jumps doesn't cause an instant change of the wanted heading.
    guidance_forward = turn_toward(guidance_forward, raw, rate * dt, last_turn_axis);
    desired_forward = guidance_forward;
    e = angle_between(current_forward, desired_forward);
    dvec3 axis = glm::cross(current_forward, desired_forward);
    bool has_axis = true;
    if (len2(axis) >= EPS2) {
      axis = glm::normalize(axis);
      last_turn_axis = axis;
    } else if (e > 0.05) {
      axis = last_turn_axis;
    } else {
      has_axis = false;
    }
    // Full turning demand is reached at 0.7 pi, or 126 degrees; at 63 degrees the curve asks for
    // half of the cap, times s.
    if (has_axis) desired_av = axis * cap * smoothstep01(e / (0.7 * engine::PI)) * s;
    // A forced target ends on arrival, yet this step still finishes steering to it; the cleared
    // flags take effect on the next one. Other targets stay active.
    if (forced_target_active && distance < ARRIVAL_RADIUS) forced_target_active = steering_target_active = false;
  } else if (!has_target) {
    desired_forward = current_forward;
    guidance_forward = turn_toward(guidance_forward, current_forward, GUIDANCE_RATE_LOW * dt, last_turn_axis);
  }
  // Angular acceleration, capped and changed at most by the jerk.
  double acc_cap = TURN_TORQUE_ACCELERATION;
  // Both rates must exceed 0.08 rad/s (0.0064 squared) and point against each other, so small
  // wobbles around zero don't count as a reversal.
  const bool reversing =
      len2(angular_velocity) > 0.0064 && len2(desired_av) > 0.0064 && glm::dot(angular_velocity, desired_av) < 0.0;
  if (reversing) acc_cap = TURN_REVERSAL_TORQUE;
  if (!valid) acc_cap = TURN_BRAKE_ACCELERATION;
  // The wanted acceleration is proportional to the rate error: 1 rad/s of error asks for 2.15
  // rad/s², then the cap applies.
  const dvec3 desired_acc = limit_length((desired_av - angular_velocity) * 2.15, acc_cap);
  angular_acceleration_state = move_toward(angular_acceleration_state, desired_acc, TURN_JERK * dt);
  angular_velocity += angular_acceleration_state * dt;
  // The exponential makes damping depend on elapsed time rather than on the number of frames.
  angular_velocity *= std::exp(-ANGULAR_DAMPING * dt);
  angular_velocity -= current_forward * glm::dot(angular_velocity, current_forward);  // no roll
  // The cap is applied after the other changes, so the rotation below and the ratio q see a rate
  // within it.
  angular_velocity = limit_length(angular_velocity, cap);
  const double av = std::sqrt(len2(angular_velocity));
  // Normalising again stops rounding errors from building up in the heading over many steps.
  if (av > 0.0001) current_forward = safe_normal(rotate(current_forward, angular_velocity, av * dt), current_forward);
  const double q = clampd(av / std::max(0.01, cap), 0.0, 1.0);

  if (valid) {
    // The slow-down stops at 18% of top speed, so the shark keeps swimming past a target instead
    // of freezing at it. Hard turning lowers the request further, and the real speed approaches it
    // by at most ACCELERATION times dt.
    const double arrival = clampd((distance - ARRIVAL_RADIUS) / (PURSUIT_SLOW_RADIUS - ARRIVAL_RADIUS), 0.18, 1.0);
    const double requested = top * arrival * (1.0 - HARD_TURN_SPEED_LOSS * std::pow(q, 1.15));
    current_speed = engine::move_toward(current_speed, requested, ACCELERATION * dt);
  } else {
    current_speed = engine::move_toward(current_speed, 0.0, WATER_DRAG * dt);
  }
  // Travel lags behind the heading, which makes turns slide. The response weakens by up to 42% at
  // the full turn rate. r is still the speed ratio from the start of the step.
  const double rate =
      (VELOCITY_RESPONSE_LOW + (VELOCITY_RESPONSE_HIGH - VELOCITY_RESPONSE_LOW) * std::pow(r, 0.8)) * (1.0 - 0.42 * q);
  travel_velocity += (current_forward * current_speed - travel_velocity) * clampd(1.0 - std::exp(-rate * dt), 0.0, 1.0);
  position += travel_velocity * dt;
  // Holds the shark inside the tank, whose z limit of 3.4 keeps its position in front of the wall
  // at -5.5.
  position = {clampd(position.x, -22.0, 22.0), clampd(position.y, -8.0, 8.0), clampd(position.z, -3.4, 3.4)};

  // The spine follows the turn achieved, in the body's frame.
  dvec3 bx, by, bz;
  body_frame(current_forward, bx, by, bz);
  const double cap1 = std::max(0.01, cap);
  const double turn_y = glm::dot(angular_velocity, by), turn_z = glm::dot(angular_velocity, bz);
  // The sideways bend is amplified before the model's own limit cuts it, so it reaches that limit
  // below the full turn rate when the limit is smaller than the gain. The depth bend has no gain.
  double bend_z = clampd(turn_z / cap1, -1.0, 1.0) * (2.05 + 1.1 * s) * (0.9 + 0.1 * r);
  double bend_y = clampd(turn_y / cap1, -1.0, 1.0);
  if (shark_) {
    bend_z = clampd(bend_z, -shark_->max_spine_bend_radians, shark_->max_spine_bend_radians);
    bend_y = clampd(bend_y, -shark_->max_depth_bend_radians, shark_->max_depth_bend_radians);
  }
  const double effort = clampd(av / cap1, 0.0, 1.0);
  dvec3 aim = current_forward;
  if (valid && e > 0.01)
    aim = turn_toward(current_forward, desired_forward, std::min(e, 0.035 + 0.115 * q), last_turn_axis);
  double swim = clampd(current_speed / BOOST_SPEED, 0.0, 1.0);
  // A slow glide still gets a visible stroke: from a speed of 0.03 upward the swim value doesn't
  // fall below 0.12.
  if (current_speed > 0.03 && swim < 0.12) swim = 0.12;
  if (shark_) {
    shark_->set_position(glm::vec3(position));
    shark_->set_navigation_vector(current_forward, aim, angular_velocity, bend_z, bend_y);
    shark_->set_motion(swim, effort, clampd(current_forward.y, -1.0, 1.0));
  }
  sync_marker();
}

void SharkLab::sync_marker() {
  if (!marker_) return;
  marker_->set_visible(steering_target_active);
  if (steering_target_active) marker_->set_position(glm::vec3(steering_target));
}

bool SharkLab::held(engine::Key key) const { return std::find(held_.begin(), held_.end(), key) != held_.end(); }

// Keeps held_ free of duplicates, so one release is enough to clear a key; releasing a key that
// isn't listed does nothing.
void SharkLab::set_key_held(engine::Key key, bool on) {
  auto it = std::find(held_.begin(), held_.end(), key);
  if (on && it == held_.end()) held_.push_back(key);
  if (!on && it != held_.end()) held_.erase(it);
}

// Picks one steering source in order of priority: pointer, keyboard, then the forced target. With
// none, the target is dropped and the shark coasts.
void SharkLab::manual_step(double dt) {
  using engine::Key;
  // Pointer steering needs a tracked finger or the left mouse button; without either it ends here.
  if (pointer_steering_active && tracked_touch < 0 && !mouse_left_) {
    pointer_steering_active = false;
    pointer_steering_strength = 0.0;
  }
  glm::dvec2 arrows(double(held(Key::Right)) - double(held(Key::Left)),
                    double(held(Key::Down)) - double(held(Key::Up)));
  glm::dvec2 wasd(double(held(Key::D)) - double(held(Key::A)), double(held(Key::S)) - double(held(Key::W)));
  // The stronger of the two key groups wins and they are not added; a tie goes to the arrows.
  // Opposite keys cancel, and a diagonal is scaled back to length 1.
  glm::dvec2 kb = glm::dot(wasd, wasd) > glm::dot(arrows, arrows) ? wasd : arrows;
  if (glm::dot(kb, kb) > 1.0) kb = glm::normalize(kb);
  bool has = false;
  double strength = 0.0;
  if (pointer_steering_active) {
    has = steering_target_active;
    strength = pointer_steering_strength;
  } else if (glm::dot(kb, kb) > 0.0064) {
    forced_target_active = false;
    dvec3 right(1, 0, 0), up(0, 1, 0);
    // Using the camera's axes makes the right key mean right on screen even when the view has been
    // orbited.
    if (camera_) {
      right = glm::dvec3(camera_->basis()[0]);
      up = glm::dvec3(camera_->basis()[1]);
    }
    // The target is placed anew ahead of the shark in each step, so held keys give a steady pull
    // and no point of arrival.
    steering_target = position + KEYBOARD_TARGET_DISTANCE * safe_normal(right * kb.x - up * kb.y, {1, 0, 0});
    steering_target_active = true;
    has = true;
    strength = std::min(1.0, std::sqrt(glm::dot(kb, kb)));
  } else if (forced_target_active) {
    has = steering_target_active;
    strength = 1.0;
  } else {
    steering_target_active = false;
  }
  pursuit_step(dt, has, steering_target, strength, held(Key::Shift) || boost_button);
  // Must follow pursuit_step, whose marker sync would otherwise show a marker for keyboard
  // steering.
  if (!pointer_steering_active && !forced_target_active && glm::dot(kb, kb) > 0.0064 && marker_) marker_->hide();
}

// Leads the shark around an 18-second loop centred 3.6 units ahead of home. Depth runs at twice
// the frequency, so it swings in and out twice per lap; at 4.5 s the target is 3.8 units up with
// no depth offset.
void SharkLab::demo_step(double dt) {
  const double cycle = std::fmod(elapsed, 18.0);
  const double phi = cycle / 18.0 * engine::TAU;
  steering_target =
      home_position + dvec3(3.6, 0, 0) + dvec3(5.3 * std::cos(phi), 3.8 * std::sin(phi), 2.15 * std::sin(2.0 * phi));
  steering_target_active = true;
  // A forced flag left over from manual steering would let pursuit_step switch the demo's target
  // off on arrival.
  forced_target_active = false;
  pursuit_step(dt, true, steering_target, 0.82, false);
  // Rearms the single bite that falls between seconds 11 and 12 of each lap.
  if (cycle < 11.0) demo_bitten = false;
  if (cycle >= 11.0 && cycle < 12.0 && !demo_bitten) {
    demo_bitten = true;
    if (shark_) shark_->bite();
  }
}

// Restores motion, steering and camera. Demo mode, the elapsed time and the held keys are left
// alone, so a demo carries on from its current place in the loop.
void SharkLab::reset() {
  position = home_position;
  current_speed = 0.0;
  current_forward = desired_forward = guidance_forward = {1, 0, 0};
  angular_velocity = angular_acceleration_state = travel_velocity = dvec3(0.0);
  last_turn_axis = {0, 0, 1};
  steering_target = position + dvec3(8, 0, 0);
  steering_target_active = forced_target_active = pointer_steering_active = false;
  pointer_steering_strength = 0.0;
  tracked_touch = -1;
  boost_button = false;
  camera_orbit = 0.0;
  camera_distance = 12.2;
  if (shark_) {
    shark_->set_position(glm::vec3(position));
    shark_->set_navigation_vector({1, 0, 0}, {1, 0, 0}, dvec3(0.0), 0.0, 0.0);
    shark_->reset_orientation(0.0);
  }
  if (marker_) marker_->hide();
  // Snaps, because the eased camera would otherwise glide over from its old place.
  camera_step(0.0, true);
}

void SharkLab::press_key(engine::Key key) {
  using engine::Key;
  switch (key) {
    case Key::Tab:
      demo_enabled = !demo_enabled;
      demo_bitten = false;
      steering_target_active = demo_enabled;
      break;
    case Key::R:
      reset();
      break;
    case Key::F:
      demo_enabled = false;
      // Straight behind the heading, which is the case where the turn axis can't come from the
      // cross product.
      steering_target = position + current_forward * -8.0;
      steering_target_active = forced_target_active = true;
      sync_marker();
      break;
    case Key::Num1:
    case Key::Num2:
    case Key::Num3:
      demo_enabled = false;
      // Sets the speed at once, bypassing the acceleration limit; later steps pull it back toward
      // what the steering asks for.
      current_speed = key == Key::Num1 ? 4.25 * 0.18 : key == Key::Num2 ? 4.25 * 0.55 : BOOST_SPEED;
      break;
    case Key::Space:
      if (shark_) shark_->bite();
      break;
    case Key::Escape:
      leave();
      break;
    default:
      break;
  }
}

// Falls back to the reference size when there is no tree, window or usable width, so picking has a
// size to divide by.
engine::Vec2 SharkLab::viewport() const {
  if (tree())
    if (engine::ui::UiWindow* w = engine::ui::UiWindow::for_tree(tree()); w && w->window_width() > 0)
      return {double(w->window_width()), double(w->window_height())};
  return {1280.0, 720.0};
}

// Casts a ray through the pixel onto the plane through the shark that faces the camera. If the ray
// is parallel to the plane or meets it behind the camera, the previous target stays.
void SharkLab::pointer_target(engine::Vec2 screen) {
  if (!camera_ || !screen.is_finite()) return;
  const engine::Vec2 vp = viewport();
  const engine::Ray3 ray = camera_->project_ray({float(screen.x), float(screen.y)}, {float(vp.x), float(vp.y)});
  const dvec3 normal = glm::dvec3(camera_->basis()[2]);  // the plane through the shark facing the camera
  const double denom = glm::dot(glm::dvec3(ray.direction), normal);
  if (std::abs(denom) < 1e-9) return;
  const double t = glm::dot(position - glm::dvec3(ray.origin), normal) / denom;
  if (!(t >= 0.0)) return;
  steering_target = glm::dvec3(ray.origin) + glm::dvec3(ray.direction) * t;
  steering_target_active = true;
  forced_target_active = false;
  // Strength grows with distance: 3 units give 0.5, 6 or more give 1, and the floor gives about
  // 0.09. It is set when the pointer moves or presses, not as the shark closes in.
  pointer_steering_strength = smoothstep01(clampd(std::sqrt(len2(steering_target - position)) / 6.0, 0.18, 1.0));
  sync_marker();
}

void SharkLab::input(const engine::InputEvent& event) {
  using engine::Key;
  if (const auto* k = event.as<engine::KeyEvent>()) {
    // Auto-repeat is ignored, so holding Tab doesn't keep toggling the demo.
    if (!k->echo) set_key_held(k->key, k->pressed);
    if (k->pressed && !k->echo) press_key(k->key);
  } else if (const auto* b = event.as<engine::MouseButtonEvent>()) {
    if (b->button != engine::MouseButton::Left) return;
    mouse_left_ = b->pressed;
    if (b->pressed) {
      pointer_steering_active = true;
      demo_enabled = false;
      pointer_target(b->position);
    } else {
      pointer_steering_active = false;
      pointer_steering_strength = 0.0;
    }
  } else if (const auto* m = event.as<engine::MouseMotionEvent>()) {
    // While a finger is tracked, mouse motion can't move its target.
    if (pointer_steering_active && tracked_touch < 0) pointer_target(m->position);
  } else if (const auto* t = event.as<engine::TouchEvent>()) {
    // The first finger owns the steering until it lifts; others are ignored in the meantime.
    if (t->pressed && tracked_touch < 0) {
      tracked_touch = t->index;
      pointer_steering_active = true;
      demo_enabled = false;
      pointer_target(t->position);
    } else if (!t->pressed && t->index == tracked_touch) {
      tracked_touch = -1;
      pointer_steering_active = false;
      pointer_steering_strength = 0.0;
    }
  } else if (const auto* d = event.as<engine::TouchDragEvent>()) {
    if (d->index == tracked_touch) pointer_target(d->position);
  }
}

void SharkLab::camera_step(double dt, bool snap) {
  if (!camera_) return;
  const dvec3 focus = position + dvec3(0, 0.18, 0);
  // Orbiting shifts the camera sideways, raises it a little and draws it closer in z. At orbit 0
  // and distance 12.2 the offset from the focus is (0, 0.55, 12.2).
  const dvec3 desired = focus + dvec3(std::sin(camera_orbit) * camera_distance * 0.3,
                                      0.55 + std::abs(camera_orbit) * 0.4, std::cos(camera_orbit) * camera_distance);
  dvec3 at = glm::dvec3(camera_->position());
  // At 60 frames per second each step closes 7.5% of the gap; the clamp stops a frame longer than
  // 0.22 s from overshooting.
  at = snap ? desired : at + (desired - at) * clampd(dt * 4.5, 0.0, 1.0);
  // The z axis points from the focus back to the camera, since the view looks along negative z.
  const dvec3 z = safe_normal(at - focus, {0, 0, 1});
  const dvec3 x = safe_normal(glm::cross(dvec3(0, 1, 0), z), {1, 0, 0});
  const dvec3 y = glm::cross(z, x);
  camera_->set_basis(glm::mat3(glm::vec3(x), glm::vec3(y), glm::vec3(z)));
  camera_->set_position(glm::vec3(at));
}

std::string SharkLab::status_text() const {
  const char* mode = demo_enabled              ? "3D TARGET DEMO"
                     : pointer_steering_active ? "POINTER TARGET PURSUIT"
                                               : "MANUAL TARGET PURSUIT";
  const double distance = steering_target_active ? std::sqrt(len2(steering_target - position)) : 0.0;
  char text[160];
  std::snprintf(text, sizeof text, "%s  ·  Target %.1fm  ·  Swim %.0f%%", mode, distance,
                (shark_ ? shark_->swim_speed : 0.0) * 100.0);
  return text;
}

void SharkLab::process(double dt) {
  using engine::Key;
  // A bad step becomes zero, so elapsed and the positions built on it can't turn into NaN.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  elapsed += dt;
  if (demo_enabled) {
    demo_step(dt);
  } else {
    manual_step(dt);
  }
  camera_orbit = clampd(camera_orbit + (double(held(Key::E)) - double(held(Key::Q))) * dt * 0.7, -0.62, 0.62);
  camera_distance = clampd(camera_distance + (double(held(Key::X)) - double(held(Key::Z))) * dt * 6.0, 7.5, 16.0);
  for (Speck& s : specks_) {
    glm::vec3 p = s.node->position();
    // Computed from the start height and total time, so the bobbing doesn't drift; x accumulates
    // instead and wraps from 23 to -23.
    p.y = float(s.start_y + std::sin(elapsed * 0.3 + s.phase) * 0.1);
    p.x += float(dt * (0.025 + std::fmod(s.phase, 0.018)));
    if (p.x > 23.0f) p.x = -23.0f;
    s.node->set_position(p);
  }
  // Runs after the shark has moved, so the camera aims at its current position.
  camera_step(dt, false);
  if (status_) status_->set_text(status_text());
}

}  // namespace tavrik
