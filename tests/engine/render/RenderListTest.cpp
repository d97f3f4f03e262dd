/*
 * Checks what the renderer gathers from a node tree for one frame, using a null renderer so no
 * picture is needed. Each test builds a small tree under a shared fixture, renders it, then reads
 * the gathered list and the frame's counts. Later steps change the tree and render again, because
 * the list shows the tree only as it stood at the last render.
 */
#include <gtest/gtest.h>

#include "engine/render/BackdropRect.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/Label3D.h"
#include "engine/render/MeshInstance3D.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldEnvironment.h"

namespace engine {
namespace {

// The root owns every node added to it, so the raw pointers held here or returned by box() stay
// valid only while the fixture lives.
struct Scene {
  std::unique_ptr<Node> root = std::make_unique<Node>("Root");
  Camera3D* camera = nullptr;

  Scene() {
    camera = root->emplace_child<Camera3D>();
    // A view 20 units high: at 1280 by 720 it spans about 17.8 units either side of x = 0, at 100
    // by 100 only 10.
    camera->set_orthographic(20, 0.1f, 100);
    camera->set_position({0, 0, 30});
    camera->make_current();
  }
  MeshInstance3D* box(glm::vec3 at, const std::shared_ptr<Material>& m = nullptr) {
    auto* n = root->emplace_child<MeshInstance3D>();
    n->set_mesh(primitives::box({1, 1, 1}));
    n->set_position(at);
    if (m) n->set_material_override(m);
    return n;
  }
};

TEST(RenderList, GathersCullsAndSortsTheFrame) {
  Scene s;
  auto* env = s.root->emplace_child<WorldEnvironment>();
  env->settings.tone_map = ToneMap::Filmic;
  for (int i = 0; i < 3; ++i) s.root->emplace_child<DirectionalLight3D>();
  auto* backdrop = s.root->emplace_child<BackdropRect>();
  backdrop->material = std::make_shared<ShaderMaterial>(Shader::from_source("B", "@fragment\nvoid fragment() {}\n"));
  auto* low = s.root->emplace_child<BackdropRect>();
  low->material = backdrop->material;
  // Added second yet expected first in the list: backdrops are ordered by layer, not by their
  // place in the tree.
  low->layer = -10;

  s.box({0, 0, 0});
  s.box({50, 0, 0});         // off screen: culled
  s.box({0, 0, 0})->hide();  // hidden
  auto glass = std::make_shared<StandardMaterial>();
  glass->flags.alpha_blend = true;
  auto* near_glass = s.box({1, 0, 5}, glass);
  auto* far_glass = s.box({-1, 0, -5}, glass);
  // A batch draws once per surface however many instances it has; an empty one not at all.
  auto mm = std::make_shared<MultiMesh>(primitives::box({1, 1, 1}));
  mm->set_instance_count(50);
  auto* batch = s.root->emplace_child<MultiMeshInstance3D>();
  batch->set_multimesh(mm);
  auto empty = std::make_shared<MultiMesh>(primitives::box({1, 1, 1}));
  empty->set_instance_count(10);
  empty->set_visible_instance_count(0);
  s.root->emplace_child<MultiMeshInstance3D>()->set_multimesh(empty);
  auto* label = s.root->emplace_child<Label3D>();
  label->text = "Ahoy";
  s.root->emplace_child<Label3D>();  // no text: nothing

  NullRenderer r;
  r.render(s.root.get(), 1280, 720);
  const RenderList& list = r.last_list();
  EXPECT_TRUE(list.has_camera);
  EXPECT_EQ(list.environment.tone_map, ToneMap::Filmic);
  EXPECT_EQ(list.lights.size(), 2u);  // two directional lights at most
  ASSERT_EQ(list.backdrops.size(), 2u);
  EXPECT_EQ(list.backdrops[0], low);
  EXPECT_EQ(list.opaque.size(), 2u);               // the box and the batch
  ASSERT_EQ(list.transparent.size(), 3u);          // two glass boxes and the label
  // The camera sits at z = 30, so the distances are 35 for the far glass, 30 for the label and 25
  // for the near glass.
  EXPECT_EQ(list.transparent[0].node, far_glass);  // far to near
  EXPECT_EQ(list.transparent.back().node, near_glass);
  // Only the off-screen box counts as culled; the hidden box, the empty batch and the label
  // without text are left out without being counted.
  EXPECT_EQ(list.culled, 1);
  const RenderStats& st = r.last_frame_stats();
  EXPECT_EQ(st.draw_calls, 2 + 2 + 3 + 1);  // backdrops, opaque, alpha, tone mapping
  EXPECT_EQ(st.instances, 50);
  Image image;
  EXPECT_FALSE(r.capture(image));
  EXPECT_FALSE(r.last_error().empty());

  // Grown culling boxes keep a batch whose instances lie off screen drawn.
  mm->set_instance_count(1);
  // The one remaining instance sits at x = 100, far beyond the right edge near 17.8, so the batch
  // drops out and only the plain box is left.
  mm->set_instance_transform(0, Transform3D::from_translation({100, 0, 0}));
  r.render(s.root.get(), 1280, 720);
  EXPECT_EQ(r.last_list().opaque.size(), 1u);
  // Position, then size: x and y run from -200 to 200, which overlaps the view although the
  // instance itself does not.
  batch->custom_aabb = Aabb{{-200, -200, -10}, {400, 400, 20}};
  r.render(s.root.get(), 1280, 720);
  EXPECT_EQ(r.last_list().opaque.size(), 2u);
}

TEST(RenderList, CurrentCameraAndNoCamera) {
  Scene s;
  s.box({0, 0, 0});
  auto* other = s.root->emplace_child<Camera3D>();
  other->set_orthographic(20, 0.1f, 100);
  other->set_position({1000, 0, 30});
  NullRenderer r;
  r.render(s.root.get(), 100, 100);
  EXPECT_EQ(r.last_list().opaque.size(), 1u);
  // Making one camera current takes that state from the other, and this one sees x from 990 to
  // 1010, so the box at the origin is culled.
  other->make_current();
  EXPECT_FALSE(s.camera->is_current());
  r.render(s.root.get(), 100, 100);
  EXPECT_EQ(r.last_list().opaque.size(), 0u);
  // The first camera does not take over again by itself, so the frame has none.
  other->clear_current();
  r.render(s.root.get(), 100, 100);
  EXPECT_FALSE(r.last_list().has_camera);
  EXPECT_EQ(r.last_frame_stats().draw_calls, 1);  // only the (empty) picture
  r.render(nullptr, 0, 0);
  EXPECT_EQ(&active_renderer(), &active_renderer());
  EXPECT_STREQ(active_renderer().backend_name(), "null");
}

}  // namespace
}  // namespace engine
