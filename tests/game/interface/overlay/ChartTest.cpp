// The coast chart: its view rules, projection, input (through the window's
// dispatch, so the drag's pointer capture is real) and what it draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/SceneTree.h"
#include "engine/ui/RecordingCanvas.h"
#include "engine/ui/UiWindow.h"
#include "game/interface/CoastChart.h"
#include "game/model/CoastData.h"

namespace tavrik {
namespace {

using engine::Json;
using engine::Vec2;
using engine::ui::DrawCommand;
using engine::ui::RecordingCanvas;
using T = DrawCommand::Type;

const CoastData& coast() {
  static const CoastData world;
  return world;
}

std::vector<std::string> texts(CoastChart& chart) {
  RecordingCanvas c;
  chart.draw(c);
  return c.texts();
}

bool has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The lowest floor point within [a, b], less 10, or -112.
double floor_bottom(double a, double b) {
  double bottom = -112.0;
  for (const Vec2& p : coast().floor_points)
    if (p.x >= a && p.x <= b) bottom = std::min(bottom, p.y - 10.0);
  return bottom;
}

struct Chart : ::testing::Test {
  CoastChart chart;
  Chart() {
    EXPECT_EQ(coast().load_error, "");
    chart.set_size({800, 400});
    chart.configure(coast(), {1000, -20}, {"shallows"}, {});
  }
};

TEST_F(Chart, NearbyViewBoundsAndProjection) {
  EXPECT_EQ(chart._world_width(), 6000.0);
  EXPECT_EQ(chart.custom_minimum_size().y, 335.0);
  EXPECT_EQ(chart.tooltip_text(), "Drag to pan \xC2\xB7 Scroll to zoom");
  EXPECT_EQ(chart.mouse_filter(), engine::ui::MouseFilter::Stop);
  auto b = chart._bounds();
  EXPECT_EQ(b.left, 400.0);
  EXPECT_EQ(b.width, 1200.0);
  EXPECT_EQ(b.bottom, floor_bottom(200, 1800));
  EXPECT_EQ(b.top(), 35.0);  // a shark below 0 leaves the top at 35
  // The projection puts the view's corners on the plot's corners.
  EXPECT_EQ(chart._plot(), engine::ui::Rect(26, 65, 748, 283));
  EXPECT_EQ(chart.map_point({b.left, b.bottom}), Vec2(26, 65 + 283));
  const Vec2 tr = chart.map_point({b.right(), b.top()});
  EXPECT_NEAR(tr.x, 26 + 748, 1e-9);
  EXPECT_NEAR(tr.y, 65, 1e-9);

  // A high shark in view lifts the top; the ends of the coast keep the view inside it.
  chart.configure(coast(), {100, 80}, {}, {});
  b = chart._bounds();
  EXPECT_EQ(b.left, 0.0);
  EXPECT_EQ(b.top(), 115.0);
  chart.configure(coast(), {5990, -20}, {}, {});
  EXPECT_EQ(chart._bounds().left, 4800.0);

  // The whole coast: every floor point counts and the top reaches the sky ceiling.
  chart.set_overview(true);
  b = chart._bounds();
  EXPECT_EQ(b.left, 0.0);
  EXPECT_EQ(b.width, 6000.0);
  EXPECT_EQ(b.bottom, floor_bottom(-1e9, 1e9));
  EXPECT_EQ(b.top(), std::max(35.0, coast().sky_ceiling()));
}

TEST_F(Chart, WheelZoomsAboutTheCentreBetween500AndTheCoastWidth) {
  auto wheel = [&](double dy) {
    engine::MouseWheelEvent w;
    w.delta = {0, dy};
    chart.gui_input(w);
  };
  wheel(1);
  EXPECT_EQ(chart.span(), 900.0);
  EXPECT_EQ(chart.focus_x(), 1000.0);
  for (int i = 0; i < 5; ++i) wheel(1);
  EXPECT_EQ(chart.span(), 500.0);
  EXPECT_FALSE(chart.overview());
  EXPECT_TRUE(has(texts(chart), "COAST CHART"));
  for (int i = 0; i < 12; ++i) wheel(-1);
  EXPECT_EQ(chart.span(), 6000.0);
  EXPECT_TRUE(chart.overview());
  EXPECT_TRUE(has(texts(chart), "RIRE RAVAV"));
  // Back to nearby: the shark's x and 1200 again.
  chart.set_overview(false);
  EXPECT_EQ(chart.focus_x(), 1000.0);
  EXPECT_EQ(chart.span(), 1200.0);
  // Wheel buttons zoom as well.
  engine::MouseButtonEvent up;
  up.button = engine::MouseButton::WheelUp;
  up.pressed = true;
  chart.gui_input(up);
  EXPECT_EQ(chart.span(), 900.0);
}

TEST_F(Chart, DragHoldsThePointerAndStopsAtTheCoastEnds) {
  engine::SceneTree tree;
  engine::ui::UiWindow window(tree);
  window.set_window_size(1280, 720);
  auto owned = std::make_unique<CoastChart>();
  owned->set_position({100, 100});
  owned->set_size({800, 400});
  CoastChart* c = tree.root()->add_child(std::move(owned));
  c->configure(coast(), {1000, -20}, {}, {});
  window.layout_now();
  c->set_rect({100, 100, 800, 400});

  auto motion = [&](Vec2 at, Vec2 rel, bool held = true) {
    engine::MouseMotionEvent m;
    m.position = at;
    m.relative = rel;
    m.button_mask = held ? 1u : 0u;
    return window.handle_input(m);
  };
  auto button = [&](Vec2 at, bool pressed) {
    engine::MouseButtonEvent b;
    b.button = engine::MouseButton::Left;
    b.pressed = pressed;
    b.position = at;
    return window.handle_input(b);
  };
  // Motion without a drag pans nothing.
  motion({500, 300}, {-100, 0});
  EXPECT_EQ(c->focus_x(), 1000.0);
  EXPECT_TRUE(button({500, 300}, true));
  EXPECT_TRUE(c->dragging());
  // Dragging left by a quarter of the plot moves the view right by a quarter
  // of its width, also once the pointer has left the chart.
  motion({1200, 650}, {-187, 40});
  EXPECT_NEAR(c->focus_x(), 1000.0 + 187.0 / 748.0 * 1200.0, 1e-9);
  for (int i = 0; i < 40; ++i) motion({1200, 650}, {-748, 0});
  EXPECT_EQ(c->focus_x(), 6000.0 - 600.0);  // never past the end
  for (int i = 0; i < 40; ++i) motion({5, 5}, {748, 0});
  EXPECT_EQ(c->focus_x(), 600.0);
  // Released outside the chart, the drag still ends.
  EXPECT_TRUE(button({5, 5}, false));
  EXPECT_FALSE(c->dragging());
  motion({500, 300}, {300, 0});
  EXPECT_EQ(c->focus_x(), 600.0);

  // Dragging the whole coast keeps its width but leaves the overview.
  c->set_overview(true);
  button({500, 300}, true);
  motion({520, 300}, {20, 0});
  EXPECT_FALSE(c->overview());
  EXPECT_EQ(c->span(), 6000.0);
  EXPECT_EQ(c->focus_x(), 3000.0);
  // A motion that arrives without the button held ends a drag whose release was lost.
  motion({520, 300}, {20, 0}, false);
  EXPECT_FALSE(c->dragging());
  button({520, 300}, false);
}

TEST_F(Chart, RegionPickerFocusesARegion) {
  const RegionRow& r = coast().regions[7];
  chart.set_overview(true);
  chart.focus_region(7);
  EXPECT_FALSE(chart.overview());
  EXPECT_EQ(chart.focus_x(), (r.start + r.end) / 2);
  EXPECT_EQ(chart.span(), std::max(700.0, 1.35 * (r.end - r.start)));
  chart.focus_region(0);  // a short region: at least 700 wide
  EXPECT_EQ(chart.span(), 700.0);
  EXPECT_EQ(chart.focus_x(), 65.0);
  for (int bad : {-1, int(coast().regions.size())}) {
    chart.focus_region(bad);
    EXPECT_EQ(chart.focus_x(), 65.0) << bad;
  }
  CoastChart empty;
  empty.focus_region(0);  // no world: ignored
  EXPECT_EQ(empty.span(), 1200.0);
  EXPECT_EQ(empty._world_width(), 840.0);
}

TEST_F(Chart, DrawsRegionsProgressMarksAndTheRoute) {
  // The region labels: visited ones with their first word when wide enough,
  // unvisited ones with " ?".
  chart.configure(coast(), {60, -20}, {"shallows", "pier"}, {"shallows"});
  chart.configure_sites({}, {});
  EXPECT_TRUE(has(texts(chart), "1"));  // 81 px wide at a span of 1200: the number alone
  chart.focus_region(0);
  auto t = texts(chart);
  EXPECT_TRUE(has(t, "1 Sunlit"));
  EXPECT_TRUE(has(t, "2 Old"));
  EXPECT_TRUE(has(t, "3 ?"));
  EXPECT_TRUE(has(t, "2 / 12 regions \xC2\xB7 0 / " + std::to_string(coast().sites.size()) + " sites"));
  for (const char* legend : {"You", "Tidepearl", "Site", "Guardian", "Cache", "Cleared"}) EXPECT_TRUE(has(t, legend));
  // At 470 px and less the progress line goes.
  chart.set_size({470, 400});
  EXPECT_FALSE(has(texts(chart), "2 / 12 regions \xC2\xB7 0 / " + std::to_string(coast().sites.size()) + " sites"));
  chart.set_size({60, 400});
  EXPECT_TRUE(texts(chart).empty());
  chart.set_size({800, 400});

  // Guardians and caches in unvisited regions appear only once seen, done or tracked.
  auto dashes = [&] {
    RecordingCanvas c;
    chart.draw(c);
    return c.count(T::DashedLine);
  };
  auto rings_of = [&](double radius) {
    RecordingCanvas c;
    chart.draw(c);
    size_t n = 0;
    for (const auto* a : c.of_type(T::Arc)) n += a->radius == radius;
    return n;
  };
  // The Barnacle Baron lies in the pier (visited): one guardian ring; the
  // reef's prism is not shown.
  chart.configure_depths(Json::object());
  EXPECT_EQ(rings_of(5.8), 1u);
  EXPECT_EQ(dashes(), 0u);
  chart.configure_depths(Json{{"tracked", "treasure:lantern_prism"}});
  EXPECT_EQ(dashes(), 1u);
  EXPECT_EQ(rings_of(11.0), 1u);
  chart.configure_depths(Json{{"tracked", "boss:ironjaw_dredger"}, {"treasure_seen", {"lantern_prism"}}});
  EXPECT_EQ(dashes(), 1u);
  EXPECT_EQ(rings_of(5.8), 2u);
  chart.focus_region(7);  // far up the coast: nothing of the depths in view
  EXPECT_EQ(dashes(), 0u);
  EXPECT_EQ(rings_of(5.8), 0u);
  // The record was copied.
  Json depths{{"tracked", "treasure:lantern_prism"}};
  chart.configure_depths(depths);
  depths["tracked"] = "";
  EXPECT_EQ(chart.depths()["tracked"], "treasure:lantern_prism");
  // So were the region lists.
  std::vector<std::string> visited{"shallows"};
  chart.configure(coast(), {60, -20}, visited, {});
  visited.assign(12, "reef");
  EXPECT_TRUE(has(texts(chart), "3 ?"));
}

}  // namespace
}  // namespace tavrik
