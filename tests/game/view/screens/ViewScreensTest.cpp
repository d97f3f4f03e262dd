// Generated models and the shipped shaders drawn under a display (Xvfb in
// CI), checked by pixel statistics. Without a display they skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/data/AssetPaths.h"
#include "engine/render/ShippedShader.h"
#include "game/art/FeastLook.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/BackdropRect.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/Model.h"
#include "engine/render/MultiMeshInstance3D.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/render/gl/GlRenderer.h"
#include "game/art/ProductionShark3D.h"
#include "game/view/BloodClouds.h"
#include "tests/support/SuiteGl.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik::test {
namespace {

using namespace engine;
constexpr int W = 192, H = 108;
constexpr float CAM_SIZE = 12.0f;

class ViewScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gl_.open(W, H, pin_loaded_libraries);
    renderer_ = gl_.renderer();
  }
  static void TearDownTestSuite() {
    gl_.close();
    renderer_ = nullptr;
  }
  void SetUp() override {
    if (!gl_.ready()) GTEST_SKIP() << "no display or no OpenGL 3.3 here";
    root_ = std::make_unique<Node3D>("Root");
    auto* cam = root_->emplace_child<Camera3D>();
    cam->set_orthographic(CAM_SIZE, 0.1f, 120);
    cam->set_position({0, 0, 36});
    cam->make_current();
    auto* env = root_->emplace_child<WorldEnvironment>();
    env->settings.clear_color = {0, 0, 0};
    root_->emplace_child<DirectionalLight3D>();
  }
  Image draw() {
    renderer_->render(root_.get(), W, H);
    Image img;
    EXPECT_TRUE(renderer_->capture(img)) << renderer_->last_error();
    return img;
  }
  static glm::u8vec4 at(const Image& img, float x, float y) {
    const float aspect = float(W) / float(H);
    return img.pixel(int((x / (CAM_SIZE * aspect) + 0.5f) * W), int((0.5f - y / CAM_SIZE) * H));
  }
  static bool dark(glm::u8vec4 p) { return p.r < 8 && p.g < 8 && p.b < 8; }
  // The lit pixels inside a world rectangle: how many, their mean colour and
  // how far above and below the middle line y_mid they reach (world units).
  struct Patch {
    int lit = 0;
    glm::dvec3 mean{0.0};
    float top = -1e9f, bottom = 1e9f;
  };
  static Patch patch(const Image& img, float x0, float y0, float x1, float y1) {
    const float aspect = float(W) / float(H);
    const float px_per_unit = float(H) / CAM_SIZE;
    Patch p;
    const int c0 = int((x0 / (CAM_SIZE * aspect) + 0.5f) * W), c1 = int((x1 / (CAM_SIZE * aspect) + 0.5f) * W);
    const int r0 = int((0.5f - y1 / CAM_SIZE) * H), r1 = int((0.5f - y0 / CAM_SIZE) * H);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        const glm::u8vec4 px = img.pixel(c, r);
        if (dark(px)) continue;
        ++p.lit;
        p.mean += glm::dvec3(px.r, px.g, px.b);
        const float y = (float(H) * 0.5f - float(r) - 0.5f) / px_per_unit;
        p.top = std::max(p.top, y);
        p.bottom = std::min(p.bottom, y);
      }
    }
    if (p.lit > 0) p.mean /= double(p.lit);
    return p;
  }
  static double warmth(const Patch& p) { return (p.mean.r + p.mean.g) * 0.5 - p.mean.b; }

  static inline SuiteGl gl_;
  static inline GlRenderer* renderer_ = nullptr;
  std::unique_ptr<Node3D> root_;
};

TEST_F(ViewScreens, TheBackdropPaintsSkyAboveAndWaterBelowTheSurface) {
  auto* backdrop = root_->emplace_child<BackdropRect>();
  backdrop->material = std::make_shared<ShaderMaterial>(engine::shipped_shader("shaders/OceanBackdrop"));
  backdrop->material->set_uniform("travel", glm::vec2(0.0f, -0.6f));
  backdrop->material->set_uniform("view_span", glm::vec2(CAM_SIZE * W / H, CAM_SIZE));
  Image img = draw();
  const glm::u8vec4 sky = img.pixel(W / 2, 5), water = img.pixel(W / 2, H - 5);
  EXPECT_GT(int(sky.r) + sky.g + sky.b, int(water.r) + water.g + water.b);  // pale sky over darker water
  EXPECT_GT(water.b, water.r);                                              // the water is blue-green
}

