/*
 * Loads models once and hands out instances, turns headings and spans into node transforms, and
 * merges many rigid parts into one skinned mesh per material. For the merging, adopt() records the
 * opaque meshes under a root as parts and hides the originals. Each frame then needs begin(), a
 * draw() for each root and end(), in that order. Vertices, runs and palettes stay in the batches
 * between frames, so a frame that draws the same parts in the same order only replaces matrices.
 */
#include "game/art/ArtSupport.h"

#include <algorithm>
#include <cmath>

#include "engine/data/AssetPaths.h"
#include "engine/core/Log.h"
#include "engine/data/FileSystem.h"
#include "engine/render/Transform3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/SkinnedBatch.h"

namespace tavrik::art {

using engine::Vec2;

bool is_glow_name(std::string_view node_name) { return node_name.find("glow") != std::string_view::npos; }

Vec2 finite_point(Vec2 p) { return p.is_finite() ? p : Vec2{}; }

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The returned pointer is owned by the shelf. A failed load is stored as a null entry, so the file
// is read and the error logged once, not at every request.
engine::Model* ModelShelf::model(std::string_view relative) {
  if (auto it = files_.find(relative); it != files_.end()) return it->second.get();
  const std::string path =
      root_override.empty() ? engine::asset_path(relative) : engine::join_path(root_override, relative);
  ++reads_;
  std::string error;
  std::shared_ptr<engine::Model> loaded = engine::Model::load_glb(path, &error);
  if (!loaded) {
    const size_t slash = relative.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    engine::Log::error(missing_prefix_ + std::string(file));
  } else if (on_load) {
    // Runs once per file, before the model is stored, so whatever it changes is in place for each
    // later instance.
    on_load(*loaded);
  }
  engine::Model* raw = loaded.get();
  files_.emplace(std::string(relative), std::move(loaded));
  return raw;
}

std::unique_ptr<engine::Node3D> ModelShelf::instance(std::string_view relative) {
  engine::Model* m = model(relative);
  return m ? m->instantiate() : nullptr;
}

// False for a file that was not asked for yet; only a stored null counts as a failure.
bool ModelShelf::has_failed(std::string_view relative) const {
  auto it = files_.find(relative);
  return it != files_.end() && !it->second;
}

// Splits a heading into a half turn for leftward motion and a pitch measured from the horizontal,
// so the model is not rolled onto its back. A heading of 135 degrees gives side -1, yaw 180 and
// pitch 45, if the limit allows it. A non-finite heading gives the default Facing.
Facing facing_of(double heading, double pitch_limit) {
  Facing f;
  if (!std::isfinite(heading)) return f;
  const Vec2 d = Vec2::from_angle(heading);
  if (d.x < 0.0) {
    f.side = -1.0;
    f.yaw = engine::PI;
  }
  f.pitch = engine::clampd(std::atan2(d.y, std::fabs(d.x)), -pitch_limit, pitch_limit);
  return f;
}

glm::mat3 facing_basis(double yaw, double pitch, double scale) {
  // Pitch is applied before yaw, so a positive pitch lifts the nose whether the model faces right
  // or left.
  return engine::rotation_y(float(yaw)) * engine::rotation_z(float(pitch)) * float(scale);
}

// Lays a model of unit length along +X from a to b. For a = (1, 2) and b = (4, 6) the span is (3,
// 4), so the X axis is scaled by 5 and turned by atan2(4, 3).
void stretch_unit(engine::Node3D* node, Vec2 a, Vec2 b, double width_scale, double depth) {
  if (!node) return;
  const Vec2 span = b - a;
  const double len2 = span.length_squared();
  // Written as a negated comparison so that NaN hides the node too. Spans shorter than 0.1 would
  // give a nearly flat basis.
  if (!(len2 >= 0.01) || !std::isfinite(len2) || !a.is_finite()) {
    node->hide();
    return;
  }
  node->show();
  node->set_position({float(a.x), float(a.y), float(depth)});
  const glm::mat3 turn = engine::rotation_z(float(span.angle()));
  node->set_basis(turn * glm::mat3(glm::vec3(float(std::sqrt(len2)), 0, 0), glm::vec3(0, float(width_scale), 0),
                                   glm::vec3(0, 0, 1)));
}

bool has_area(const engine::Rect2& rect) { return rect.width > 0.0 && rect.height > 0.0; }

bool in_view(Vec2 p, const engine::Rect2& rect, double padding) {
  // A rectangle without area means no view is known, so nothing is culled; box_meets() does the
  // same.
  if (!has_area(rect)) return true;
  return rect.grow(padding).has_point(p);
}

// Tests the box around both points, not the line between them, so a diagonal may pass although it
// misses the rectangle. Touching edges count as meeting.
bool box_meets(Vec2 a, Vec2 b, double margin, const engine::Rect2& rect) {
  if (!has_area(rect)) return true;
  const double x0 = std::fmin(a.x, b.x) - margin, x1 = std::fmax(a.x, b.x) + margin;
  const double y0 = std::fmin(a.y, b.y) - margin, y1 = std::fmax(a.y, b.y) + margin;
  return x0 <= rect.right() && x1 >= rect.left && y0 <= rect.top() && y1 >= rect.bottom;
}

}  // namespace tavrik::art

