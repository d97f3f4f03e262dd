#pragma once
// Draws the skinned meshes of several animated model instances in one draw
// per look instead of one per mesh and instance. Each frame (process, or
// refresh) every shown member's vertices are posed on the CPU by its
// skeleton exactly as the skinning shader blends them, carried into this
// node's space and appended to the batch of their surface's material.
//
// The members keep their meshes, materials and overrides: a tint written to a
// member's material or a feast override set on its meshes shows in the batch.
// Surfaces whose materials look alike (same_look) share a batch, whichever
// member they come from; a member whose material differs draws apart. The
// members' meshes are hidden from the renderer; a mesh is drawn while it was
// shown when taken over and its member is visible in the tree.
//
// process must run after the members' animation in the frame: keep this
// node after them among its siblings. A steady frame allocates nothing.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/Node3D.h"

namespace engine {

class SkinnedBatch : public Node3D {
 public:
  explicit SkinnedBatch(std::string name = "SkinnedBatch");
  ~SkinnedBatch() override;

  // Takes over every skinned mesh below root (root and meshes must outlive
  // their use here or leave the scene: freed ones are skipped).
  void add_member(Node3D* root);
  // Rewrites the batches from the members' current poses.
  void refresh();
  void process(double dt) override;

  // ---- read by tests and benchmarks
  size_t batch_count() const { return batches_.size(); }
  size_t batches_drawn() const { return used_; }
  MeshInstance3D* batch(size_t i) const { return i < batches_.size() ? batches_[i].node : nullptr; }
  size_t member_count() const { return members_.size(); }

 private:
  struct Piece {
    Handle<MeshInstance3D> mesh;
    bool shown = true;  // the mesh's own visibility when taken over
  };
  struct Member {
    Handle<Node3D> root;
    std::vector<Piece> pieces;
  };
  struct Batch {
    std::shared_ptr<Mesh> mesh;  // one surface whose material is the group's
    MeshInstance3D* node = nullptr;
    glm::vec3 lo{0.0f}, hi{0.0f};
  };
  Batch& batch_for(const std::shared_ptr<Material>& material);

  std::vector<Member> members_;
  std::vector<Batch> batches_;
  size_t used_ = 0;
  std::vector<glm::mat4> joints_;
};

// Appends the surface's vertices (unrolled when indexed) posed by the joint
// matrices as the skinning shader blends them (positions divided by the total
// weight, normals summed; a vertex without weights stays as it is), then
// carried by to. Joint indices and weights are left out.
void append_posed(std::vector<Vertex>& out, const Surface& surface, const std::vector<glm::mat4>& joints,
                  const glm::mat4& to);

}  // namespace engine
