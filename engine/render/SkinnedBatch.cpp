#include "engine/render/SkinnedBatch.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/Model.h"

namespace engine {

namespace {

// One joint folded with the carrying transform: the rows of the affine
// position matrix (to * joint) and the normal matrix (to's inverse transpose
// times the joint's basis), so a vertex blends one matrix instead of
// applying several.
struct Folded {
  // 0..11: 3 rows of 4 of the position matrix; 12..23: 3 rows of the normal
  // matrix, each padded to 4 (one flat run of floats blends fastest).
  alignas(16) float m[24];
};

Folded fold(const glm::mat4& to, const glm::mat3& to_normal, const glm::mat4& joint) {
  const glm::mat4 m = to * joint;
  const glm::mat3 q = to_normal * glm::mat3(joint);
  Folded f{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) f.m[r * 4 + c] = m[c][r];
    for (int c = 0; c < 3; ++c) f.m[12 + r * 4 + c] = q[c][r];
  }
  return f;
}

// thread_local scratch: posing allocates only when a skin has more joints
// than any before.
std::vector<Folded>& folded_scratch() {
  thread_local std::vector<Folded> v;
  return v;
}

[[gnu::always_inline]] inline void posed(Vertex& o, const Vertex& v, const Folded* joints, size_t count,
                                         const Folded& rest) {
  // The blend of the weighted joints (weights over their total for the
  // position, as they are for the normal, as the shader does).
  alignas(16) float b[24] = {};
  float total = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float w = v.weights[k];
    if (w <= 0.0f) continue;
    const size_t j = size_t(std::lround(v.joints[k]));
    total += w;
    // A joint the skin does not have counts as the identity, carried.
    const float* f = j < count ? joints[j].m : rest.m;
    for (int i = 0; i < 24; ++i) b[i] += w * f[i];
  }
  const float* P = b;
  float inv = 1.0f;
  if (total > 0.0f) inv = 1.0f / total;
  else P = rest.m;
  const float* N = P + 12;
  const glm::vec3 x = v.position, d = v.normal;
  for (int r = 0; r < 3; ++r) {
    const size_t row = size_t(r) * 4;
    o.position[r] = (P[row] * x.x + P[row + 1] * x.y + P[row + 2] * x.z + P[row + 3]) * inv;
    o.normal[r] = N[row] * d.x + N[row + 1] * d.y + N[row + 2] * d.z;
  }
  o.color = v.color;
  o.uv = v.uv;
  o.joints = glm::vec4(0.0f);
  o.weights = glm::vec4(0.0f);
}

}  // namespace

void append_posed(std::vector<Vertex>& out, const Surface& surface, const std::vector<glm::mat4>& joints,
                  const glm::mat4& to) {
  // Normals through the inverse transpose, as the shader carries them.
  const glm::mat3 to_normal = glm::transpose(glm::inverse(glm::mat3(to)));
  std::vector<Folded>& folded = folded_scratch();
  folded.resize(joints.size());
  for (size_t j = 0; j < joints.size(); ++j) folded[j] = fold(to, to_normal, joints[j]);
  const Folded rest = fold(to, to_normal, glm::mat4(1.0f));
  const size_t n = surface.vertices.size();
  if (n == 0) return;
  const size_t first = out.size();
  out.resize(first + surface.index_count());
  Vertex* o = out.data() + first;
  const Folded* f = folded.data();
  const size_t count = folded.size();
  if (surface.indices.empty()) {
    for (const Vertex& v : surface.vertices) posed(*o++, v, f, count, rest);
  } else {
    for (uint32_t i : surface.indices) posed(*o++, surface.vertices[i < n ? i : 0], f, count, rest);
  }
}

namespace {

// The box b grown to hold p (an empty box becomes the point).
void hold(Aabb& b, glm::vec3 p) {
  if (b.is_empty()) b = Aabb{p, glm::vec3(0.0f)};
  else b.expand_to(p);
}

// The palette slot a vertex's k-th influence takes in a run of `joints`
// slots and the carrying one after them: a joint the skin does not have
// counts as the identity, carried, as append_posed has it.
size_t slot_of(const Vertex& v, int k, size_t joints) {
  const long j = std::lround(v.joints[k]);
  return j >= 0 && size_t(j) < joints ? size_t(j) : joints;
}

}  // namespace

