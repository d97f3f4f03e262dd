/*
 * Keeps a mesh's derived state (bounding box, skinned flag, version) in step with its surfaces,
 * and builds a few basic shapes. Adding or clearing surfaces goes through mark_changed, which
 * raises the version and rescans the vertices. MeshBuilder gathers vertices that each take the
 * current colour, normal and uv, then hands them over as one surface. Box, quad and prism use that
 * path with plain triangle lists; sphere and torus fill an indexed grid themselves and call
 * add_surface.
 */
#include "engine/render/Mesh.h"

#include <atomic>
#include <cmath>

namespace engine {
namespace {
// Atomic, so meshes made on several threads at once still draw different numbers. fetch_add
// returns the old value, so the first mesh gets 1 and 0 stays free.
std::atomic<uint64_t> g_mesh_serial{1};
constexpr float PI = 3.14159265358979323846f;
}  // namespace

Mesh::Mesh() : serial_(g_mesh_serial.fetch_add(1)) {}
Mesh::Mesh(std::string name) : name_(std::move(name)), serial_(g_mesh_serial.fetch_add(1)) {}

// No range check: i must be below surface_count(). Edits made through the reference are not
// noticed here, so box, skinned flag and version stay stale until mark_changed is called.
Surface& Mesh::surface_mut(size_t i) { return surfaces_[i]; }

size_t Mesh::add_surface(Surface surface) {
  surfaces_.push_back(std::move(surface));
  // Runs after the push so that the scan takes in the new surface. Each call rescans every surface
  // of the mesh, not just the added one.
  mark_changed();
  return surfaces_.size() - 1;
}

void Mesh::set_surface_material(size_t i, std::shared_ptr<Material> material) {
  // An index past the end is ignored. The version stays as it is, because no vertex or index data
  // changes.
  if (i < surfaces_.size()) surfaces_[i].material = std::move(material);
}

void Mesh::clear() {
  surfaces_.clear();
  mark_changed();
}

void Mesh::mark_changed() {
  ++version_;
  recompute();
}

void Mesh::mark_changed(const Aabb& box) {
  ++version_;
  // Weights are not looked at here, so calling this on a skinned mesh makes is_skinned() false,
  // and skinning stops until a full mark_changed.
  skinned_ = false;
  aabb_ = box;
}

void Mesh::recompute() {
  bool any = false;
  skinned_ = false;
  glm::vec3 lo(0.0f), hi(0.0f);
  for (const auto& s : surfaces_) {
    for (const auto& v : s.vertices) {
      if (!any) {
        // The first vertex seeds both corners. Starting from the zero vectors instead would pull
        // the origin into the box of a mesh that lies away from it.
        lo = hi = v.position;
        any = true;
      }
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
      if (v.weights != glm::vec4(0.0f)) skinned_ = true;
    }
  }
  // The box is stored as corner and size, not as two corners: x positions 2 and 5 give corner 2
  // and size 3. With no vertices both are zero.
  aabb_ = Aabb{lo, hi - lo};
}

void MeshBuilder::add_vertex(glm::vec3 position) {
  Vertex v;
  v.position = position;
  // Colour, normal and uv are copied at this moment, so a setter affects later vertices and not
  // those already added.
  v.normal = normal_;
  v.color = color_;
  v.uv = uv_;
  vertices_.push_back(v);
}

void MeshBuilder::add_triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
  add_vertex(a);
  add_vertex(b);
  add_vertex(c);
}

void MeshBuilder::generate_flat_normals() {
  // Steps over whole triangles; one or two leftover vertices keep the normal they had. Normals set
  // earlier through set_normal are overwritten.
  for (size_t i = 0; i + 2 < vertices_.size(); i += 3) {
    const glm::vec3 n = glm::cross(vertices_[i + 1].position - vertices_[i].position,
                                   vertices_[i + 2].position - vertices_[i].position);
    const float len = glm::length(n);
    // A triangle with no area has a zero cross product, and dividing by its length would give NaN,
    // so it gets +z instead.
    const glm::vec3 unit = len > 1e-12f ? n / len : glm::vec3(0, 0, 1);
    for (size_t k = 0; k < 3; ++k) vertices_[i + k].normal = unit;
  }
}

