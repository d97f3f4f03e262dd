#pragma once
// Meshes: a list of surfaces, each a triangle list with its own material.
// Vertex data lives on the CPU side; a GL back end uploads it on first use and
// again whenever version() changes (call mark_changed after editing).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/Material.h"
#include "engine/render/Transform3D.h"

namespace engine {

// One vertex: 20 floats, the layout the GL back end uploads as is.
struct Vertex {
  glm::vec3 position{0.0f};
  glm::vec3 normal{0.0f, 0.0f, 1.0f};
  glm::vec4 color{1.0f};  // linear unless the material says otherwise
  glm::vec2 uv{0.0f};
  glm::vec4 joints{0.0f};   // skin joint indices (whole numbers)
  glm::vec4 weights{0.0f};  // skin weights; all zero = not skinned
};
static_assert(sizeof(Vertex) == 20 * sizeof(float));

struct Surface {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // triangles; empty = vertices in order
  std::shared_ptr<Material> material;
  std::string name;

  size_t index_count() const { return indices.empty() ? vertices.size() : indices.size(); }
};

class Mesh {
 public:
  Mesh();
  explicit Mesh(std::string name);

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  size_t surface_count() const { return surfaces_.size(); }
  const Surface& surface(size_t i) const { return surfaces_[i]; }
  Surface& surface_mut(size_t i);
  const std::vector<Surface>& surfaces() const { return surfaces_; }
  // Appends a surface; returns its index.
  size_t add_surface(Surface surface);
  void set_surface_material(size_t i, std::shared_ptr<Material> material);
  void clear();

  // Whether any vertex carries skin weights.
  bool is_skinned() const { return skinned_; }
  // Box around every vertex (the empty box at the origin for no vertices).
  const Aabb& aabb() const { return aabb_; }

  // Call after editing a surface's vertices in place.
  void mark_changed();
  // The same for vertices rewritten often (every frame) by a caller that
  // knows their box and gives them no skin weights: skips the scan over
  // every vertex that mark_changed makes.
  void mark_changed(const Aabb& box);
  uint64_t version() const { return version_; }
  // Stable identity for GPU caches (never reused within a process).
  uint64_t serial() const { return serial_; }

 private:
  void recompute();
  std::string name_;
  std::vector<Surface> surfaces_;
  Aabb aabb_;
  bool skinned_ = false;
  uint64_t version_ = 1;
  uint64_t serial_;
};

// Builds a surface vertex by vertex: set the colour, normal and uv that the
// next vertices take, then add vertices; every three make a triangle.
class MeshBuilder {
 public:
  void set_color(glm::vec4 color) { color_ = color; }
  void set_color(glm::vec3 color) { color_ = glm::vec4(color, 1.0f); }
  void set_normal(glm::vec3 normal) { normal_ = normal; }
  void set_uv(glm::vec2 uv) { uv_ = uv; }
  void add_vertex(glm::vec3 position);
  void add_triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c);
  // Each triangle's normal from its winding (counter-clockwise faces out).
  void generate_flat_normals();
  size_t vertex_count() const { return vertices_.size(); }

  // The surface made so far (the builder is emptied).
  Surface take_surface(std::shared_ptr<Material> material = nullptr);
  // Appends it to mesh (a new mesh when null) and returns the mesh.
  std::shared_ptr<Mesh> commit(std::shared_ptr<Mesh> mesh = nullptr, std::shared_ptr<Material> material = nullptr);

 private:
  std::vector<Vertex> vertices_;
  glm::vec4 color_{1.0f};
  glm::vec3 normal_{0.0f, 0.0f, 1.0f};
  glm::vec2 uv_{0.0f};
};

// Simple closed shapes centred at the origin, one surface each, in one colour.
namespace primitives {
std::shared_ptr<Mesh> box(glm::vec3 size, glm::vec4 color = glm::vec4(1.0f));
// Sphere (or, with height != 2 * radius, a spheroid along y).
std::shared_ptr<Mesh> sphere(float radius, float height, int segments, int rings, glm::vec4 color = glm::vec4(1.0f));
// A size.x by size.y rectangle in the x/y plane facing +z.
std::shared_ptr<Mesh> quad(glm::vec2 size, glm::vec4 color = glm::vec4(1.0f));
// A ring around the y axis between inner and outer radius.
std::shared_ptr<Mesh> torus(float inner_radius, float outer_radius, int rings, int ring_segments,
                            glm::vec4 color = glm::vec4(1.0f));
// A triangular prism: triangle of width size.x and height size.y in x/y, depth size.z.
std::shared_ptr<Mesh> prism(glm::vec3 size, glm::vec4 color = glm::vec4(1.0f));
}  // namespace primitives

}  // namespace engine
