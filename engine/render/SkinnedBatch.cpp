#include "engine/render/SkinnedBatch.h"

#include <algorithm>
#include <string>

#include "engine/render/Model.h"

namespace engine {

namespace {

Vertex posed(const Vertex& v, const std::vector<glm::mat4>& joints, const glm::mat4& to, const glm::mat3& to_normal) {
  glm::vec3 p = v.position, n = v.normal;
  glm::vec3 sp(0.0f), sn(0.0f);
  float total = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float w = v.weights[k];
    if (w <= 0.0f) continue;
    const size_t j = size_t(v.joints[k] + 0.5f);
    const glm::mat4& m = j < joints.size() ? joints[j] : glm::mat4(1.0f);
    sp += w * glm::vec3(m * glm::vec4(p, 1.0f));
    sn += w * glm::vec3(m * glm::vec4(n, 0.0f));
    total += w;
  }
  if (total > 0.0f) {
    p = sp / total;
    n = sn;
  }
  Vertex o;
  o.position = glm::vec3(to * glm::vec4(p, 1.0f));
  o.normal = to_normal * n;
  o.color = v.color;
  o.uv = v.uv;
  return o;
}

}  // namespace

void append_posed(std::vector<Vertex>& out, const Surface& surface, const std::vector<glm::mat4>& joints,
                  const glm::mat4& to) {
  // Normals through the inverse transpose, as the shader carries them.
  const glm::mat3 to_normal = glm::transpose(glm::inverse(glm::mat3(to)));
  if (surface.indices.empty()) {
    for (const Vertex& v : surface.vertices) out.push_back(posed(v, joints, to, to_normal));
  } else {
    const size_t n = surface.vertices.size();
    if (n == 0) return;
    for (uint32_t i : surface.indices) out.push_back(posed(surface.vertices[i < n ? i : 0], joints, to, to_normal));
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
