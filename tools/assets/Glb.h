#pragma once
// A small model builder for the asset generator: nodes with names and
// transforms, flat-shaded vertex-coloured meshes, an optional skin, written
// as a deterministic glTF binary file.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace tavrik::assets {

struct Vtx {
  glm::vec3 p;
  glm::vec3 n;
  glm::vec4 c;
  glm::u16vec4 j{0};
  glm::vec4 w{0.0f};
};

// Triangles appended in model space of the mesh's node; every helper takes a
// placement (applied to positions and normals) and a colour.
struct MeshData {
  std::string name;
  std::vector<Vtx> v;
  bool skinned = false;

  void tri(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 col);
  void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 col);
  // A box of size s centred at c, turned by r.
  void box(glm::vec3 c, glm::vec3 s, glm::vec4 col, glm::quat r = glm::quat(1, 0, 0, 0));
  // An ellipsoid; shade(p_unit) may vary the colour over the surface.
  void ellipsoid(glm::vec3 c, glm::vec3 radii, int segments, int rings, glm::vec4 col,
                 const std::function<glm::vec4(glm::vec3)>& shade = nullptr);
  // A tube from a (radius ra) to b (radius rb).
  void tube(glm::vec3 a, glm::vec3 b, float ra, float rb, int segments, glm::vec4 col);
  // A flat plate of thickness t through three points (fins, sails).
  void fin(glm::vec3 a, glm::vec3 b, glm::vec3 c, float t, glm::vec4 col);
  // A ring in the x/y plane around c.
  void ring(glm::vec3 c, float inner, float outer, float depth, int segments, glm::vec4 col);
};

struct NodeData {
  std::string name;
  glm::vec3 t{0.0f};
  glm::quat r{1, 0, 0, 0};
  int parent = -1;
  int mesh = -1;
  bool skinned_mesh = false;
};

class Glb {
 public:
  int node(std::string name, glm::vec3 t = glm::vec3(0.0f), int parent = -1, glm::quat r = glm::quat(1, 0, 0, 0));
  // A node holding a new mesh; returns the mesh to fill.
  MeshData& mesh_node(std::string node_name, std::string mesh_name, int parent = -1, glm::vec3 t = glm::vec3(0.0f));
  int last_node() const { return int(nodes.size()) - 1; }
  // Skin: joints in order (node indices); mesh nodes marked skinned use it.
  std::vector<int> joints;

  bool write(const std::string& path, std::string* error) const;

  std::vector<NodeData> nodes;
  std::deque<MeshData> meshes;  // a deque: references from mesh_node stay valid
  // Global rest transform of a node (for inverse binds).
  glm::mat4 global(int node) const;
};

glm::vec4 hex(const char* rgb, float a = 1.0f);
inline glm::vec4 rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }
glm::vec4 shade(glm::vec4 c, float f);  // darker below 1, lighter above

}  // namespace tavrik::assets
