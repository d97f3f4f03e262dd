#pragma once
// A camera node: looks along its local -z with +y up. The renderer draws
// through the current camera of the tree (the last one made current).
#include <string>

#include <glm/glm.hpp>

#include "engine/render/CameraMath.h"
#include "engine/render/Node3D.h"

namespace engine {

class Camera3D : public Node3D {
 public:
  explicit Camera3D(std::string name = "Camera3D") : Node3D(std::move(name)) {}

  ProjectionMode projection = ProjectionMode::Perspective;
  float size = 1.0f;          // orthographic visible height
  float fov_degrees = 75.0f;  // perspective vertical field of view
  float near_plane = 0.05f;
  float far_plane = 4000.0f;

  void set_orthographic(float size_, float near_, float far_);
  void set_perspective(float fov_degrees_, float near_, float far_);

  // Makes this camera the one the tree is drawn through; the others of the
  // same tree stop being current.
  void make_current();
  void clear_current() { current_ = false; }
  bool is_current() const { return current_; }

  CameraProjection projection_data() const;
  glm::vec2 world_to_screen(glm::vec3 world, glm::vec2 viewport) const {
    return camera_math::world_to_screen(projection_data(), world, viewport);
  }
  bool is_position_behind(glm::vec3 world) const { return camera_math::is_behind(projection_data(), world); }
  Ray3 project_ray(glm::vec2 screen, glm::vec2 viewport) const {
    return camera_math::screen_ray(projection_data(), screen, viewport);
  }

 protected:
  void _enter_tree() override;

 private:
  bool current_ = false;
};

// The current camera under root (depth first; the last current one found), or nullptr.
Camera3D* find_current_camera(Node* root);

}  // namespace engine
