// The crew as the host draws it, under a display (Xvfb in CI): the other
// members' sharks with their tint and name label beside the host's own.
// TAVRIK_SHOT_DIR=<folder> keeps the picture as a PNG file; without a
// display the test skips.
#include <cstdlib>

#include "CrewRoom.h"
#include "engine/render/Image.h"
#include "engine/render/gl/GlRenderer.h"
#include "game/model/SharkController.h"
#include "game/view/ViewSharkModel.h"
#include "tests/support/SuiteGl.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik::test {
namespace {

constexpr int W = 1280, H = 720;

class CrewScreens : public CrewTest {
 protected:
  static void SetUpTestSuite() { gl_.open(W, H, pin_loaded_libraries); }
  static void TearDownTestSuite() { gl_.close(); }
  void SetUp() override {
    if (!gl_.ready()) GTEST_SKIP() << "no display or no OpenGL 3.3 here";
    CrewTest::SetUp();
    renderer_ = gl_.renderer();
    engine::set_active_renderer(renderer_);
  }
  void TearDown() override {
    CrewTest::TearDown();
    engine::set_active_renderer(nullptr);
  }
  static inline SuiteGl gl_;
  engine::GlRenderer* renderer_ = nullptr;
};

TEST_F(CrewScreens, HostDrawsItsCrewWithNames) {
  start_crew(3);
  relay_->step_seconds(0.5);
  BeachGame& host = *relay_->host().hunt;
  // The crew swims beside the host's shark.
  const engine::Vec2 at = host.player->position;
  host._crew_shark("4")->position = at + engine::Vec2{-7.0, 2.5};
  host._crew_shark("5")->position = at + engine::Vec2{6.0, -2.0};
  relay_->step_seconds(0.3);
  ASSERT_EQ(host.online_models.size(), 2u);
  for (const auto& [id, model] : host.online_models) EXPECT_TRUE(model->is_visible()) << id;
  renderer_->render(relay_->host().tree->root(), W, H);
  engine::Image img;
  ASSERT_TRUE(renderer_->capture(img)) << renderer_->last_error();
  if (const char* dir = std::getenv("TAVRIK_SHOT_DIR")) renderer_->save_screenshot(std::string(dir) + "/crew_host.png");

  // A member far off the display is hidden and not animated.
  host._crew_shark("5")->position = at + engine::Vec2{400.0, 0.0};
  relay_->step();
  ViewSharkModel* far = *host.online_models.find("5");
  EXPECT_FALSE(far->is_visible());
  EXPECT_FALSE(far->animating);
}

}  // namespace
}  // namespace tavrik::test
