// The on-field overlay, drawn headless on the recording canvas through a real
// orthographic camera.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/Camera3D.h"
#include "engine/ui/Font.h"
#include "engine/ui/RecordingCanvas.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/SharkController.h"
#include "game/model/WildLife.h"

namespace tavrik {
namespace {

using engine::Json;
using engine::Vec2;
using engine::ui::Color;
using engine::ui::DrawCommand;
using engine::ui::RecordingCanvas;
using T = DrawCommand::Type;
using W = WaterIndicators;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
const Vec2 CENTRE{400.0, -20.0};  // the camera's aim in the world
constexpr double PX = 36.0;       // pixels per world unit: 720 px over 20 units

bool near_point(Vec2 a, Vec2 b, double tol = 0.05) {
  return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol;
}

struct Overlay : ::testing::Test {
  CoastData world;
  engine::Camera3D camera;
  SharkController shark;
  CoastalEcosystem ecosystem;
  WildLife wildlife;
  W overlay;

  Overlay() {
    EXPECT_EQ(world.load_error, "");
    world.sites.clear();
    camera.set_orthographic(20.0f, 0.1f, 500.0f);
    camera.set_position({float(CENTRE.x), float(CENTRE.y), 60.0f});
    shark.position = CENTRE;
    overlay.set_size({1280, 720});
    overlay.world = &world;
    overlay.camera = &camera;
    overlay.player = &shark;
    overlay.ecosystem = &ecosystem;
    overlay.wildlife = &wildlife;
  }
  // The screen point the camera shows a world point at.
  static Vec2 expected(Vec2 w) { return {640.0 + (w.x - CENTRE.x) * PX, 360.0 - (w.y - CENTRE.y) * PX}; }
  RecordingCanvas draw() {
    RecordingCanvas c;
    overlay.draw(c);
    return c;
  }
  static std::vector<std::string> texts(const RecordingCanvas& c) { return c.texts(); }
  static bool has_text(const RecordingCanvas& c, const std::string& t) {
    for (const auto& s : c.texts())
      if (s == t) return true;
    return false;
  }
  static const DrawCommand* text_cmd(const RecordingCanvas& c, const std::string& t) {
    for (const auto& cmd : c.commands())
      if ((cmd.type == T::Text || cmd.type == T::TextOutline) && cmd.text == t) return &cmd;
    return nullptr;
  }
  FishRecord& hunter(Vec2 at, FishState state, double timer = 0.0) {
    FishRecord f;
    f.id = int64_t(ecosystem.fish.size()) + 1;
    f.species = "reef_shark";
    f.pos = at;
    f.direction = {1.0, 0.0};
    f.state = state;
    f.timer = timer;
    ecosystem.fish.push_back(f);
    return ecosystem.fish.back();
  }
};

TEST_F(Overlay, CatchLabelsMergeAgeAndRespectTheirCap) {
  // Two catches 2 units apart 0.2 s apart make one label; flags join.
  overlay.add_catch({10, 0}, 5);
  overlay.advance(0.2);
  overlay.add_catch({12, 0}, 7, true, false);
  ASSERT_EQ(overlay.catches().size(), 1u);
  EXPECT_EQ(overlay.catches()[0].points, 12);
  EXPECT_TRUE(overlay.catches()[0].school);
  // 0.4 s apart, or 3 units apart (squared distance 9 is not under 9): two labels.
  overlay.advance(0.4);
  overlay.add_catch({12, 0}, 1);
  EXPECT_EQ(overlay.catches().size(), 2u);
  overlay.add_catch({15, 0}, 1, false, true);
  EXPECT_EQ(overlay.catches().size(), 3u);
  EXPECT_TRUE(overlay.catches().back().rush);

  // Ignored catches.
  for (Vec2 at : {Vec2{NaN, 0}, Vec2{0, std::numeric_limits<double>::infinity()}}) overlay.add_catch(at, 4);
  overlay.add_catch({50, 0}, 0);
  overlay.add_catch({60, 0}, -3);
  EXPECT_EQ(overlay.catches().size(), 3u);

  // At most 8: the ninth drops the oldest.
  W fresh;
  for (int i = 0; i < 9; ++i) fresh.add_catch({i * 10.0, 0}, i + 1);
  ASSERT_EQ(fresh.catches().size(), 8u);
  EXPECT_EQ(fresh.catches().front().points, 2);
  // Gentler effects cap at 3, also when more were alive before it was switched on.
  fresh.reduced_effects = true;
  fresh.add_catch({500, 0}, 99);
  ASSERT_EQ(fresh.catches().size(), 3u);
  EXPECT_EQ(fresh.catches().front().points, 8);
  EXPECT_EQ(fresh.catches().back().points, 99);

  // Labels live 1.15 s; bad frame times change nothing.
  fresh.advance(NaN);
  fresh.advance(-1.0);
  EXPECT_EQ(fresh.phase(), 0.0);
  fresh.advance(1.149);
  EXPECT_EQ(fresh.catches().size(), 3u);
  fresh.advance(0.002);
  EXPECT_TRUE(fresh.catches().empty());
  EXPECT_NEAR(fresh.phase(), 1.151, 1e-12);
}

TEST_F(Overlay, ProjectsThroughTheCameraAndDrawsNothingWithoutItsInputs) {
  EXPECT_TRUE(near_point(overlay._screen(CENTRE), {640, 360}));
  EXPECT_TRUE(near_point(overlay._screen(CENTRE + Vec2{10, 5}), {640 + 360, 360 - 180}));
  // The projection follows the overlay's size (the HUD layer's viewport).
  overlay.set_size({640, 360});
  EXPECT_TRUE(near_point(overlay._screen(CENTRE + Vec2{0, 5}), {320, 90}));
  overlay.set_size({1280, 720});

  shark.target = CENTRE + Vec2{-4, 2};
  shark.has_target = true;
  auto c = draw();
  const auto arcs = c.of_type(T::Arc);
  ASSERT_EQ(arcs.size(), 1u);
  EXPECT_TRUE(near_point(arcs[0]->center, expected(shark.target)));
  EXPECT_EQ(arcs[0]->radius, 10.0);
  // A stick target is not a pointer target.
  shark._direction_active = true;
  EXPECT_EQ(draw().count(T::Arc), 0u);

  shark._direction_active = false;
  for (int missing = 0; missing < 4; ++missing) {
    W o;
    o.set_size({1280, 720});
    o.world = missing == 0 ? nullptr : &world;
    o.camera = missing == 1 ? nullptr : &camera;
    o.player = missing == 2 ? nullptr : &shark;
    o.ecosystem = missing == 3 ? nullptr : &ecosystem;
    o.set_feedback(0.0, 0.0);
    RecordingCanvas rc;
    o.draw(rc);
    EXPECT_TRUE(rc.commands().empty()) << missing;
  }
}

TEST_F(Overlay, PlayAreaEdgePointsAndPositions) {
  EXPECT_EQ(W::_play_rect({1280, 720}), engine::ui::Rect(24, 148, 1232, 432));
  // A tiny overlay keeps 10 x 10; shrinking never gives a negative size.
  const auto tiny = W::_play_rect({20, 8});
  EXPECT_EQ(tiny.w, 10);
  EXPECT_EQ(tiny.h, 10);
  const auto gone = W::_shrunk(tiny, 38);
  EXPECT_EQ(gone.w, 0);
  EXPECT_EQ(gone.h, 0);
  EXPECT_EQ(gone.center(), tiny.center());
  const engine::ui::Rect r{0, 0, 200, 100};
  EXPECT_TRUE(near_point(W::_edge_point({300, 50}, r), {200, 50}));
  EXPECT_TRUE(near_point(W::_edge_point({100, -200}, r), {100, 0}));
  EXPECT_EQ(W::_depths_position(Json::array({3, 4})), Vec2(3, 4));
  EXPECT_EQ(W::_depths_position(Json{{"x", 1.5}, {"y", -2}}), Vec2(1.5, -2));
  for (const Json& bad : {Json("3,4"), Json::array({1}), Json::array({"a", 2}), Json(), Json::object()})
    EXPECT_EQ(W::_depths_position(bad), Vec2(0, 0)) << bad.dump();
}

TEST_F(Overlay, ThreatsOnScreenAndOffScreen) {
  hunter(CENTRE + Vec2{5, 0}, FishState::Windup, 0.625);  // on screen, half wound
  hunter(CENTRE + Vec2{-3, 3}, FishState::Rush);
  hunter(CENTRE + Vec2{8, -1}, FishState::Cruise);    // calm, closer than 18
  hunter(CENTRE + Vec2{-6, -2}, FishState::Recover);  // recovering counts as calm
  auto c = draw();
  EXPECT_TRUE(has_text(c, "WIND-UP"));
  EXPECT_TRUE(has_text(c, "RUSH"));
  int predator = 0;
  for (const auto& t : c.texts()) predator += t == "PREDATOR";
  EXPECT_EQ(predator, 2);
  bool half_arc = false, rush_ring = false;
  for (const auto* a : c.of_type(T::Arc)) {
    if (a->radius == 16.0) {
      half_arc = true;
      EXPECT_DOUBLE_EQ(a->start_angle, -engine::PI / 2);
      EXPECT_NEAR(a->end_angle - a->start_angle, engine::PI, 1e-9);
      // Around the mouth: 0.4 of the body length ahead.
      EXPECT_TRUE(near_point(a->center, expected(CENTRE + Vec2{5 + 4.6 * 0.4, 0}), 0.1));
      EXPECT_EQ(a->color, W::GOLD);
    }
    if (a->radius == 18.0) rush_ring = true;
  }
  EXPECT_TRUE(half_arc);
  EXPECT_TRUE(rush_ring);

  // A copy without a timer shows its wind-up arc full.
  ecosystem.fish.clear();
  hunter(CENTRE + Vec2{5, 0}, FishState::Windup);
  const auto full = draw();
  for (const auto* a : full.of_type(T::Arc))
    if (a->radius == 16.0) {
      EXPECT_NEAR(a->end_angle - a->start_angle, engine::TAU, 1e-9);
    }

  // Off screen: the 4 nearest get arrows with their rounded-up distance.
  ecosystem.fish.clear();
  for (double dx : {20.5, 22.0, 24.0, 26.0, 28.0}) hunter(CENTRE + Vec2{dx, 0}, FishState::Cruise);
  hunter(CENTRE + Vec2{40, 0}, FishState::Rush);   // beyond 33 units: nothing
  hunter(CENTRE + Vec2{2, 0}, FishState::Windup);  // on screen: no arrow, no count
  c = draw();
  EXPECT_EQ(c.count(T::Polygon), 4u);
  for (const char* t : {"21m", "22m", "24m", "26m"}) EXPECT_TRUE(has_text(c, t)) << t;
  EXPECT_FALSE(has_text(c, "28m"));
  // A feast makes every species edible: no threat is marked.
  shark.frenzy_time = 5.0;
  shark.growth = 1000.0;
  EXPECT_TRUE(draw().texts().empty());
}

TEST_F(Overlay, SitePillsFollowDiscoveryAndDistance) {
  auto site = [&](std::string id, Vec2 at, std::string kind, bool hidden) {
    SiteRow s;
    s.id = std::move(id);
    s.name = "Site " + s.id;
    s.position = at;
    s.radius = 2.0;
    s.kind = std::move(kind);
    s.hidden = hidden;
    world.sites.push_back(s);
    return &world.sites.back();
  };
  site("far_hidden", CENTRE + Vec2{10, 0}, "hidden", true);
  site("near_hidden", CENTRE + Vec2{3, 0}, "hidden", true);  // 3 <= 2 x 1.7 + 2
  site("landmark", CENTRE + Vec2{-3, 0}, "landmark", false);
  site("offscreen", CENTRE + Vec2{30, 0}, "challenge", false);
  world.sites[2].requirement.growth = 5.0;
  auto c = draw();
  EXPECT_EQ(texts(c), (std::vector<std::string>{"?", "Site landmark", "GROW TO EXPLORE"}));
  EXPECT_EQ(text_cmd(c, "?")->color, W::HIDDEN_SITE);
  EXPECT_EQ(text_cmd(c, "Site landmark")->color, W::GOLD);

  // Sighted hidden sites show by name at any distance; a completed one reads
  // "✓ " in mint with no hint.
  shark.growth = 6.0;
  overlay.set_exploration({"far_hidden", "near_hidden"}, {"landmark"});
  c = draw();
  EXPECT_EQ(texts(c), (std::vector<std::string>{"Site far_hidden", "Site near_hidden", "EXPLORE HERE",
                                                "\xE2\x9C\x93 Site landmark"}));
  EXPECT_EQ(text_cmd(c, "\xE2\x9C\x93 Site landmark")->color, W::MINT);
  // The lists were copied.
  std::vector<std::string> mine{"far_hidden"};
  overlay.set_exploration(mine);
  mine.clear();
  EXPECT_EQ(overlay.discovered_sites(), std::vector<std::string>{"far_hidden"});
}

TEST_F(Overlay, LowHungerEdgeCatchLabelsAndViewers) {
  overlay.set_feedback(0.22, 0.5, true);
  EXPECT_EQ(draw().count(T::Line), 0u);
  overlay.set_feedback(0.21, 0.5);
  auto lines = draw();
  ASSERT_EQ(lines.count(T::Line), 1u);
  const auto* edge = lines.of_type(T::Line)[0];
  EXPECT_EQ(edge->points[0], Vec2(24, 576));
  EXPECT_EQ(edge->points[1], Vec2(1256, 576));
  EXPECT_NEAR(edge->color.a, 0.22, 1e-6);  // phase 0
  overlay.reduced_effects = true;
  EXPECT_NEAR(draw().of_type(T::Line)[0]->color.a, 0.28, 1e-6);
  overlay.set_feedback(-4.0, 9.0);
  EXPECT_EQ(overlay.hunger_ratio(), 0.0);
  EXPECT_EQ(overlay.frenzy_ratio(), 1.0);
  overlay.set_feedback(NaN, NaN);
  EXPECT_EQ(overlay.hunger_ratio(), 0.0);
  overlay.set_feedback(1.0, 0.0);

  overlay.reduced_effects = false;
  overlay.add_catch(CENTRE, 12, true, false);
  overlay.add_catch(CENTRE + Vec2{6, 0}, 3, false, true);
  overlay.add_catch(CENTRE + Vec2{0, 20}, 3);  // anchor above the play area: skipped
  auto c = draw();
  const auto* school = text_cmd(c, "+12");
  ASSERT_NE(school, nullptr);
  EXPECT_EQ(school->font_size, 28);
  EXPECT_EQ(school->center.y, 360 - 26);  // a new label starts 26 px above its point
  EXPECT_EQ(school->color, W::GOLD);
  ASSERT_NE(text_cmd(c, "SCHOOL CLEARED"), nullptr);
  EXPECT_EQ(text_cmd(c, "SCHOOL CLEARED")->center.y, 360 - 26 + 17);
  const auto* rush = text_cmd(c, "+3");
  EXPECT_EQ(rush->font_size, 22);
  EXPECT_EQ(rush->color, W::FEAST_GOLD);
  EXPECT_EQ(c.count(T::TextOutline), 3u);
  overlay.advance(0.575);  // half way: 17 px higher and still opaque
  EXPECT_NEAR(text_cmd(draw(), "+12")->center.y, 360 - 26 - 17, 1e-9);
  overlay.reduced_effects = true;  // gentler labels do not rise
  EXPECT_NEAR(text_cmd(draw(), "+12")->center.y, 360 - 26, 1e-9);
  overlay.advance(0.5);  // 0.075 s left: fading
  EXPECT_NEAR(text_cmd(draw(), "+12")->color.a, 0.225, 1e-6);

  // Viewer schools: at most six labels, in the viewers' order, named by key when unnamed.
  overlay.advance(1.0);
  for (int i = 0; i < 8; ++i) {
    SchoolRecord s;
    s.id = i + 1;
    s.center = CENTRE + Vec2{-12.0 + 3 * i, -6};
    ecosystem.schools.push_back(s);
    ViewerRecord v;
    v.key = "viewer" + std::to_string(i);
    v.name = i == 0 ? "" : "Viewer" + std::to_string(i);
    v.alive = i == 1 ? 0 : 3;
    v.school = s.id;
    ecosystem.viewers.push_back(v);
  }
  EXPECT_EQ(draw().texts(),
            (std::vector<std::string>{"viewer0 \xC2\xB7 3", "Viewer2 \xC2\xB7 3", "Viewer3 \xC2\xB7 3",
                                      "Viewer4 \xC2\xB7 3", "Viewer5 \xC2\xB7 3", "Viewer6 \xC2\xB7 3"}));
}

TEST_F(Overlay, ExpeditionTargetAndSealedNote) {
  auto target = [&](Vec2 at, bool locked) {
    overlay.depths = Json{{"target",
                           {{"name", "Baron's Seal"},
                            {"position", Json::array({at.x, at.y})},
                            {"locked", locked},
                            {"kind", "treasure"}}}};
  };
  target(CENTRE + Vec2{21, 0}, true);  // off screen to the right
  auto c = draw();
  EXPECT_TRUE(has_text(c, "Baron's Seal \xC2\xB7 21m"));
  EXPECT_TRUE(has_text(c, "SEALED \xC2\xB7 DEFEAT GUARDIAN"));
  EXPECT_EQ(c.count(T::Polygon), 1u);  // the arrow
  const auto* label = text_cmd(c, "Baron's Seal \xC2\xB7 21m");
  EXPECT_EQ(label->color, W::GOLD);
  // Its label keeps 135 px clear of the area's right side.
  const double w = engine::ui::Font::get().measure(label->text, 12);
  EXPECT_NEAR(label->center.x + w / 2, 1256 - 135, 1e-9);
  target(CENTRE + Vec2{21.5, 0}, true);
  EXPECT_FALSE(has_text(draw(), "SEALED \xC2\xB7 DEFEAT GUARDIAN"));

  // On screen: a ring and a tick, the label 30 px above; open targets in mint.
  target(CENTRE + Vec2{2, 0}, false);
  c = draw();
  ASSERT_EQ(c.count(T::Arc), 1u);
  EXPECT_EQ(c.of_type(T::Arc)[0]->radius, 11.0);
  EXPECT_EQ(c.count(T::Polygon), 0u);
  EXPECT_EQ(text_cmd(c, "Baron's Seal \xC2\xB7 2m")->color, W::MINT);
  // No name: "Destination"; a narrow overlay still places the label (crossed clamp limits).
  overlay.depths = Json{{"target", {{"pos", Json::array({CENTRE.x - 30, CENTRE.y})}}}};
  overlay.set_size({200, 720});
  c = draw();
  const auto* d = text_cmd(c, "Destination \xC2\xB7 30m");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(std::isfinite(d->center.x));
  overlay.depths = Json{{"target", Json::object()}};
  EXPECT_TRUE(draw().texts().empty());
}

TEST_F(Overlay, GuardianAndWildlifeArrowsOnlyFromOffScreen) {
  overlay.depths = Json{{"boss", {{"state", "slam"}, {"pos", Json::array({CENTRE.x + 40, CENTRE.y})}}}};
  EXPECT_EQ(draw().count(T::Polygon), 0u);  // slams get no arrow
  overlay.depths["boss"]["state"] = "charge";
  auto c = draw();
  ASSERT_EQ(c.count(T::Polygon), 1u);
  ASSERT_EQ(c.count(T::Arc), 1u);
  EXPECT_EQ(c.of_type(T::Arc)[0]->radius, 18.0);
  // The arrow's marker on the area shrunk by 36, straight to the right.
  EXPECT_TRUE(near_point(c.of_type(T::Arc)[0]->center, {1256 - 36, 364}, 2.0));
  overlay.depths["boss"]["pos"] = Json::array({CENTRE.x + 1, CENTRE.y});
  EXPECT_EQ(draw().count(T::Polygon), 0u);
  overlay.depths = Json::object();

  auto actor = [&](Vec2 at, ActorState state) {
    WildlifeActor a;
    a.pos = at;
    a.state = state;
    wildlife.actors.push_back(a);
  };
  actor(CENTRE + Vec2{1, 0}, ActorState::Charge);  // on screen: passed over
  actor(CENTRE + Vec2{-25, 0}, ActorState::Windup);
  actor(CENTRE + Vec2{0, 14}, ActorState::Charge);
  actor(CENTRE + Vec2{30, 0}, ActorState::Charge);
  actor(CENTRE + Vec2{35, 0}, ActorState::Windup);
  actor(CENTRE + Vec2{-26, 0}, ActorState::Cruise);  // not attacking
  actor(CENTRE + Vec2{-47, 0}, ActorState::Charge);  // too far
  c = draw();
  EXPECT_EQ(c.count(T::Polygon), 3u);
  std::vector<double> rings;
  for (const auto* a : c.of_type(T::Arc)) rings.push_back(a->radius);
  EXPECT_EQ(rings, (std::vector<double>{14, 14, 14}));
  // Without wildlife only those arrows go.
  overlay.wildlife = nullptr;
  EXPECT_EQ(draw().count(T::Polygon), 0u);
}

}  // namespace
}  // namespace tavrik