TEST_F(ViewScreens, TheSharkIsDrawnTintedWhereItSwims) {
  auto* shark = root_->add_child(std::make_unique<ProductionShark3D>());
  shark->build();
  ASSERT_NE(shark->skeleton, nullptr);
  shark->set_uniform_scale(1.0f);
  shark->set_tint({1.0f, 0.3f, 0.3f});
  shark->process(1.0 / 60.0);
  Image img = draw();
  EXPECT_FALSE(dark(at(img, 0.0f, 0.0f)));  // the body
  EXPECT_TRUE(dark(at(img, 0.0f, 4.5f)));   // above it
  EXPECT_TRUE(dark(at(img, 7.5f, 0.0f)));   // beyond the nose
  const glm::u8vec4 body = at(img, -1.0f, 0.3f);
  EXPECT_GT(body.r, body.b);  // the red tint shows
}

TEST_F(ViewScreens, FishAndBloodCloudsDraw) {
  std::string error;
  auto fish = Model::load_glb(engine::asset_path("art/assets/arcade/grouper.glb"), &error);
  ASSERT_TRUE(fish) << error;
  auto* node = root_->add_child(fish->instantiate());
  node->set_uniform_scale(4.0f);
  node->set_position({-6, 0, 0});
  auto* blood = root_->add_child(std::make_unique<BloodClouds>());
  blood->advance(0.0, Rect2());
  blood->emit_cloud({6, 0}, 2.0);
  blood->advance(0.3, Rect2());
  Image img = draw();
  EXPECT_FALSE(dark(at(img, -6.0f, 0.0f)));
  const glm::u8vec4 cloud = at(img, 6.0f, 0.0f);
  EXPECT_GT(cloud.r, 10);
  EXPECT_GT(cloud.r, cloud.b * 2);  // blood red
  EXPECT_TRUE(dark(at(img, 0.0f, 5.0f)));
  EXPECT_EQ(renderer_->last_frame_stats().instances >= 1, true);
}

// One instanced batch on shaders/FishSkin, written as the view writes its fish:
// heading axis, back-up second axis (negated for a leftward fish), scale,
// swim phase and speed in the custom floats; only the visible count is drawn.
TEST_F(ViewScreens, FishSkinDrawsTheVisibleInstancesOfABatchBackUp) {
  std::string error;
  auto fish = Model::load_glb(engine::asset_path("art/assets/arcade/tang.glb"), &error);
  ASSERT_TRUE(fish) << error;
  std::unique_ptr<Node3D> instance = fish->instantiate();
  MeshInstance3D* first = find_first_node_of<MeshInstance3D>(instance.get());
  ASSERT_TRUE(first && first->mesh());
  auto shader = engine::shipped_shader("shaders/FishSkin");
  ASSERT_TRUE(shader);
  auto material = std::make_shared<ShaderMaterial>(shader);
  auto mm = std::make_shared<MultiMesh>(first->mesh());
  mm->set_instance_count(4);
  const float scale = 3.0f;
  const float xs[4] = {-7.5f, -2.5f, 2.5f, 7.5f};
  for (int i = 0; i < 4; ++i) {
    const float fx = i == 1 ? -1.0f : 1.0f;  // the second fish swims leftward
    const glm::vec3 a1(fx, 0, 0), a2 = glm::vec3(0, fx, 0) * (fx < 0 ? -1.0f : 1.0f), a3 = glm::cross(a1, a2);
    mm->set_instance_transform(i, Transform3D(glm::mat3(a1 * scale, a2 * scale, a3 * scale), {xs[i], 0, -0.3f}));
    mm->set_instance_custom(i, {0.25f * float(i), 0.5f, 0, 1});
  }
  mm->set_visible_instance_count(3);
  auto* batch = root_->emplace_child<MultiMeshInstance3D>("Fish");
  batch->set_multimesh(mm);
  batch->set_material_override(material);
  batch->custom_aabb = Aabb{{-20, -20, -10}, {40, 40, 25}};
  material->set_uniform("clock", 0.4f);

  Image img = draw();
  EXPECT_EQ(renderer_->last_frame_stats().instances, 3);
  EXPECT_EQ(renderer_->last_frame_stats().draw_calls, 2);  // the batch and the tone mapping
  Patch shown[3];
  for (int i = 0; i < 3; ++i) {
    shown[i] = patch(img, xs[i] - 2.0f, -2.0f, xs[i] + 2.0f, 2.0f);
    EXPECT_GT(shown[i].lit, 20) << "fish " << i;
    EXPECT_GT(shown[i].mean.b, shown[i].mean.r + 30.0) << "fish " << i;  // the tang's blue
    // The dorsal fin rises higher than the belly hangs, whichever way it swims.
    EXPECT_GT(shown[i].top, -shown[i].bottom + 0.15f) << "fish " << i;
  }
  // Both directions show the same fish: about the same size on screen.
  EXPECT_NEAR(double(shown[1].lit), double(shown[0].lit), 0.25 * shown[0].lit);
  EXPECT_EQ(patch(img, xs[3] - 2.0f, -2.0f, xs[3] + 2.0f, 2.0f).lit, 0);  // beyond the visible count

  // Feast mode warms every fish of the batch toward gold.
  material->set_uniform("feast_active", true);
  material->set_uniform("feast_gentle", true);
  Image feast = draw();
  for (int i = 0; i < 3; ++i) {
    const Patch p = patch(feast, xs[i] - 2.0f, -2.0f, xs[i] + 2.0f, 2.0f);
    EXPECT_GT(warmth(p), warmth(shown[i]) + 10.0) << "fish " << i;
    EXPECT_GT(p.mean.g, shown[i].mean.g + 10.0) << "fish " << i;
  }
}