SkinnedBatch::SkinnedBatch(std::string name) : Node3D(std::move(name)) {
  // A mirror of its members: it keeps in step with whatever poses them.
  set_process_mode(ProcessMode::Always);
}

SkinnedBatch::~SkinnedBatch() = default;

void SkinnedBatch::add_member(Node3D* root) {
  if (!root) return;
  Member m;
  m.root = root;
  for_each_node_of<MeshInstance3D>(root, [&](MeshInstance3D* mesh) {
    if (!mesh->mesh() || !mesh->mesh()->is_skinned()) return;
    m.pieces.push_back({mesh, mesh->is_visible()});
    mesh->hide();
  });
  members_.push_back(std::move(m));
  make_room();
}

void SkinnedBatch::make_room() {
  size_t surfaces = 0, slots = 0, vertices = 0, indices = 0;
  for (const Member& m : members_) {
    for (const Piece& piece : m.pieces) {
      const MeshInstance3D* mesh = piece.mesh.get();
      if (!mesh || !mesh->mesh()) continue;
      const Mesh& source = *mesh->mesh();
      const size_t joints = mesh->compute_joint_matrices(joints_) ? joints_.size() : 0;
      for (size_t s = 0; s < source.surface_count(); ++s) {
        ++surfaces;
        slots += joints + 1;
        vertices += source.surface(s).vertices.size();
        indices += source.surface(s).index_count();
      }
    }
  }
  while (batches_.size() < surfaces) new_batch();
  for (Batch& b : batches_) {
    b.entries.reserve(surfaces);
    b.node->joint_palette.reserve(slots);
    Surface& out = b.mesh->surface_mut(0);
    out.vertices.reserve(vertices);
    out.indices.reserve(indices);
  }
  boxes_.reserve(surfaces + 1);
}

void SkinnedBatch::new_batch() {
  Batch b;
  b.mesh = std::make_shared<Mesh>("Posed_" + std::to_string(batches_.size()));
  b.mesh->add_surface(Surface{});
  auto node = std::make_unique<MeshInstance3D>("Posed_" + std::to_string(batches_.size()));
  node->set_mesh(b.mesh);
  node->custom_aabb = Aabb{};
  node->hide();
  b.node = add_child(std::move(node));
  batches_.push_back(std::move(b));
}

SkinnedBatch::Batch& SkinnedBatch::batch_for(const std::shared_ptr<Material>& material) {
  for (size_t i = 0; i < used_; ++i)
    if (same_look(*batches_[i].mesh->surface(0).material, *material)) return batches_[i];
  // Room was made for a look per surface (make_room): more looks than that
  // only when a material is swapped in between.
  if (used_ == batches_.size()) new_batch();
  Batch& b = batches_[used_++];
  b.mesh->surface_mut(0).material = material;
  b.matched = 0;
  b.bounds.clear();
  b.node->joint_palette.clear();
  return b;
}

const SkinnedBatch::SlotBoxes& SkinnedBatch::slot_boxes(const std::shared_ptr<Mesh>& mesh, size_t surface,
                                                        size_t joints) {
  SlotBoxes* found = nullptr;
  for (SlotBoxes& b : boxes_)
    if (b.mesh == mesh && b.surface == surface && b.joints == joints) found = &b;
  if (found && found->version == mesh->version()) return *found;
  if (!found) {
    // Meshes no member holds any more are let go before a new one is kept.
    std::erase_if(boxes_, [](const SlotBoxes& b) { return b.mesh.use_count() == 1; });
    boxes_.push_back(SlotBoxes{mesh, 0, surface, joints, {}});
    found = &boxes_.back();
  }
  found->version = mesh->version();
  found->boxes.assign(joints + 1, Aabb{glm::vec3(0.0f), glm::vec3(-1.0f)});
  for (const Vertex& v : mesh->surface(surface).vertices) {
    bool weighed = false;
    for (int k = 0; k < 4; ++k) {
      if (!(v.weights[k] > 0.0f)) continue;
      hold(found->boxes[slot_of(v, k, joints)], v.position);
      weighed = true;
    }
    if (!weighed) hold(found->boxes[joints], v.position);
  }
  return *found;
}

