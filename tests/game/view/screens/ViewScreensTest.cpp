// Generated models and the shipped shaders drawn under a display (Xvfb in
// CI), checked by pixel statistics. Without a display they skip.
#include <dlfcn.h>
#include <link.h>

#include <gtest/gtest.h>

#include "art/AssetPaths.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/BackdropRect.h"
#include "engine/render/Camera3D.h"
#include "engine/render/DirectionalLight3D.h"
#include "engine/render/Model.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/HiddenGlContext.h"
#include "g1/ProductionShark3D.h"
#include "game/view/BloodClouds.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\nleak:libGLdispatch.so\nleak:libEGL_mesa.so\nleak:_dri.so\n"
         "leak:libgallium\nleak:libLLVM\nleak:libX11.so\nleak:libxcb\n";
}

namespace tavrik::test {
namespace {

using namespace engine;
constexpr int W = 192, H = 108;
constexpr float CAM_SIZE = 12.0f;

class ViewScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!DesktopLoop::display_available()) return;
    context_ = HiddenGlContext::create(W, H).release();
    if (!context_) return;
    renderer_ = new GlRenderer();
    if (!renderer_->init()) {
      delete renderer_;
      renderer_ = nullptr;
    }
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void*) {
      if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
      return 0;
    }, nullptr);
  }
  static void TearDownTestSuite() {
    if (renderer_) renderer_->shutdown();
    delete renderer_;
    delete context_;
    renderer_ = nullptr;
    context_ = nullptr;
  }
  void SetUp() override {
    if (!context_ || !renderer_) GTEST_SKIP() << "no display or no OpenGL 3.3 here";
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

  static HiddenGlContext* context_;
  static GlRenderer* renderer_;
  std::unique_ptr<Node3D> root_;
};
HiddenGlContext* ViewScreens::context_ = nullptr;
GlRenderer* ViewScreens::renderer_ = nullptr;

TEST_F(ViewScreens, TheBackdropPaintsSkyAboveAndWaterBelowTheSurface) {
  auto* backdrop = root_->emplace_child<BackdropRect>();
  backdrop->material = std::make_shared<ShaderMaterial>(shipped_shader("shaders/OceanBackdrop"));
  backdrop->material->set_uniform("travel", glm::vec2(0.0f, -0.6f));
  backdrop->material->set_uniform("view_span", glm::vec2(CAM_SIZE * W / H, CAM_SIZE));
  Image img = draw();
  const glm::u8vec4 sky = img.pixel(W / 2, 5), water = img.pixel(W / 2, H - 5);
  EXPECT_GT(int(sky.r) + sky.g + sky.b, int(water.r) + water.g + water.b);  // pale sky over darker water
  EXPECT_GT(water.b, water.r);                                             // the water is blue-green
}

TEST_F(ViewScreens, TheSharkIsDrawnTintedWhereItSwims) {
  auto* shark = root_->add_child(std::make_unique<ProductionShark3D>());
  shark->build();
  ASSERT_NE(shark->skeleton, nullptr);
  shark->set_uniform_scale(1.0f);
  shark->set_tint({1.0f, 0.3f, 0.3f});
  shark->process(1.0 / 60.0);
  Image img = draw();
  EXPECT_FALSE(dark(at(img, 0.0f, 0.0f)));   // the body
  EXPECT_TRUE(dark(at(img, 0.0f, 4.5f)));    // above it
  EXPECT_TRUE(dark(at(img, 7.5f, 0.0f)));    // beyond the nose
  const glm::u8vec4 body = at(img, -1.0f, 0.3f);
  EXPECT_GT(body.r, body.b);                 // the red tint shows
}

TEST_F(ViewScreens, FishAndBloodCloudsDraw) {
  std::string error;
  auto fish = Model::load_glb(asset_path("art/assets/arcade/grouper.glb"), &error);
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

}  // namespace
}  // namespace tavrik::test
