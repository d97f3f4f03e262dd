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
}

SkinnedBatch::Batch& SkinnedBatch::batch_for(const std::shared_ptr<Material>& material) {
  for (size_t i = 0; i < used_; ++i)
    if (same_look(*batches_[i].mesh->surface(0).material, *material)) return batches_[i];
  if (used_ == batches_.size()) {
    Batch b;
    b.mesh = std::make_shared<Mesh>("Posed_" + std::to_string(batches_.size()));
    b.mesh->add_surface(Surface{});
    auto node = std::make_unique<MeshInstance3D>("Posed_" + std::to_string(batches_.size()));
    node->set_mesh(b.mesh);
    node->custom_aabb = Aabb{};
    b.node = add_child(std::move(node));
    batches_.push_back(std::move(b));
  }
  Batch& b = batches_[used_++];
  Surface& s = b.mesh->surface_mut(0);
  s.material = material;
  s.vertices.clear();
  return b;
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
      if (!mesh->compute_joint_matrices(joints_)) joints_.clear();
      const glm::mat4 to = (from_world * mesh->global_transform()).to_mat4();
      for (size_t s = 0; s < mesh->mesh()->surface_count(); ++s) {
        Batch& b = batch_for(mesh->active_material(s));
        std::vector<Vertex>& out = b.mesh->surface_mut(0).vertices;
        const size_t first = out.size();
        append_posed(out, mesh->mesh()->surface(s), joints_, to);
        for (size_t v = first; v < out.size(); ++v) {
          const glm::vec3& p = out[v].position;
          if (v == 0) b.lo = b.hi = p;
          b.lo = glm::min(b.lo, p);
          b.hi = glm::max(b.hi, p);
        }
      }
    }
  }
  for (size_t i = 0; i < batches_.size(); ++i) {
    Batch& b = batches_[i];
    const bool drawn = i < used_ && !b.mesh->surface(0).vertices.empty();
    b.node->set_visible(drawn);
    if (!drawn) continue;
    const Aabb box{b.lo, b.hi - b.lo};
    b.mesh->mark_changed(box);
    b.node->custom_aabb = box;
  }
}

void SkinnedBatch::process(double dt) {
  (void)dt;
  refresh();
}

}  // namespace engine