// The feast look on a hunter shark (its skin shader and detail materials are
// node overrides) and on a fish model with no override of its own: gold while
// active, their own look back afterwards.
TEST_F(ViewScreens, FeastLookTurnsModelsGoldAndGivesTheirOwnLookBack) {
  auto* shark = root_->add_child(std::make_unique<ProductionShark3D>());
  shark->build();
  ASSERT_NE(shark->skeleton, nullptr);
  shark->set_position({-4.0f, 0, 0});
  shark->set_tint({0.3f, 0.5f, 1.0f});
  shark->process(1.0 / 60.0);
  std::string error;
  auto grouper = Model::load_glb(engine::asset_path("art/assets/arcade/grouper.glb"), &error);
  ASSERT_TRUE(grouper) << error;
  auto* fish = static_cast<Node3D*>(root_->add_child(grouper->instantiate()));
  fish->set_uniform_scale(4.0f);
  fish->set_position({6.0f, 0, 0});

  FeastLook look;
  ASSERT_TRUE(look.material() && look.material()->shader());
  look.register_root(shark);
  look.register_root(fish);

  auto shark_patch = [&](const Image& img) { return patch(img, -6.0f, -0.6f, -1.0f, 0.6f); };
  auto fish_patch = [&](const Image& img) { return patch(img, 4.5f, -0.6f, 7.5f, 0.6f); };
  const Image own = draw();
  const Patch shark_own = shark_patch(own), fish_own = fish_patch(own);
  ASSERT_GT(shark_own.lit, 50);
  ASSERT_GT(fish_own.lit, 20);
  EXPECT_GT(shark_own.mean.b, shark_own.mean.r);  // the blue tint of its skin

  look.set_active(true);
  const Image gold = draw();
  const Patch shark_gold = shark_patch(gold), fish_gold = fish_patch(gold);
  EXPECT_GT(shark_gold.mean.r, shark_gold.mean.b + 20.0);  // the tint gives way to gold
  EXPECT_GT(warmth(shark_gold), warmth(shark_own) + 40.0);
  EXPECT_GT(warmth(fish_gold), warmth(fish_own) + 10.0);
  EXPECT_GT(fish_gold.mean.g, fish_own.mean.g + 10.0);
  EXPECT_NEAR(double(shark_gold.lit), double(shark_own.lit), 0.1 * shark_own.lit);  // the same body

  look.set_active(false);
  const Image back = draw();
  const Patch shark_back = shark_patch(back), fish_back = fish_patch(back);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(shark_back.mean[c], shark_own.mean[c], 2.0) << "channel " << c;
    EXPECT_NEAR(fish_back.mean[c], fish_own.mean[c], 2.0) << "channel " << c;
  }
}

}  // namespace
}  // namespace tavrik::test
