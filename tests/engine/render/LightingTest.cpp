// Point lights and fog as the frame gathers them (null renderer): which point
// lights each draw takes, and the fog the environment hands the back end.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Camera3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/PointLight3D.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldEnvironment.h"

namespace engine {
namespace {

struct Room {
  std::unique_ptr<Node> root = std::make_unique<Node>("Root");
  Room() {
    auto* camera = root->emplace_child<Camera3D>();
    camera->set_orthographic(40, 0.1f, 100);
    camera->set_position({0, 0, 30});
    camera->make_current();
  }
  MeshInstance3D* box(glm::vec3 at, bool unshaded = false) {
    auto* n = root->emplace_child<MeshInstance3D>();
    n->set_mesh(primitives::box({1, 1, 1}));
    n->set_position(at);
    auto m = std::make_shared<StandardMaterial>();
    m->flags.unshaded = unshaded;
    n->set_material_override(m);
    return n;
  }
  PointLight3D* light(Node* parent, glm::vec3 at, float range, float energy = 1.0f) {
    auto* l = parent->emplace_child<PointLight3D>();
    l->set_position(at);
    l->range = range;
    l->energy = energy;
    return l;
  }
  const DrawItem& item_of(const RenderList& list, const Node* node) {
    for (const DrawItem& item : list.opaque)
      if (item.node == node) return item;
    ADD_FAILURE() << "no draw for the node";
    static DrawItem none;
    return none;
  }
};

TEST(PointLights, EachLitDrawTakesTheStrongestFourThatReachIt) {
  Room r;
  MeshInstance3D* lit = r.box({0, 0, 0});
  MeshInstance3D* flat = r.box({1, 0, 0}, true);
  MeshInstance3D* far = r.box({15, 0, 0});
  // Six lights around the lit box at distances 2..7 (range 10), listed out of order.
  for (float d : {5.0f, 2.0f, 7.0f, 3.0f, 6.0f, 4.0f}) r.light(r.root.get(), {-0.5f - d, 0, 0}, 10.0f);
  // A strong one farther away outranks nearer weak ones.
  r.light(r.root.get(), {0, -6.5f, 0}, 10.0f, 4.0f);
  // Not gathered: hidden, hidden by a parent, no range.
  r.light(r.root.get(), {0, 1, 0}, 10.0f)->hide();
  auto* hidden_parent = r.root->emplace_child<Node3D>("Hidden");
  hidden_parent->hide();
  r.light(hidden_parent, {0, 1, 0}, 10.0f);
  r.light(r.root.get(), {0, 1, 0}, 0.0f);
  // A light under a moved parent sits at its world position: right by the far box.
  auto* mover = r.root->emplace_child<Node3D>("Mover");
  mover->set_position({15, 3, 0});
  r.light(mover, {0, -1, 0}, 2.0f);

  NullRenderer renderer;
  renderer.render(r.root.get(), 1280, 720);
  const RenderList& list = renderer.last_list();
  ASSERT_EQ(list.point_lights.size(), 8u);
  EXPECT_EQ(list.point_lights.back().position, glm::vec3(15, 2, 0));

  const DrawItem& a = r.item_of(list, lit);
  ASSERT_EQ(a.point_light_count, 4);
  // Strength: the strong light (4 x 0.4 = 1.6, it reaches the box 6 away), then
  // distances 2, 3 and 4 (0.8, 0.7, 0.6); 5, 6 and 7 are left out.
  EXPECT_EQ(a.point_lights[0], 6);
  EXPECT_EQ(a.point_lights[1], 1);
  EXPECT_EQ(a.point_lights[2], 3);
  EXPECT_EQ(a.point_lights[3], 5);
  EXPECT_EQ(r.item_of(list, flat).point_light_count, 0);  // unshaded: no lighting
  const DrawItem& f = r.item_of(list, far);
  ASSERT_EQ(f.point_light_count, 1);  // only the moved light's range reaches it
  EXPECT_EQ(f.point_lights[0], 7);

  // The fade: full at the light, none at the range, shaped by the attenuation.
  PointLight3D probe;
  probe.range = 10.0f;
  EXPECT_FLOAT_EQ(probe.falloff(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(probe.falloff(5.0f), 0.5f);
  EXPECT_EQ(probe.falloff(10.0f), 0.0f);
  probe.attenuation = 2.0f;
  EXPECT_FLOAT_EQ(probe.falloff(5.0f), 0.25f);
}

TEST(Fog, TheEnvironmentCarriesItsFogToTheFrame) {
  Room r;
  r.box({0, 0, 0});
  auto* env = r.root->emplace_child<WorldEnvironment>();
  NullRenderer renderer;
  renderer.render(r.root.get(), 640, 360);
  EXPECT_FALSE(renderer.last_list().environment.fog_enabled);
  EXPECT_EQ(renderer.last_list().environment.fog_amount(50.0f), 0.0f);  // off: none at any depth

  env->settings.fog_enabled = true;
  env->settings.fog_density = 0.016f;
  env->settings.fog_color = {0.1f, 0.3f, 0.35f};
  renderer.render(r.root.get(), 640, 360);
  const EnvironmentSettings& got = renderer.last_list().environment;
  EXPECT_TRUE(got.fog_enabled);
  EXPECT_EQ(got.fog_color, glm::vec3(0.1f, 0.3f, 0.35f));
  EXPECT_NEAR(got.fog_amount(12.2f), 1.0 - std::exp(-0.016 * 12.2), 1e-6);
  EXPECT_GT(got.fog_amount(100.0f), got.fog_amount(10.0f));
  EXPECT_EQ(got.fog_amount(-3.0f), 0.0f);  // behind the camera
  env->settings.fog_density = std::nanf("");
  EXPECT_EQ(env->settings.fog_amount(10.0f), 0.0f);
}

}  // namespace
}  // namespace engine
