// The feast look's material swaps: registration, switching, freed meshes,
// models leaving the scene, and a look that goes before its models.
#include <gtest/gtest.h>

#include <memory>

#include "game/art/FeastLook.h"
#include "engine/core/SceneTree.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshInstance3D.h"

namespace tavrik::test {
namespace {

using engine::MeshInstance3D;
using engine::Node3D;

struct Model {
  std::unique_ptr<Node3D> root = std::make_unique<Node3D>("Model");
  MeshInstance3D* body = nullptr;
  MeshInstance3D* fin = nullptr;
  std::shared_ptr<engine::StandardMaterial> own = std::make_shared<engine::StandardMaterial>();
  std::shared_ptr<engine::StandardMaterial> surface = std::make_shared<engine::StandardMaterial>();

  Model() {
    body = root->emplace_child<MeshInstance3D>("Body");
    body->set_mesh(engine::primitives::box({1, 1, 1}));
    body->set_material_override(own);
    body->set_surface_override_material(0, surface);
    Node3D* joint = root->emplace_child<Node3D>("Joint");
    fin = joint->emplace_child<MeshInstance3D>("Fin");
    fin->set_mesh(engine::primitives::box({1, 1, 1}));
    joint->emplace_child<MeshInstance3D>("Empty");  // no mesh: not handled
  }
};

TEST(FeastLook, SwitchesEveryMeshAndRestoresItsOwnOverride) {
  FeastLook look;
  ASSERT_TRUE(look.material());
  Model m;
  look.register_root(m.root.get());
  look.register_root(m.root.get());  // once only
  EXPECT_EQ(look.registered_count(), 1u);
  EXPECT_EQ(m.body->material_override(), m.own);

  look.set_active(true);
  EXPECT_EQ(m.body->material_override(), look.material());
  EXPECT_EQ(m.fin->material_override(), look.material());
  // Per-surface materials stay and show again afterwards.
  EXPECT_EQ(m.body->surface_override_material(0), m.surface);

  look.set_active(false);
  EXPECT_EQ(m.body->material_override(), m.own);
  EXPECT_EQ(m.fin->material_override(), nullptr);
  EXPECT_EQ(m.body->active_material(0), m.own);

  // A model registered while active shows the look at once; unregistering restores it.
  look.set_active(true);
  Model late;
  look.register_root(late.root.get());
  EXPECT_EQ(late.fin->material_override(), look.material());
  look.unregister(late.root.get());
  EXPECT_EQ(late.fin->material_override(), nullptr);
  EXPECT_FALSE(look.is_registered(late.root.get()));
}

TEST(FeastLook, GentleAndClock) {
  FeastLook look;
  auto clock = [&] { return std::get<float>(*look.material()->uniform("feast_clock")); };
  look.tick(0.05);  // inactive: stands still
  EXPECT_EQ(look.clock(), 0.0);
  look.set_active(true);
  look.tick(0.05);
  look.tick(5.0);  // at most 0.1 per tick
  look.tick(-1.0);
  look.tick(std::nan(""));
  EXPECT_NEAR(look.clock(), 0.15, 1e-12);
  EXPECT_NEAR(clock(), 0.15f, 1e-6);

  // A second "true" changes nothing, but a change of reduced effects alone reaches the uniform.
  const uint64_t writes = look.material()->write_count();
  look.set_active(true);
  EXPECT_EQ(look.material()->write_count(), writes);
  look.set_active(true, true);
  EXPECT_EQ(std::get<bool>(*look.material()->uniform("gentle")), true);
  look.tick(0.05);
  EXPECT_NEAR(look.clock(), 0.15, 1e-12);  // reduced effects: the clock stands still

  // The clock wraps at 600 s.
  look.set_active(true, false);
  for (int i = 0; i < 6000; ++i) look.tick(0.1);
  look.tick(0.1);
  EXPECT_LT(look.clock(), 1.0);
}

TEST(FeastLook, FreedMeshesAreSkipped) {
  FeastLook look;
  Model m;
  look.register_root(m.root.get());
  m.fin->queue_free();
  engine::Node::flush_orphan_frees();
  look.set_active(true);
  look.set_active(false);
  EXPECT_EQ(m.body->material_override(), m.own);
}

TEST(FeastLook, AModelLeavingTheSceneGetsItsMaterialsBackAndIsForgotten) {
  engine::SceneTree tree;
  FeastLook look;
  Model m;
  Node3D* root = tree.root()->add_child(std::move(m.root));
  look.register_root(root);
  look.set_active(true);
  EXPECT_EQ(m.body->material_override(), look.material());
  engine::NodePtr taken = tree.root()->remove_child(root);
  EXPECT_EQ(m.body->material_override(), m.own);
  EXPECT_FALSE(look.is_registered(root));
  // Re-registered and freed in the scene: forgotten again, nothing dangles.
  tree.root()->add_child(std::move(taken));
  look.register_root(root);
  EXPECT_TRUE(look.is_registered(root));
  root->queue_free();
  EXPECT_FALSE(look.is_registered(root));
  tree.step_frame(0.016);
}

TEST(FeastLook, ALookDestroyedFirstLeavesTheModelsSafe) {
  engine::SceneTree tree;
  Model m;
  Node3D* root = tree.root()->add_child(std::move(m.root));
  {
    FeastLook look;
    look.register_root(root);
    look.set_active(true);
    EXPECT_EQ(m.body->material_override(), look.material());
  }
  // The look's end gave the materials back; leaving the scene now calls nothing.
  EXPECT_EQ(m.body->material_override(), m.own);
  root->queue_free();
  tree.step_frame(0.016);
}

}  // namespace
}  // namespace tavrik::test
