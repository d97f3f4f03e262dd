// Screenshots of the on-field overlay, the coast chart in both views and the
// expedition journal, drawn by the GL canvas in a real window (Xvfb in CI)
// and checked by pixel statistics. The pictures go to the build tree's
// screenshots folder for a look by eye.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/SceneTree.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/Camera3D.h"
#include "engine/ui/BoxContainer.h"
#include "engine/ui/UiWindow.h"
#include "engine/ui/gl/GlCanvas.h"
#include "game/interface/CoastChart.h"
#include "game/interface/ExpeditionJournal.h"
#include "game/interface/OceanUI.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/SystemGlLeaks.h"

namespace tavrik {
namespace {

using engine::Json;
using engine::Vec2;
using engine::ui::Color;
using engine::ui::Rect;

const Color BACKGROUND = Color::hex(0x0a2230);

using tavrik_test::Picture;

void save(const Picture& pic, const std::string& name) { pic.save_png(tavrik_test::screenshot_dir(""), name); }

struct Screens : ::testing::Test {
  void SetUp() override {
    if (!engine::DesktopLoop::display_available()) GTEST_SKIP() << "no display";
    pin_loaded_libraries();
  }
  Picture shoot(engine::SceneTree& tree, engine::ui::UiWindow& window) {
    tavrik_test::UiScreen screen(tree, 1280, 720);
    if (!screen.open()) {
      ADD_FAILURE() << screen.loop().last_error();
      return {};
    }
    std::string error;
    if (!screen.init_canvas(&error)) {
      ADD_FAILURE() << error;
      return {};
    }
    EXPECT_TRUE(screen.load_font(&error)) << error;
    window.layout_now();
    return screen.draw(window, BACKGROUND);
  }
};

TEST_F(Screens, OverlayWithLabelsPillsAndMarkers) {
  const Vec2 centre{400.0, -20.0};
  CoastData world;
  ASSERT_EQ(world.load_error, "");
  world.sites.clear();
  SiteRow landmark;
  landmark.id = "old_light";
  landmark.name = "Old Lighthouse";
  landmark.kind = "landmark";
  landmark.position = centre + Vec2{-9, 3};
  landmark.radius = 3;
  world.sites.push_back(landmark);
  SiteRow done = landmark;
  done.id = "reef_gate";
  done.name = "Reef Gate";
  done.kind = "challenge";
  done.position = centre + Vec2{12, 4};
  world.sites.push_back(done);
  engine::Camera3D camera;
  camera.set_orthographic(20.0f, 0.1f, 500.0f);
  camera.set_position({float(centre.x), float(centre.y), 60.0f});
  SharkController shark;
  shark.position = centre;
  shark.target = centre + Vec2{4, -2};
  shark.has_target = true;
  CoastalEcosystem ecosystem;
  FishRecord f;
  f.species = "reef_shark";
  f.pos = centre + Vec2{-4, -4};
  f.direction = {1, 0};
  f.state = FishState::Windup;
  f.timer = 0.5;
  ecosystem.fish.push_back(f);
  f.pos = centre + Vec2{26, 1};  // off screen to the right: an edge arrow
  f.state = FishState::Rush;
  ecosystem.fish.push_back(f);

  engine::SceneTree tree;
  engine::ui::UiWindow window(tree);
  window.set_window_size(1280, 720);
  auto* overlay = tree.root()->add_child(std::make_unique<WaterIndicators>());
  overlay->world = &world;
  overlay->camera = &camera;
  overlay->player = &shark;
  overlay->ecosystem = &ecosystem;
  overlay->set_exploration({"old_light"}, {"reef_gate"});
  overlay->set_feedback(0.1, 0.3);
  overlay->add_catch(centre + Vec2{3, 2}, 120, true);
  overlay->add_catch(centre + Vec2{-12, -5}, 35, false, true);
  overlay->depths = Json{
      {"target", {{"name", "Baron's Seal"}, {"position", Json::array({centre.x - 40, centre.y})}, {"locked", true}}}};
  const Picture pic = shoot(tree, window);
  if (pic.px.empty()) return;
  save(pic, "overlay.png");
  auto project = [&](Vec2 w) { return Vec2{640 + (w.x - centre.x) * 36, 360 - (w.y - centre.y) * 36}; };
  // The school label rises gold above its catch point.
  const Vec2 school = project(centre + Vec2{3, 2});
  EXPECT_GT(pic.share_near({school.x - 40, school.y - 60, 80, 40}, WaterIndicators::GOLD, 0.12f), 0.05);
  // Site pills: an ink box with the completed site's mint text.
  const Vec2 gate = project(done.position) + Vec2{0, -34};
  EXPECT_GT(pic.share_near({gate.x - 30, gate.y - 10, 60, 18}, WaterIndicators::INK, 0.06f), 0.3);
  EXPECT_GT(pic.share_near({gate.x - 50, gate.y - 12, 100, 20}, WaterIndicators::MINT, 0.15f), 0.03);
  // The low-hunger line sits 4 px above the play area's bottom, faintly coral.
  EXPECT_LT(pic.share_near({100, 575, 1000, 3}, BACKGROUND, 0.01f), 0.2);
  EXPECT_GT(pic.share_near({100, 560, 1000, 10}, BACKGROUND, 0.03f), 0.9);
  // The sealed target's arrow at the left edge, gold.
  EXPECT_GT(pic.share_near({24, 300, 50, 130}, WaterIndicators::GOLD, 0.12f), 0.01);
  // The top instruments' band stays clear.
  EXPECT_GT(pic.share_near({0, 0, 1280, 120}, BACKGROUND, 0.03f), 0.99);
}

TEST_F(Screens, ChartNearbyAndWholeCoast) {
  CoastData world;
  ASSERT_EQ(world.load_error, "");
  engine::SceneTree tree;
  engine::ui::UiWindow window(tree);
  window.set_window_size(1280, 720);
  CoastChart* charts[2];
  for (int i = 0; i < 2; ++i) {
    auto c = std::make_unique<CoastChart>();
    charts[i] = tree.root()->add_child(std::move(c));
    charts[i]->configure(world, {300, -25}, {"shallows", "pier", "reef"}, {"pier"});
    charts[i]->configure_sites({}, {});
    charts[i]->configure_depths(Json{{"tracked", "treasure:lantern_prism"}, {"bosses", {"barnacle_baron"}}});
    charts[i]->set_position({20.0, 20.0 + i * 350.0});
    charts[i]->set_size({1240, 335});
  }
  charts[1]->set_overview(true);
  window.layout_now();
  for (int i = 0; i < 2; ++i) charts[i]->set_rect({20.0, 20.0 + i * 350.0, 1240, 335});
  const Picture pic = shoot(tree, window);
  if (pic.px.empty()) return;
  save(pic, "chart.png");
  for (int i = 0; i < 2; ++i) {
    const Rect r = charts[i]->global_rect();
    // Chart background, ground and the gold title.
    EXPECT_GT(pic.share_near(r, CoastChart::BACKGROUND, 0.03f) + pic.share_near(r, CoastChart::AIR, 0.03f), 0.25) << i;
    EXPECT_GT(pic.share_near(r, CoastChart::GROUND, 0.04f), 0.03) << i;
    EXPECT_GT(pic.share_near({r.x + 14, r.y + 10, 120, 20}, CoastChart::GOLD, 0.15f), 0.04) << i;
  }
  // The nearby view's tracked route: gold dashes from the shark toward the prism.
  const Rect near = charts[0]->global_rect();
  const Vec2 shark = charts[0]->map_point({300, -25}) + Vec2{near.x, near.y};
  const Vec2 prism = charts[0]->map_point({365, -32}) + Vec2{near.x, near.y};
  EXPECT_GT(pic.share_near({std::min(shark.x, prism.x), std::min(shark.y, prism.y) - 6, std::fabs(prism.x - shark.x),
                            std::fabs(prism.y - shark.y) + 12},
                           CoastChart::GOLD, 0.2f),
            0.02);
}

TEST_F(Screens, ExpeditionJournal) {
  engine::SceneTree tree;
  engine::ui::UiWindow window(tree);
  window.set_window_size(1280, 720);
  auto root = std::make_unique<engine::ui::Control>("Root");
  root->set_theme(OceanUI::ocean_theme());
  root->set_anchors_and_offsets_full_rect();
  const Json data{{"account_bosses", {"barnacle_baron"}},
                  {"account_treasures", {"tidebell_chart"}},
                  {"bosses", {"ironjaw_dredger"}},
                  {"treasures", Json::array()},
                  {"tracked", "treasure:baron_seal"}};
  engine::ui::VBoxContainer* columns[2];
  for (int i = 0; i < 2; ++i) {
    auto col = std::make_unique<engine::ui::VBoxContainer>("Journal");
    col->add_theme_constant_override("separation", 10);
    columns[i] = root->add_child(std::move(col));
    ExpeditionJournal::build(columns[i], data, nullptr);
  }
  // The left column shows the top of the page, the right one its caches.
  const double left[2] = {20, 650}, top[2] = {10, -1390};
  for (int i = 0; i < 2; ++i) {
    columns[i]->set_offset(engine::ui::Side::Left, left[i]);
    columns[i]->set_offset(engine::ui::Side::Right, left[i] + 610);
    columns[i]->set_offset(engine::ui::Side::Top, top[i]);
    columns[i]->set_offset(engine::ui::Side::Bottom, top[i] + 2400);
  }
  // No layout before the shot: text is measured with the window's font.
  tree.root()->add_child(std::move(root));
  const Picture pic = shoot(tree, window);
  if (pic.px.empty()) return;
  save(pic, "journal.png");
  // Cards fill 102936 over much of each column.
  EXPECT_GT(pic.share_near({20, 0, 610, 720}, Color::hex(0x102936), 0.03f), 0.25);
  EXPECT_GT(pic.share_near({650, 0, 610, 720}, Color::hex(0x102936), 0.03f), 0.25);
  // The guardian portraits sit on the dark portrait box, in the guardian's colour.
  auto* baron = dynamic_cast<engine::ui::Control*>(columns[0]->find_child("Guardian_barnacle_baron"));
  ASSERT_NE(baron, nullptr);
  auto* portrait = dynamic_cast<engine::ui::Control*>(baron->find_child("Portrait"));
  const Rect pr = portrait->global_rect();
  EXPECT_GT(pic.share_near(pr.grown(-4), Color::hex(0x061721), 0.03f), 0.1);
  EXPECT_GT(pic.share_near(pr.grown(-4), Color::hex(0xef936e), 0.15f), 0.05);
}

}  // namespace
}  // namespace tavrik
