#pragma once
// What one frame draws, gathered from the tree without GL: the camera, the
// environment, up to two directional lights, the point lights with the few
// each draw takes, the backdrops, and the draw items, culled
// against the camera and sorted (opaque by material, then the alpha pass far
// to near). Both back ends draw from it, so their draw-call counts agree.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/BackdropRect.h"
#include "engine/render/CameraMath.h"
#include "engine/render/Material.h"
#include "engine/render/WorldEnvironment.h"

namespace engine {

class Node;
class GeometryInstance3D;
class MeshInstance3D;
class MultiMeshInstance3D;
class Label3D;
class Mesh;
class MultiMesh;

struct LightData {
  glm::vec3 direction{0.0f, 0.0f, -1.0f};  // travel direction, world, unit
  glm::vec3 color{1.0f};                   // linear, times energy
};

struct PointLightData {
  glm::vec3 position{0.0f};  // world
  glm::vec3 color{1.0f};     // linear, times energy
  float range = 0.0f;
  float attenuation = 1.0f;
};

struct DrawItem {
  enum class Kind : uint8_t { Mesh, MultiMesh, Label };
  Kind kind = Kind::Mesh;
  const GeometryInstance3D* node = nullptr;
  const Mesh* mesh = nullptr;
  size_t surface = 0;
  const Material* material = nullptr;
  const MultiMesh* multimesh = nullptr;
  Transform3D world;
  float view_depth = 0.0f;  // distance along the camera's forward axis
  int priority = 0;
  // Indexes into RenderList::point_lights of the point lights this draw takes,
  // strongest first (lit surfaces only).
  std::array<uint8_t, 4> point_lights{};
  uint8_t point_light_count = 0;
  // A skinned mesh's joint matrices: joint_count of them in
  // RenderList::joint_rows from joint joint_base on (none: drawn unposed).
  uint32_t joint_base = 0;
  uint32_t joint_count = 0;
};

struct RenderList {
  static constexpr int MAX_LIGHTS = 2;
  // Point lights one draw takes at most; the gathered ones are capped too.
  static constexpr int MAX_POINT_LIGHTS_PER_DRAW = 4;
  static constexpr int MAX_POINT_LIGHTS = 255;

  bool has_camera = false;
  CameraProjection camera;
  glm::vec2 viewport{0.0f};
  glm::mat4 view{1.0f};
  glm::mat4 projection{1.0f};
  EnvironmentSettings environment;
  std::vector<LightData> lights;
  std::vector<PointLightData> point_lights;    // every visible one, in tree order
  std::vector<const BackdropRect*> backdrops;  // lowest layer first
  std::vector<DrawItem> opaque;
  std::vector<DrawItem> transparent;  // far to near
  // The joint matrices of every skinned mesh drawn, three rows (x, y, z of
  // the affine matrix) each: a mesh's own palette when it has one (a batch of
  // posed instances), else its skeleton's pose.
  std::vector<glm::vec4> joint_rows;
  int culled = 0;

  // Gathers root's tree for a viewport of that size (pixels).
  void build(Node* root, glm::vec2 viewport_size);
  void clear();
  // Draw calls this list costs: one per backdrop and item, plus the final
  // tone-mapping pass.
  int draw_call_count() const;
};

}  // namespace engine
