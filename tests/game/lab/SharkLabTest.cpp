// The shark lab's pursuit steering headless, its leave control, and its room
// drawn under a display (skipped without one). TAVRIK_SHOT_DIR keeps the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/GeometryInstance3D.h"
#include "engine/render/PointLight3D.h"
#include "engine/render/Renderer.h"
#include "engine/render/WorldEnvironment.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/render/gl/HiddenGlContext.h"
#include "game/art/ProductionShark3D.h"
#include "game/lab/SharkLab.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik::test {
namespace {

using engine::Key;

// The tree owns the lab, and lab_ is a plain pointer into it. Tests set the lab's state directly
// and then advance it through the tree.
class SharkLabTest : public ::testing::Test {
 protected:
  void SetUp() override { lab_ = tree_.root()->emplace_child<SharkLab>(); }
  // A fixed step makes results independent of the machine's speed: 30 frames at the default are
  // exactly half a second.
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) tree_.step_frame(dt);
  }
  engine::SceneTree tree_;
  SharkLab* lab_ = nullptr;
};

TEST_F(SharkLabTest, WithoutInputTheSharkCoastsToAStop) {
  lab_->current_speed = 4.0;
  lab_->travel_velocity = {4.0, 0.0, 0.0};
  frames(30);
  // Coasting loses 2.35 units per second each second, so half a second leaves 4 - 1.175 = 2.825.
  // The 120 frames that follow are more than the 1.2 s needed to stop, and the speed must end at
  // exactly zero, not below.
  EXPECT_NEAR(lab_->current_speed, 4.0 - 2.35 * 0.5, 1e-6);
  EXPECT_FALSE(lab_->steering_target_active);
  frames(120);
  EXPECT_EQ(lab_->current_speed, 0.0);
}

TEST_F(SharkLabTest, AForcedUTurnSlowsInTheTurnAndDropsTheTargetOnArrival) {
  lab_->press_key(Key::Num3);
  // Travel along +x puts the about-turn target 8 units away on the -x side, as checked below.
  lab_->travel_velocity = {SharkLab::BOOST_SPEED, 0.0, 0.0};
  lab_->press_key(Key::F);
  EXPECT_TRUE(lab_->forced_target_active);
  EXPECT_NEAR(lab_->steering_target.x, lab_->position.x - 8.0, 1e-9);
  double slowest = lab_->current_speed;
  for (int i = 0; i < 300; ++i) {
    frames(1);
    // The minimum is taken after every frame, since the speed at the end of the five seconds need
    // not be the lowest one.
    slowest = std::min(slowest, lab_->current_speed);
  }
  EXPECT_LT(lab_->current_forward.x, 0.0);  // turned about
  EXPECT_LT(slowest, SharkLab::BOOST_SPEED * 0.66 + 0.2);
  // Within 1.35 units the forced target is dropped.
  lab_->steering_target = lab_->position + lab_->current_forward * 1.2;
  // Both flags are set again because the turn above may already have cleared them. The target is
  // 1.2 units ahead, inside the 1.35 limit, so one frame must drop it.
  lab_->steering_target_active = lab_->forced_target_active = true;
  frames(1);
  EXPECT_FALSE(lab_->forced_target_active);
  EXPECT_FALSE(lab_->steering_target_active);
}

TEST_F(SharkLabTest, ATinyKeyboardVectorIsIgnoredAndTheBoxHoldsTheShark) {
  lab_->set_key_held(Key::D, true);
  frames(600);
  EXPECT_LE(lab_->position.x, 22.0);
  // Ten seconds of swimming must also get the shark well along, or the upper limit would hold
  // trivially.
  EXPECT_GT(lab_->position.x, 15.0);
  for (double c : {lab_->position.y, lab_->position.z}) EXPECT_LE(std::abs(c), 8.0);
  lab_->set_key_held(Key::D, false);
  lab_->reset();
  lab_->manual_step(1.0 / 60.0);
  EXPECT_FALSE(lab_->steering_target_active);
}

TEST_F(SharkLabTest, ASlowSharkShowsATwelvePercentSwim) {
  lab_->current_speed = 0.05;
  // The step is so short that the speed stays near 0.05 and the shark still counts as moving. The
  // swim value must then be the 0.12 minimum.
  lab_->pursuit_step(1e-4, false, {}, 0.0, false);
  EXPECT_NEAR(lab_->shark()->swim_speed, 0.12, 1e-12);
  EXPECT_EQ(lab_->status_text(), "MANUAL TARGET PURSUIT  ·  Target 0.0m  ·  Swim 12%");
}

