#pragma once
// Draws the skinned meshes of several animated model instances in one draw
// per look instead of one per mesh and instance. The vertex shader poses
// them: each batch is a mesh holding its members' vertices as they are (in
// their own meshes' space), their joint indices moved to the member's run of
// the batch's joint palette; each frame (process, or refresh) the palette is
// rewritten from the members' skeletons, every joint folded with the carrying
// from its mesh into this node's space, and no vertex is touched. The
// batch's vertices are laid out again only when what it holds changes (a
// member shown or hidden, a material that regroups, a mesh edited).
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
  // Rewrites the batches' palettes (and, when their content changed, their
  // vertices) from the members' current poses.
  void refresh();
  void process(double dt) override;

  // ---- read by tests and benchmarks
  size_t batch_count() const { return batches_.size(); }
  size_t batches_drawn() const { return used_; }
  MeshInstance3D* batch(size_t i) const { return i < batches_.size() ? batches_[i].node : nullptr; }
  size_t member_count() const { return members_.size(); }
  // Times a batch's vertices were laid out (content changes, never poses).
  uint64_t layouts() const { return layouts_; }

 private:
  struct Piece {
    Handle<MeshInstance3D> mesh;
    bool shown = true;  // the mesh's own visibility when taken over
  };
  struct Member {
    Handle<Node3D> root;
    std::vector<Piece> pieces;
  };
  // One surface of one shown mesh in a batch, as laid out: it takes the next
  // run of palette slots, one per joint of its skin and one more that carries
  // what no joint of the skin moves.
  struct Entry {
    uint64_t mesh_serial = 0, mesh_version = 0;
    size_t surface = 0;
    size_t joints = 0;
    const Surface* source = nullptr;  // valid during the refresh that matched it
    bool operator==(const Entry& o) const {
      return mesh_serial == o.mesh_serial && mesh_version == o.mesh_version && surface == o.surface &&
             joints == o.joints;
    }
  };
  // Per palette slot of a surface, the box (in its mesh's space) of the
  // vertices the slot moves; an empty box for a slot that moves none.
  struct SlotBoxes {
    std::shared_ptr<const Mesh> mesh;  // held, so no other mesh takes its address
    uint64_t version = 0;
    size_t surface = 0;
    size_t joints = 0;
    std::vector<Aabb> boxes;
  };
  struct Batch {
    std::shared_ptr<Mesh> mesh;  // one surface whose material is the group's
    MeshInstance3D* node = nullptr;
    std::vector<Entry> entries;
    size_t matched = 0;  // entries matched this refresh
    bool stale = false;  // the vertices no longer hold the entries
    MovedBounds bounds;
  };
  Batch& batch_for(const std::shared_ptr<Material>& material);
  // A hidden, empty batch at the end of the list.
  void new_batch();
  // Room for every member shown at once, each surface in a look of its own
  // (a tint apart): a batch per surface of the members, each able to hold
  // them all, so that showing, hiding or tinting members later lays them
  // out again without allocating.
  void make_room();
  const SlotBoxes& slot_boxes(const std::shared_ptr<Mesh>& mesh, size_t surface, size_t joints);
  void lay_out(Batch& b);

  std::vector<Member> members_;
  std::vector<Batch> batches_;
  std::vector<SlotBoxes> boxes_;
  size_t used_ = 0;
  uint64_t layouts_ = 0;
  std::vector<glm::mat4> joints_;
};

// Appends the surface's vertices (unrolled when indexed) posed by the joint
// matrices as the skinning shader blends them (positions divided by the total
// weight, normals summed; a vertex without weights stays as it is), then
// carried by to. Joint indices and weights are left out. The CPU twin of the
// shader's blend, for checks and tools; drawing never needs it.
void append_posed(std::vector<Vertex>& out, const Surface& surface, const std::vector<glm::mat4>& joints,
                  const glm::mat4& to);

}  // namespace engine
