#pragma once
// The smallest skinned model, for the skinning tests: a bar from x 0 to 4
// (flat, facing +z, two squares) under a model node with a skeleton of two
// bones, "root" at the origin and "tip" at x 2; the vertices at x 2 and
// beyond follow the tip, those at x 0 the root.
#include <memory>
#include <string>

#include "engine/render/MeshInstance3D.h"
#include "engine/render/Skeleton3D.h"

namespace engine::test {

struct PosedBar {
  Node3D* model = nullptr;
  Skeleton3D* skeleton = nullptr;
  MeshInstance3D* mesh = nullptr;
  int tip = -1;

  // Adds the model below parent; one mesh can be shared by several bars.
  PosedBar(Node* parent, std::shared_ptr<Mesh> shared = nullptr, const std::string& name = "Model") {
    model = parent->emplace_child<Node3D>(name);
    skeleton = model->emplace_child<Skeleton3D>();
    const int root_bone = skeleton->add_bone("root", -1, {});
    tip = skeleton->add_bone("tip", root_bone, Transform3D::from_translation({2, 0, 0}));
    auto skin = std::make_shared<Skin>();
    skin->joint_names = {"root", "tip"};
    skin->inverse_binds = {glm::mat4(1.0f), Transform3D::from_translation({-2, 0, 0}).to_mat4()};
    mesh = model->emplace_child<MeshInstance3D>("Bar");
    mesh->set_mesh(shared ? std::move(shared) : bar_mesh());
    mesh->extra_cull_margin = 4.0f;
    mesh->bind_skeleton(skeleton, skin);
  }

  static std::shared_ptr<Mesh> bar_mesh() {
    MeshBuilder b;
    auto add = [&](float x, float y) { b.add_vertex({x, y, 0}); };
    const float xs[3] = {0, 2, 4};
    for (int seg = 0; seg < 2; ++seg) {
      add(xs[seg], -0.5f), add(xs[seg + 1], -0.5f), add(xs[seg + 1], 0.5f);
      add(xs[seg], -0.5f), add(xs[seg + 1], 0.5f), add(xs[seg], 0.5f);
    }
    Surface s = b.take_surface();
    for (auto& v : s.vertices) {
      v.joints = glm::vec4(v.position.x > 1.0f ? 1.0f : 0.0f, 0, 0, 0);
      v.weights = glm::vec4(1, 0, 0, 0);
    }
    auto mesh = std::make_shared<Mesh>("Bar");
    mesh->add_surface(std::move(s));
    return mesh;
  }
};

}  // namespace engine::test