TEST_F(SharkLabTest, TheDemoBitesOncePerCycleInItsEleventhSecond) {
  lab_->press_key(Key::Tab);
  ASSERT_TRUE(lab_->demo_enabled);
  int bites = 0;
  double first = -1.0;
  for (int i = 0; i < 18 * 30; ++i) {
    frames(1, 1.0 / 30.0);
    // The window is one frame long, so a bite still running with its clock at 2/30 s or later is
    // not counted again. Negative clocks are left out.
    if (lab_->shark()->bite_clock >= 0.0 && lab_->shark()->bite_clock < 1.0 / 30.0 + 1e-9) {
      ++bites;
      if (first < 0.0) first = lab_->elapsed;
    }
  }
  EXPECT_EQ(bites, 1);
  EXPECT_GE(first, 11.0);
  EXPECT_LT(first, 12.0);
  EXPECT_NE(lab_->status_text().find("3D TARGET DEMO"), std::string::npos);
}

TEST_F(SharkLabTest, TheRoomIsFoggedAndTheSharkTakesBothDepthFills) {
  auto* env = lab_->find_child_as<engine::WorldEnvironment>("UnderwaterEnvironment");
  ASSERT_NE(env, nullptr);
  EXPECT_TRUE(env->settings.fog_enabled);
  EXPECT_FLOAT_EQ(env->settings.fog_density, 0.016f);
  // With equal colours, distant geometry fades into the background without a visible edge.
  EXPECT_EQ(env->settings.fog_color, env->settings.clear_color);
  for (const auto& [name, z] : {std::pair{"DepthFillNear", 6.5f}, std::pair{"DepthFillFar", -6.5f}}) {
    auto* fill = lab_->find_child_as<engine::PointLight3D>(name);
    ASSERT_NE(fill, nullptr) << name;
    EXPECT_FLOAT_EQ(fill->energy, 0.72f);
    EXPECT_FLOAT_EQ(fill->range, 18.0f);
    EXPECT_EQ(fill->global_position(), glm::vec3(0.0f, 1.4f, z));
  }
  // This renderer gives access to the list of draws without a GL context, so the lights per item
  // can be checked headless.
  engine::NullRenderer renderer;
  renderer.render(tree_.root(), 1280, 720);
  const engine::RenderList& list = renderer.last_list();
  EXPECT_EQ(list.point_lights.size(), 2u);
  int shark_draws = 0;
  for (const engine::DrawItem& item : list.opaque) {
    const engine::Node* n = item.node;
    while (n && n != lab_->shark()) n = n->parent();
    // The walk up the parents ended at the root without meeting the shark, so the item belongs to
    // something else in the room.
    if (!n) continue;
    ++shark_draws;
    EXPECT_EQ(item.point_light_count, 2);
  }
  // Without this, the loop would pass even if no shark part was drawn.
  EXPECT_GT(shark_draws, 0);
}

TEST_F(SharkLabTest, LeavingReplacesTheSceneWithTheShells) {
  bool made = false;
  SharkLab::set_return_scene([&made] {
    made = true;
    return std::make_unique<engine::Node>("Boot");
  });
  lab_->press_key(Key::Escape);
  frames(1);
  EXPECT_TRUE(made);
  ASSERT_NE(tree_.current_scene(), nullptr);
  EXPECT_EQ(tree_.current_scene()->name(), "Boot");
  // The stored callback captures the local made by reference, so it must be cleared before this
  // test returns.
  SharkLab::set_return_scene(nullptr);
}

TEST(SharkLabScreen, TheRoomShowsTheSharkLitInTheMiddle) {
  if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
  // The context comes before the renderer because init needs it, and being declared first it is
  // also destroyed last.
  auto context = engine::HiddenGlContext::create(1280, 720);
  if (!context) GTEST_SKIP() << "no OpenGL 3.3";
  engine::GlRenderer renderer;
  if (!renderer.init()) GTEST_SKIP() << renderer.last_error();
  pin_loaded_libraries();
  engine::SceneTree tree;
  tree.set_current_scene(std::make_unique<SharkLab>());
  for (int i = 0; i < 90; ++i) tree.step_frame(1.0 / 60.0);
  renderer.render(tree.root(), 1280, 720);
  engine::Image img;
  ASSERT_TRUE(renderer.capture(img));
  if (const char* dir = std::getenv("TAVRIK_SHOT_DIR")) renderer.save_screenshot(std::string(dir) + "/shark_lab.png");
  // Both samples are at mid-height: one near the left border, the other 40 px left of centre at x
  // = 600.
  const glm::u8vec4 corner = img.pixel(40, 360), middle = img.pixel(640 - 40, 360);
  EXPECT_GT(corner.b, corner.r);                                                                     // deep teal water
  EXPECT_GT(std::abs(int(middle.r) - int(corner.r)) + std::abs(int(middle.g) - int(corner.g)), 30);  // the shark
  // The renderer is shut down while its context still exists.
  renderer.shutdown();
}

}  // namespace
}  // namespace tavrik::test
