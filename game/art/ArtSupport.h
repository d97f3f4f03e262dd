#pragma once
// What the guardian art and the wildlife art share: the shelf of loaded model
// files (each read once, a missing one logged once and never tried again),
// the one rule that makes a mesh glow, the facing of a heading, the
// stretching of a unit-long cue between two points, and the merged batches
// that draw the parts of many posed models in a few draws.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/data/Math.h"
#include "engine/render/Mesh.h"
#include "engine/render/Model.h"
#include "engine/render/Node3D.h"
#include "engine/render/Transform3D.h"

namespace tavrik::art {

// A mesh glows when its node name holds "glow" exactly so, in lower case
// ("Core_glow", "Lure_glow"); "Glow" does not count. Every glow test of the
// art goes through here.
bool is_glow_name(std::string_view node_name);

// A point that is not finite counts as the origin.
engine::Vec2 finite_point(engine::Vec2 p);
// A number that is not finite takes the fallback.
double finite_or(double v, double fallback);

// The model files one art node has read, by their path under the resources.
class ModelShelf {
 public:
  // missing_prefix starts the error logged for a file that cannot be read.
  explicit ModelShelf(std::string missing_prefix) : missing_prefix_(std::move(missing_prefix)) {}

  // When set, files are read from this folder instead of the shipped
  // resources (tests point it at a copy with files taken away).
  std::string root_override;
  // Called once for each file right after it was read.
  std::function<void(engine::Model&)> on_load;

  // The loaded file, or nullptr: a failure is logged once ("<prefix><file
  // name>") and the file is never tried again.
  engine::Model* model(std::string_view relative);
  // A new instance of the file's node tree, or nullptr.
  std::unique_ptr<engine::Node3D> instance(std::string_view relative);
  bool has_failed(std::string_view relative) const;
  // How many times a file was actually read from disk (tests).
  size_t read_count() const { return reads_; }

 private:
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string missing_prefix_;
  // A null entry marks a file that failed.
  std::unordered_map<std::string, std::shared_ptr<engine::Model>, TextHash, std::equal_to<>> files_;
  size_t reads_ = 0;
};

// Which way a model drawn at a heading faces: side +1 (facing +x, yaw 0) when
// the heading's x is not negative, else -1 (yaw pi), and the nose pitch
// atan2(dir.y, |dir.x|) within +-pitch_limit. A heading that is not finite
// faces +x without pitch.
struct Facing {
  double side = 1.0;
  double yaw = 0.0;
  double pitch = 0.0;
};
Facing facing_of(double heading, double pitch_limit);

// The basis turned about +y by yaw after the turn about +z by pitch, with a
// uniform scale.
glm::mat3 facing_basis(double yaw, double pitch, double scale = 1.0);

// Places a cue made one unit long along +x from its origin between a and b at
// depth z: hidden when shorter than 0.1, else turned by the angle of b - a and
// scaled (length, width_scale, 1).
void stretch_unit(engine::Node3D* node, engine::Vec2 a, engine::Vec2 b, double width_scale, double depth);

// Whether the box spanned by a and b, grown by margin, meets the rectangle
// (touching edges count). A rectangle without area meets everything.
bool box_meets(engine::Vec2 a, engine::Vec2 b, double margin, const engine::Rect2& rect);
// Whether the rectangle grown by padding holds the point; a rectangle without
// area holds everything.
bool in_view(engine::Vec2 p, const engine::Rect2& rect, double padding);
bool has_area(const engine::Rect2& rect);

}  // namespace tavrik::art

namespace engine {
class MeshInstance3D;
}  // namespace engine