Surface MeshBuilder::take_surface(std::shared_ptr<Material> material) {
  Surface s;
  // Only whole triangles.
  vertices_.resize(vertices_.size() / 3 * 3);
  // Leftover vertices were cut above: 8 vertices become 6. The indices stay empty, which Surface
  // reads as vertices in order.
  s.vertices = std::move(vertices_);
  s.material = std::move(material);
  // A moved-from vector has no promised content, so it is emptied explicitly before the builder is
  // used again. The current colour, normal and uv carry over.
  vertices_.clear();
  return s;
}

std::shared_ptr<Mesh> MeshBuilder::commit(std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> material) {
  if (!mesh) mesh = std::make_shared<Mesh>();
  mesh->add_surface(take_surface(std::move(material)));
  return mesh;
}

namespace primitives {

std::shared_ptr<Mesh> box(glm::vec3 size, glm::vec4 color) {
  MeshBuilder b;
  b.set_color(color);
  const glm::vec3 h = size * 0.5f;
  // Six faces: normal, then two axes spanning the face (counter-clockwise seen from outside).
  const glm::vec3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                 {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                 {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  for (const auto& f : faces) {
    const glm::vec3 n = f[0], u = f[1], v = f[2];
    // The axes are unit vectors, so multiplying by h picks out one half extent each. For size (2,
    // 4, 6) the +x face has centre (1, 0, 0), du (0, 0, -3) and dv (0, 2, 0).
    const glm::vec3 c = n * h, du = u * h, dv = v * h;
    b.set_normal(n);
    const glm::vec3 p00 = c - du - dv, p10 = c + du - dv, p11 = c + du + dv, p01 = c - du + dv;
    // Both triangles share the p00 to p11 diagonal and keep the u then v turn, so they face along
    // n.
    b.add_triangle(p00, p10, p11);
    b.add_triangle(p00, p11, p01);
  }
  return b.commit(std::make_shared<Mesh>("Box"));
}

std::shared_ptr<Mesh> sphere(float radius, float height, int segments, int rings, glm::vec4 color) {
  // Fewer than 3 segments or 2 rings would enclose no volume; such counts, including zero and
  // negatives, are raised, which also keeps the divisions below valid.
  if (segments < 3) segments = 3;
  if (rings < 2) rings = 2;
  const float hy = height * 0.5f;
  Surface s;
  for (int r = 0; r <= rings; ++r) {
    const float phi = PI * float(r) / float(rings);
    // Runs to segments inclusive: the last column repeats the first one's position but has u = 1,
    // so the texture does not run backwards across the seam.
    for (int k = 0; k <= segments; ++k) {
      const float theta = 2.0f * PI * float(k) / float(segments);
      const glm::vec3 unit(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      Vertex v;
      v.position = {unit.x * radius, unit.y * hy, unit.z * radius};
      // Dividing by the radii, not multiplying, gives the true normal of a stretched sphere. The
      // lower bound avoids a division by zero when a radius is 0.
      const glm::vec3 n(unit.x / std::max(radius, 1e-6f), unit.y / std::max(hy, 1e-6f),
                        unit.z / std::max(radius, 1e-6f));
      v.normal = glm::normalize(n);
      v.color = color;
      v.uv = {float(k) / float(segments), float(r) / float(rings)};
      s.vertices.push_back(v);
    }
  }
  const uint32_t row = uint32_t(segments + 1);
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      // a and b are the same column in neighbouring rows. With 4 segments a row is 5 vertices, so
      // r = 1, k = 2 gives a = 7 and b = 12, and triangles 7, 8, 12 and 8, 13, 12.
      const uint32_t a = uint32_t(r) * row + uint32_t(k), b = a + row;
      s.indices.insert(s.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  }
  auto mesh = std::make_shared<Mesh>("Sphere");
  mesh->add_surface(std::move(s));
  return mesh;
}

std::shared_ptr<Mesh> quad(glm::vec2 size, glm::vec4 color) {
  MeshBuilder b;
  b.set_color(color);
  b.set_normal({0, 0, 1});
  const glm::vec2 h = size * 0.5f;
  // Each uv must be set before its vertex. The two corners on the diagonal are added twice because
  // the surface has no indices.
  b.set_uv({0, 0});
  b.add_vertex({-h.x, -h.y, 0});
  b.set_uv({1, 0});
  b.add_vertex({h.x, -h.y, 0});
  b.set_uv({1, 1});
  b.add_vertex({h.x, h.y, 0});
  b.set_uv({0, 0});
  b.add_vertex({-h.x, -h.y, 0});
  b.set_uv({1, 1});
  b.add_vertex({h.x, h.y, 0});
  b.set_uv({0, 1});
  b.add_vertex({-h.x, h.y, 0});
  return b.commit(std::make_shared<Mesh>("Quad"));
}

std::shared_ptr<Mesh> torus(float inner_radius, float outer_radius, int rings, int ring_segments, glm::vec4 color) {
  if (rings < 3) rings = 3;
  if (ring_segments < 3) ring_segments = 3;
  // Radii 1 and 2 give a tube of radius 0.5 whose centre circle has radius 1.5.
  const float tube = (outer_radius - inner_radius) * 0.5f;
  const float mid = (outer_radius + inner_radius) * 0.5f;
  Surface s;
  for (int i = 0; i <= rings; ++i) {
    const float a = 2.0f * PI * float(i) / float(rings);
    const glm::vec3 dir(std::cos(a), 0.0f, std::sin(a));
    // Both loops include their end value, so the last ring and the last point of each ring repeat
    // the first; the index loops can then use a + 1 and a + row without wrapping round.
    for (int j = 0; j <= ring_segments; ++j) {
      const float b = 2.0f * PI * float(j) / float(ring_segments);
      const glm::vec3 n = dir * std::cos(b) + glm::vec3(0, std::sin(b), 0);
      Vertex v;
      v.position = dir * mid + n * tube;
      v.normal = n;
      v.color = color;
      s.vertices.push_back(v);
    }
  }
  const uint32_t row = uint32_t(ring_segments + 1);
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < ring_segments; ++j) {
      const uint32_t a = uint32_t(i) * row + uint32_t(j), b = a + row;
      s.indices.insert(s.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  auto mesh = std::make_shared<Mesh>("Torus");
  mesh->add_surface(std::move(s));
  return mesh;
}

std::shared_ptr<Mesh> prism(glm::vec3 size, glm::vec4 color) {
  MeshBuilder b;
  b.set_color(color);
  const glm::vec3 h = size * 0.5f;
  const glm::vec3 fl(-h.x, -h.y, h.z), fr(h.x, -h.y, h.z), ft(0, h.y, h.z);
  const glm::vec3 bl(-h.x, -h.y, -h.z), br(h.x, -h.y, -h.z), bt(0, h.y, -h.z);
  b.add_triangle(fl, fr, ft);
  b.add_triangle(br, bl, bt);
  b.add_triangle(fl, bl, br);  // bottom
  b.add_triangle(fl, br, fr);
  b.add_triangle(fr, br, bt);  // right slope
  b.add_triangle(fr, bt, ft);
  b.add_triangle(bl, fl, ft);  // left slope
  b.add_triangle(bl, ft, bt);
  // Must come after all triangles are added, as it derives the normals from their winding; until
  // then they hold the builder's default +z.
  b.generate_flat_normals();
  return b.commit(std::make_shared<Mesh>("Prism"));
}

}  // namespace primitives
}  // namespace engine
