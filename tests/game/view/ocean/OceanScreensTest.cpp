// A hunt's picture under a display (Xvfb in CI): the real view over a real
// coast, shark and ecosystem stepped a few seconds, drawn at each preset and
// checked by pixel statistics. Without a display it skips.
// TAVRIK_SHOT_DIR=<folder> keeps the pictures as PNG files.
#include <cstdlib>

#include "engine/render/Camera3D.h"
#include "engine/render/gl/GlRenderer.h"
#include "tests/game/view/ocean/OceanFixture.h"
#include "tests/support/SuiteGl.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik::test {
namespace {

using engine::Vec2;
constexpr int W = 1280, H = 720;

class OceanScreens : public OceanFixture {
 protected:
  static void SetUpTestSuite() { gl_.open(W, H, pin_loaded_libraries); }
  static void TearDownTestSuite() { gl_.close(); }
  void SetUp() override {
    if (!gl_.ready()) GTEST_SKIP() << "no display or no OpenGL 3.3 here";
    OceanFixture::SetUp();
    renderer_ = gl_.renderer();
    engine::set_active_renderer(renderer_);
  }
  void TearDown() override { engine::set_active_renderer(nullptr); }

  // A few seconds of a hunt swimming right from `start`.
  void hunt(Vec2 start, double seconds, bool swim = true) {
    shark_.reset(start);
    ecosystem_.initialize(shipped(), shark_.position);
    view_->snap_camera(shark_.position);
    update(0.0);
    const double dt = 1.0 / 60.0;
    for (int i = 0; i < int(seconds * 60.0); ++i) {
      ecosystem_.set_visible_water(view_->simulation_water_rect());
      if (swim) shark_.update(dt, {1.0, -0.15 * std::sin(i * 0.02)}, false, shipped());
      ecosystem_.update(dt, shark_);
      update(dt);
      tree_.step_frame(dt);
    }
  }
  engine::Image draw(const std::string& name) {
    renderer_->render(tree_.root(), W, H);
    engine::Image img;
    EXPECT_TRUE(renderer_->capture(img)) << renderer_->last_error();
    if (const char* dir = std::getenv("TAVRIK_SHOT_DIR"))
      renderer_->save_screenshot(std::string(dir) + "/" + name + ".png");
    return img;
  }
  // Mean colour and spread of a band of rows.
  struct Stats {
    glm::dvec3 mean{0.0};
    double spread = 0.0;
  };
  static Stats band(const engine::Image& img, int r0, int r1) {
    Stats s;
    int n = 0;
    for (int r = r0; r < r1; ++r)
      for (int c = 0; c < W; c += 4) {
        const glm::u8vec4 p = img.pixel(c, r);
        s.mean += glm::dvec3(p.r, p.g, p.b);
        ++n;
      }
    s.mean /= double(n);
    for (int r = r0; r < r1; ++r)
      for (int c = 0; c < W; c += 4) {
        const glm::u8vec4 p = img.pixel(c, r);
        s.spread += glm::length(glm::dvec3(p.r, p.g, p.b) - s.mean);
      }
    s.spread /= double(n);
    return s;
  }

  static inline SuiteGl gl_;
  engine::GlRenderer* renderer_ = nullptr;
};

TEST_F(OceanScreens, AHuntAtEachPresetShowsWaterCoastAndCreatures) {
  build_shipped();
  hunt({60.0, -10.0}, 3.0);
  for (const char* preset : {"low", "medium", "high", "ultra"}) {
    view_->apply_graphics(engine::Json{{"preset", preset}});
    const engine::Image img = draw(std::string("hunt_") + preset);
    // The sea fills the middle of the picture, blue-green and lively (not one flat colour).
    const Stats water = band(img, H / 3, 2 * H / 3);
    EXPECT_GT(water.mean.b, water.mean.r) << preset;
    EXPECT_GT(water.spread, 6.0) << preset;
    // The shark's body is drawn where the shark is.
    const glm::vec2 at =
        view_->camera->world_to_screen({float(shark_.position.x), float(shark_.position.y), 0.0f}, glm::vec2(W, H));
    ASSERT_GT(at.x, 0.0f);
    ASSERT_LT(at.x, float(W));
    const glm::u8vec4 body = img.pixel(int(at.x), int(at.y));
    const Stats around = band(img, std::max(0, int(at.y) - 2), std::min(H, int(at.y) + 3));
    EXPECT_GT(glm::length(glm::dvec3(body.r, body.g, body.b) - around.mean), 8.0) << preset;
    // The seabed below is darker or warmer than the open water: ground is drawn under the shark.
    const glm::vec2 bed = view_->camera->world_to_screen(
        {float(shark_.position.x), float(shipped().floor_at(shark_.position.x) - 3.0), 0.0f}, glm::vec2(W, H));
    if (bed.y > 0.0f && bed.y < float(H)) {
      const glm::u8vec4 g = img.pixel(int(at.x), int(bed.y));
      EXPECT_GT(glm::length(glm::dvec3(g.r, g.g, g.b) - water.mean), 10.0) << preset;
    }
  }
}

TEST_F(OceanScreens, TheStreamedCoastShowsGroundAndProps) {
  build_shipped();
  view_->apply_graphics(engine::Json{{"preset", "high"}});
  // The harbour front of the city and a beach with palms.
  for (const auto& [at, name] :
       {std::pair{Vec2{2010.0, 5.2}, "hunt_city_high"}, std::pair{Vec2{985.0, 5.6}, "hunt_beach_high"}}) {
    hunt(at, 0.5, false);  // resting on the shore
    const engine::Image img = draw(name);
    const Stats middle = band(img, H / 4, 3 * H / 4);
    EXPECT_GT(middle.spread, 10.0) << name;
    // Ground is drawn up to the landform's height at the picture's centre.
    const float ground = float(shipped().character_floor_at(view_->cameras().display_position().x));
    const glm::vec2 below = view_->camera->world_to_screen(
        {float(view_->cameras().display_position().x), ground - 1.5f, 0.0f}, glm::vec2(W, H));
    const glm::vec2 above = view_->camera->world_to_screen(
        {float(view_->cameras().display_position().x), ground + 30.0f, 0.0f}, glm::vec2(W, H));
    if (below.y > 0.0f && below.y < float(H) && above.y > 0.0f) {
      const glm::u8vec4 g = img.pixel(W / 2, int(below.y)), sky = img.pixel(W / 2, int(above.y));
      EXPECT_GT(glm::length(glm::dvec3(g.r - sky.r, g.g - sky.g, g.b - sky.b)), 20.0) << name;
    }
  }
}

}  // namespace
}  // namespace tavrik::test