namespace tavrik::art {

// Draws the rigid parts of many posed model instances in a few merged
// batches: one batch (one draw) for every distinct material, so that all the
// bodies of fifty actors in different shapes cost one draw. The model
// instances keep their node trees and carry the pose (positions, joint turns,
// visibility); their meshes are hidden. A batch holds its parts' vertices as
// their meshes give them, each run of them bound to one slot of the batch's
// joint palette; each frame every visible part's slot takes the transform
// composed from its root down to its mesh node, and the vertex shader
// carries the run by it. The vertices are written again only from the first
// part where the frame's order of surfaces differs from the last one's.
//
// The instances must be children of the node that holds this one, which keeps
// the identity transform: the batches' vertices are relative to it. A steady
// frame allocates nothing; a batch's buffers grow only when it has more
// vertices to draw than ever before. Indexed surfaces are drawn unrolled.
class PartBatches : public engine::Node3D {
 public:
  static constexpr size_t MAX_DEPTH = 8;  // nodes from below the root to the mesh
  // One surface of one mesh node of an instance.
  struct Part {
    uint32_t batch = 0;
    uint8_t depth = 0;
    uint8_t hidden_meshes = 0;  // bit i: chain[i] is a mesh node taken over
    uint16_t surface = 0;
    const engine::Mesh* mesh = nullptr;              // kept alive by the batches
    std::array<engine::Node3D*, MAX_DEPTH> chain{};  // top down, the mesh node last
  };
  using Parts = std::vector<Part>;

  explicit PartBatches(std::string name = "PartBatches");
  ~PartBatches() override;

  // Takes over the meshes below root: fills parts, hides the meshes. Surface
  // materials named in live keep their own batch (their settings change while
  // drawn); any other material shares a batch with an earlier one that looks
  // the same. A skinned or see-through mesh, a mesh deeper than MAX_DEPTH,
  // or one under a plain Node is left to draw itself.
  void adopt(engine::Node3D* root, Parts& parts,
             const std::vector<std::shared_ptr<engine::StandardMaterial>>* live = nullptr);

  // One frame: begin, then draw each visible instance, then end.
  void begin();
  void draw(const engine::Node3D* root, const Parts& parts);
  void end();
  // Starts loading what draw reads of one instance (its nodes' transforms
  // and visibility) without waiting for it: called over many instances
  // before they are posed and drawn, their cache misses overlap instead of
  // following one another. Changes nothing.
  static void prefetch(const engine::Node3D* root, const Parts& parts);
  // The same for one node's transform and visibility.
  static void prefetch(const engine::Node3D* node);

  // Replaces the materials of every batch while set (the feast look); null
  // gives each batch its own back.
  void set_look(std::shared_ptr<engine::Material> look);
  const std::shared_ptr<engine::Material>& look() const { return look_; }

  // ---- read by tests and benchmarks
  size_t batch_count() const { return batches_.size(); }
  size_t batches_drawn() const;
  // Parts (surfaces of mesh nodes) written this frame.
  size_t instances_drawn() const;
  engine::MeshInstance3D* batch(size_t i) const { return i < batches_.size() ? batches_[i].node : nullptr; }
  // The batch's vertices as drawn this frame (carried on the CPU by their
  // slots, as the shader carries them), relative to this node's parent.
  std::vector<engine::Vertex> posed_vertices(size_t i) const;
  int batch_instances(size_t i) const { return i < batches_.size() ? batches_[i].count : 0; }

 private:
  struct Batch {
    const engine::Material* material = nullptr;  // the key
    std::shared_ptr<engine::Mesh> mesh;          // one surface, written when the order changes
    engine::MeshInstance3D* node = nullptr;      // its joint palette: a slot per run
    // The surfaces the runs of the vertices were written from, in order.
    // While a frame draws the same surfaces in the same order as the last,
    // only the runs' slots change.
    std::vector<const engine::Surface*> runs;
    size_t run = 0;   // runs matched or written this frame
    size_t used = 0;  // vertices written this frame
    int count = 0;
    bool written = false;        // vertices written or dropped this frame
    engine::MovedBounds bounds;  // this frame's box
  };
  std::shared_ptr<engine::Mesh> canonical_mesh(const std::shared_ptr<engine::Mesh>& mesh);
  std::shared_ptr<engine::Material> canonical_material(const std::shared_ptr<engine::Material>& m);
  uint32_t batch_for(const std::shared_ptr<engine::Material>& material);

  std::vector<Batch> batches_;
  std::vector<std::pair<uint64_t, std::shared_ptr<engine::Mesh>>> meshes_;  // by content hash
  std::vector<std::shared_ptr<engine::Material>> materials_;                // one of each look
  std::shared_ptr<engine::Material> look_;
};

}  // namespace tavrik::art