void SkinnedBatch::lay_out(Batch& b) {
  Surface& out = b.mesh->surface_mut(0);
  out.vertices.clear();
  out.indices.clear();
  size_t vertices = 0, indices = 0;
  for (const Entry& e : b.entries) {
    vertices += e.source->vertices.size();
    indices += e.source->index_count();
  }
  out.vertices.reserve(vertices);
  out.indices.reserve(indices);
  size_t base = 0;
  for (const Entry& e : b.entries) {
    const Surface& src = *e.source;
    const auto first = uint32_t(out.vertices.size());
    const auto carried = float(base + e.joints);
    for (const Vertex& v : src.vertices) {
      Vertex o = v;
      bool weighed = false;
      for (int k = 0; k < 4; ++k) {
        if (v.weights[k] > 0.0f) {
          o.joints[k] = float(base + slot_of(v, k, e.joints));
          weighed = true;
        } else {
          o.joints[k] = carried;
          o.weights[k] = 0.0f;
        }
      }
      // A vertex no joint moves is only carried.
      if (!weighed) o.weights = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
      out.vertices.push_back(o);
    }
    const size_t n = src.vertices.size();
    if (src.indices.empty()) {
      for (size_t i = 0; i < n; ++i) out.indices.push_back(first + uint32_t(i));
    } else {
      for (uint32_t i : src.indices) out.indices.push_back(first + (i < n ? i : 0));
    }
    base += e.joints + 1;
  }
  b.mesh->mark_changed();
  b.stale = false;
  ++layouts_;
}

void SkinnedBatch::refresh() {
  used_ = 0;
  const Transform3D from_world = global_transform().inverse();
  for (Member& m : members_) {
    const Node3D* root = m.root.get();
    if (!root || !root->is_visible_in_tree()) continue;
    for (const Piece& piece : m.pieces) {
      const MeshInstance3D* mesh = piece.mesh.get();
      if (!piece.shown || !mesh || !mesh->mesh()) continue;
      const std::shared_ptr<Mesh>& source = mesh->mesh();
      if (!mesh->compute_joint_matrices(joints_)) joints_.clear();
      const glm::mat4 to = (from_world * mesh->global_transform()).to_mat4();
      for (size_t s = 0; s < source->surface_count(); ++s) {
        Batch& b = batch_for(mesh->active_material(s));
        const Surface& surface = source->surface(s);
        if (surface.vertices.empty()) continue;
        const Entry e{source->serial(), source->version(), s, joints_.size(), &surface};
        if (b.matched < b.entries.size() && b.entries[b.matched] == e) {
          b.entries[b.matched].source = &surface;
        } else {
          b.entries.resize(b.matched);
          b.entries.push_back(e);
          b.stale = true;
        }
        ++b.matched;
        // The run of slots: the joints carried into this node's space, then
        // the carrying alone.
        std::vector<glm::mat4>& palette = b.node->joint_palette;
        const size_t base = palette.size();
        for (const glm::mat4& j : joints_) palette.push_back(to * j);
        palette.push_back(to);
        // A blended vertex lies between its joints' moves of it, so the
        // slots' boxes moved by their matrices hold the posed surface.
        const SlotBoxes& boxes = slot_boxes(source, s, joints_.size());
        for (size_t k = 0; k < boxes.boxes.size(); ++k) {
          const Aabb& box = boxes.boxes[k];
          if (box.is_empty()) continue;
          const glm::mat4& p = palette[base + k];
          b.bounds.add(box, Transform3D(glm::mat3(p), glm::vec3(p[3])));
        }
      }
    }
  }
  for (size_t i = 0; i < batches_.size(); ++i) {
    Batch& b = batches_[i];
    if (i >= used_) {
      b.matched = 0;
      b.node->joint_palette.clear();
    }
    if (b.matched != b.entries.size()) {
      b.entries.resize(b.matched);
      b.stale = true;
    }
    if (b.stale) lay_out(b);
    const bool drawn = i < used_ && !b.mesh->surface(0).vertices.empty();
    b.node->set_visible(drawn);
    if (!drawn) continue;
    b.node->custom_aabb = b.bounds.box();
  }
}

void SkinnedBatch::process(double dt) {
  (void)dt;
  refresh();
}

}  // namespace engine