namespace tavrik::art {

namespace {

uint64_t mix(uint64_t h, const void* data, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A quick filter for canonical_mesh(): equal hashes still go through same_content(). The vertex
// count is mixed in after each surface so that the split into surfaces affects the result.
uint64_t content_hash(const engine::Mesh& mesh) {
  uint64_t h = 1469598103934665603ull;
  for (const engine::Surface& s : mesh.surfaces()) {
    h = mix(h, s.vertices.data(), s.vertices.size() * sizeof(engine::Vertex));
    h = mix(h, s.indices.data(), s.indices.size() * sizeof(uint32_t));
    const uint64_t n = s.vertices.size();
    h = mix(h, &n, sizeof n);
  }
  return h;
}

bool same_vertex(const engine::Vertex& a, const engine::Vertex& b) {
  return a.position == b.position && a.normal == b.normal && a.color == b.color && a.uv == b.uv &&
         a.joints == b.joints && a.weights == b.weights;
}

// The same geometry, surface by surface (materials are compared apart).
bool same_content(const engine::Mesh& a, const engine::Mesh& b) {
  if (a.surface_count() != b.surface_count()) return false;
  for (size_t s = 0; s < a.surface_count(); ++s) {
    const engine::Surface& x = a.surface(s);
    const engine::Surface& y = b.surface(s);
    // Equal sizes are settled here, which keeps the vertex loop below within both arrays.
    if (x.indices != y.indices || x.vertices.size() != y.vertices.size()) return false;
    for (size_t v = 0; v < x.vertices.size(); ++v)
      if (!same_vertex(x.vertices[v], y.vertices[v])) return false;
  }
  return true;
}

}  // namespace

PartBatches::PartBatches(std::string name) : engine::Node3D(std::move(name)) {}

PartBatches::~PartBatches() = default;

// Returns the first mesh seen with this geometry. Sharing it matters to draw(), which recognises
// an unchanged run by the address of its surface, and meshes_ keeps alive the raw pointers held in
// parts. Materials may differ between the sharers, since adopt() takes them from the node.
std::shared_ptr<engine::Mesh> PartBatches::canonical_mesh(const std::shared_ptr<engine::Mesh>& mesh) {
  const uint64_t h = content_hash(*mesh);
  for (const auto& [hash, known] : meshes_)
    if (known == mesh || (hash == h && same_content(*known, *mesh))) return known;
  meshes_.emplace_back(h, mesh);
  return mesh;
}

// Materials that look alike become one pointer, which lets their parts share a batch.
std::shared_ptr<engine::Material> PartBatches::canonical_material(const std::shared_ptr<engine::Material>& m) {
  for (const auto& known : materials_)
    if (engine::same_look(*known, *m)) return known;
  materials_.push_back(m);
  return m;
}

// Batches are keyed by material address and are not removed, so the returned index stays good for
// the parts that store it.
uint32_t PartBatches::batch_for(const std::shared_ptr<engine::Material>& material) {
  for (size_t i = 0; i < batches_.size(); ++i)
    if (batches_[i].material == material.get()) return uint32_t(i);
  Batch b;
  b.material = material.get();
  b.mesh = std::make_shared<engine::Mesh>("Merged_" + std::to_string(batches_.size()));
  engine::Surface surface;
  surface.material = material;  // keeps the key alive with the batch
  b.mesh->add_surface(std::move(surface));
  auto node = std::make_unique<engine::MeshInstance3D>("Parts_" + std::to_string(batches_.size()));
  node->set_mesh(b.mesh);
  // A batch made after set_look() must pick up the current look here, as set_look() reaches only
  // the batches that exist.
  node->set_material_override(look_);
  node->cast_shadows = false;
  node->custom_aabb = engine::Aabb{};
  node->hide();
  b.node = add_child(std::move(node));
  batches_.push_back(std::move(b));
  return uint32_t(batches_.size() - 1);
}

// Appends one part per surface of each suitable mesh below root. Meshes left out, such as skinned
// ones, are not hidden and go on drawing themselves. Materials listed in live are expected to
// change later, so they keep a batch of their own.
void PartBatches::adopt(engine::Node3D* root, Parts& parts,
                        const std::vector<std::shared_ptr<engine::StandardMaterial>>* live) {
  if (!root) return;
  engine::for_each_node_of<engine::MeshInstance3D>(root, [&](engine::MeshInstance3D* m) {
    if (!m->mesh() || m->mesh()->surface_count() == 0 || m->mesh()->is_skinned()) return;
    // A see-through mesh keeps drawing itself, so the renderer still sorts it
    // by its own depth among the other see-through draws.
    for (size_t s = 0; s < m->mesh()->surface_count(); ++s)
      if (m->active_material(s)->is_transparent()) return;
    Part part;
    std::array<engine::Node3D*, MAX_DEPTH> up{};
    size_t depth = 0;
    engine::Node3D* n = m;
    while (n && n != root && depth < MAX_DEPTH) {
      up[depth++] = n;
      n = n->parent_3d();
    }
    if (n != root) return;  // too deep, or a plain node in between
    // The walk went from the mesh up, while draw() multiplies from the root down, so the order is
    // reversed: up = [fin, hull] becomes chain = [hull, fin].
    for (size_t i = 0; i < depth; ++i) {
      part.chain[i] = up[depth - 1 - i];
      // Meshes are hidden from the renderer here, so their own flag says nothing.
      if (dynamic_cast<engine::MeshInstance3D*>(part.chain[i])) part.hidden_meshes |= uint8_t(1u << i);
    }
    part.depth = uint8_t(depth);
    const std::shared_ptr<engine::Mesh> mesh = canonical_mesh(m->mesh());
    part.mesh = mesh.get();
    for (size_t s = 0; s < m->mesh()->surface_count() && s <= UINT16_MAX; ++s) {
      std::shared_ptr<engine::Material> mat = m->active_material(s);
      // A live material must not be merged with a lookalike, or a later change to it would show on
      // the wrong parts or not at all.
      const bool changing =
          live && std::any_of(live->begin(), live->end(), [&](const auto& l) { return l.get() == mat.get(); });
      part.batch = batch_for(changing ? mat : canonical_material(mat));
      part.surface = uint16_t(s);
      parts.push_back(part);
    }
    m->hide();
  });
}

// Resets the counters only. Last frame's runs and vertices stay for draw() to compare against.
void PartBatches::begin() {
  for (Batch& b : batches_) {
    b.count = 0;
    b.written = false;
    b.bounds.clear();
    b.run = 0;
    b.used = 0;
  }
}

namespace {

// Writes the surface's vertices (unrolled) from out[at] on as they are, each
// bound to the palette slot with its whole weight.
void write_run(engine::Vertex* out, const engine::Surface& s, size_t slot) {
  auto put = [&](engine::Vertex& o, const engine::Vertex& v) {
    o = v;
    o.joints = glm::vec4(float(slot), 0.0f, 0.0f, 0.0f);
    o.weights = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
  };
  if (s.indices.empty()) {
    for (const engine::Vertex& v : s.vertices) put(*out++, v);
  } else {
    const size_t n = s.vertices.size();
    for (uint32_t i : s.indices) put(*out++, s.vertices[i < n ? i : 0]);
  }
}

}  // namespace

// Adds the parts to their batches at the root's current pose. The parts must come from adopt() on
// this same object, since they hold its batch indices.
void PartBatches::draw(const engine::Node3D* root, const Parts& parts) {
  if (!root || !root->is_visible()) return;
  // Parts of one model share their upper nodes: each level's transform is
  // kept while the next part passes through the same node.
  std::array<engine::Transform3D, MAX_DEPTH + 1> level;
  std::array<const engine::Node3D*, MAX_DEPTH> through{};
  std::array<bool, MAX_DEPTH + 1> level_shown;
  level[0] = root->transform();
  level_shown[0] = true;
  size_t valid = 0;  // levels 1..valid are computed for through[0..valid-1]
  for (const Part& part : parts) {
    size_t i = 0;
    while (i < part.depth && i < valid && through[i] == part.chain[i]) ++i;
    // After a part with chain [hull, fin], one with [hull, tail] reuses level 1 and computes only
    // level 2.
    for (; i < part.depth; ++i) {
      const engine::Node3D* n = part.chain[i];
      through[i] = n;
      level[i + 1] = level[i] * n->transform();
      level_shown[i + 1] = level_shown[i] && ((part.hidden_meshes >> i & 1u) || n->is_visible());
    }
    // Set before the skip below, because the levels are computed even when the part is not drawn.
    valid = part.depth;
    if (!level_shown[part.depth] || !part.mesh || part.surface >= part.mesh->surface_count()) continue;
    const engine::Transform3D& t = level[part.depth];
    Batch& b = batches_[part.batch];
    const engine::Surface& surface = part.mesh->surface(part.surface);
    const size_t n = surface.vertices.empty() ? 0 : surface.index_count();
    std::vector<engine::Vertex>& out = b.mesh->surface_mut(0).vertices;
    // While each run matches last frame's, its vertices already lie at the right offset and are
    // left alone. If the runs were A, B, C and now A, C are drawn, run 1 differs: the list is cut
    // to A, and C is written after it with slot 1.
    if (b.run >= b.runs.size() || b.runs[b.run] != &surface || b.used + n > out.size()) {
      // The order changed here: what follows is written again.
      b.runs.resize(b.run);
      out.resize(b.used + n);
      write_run(out.data() + b.used, surface, b.run);
      b.runs.push_back(&surface);
      b.written = true;
    }
    std::vector<glm::mat4>& palette = b.node->joint_palette;
    if (palette.size() <= b.run) palette.resize(b.run + 1);
    // Movement is carried by this matrix alone, so a moving part needs no new vertices.
    palette[b.run] = t.to_mat4();
    ++b.run;
    b.used += n;
    b.bounds.add(part.mesh->aabb(), t);
    ++b.count;
  }
}

// Only a hint to the processor: it changes no state, and leaving it out would give the same
// picture.
void PartBatches::prefetch(const engine::Node3D* node) {
  if (!node) return;
  // The transform and the visibility after it may straddle two cache lines.
  const engine::Transform3D& t = node->transform();
  __builtin_prefetch(&t);
  __builtin_prefetch(reinterpret_cast<const char*>(&t) + sizeof(t));
}

void PartBatches::prefetch(const engine::Node3D* root, const Parts& parts) {
  prefetch(root);
  for (const Part& part : parts)
    for (size_t i = 0; i < part.depth; ++i) prefetch(part.chain[i]);
}

void PartBatches::end() {
  for (Batch& b : batches_) {
    std::vector<engine::Vertex>& out = b.mesh->surface_mut(0).vertices;
    // Fewer parts were drawn than last frame, and the leftover tail would otherwise be drawn
    // again.
    if (out.size() > b.used) {
      out.resize(b.used);
      b.written = true;
    }
    if (b.runs.size() > b.run) b.runs.resize(b.run);
    b.node->joint_palette.resize(b.run);
    const bool any = b.used > 0;
    // An empty batch is hidden rather than drawn with nothing.
    b.node->set_visible(any);
    if (!any) continue;
    // An emptied batch has skipped this mark, but its run list is empty too, so the next part
    // drawn into it is written and marked.
    if (b.written) b.mesh->mark_changed();
    // The vertices are stored unposed, so the box has to come from the placed parts.
    b.node->custom_aabb = b.bounds.box();
  }
}

void PartBatches::set_look(std::shared_ptr<engine::Material> look) {
  if (look == look_) return;
  look_ = std::move(look);
  for (Batch& b : batches_) b.node->set_material_override(look_);
}

// Applies the palette on the CPU to give the vertices where they are drawn; an index past the last
// batch gives an empty list.
std::vector<engine::Vertex> PartBatches::posed_vertices(size_t i) const {
  std::vector<engine::Vertex> out;
  if (i < batches_.size())
    engine::append_posed(out, batches_[i].mesh->surface(0), batches_[i].node->joint_palette, glm::mat4(1.0f));
  return out;
}

size_t PartBatches::batches_drawn() const {
  size_t n = 0;
  for (const Batch& b : batches_) n += b.count > 0;
  return n;
}

// Counts surfaces, not meshes: a mesh with two surfaces adds two.
size_t PartBatches::instances_drawn() const {
  size_t n = 0;
  for (const Batch& b : batches_) n += size_t(b.count);
  return n;
}

}  // namespace tavrik::art
