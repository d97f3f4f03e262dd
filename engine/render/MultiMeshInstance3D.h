#pragma once
// A node that draws an instanced batch (MultiMesh) in one draw call per
// surface of its mesh; instance transforms are relative to this node.
#include <memory>
#include <string>

#include "engine/render/GeometryInstance3D.h"
#include "engine/render/MultiMesh.h"

namespace engine {

class MultiMeshInstance3D : public GeometryInstance3D {
 public:
  explicit MultiMeshInstance3D(std::string name = "MultiMeshInstance3D") : GeometryInstance3D(std::move(name)) {}

  const std::shared_ptr<MultiMesh>& multimesh() const { return multimesh_; }
  void set_multimesh(std::shared_ptr<MultiMesh> mm) { multimesh_ = std::move(mm); }

  // The box around the visible instances' boxes (computed on each call; set
  // custom_aabb on batches that move every frame).
  Aabb local_aabb() const override;

 private:
  std::shared_ptr<MultiMesh> multimesh_;
};

}  // namespace engine
