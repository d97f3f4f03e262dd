// The cameras' maths without any display: the follow, the snap, the
// rectangles and the projection, with crossed clamps and degenerate screens.
#include <gtest/gtest.h>

#include <cmath>

#include "game/model/CoastData.h"
#include "game/model/FishRecord.h"
#include "game/view/ViewCameras.h"

namespace tavrik::test {
namespace {

using engine::Rect2;
using engine::Vec2;
// The 16:9 shape of the 1280 by 720 reference screen, about 1.778; view heights are multiplied by
// it to get widths.
constexpr double A = 1280.0 / 720.0;

const CoastData& coast() {
  // Loaded once on first use and shared by the tests; being static, it outlives each camera that
  // is handed its address.
  static const CoastData c = CoastData::from_path(CoastData::default_path());
  return c;
}

ViewCameras on_coast() {
  ViewCameras c;
  c.set_world(&coast());
  return c;
}

TEST(ViewCameras, SimulationRectangleIsAFixedPartOfTheView) {
  ViewCameras c;
  const Rect2 r = c.simulation_rect();
  // The factors are pixel margins on the reference screen: 24 px at the sides gives (640 - 24) /
  // 1280 = 0.48125, and bands of 148 px above and 140 px below leave 432 / 720 = 0.6 of the
  // height.
  EXPECT_NEAR(r.left, 24.0 - 0.48125 * 31.0 * A, 1e-9);
  EXPECT_NEAR(r.width, 0.9625 * 31.0 * A, 1e-9);
  EXPECT_NEAR(r.bottom, -9.0 - 11.0 / 36.0 * 31.0, 1e-9);
  EXPECT_NEAR(r.height, 0.6 * 31.0, 1e-9);
  // On the reference screen the visible rectangle is the same one.
  const Rect2 v = c.visible_rect();
  EXPECT_NEAR(v.left, r.left, 1e-9);
  EXPECT_NEAR(v.top(), r.top(), 1e-9);
  EXPECT_NEAR(v.right(), r.right(), 1e-9);
  EXPECT_NEAR(v.bottom, r.bottom, 1e-9);
  // Padding 5 excludes a point 4 units inside the edge.
  EXPECT_FALSE(c.is_visible({v.left + 4.0, v.center().y}, 5.0));
  EXPECT_TRUE(c.is_visible({v.left + 6.0, v.center().y}, 5.0));
  // Were -3 taken literally the rectangle would grow, so a point just inside the edge passes
  // either way; it would fail only if the sign were dropped and 3 units were cut off.
  EXPECT_TRUE(c.is_visible({v.left + 0.5, v.center().y}, -3.0));  // a negative padding counts as 0
}

TEST(ViewCameras, ScreenToWaterGoesThroughTheDisplayCamera) {
  ViewCameras c;
  c.set_view_distance(1.2);
  c.refit_display({24.0, -9.0});
  const Vec2 mid = c.screen_to_water({640.0, 360.0});
  EXPECT_NEAR(mid.x, c.display_position().x, 1e-9);
  EXPECT_NEAR(mid.y, c.display_position().y, 1e-9);
  // Screen y grows downward and water y upward, so pixel (0, 0) lies left of the camera and above
  // it, by half of a view 31 * 1.2 = 37.2 units high.
  const Vec2 corner = c.screen_to_water({0.0, 0.0});
  EXPECT_NEAR(corner.x, c.display_position().x - 0.5 * 31.0 * 1.2 * A, 1e-9);
  EXPECT_NEAR(corner.y, c.display_position().y + 0.5 * 31.0 * 1.2, 1e-9);
}

TEST(ViewCameras, FollowZoomsAndMovesAtTheirRates) {
  ViewCameras c = on_coast();
  c.snap({200.0, -20.0});
  const Vec2 start = c.simulation_position();
  ViewCameras::Subject s{{200.0, -20.0}, {0.0, 0.0}, 1.0, false};
  c.follow(0.1, s, false, {});
  // Desired size clamp(26 + 4, 28, 37) = 30, reached at rate 2.8.
  EXPECT_NEAR(c.simulation_size(), 31.0 + (30.0 - 31.0) * (1.0 - std::exp(-0.28)), 1e-9);
  s.boosting = true;
  // Each step eases from the current size, so the second expectation starts at the first step's
  // result, about 30.76. Boosting lifts the target from 30 to 31.2.
  const double before = c.simulation_size();
  c.follow(0.1, s, false, {});
  EXPECT_NEAR(c.simulation_size(), before + (31.2 - before) * (1.0 - std::exp(-0.28)), 1e-9);
  // Look-ahead of a fast shark: at most 18 * 0.17 units, followed at rate 10.
  ViewCameras d = on_coast();
  d.snap({200.0, -20.0});
  ViewCameras::Subject fast{{200.0, -20.0}, {40.0, 0.0}, 1.0, false};
  d.follow(1e-3, fast, false, {});
  // Speed 40 would look 6.8 units ahead, but the cap of 18 gives 18 * 0.17 = 3.06. The start comes
  // from the other camera, which was snapped to the same point.
  EXPECT_NEAR(d.simulation_position().x, start.x + 3.06 * (1.0 - std::exp(-0.01)), 1e-9);
  // A step of 0 moves neither the zoom nor the simulation camera.
  const double size = d.simulation_size();
  const Vec2 pos = d.simulation_position();
  d.follow(0.0, fast, false, {});
  // Exact equality holds because the easing factor 1 - exp(0) is exactly 0.
  EXPECT_EQ(d.simulation_size(), size);
  EXPECT_EQ(d.simulation_position(), pos);
}

TEST(ViewCameras, ThreatsWithin25UnitsPullTheFollowPoint) {
  std::vector<FishRecord> fish(2);
  fish[0].pos = {220.0, -20.0};
  fish[0].state = FishState::Rush;
  fish[1].pos = {174.0, -20.0};  // 26 units away: no pull
  fish[1].state = FishState::Windup;
  Vec2 centre;
  ASSERT_TRUE(ViewCameras::threat_centre(fish, {200.0, -20.0}, centre));
  // The centre equals the first fish's position exactly, so the second one must not enter the
  // average at all.
  EXPECT_EQ(centre, Vec2(220.0, -20.0));
  fish[0].state = FishState::Cruise;
  EXPECT_FALSE(ViewCameras::threat_centre(fish, {200.0, -20.0}, centre));

  ViewCameras c = on_coast(), plain = on_coast();
  c.snap({200.0, -20.0});
  plain.snap({200.0, -20.0});
  ViewCameras::Subject s{{200.0, -20.0}, {}, 1.0, false};
  c.follow(1e-3, s, true, {220.0, -20.0});
  plain.follow(1e-3, s, false, {});
  // f moves 0.45 of the way toward the point 42 % of the way to the threat: 3.78 units.
  const double w = 1.0 - std::exp(-0.01);
  // The threat is 20 units away: 20 * 0.42 = 8.4, and 8.4 * 0.45 = 3.78. Subtracting the camera
  // without a threat cancels whatever movement both share.
  EXPECT_NEAR(c.simulation_position().x - plain.simulation_position().x, 3.78 * w, 1e-9);
  EXPECT_GT(c.simulation_size(), plain.simulation_size());  // +2 on the desired size
}

TEST(ViewCameras, SnapStopsHalfAViewFromTheCoastStart) {
  ViewCameras c = on_coast();
  c.snap({2.0, -10.0});
  // Half a view is about 27.6 units, so the requested x of 2 is pushed up to that limit.
  EXPECT_NEAR(c.simulation_position().x, 31.0 * A / 2.0, 1e-9);
  EXPECT_EQ(c.display_position(), c.simulation_position());
}

TEST(ViewCameras, ViewDistanceChangesOnlyThePicture) {
  ViewCameras near = on_coast(), far = on_coast();
  far.set_view_distance(1.4);
  near.snap({400.0, -30.0});
  far.snap({400.0, -30.0});
  ViewCameras::Subject s{{400.0, -30.0}, {10.0, 3.0}, 1.2, true};
  for (int i = 0; i < 120; ++i) {
    s.position += s.velocity / 60.0;
    near.follow(1.0 / 60.0, s, false, {});
    far.follow(1.0 / 60.0, s, false, {});
  }
  // Compared exactly, not within a tolerance: the view distance must not enter the simulation's
  // arithmetic even as rounding.
  EXPECT_EQ(near.simulation_rect(), far.simulation_rect());
  EXPECT_NEAR(far.display_size(), near.display_size() * 1.4, 1e-9);
  const double hd = far.display_size() * A / 2.0;
  // After two seconds of swimming the shark must still be within 85 % of the half width and 42 %
  // of the full height from the picture's centre.
  EXPECT_LE(std::abs(s.position.x - far.display_position().x), 0.85 * hd + 1e-9);
  EXPECT_LE(std::abs(s.position.y - far.display_position().y), 0.42 * far.display_size() + 1e-9);
}

TEST(ViewCameras, CrossedLimitsOnAShortCoastKeepTheLowerOneOnlyBelowIt) {
  engine::Json data = coast().content;
  data["width"] = 40.0;
  const CoastData shortcoast = CoastData::from_text(data.dump());
  ASSERT_TRUE(shortcoast.load_error.empty()) << shortcoast.load_error;
  ViewCameras c;
  c.set_world(&shortcoast);
  c.set_view_distance(1.4);
  // hd is about 38.58, so the lower limit is 38.58 and the upper one 40 - 38.58 = 1.42. With the
  // limits crossed, the order in which they are tested decides the result.
  const double hd = 31.0 * 1.4 * A / 2.0;  // wider than the coast: hd > 40 - hd
  c.snap({5.0, -10.0});
  EXPECT_NEAR(c.display_position().x, hd, 1e-9);  // below the lower limit: it wins
  c.snap({35.0, -10.0});
  EXPECT_NEAR(c.display_position().x, hd, 1e-9);  // 35 is still below the lower limit
  c.snap({45.0, -10.0});
  EXPECT_NEAR(c.display_position().x, 40.0 - hd, 1e-9);  // not below it: the upper one
  ViewCameras::Subject s{{20.0, -10.0}, {}, 1.0, false};
  c.follow(0.5, s, false, {});
  EXPECT_TRUE(c.display_position().is_finite());
  EXPECT_TRUE(c.simulation_position().is_finite());
}

TEST(ViewCameras, ADegenerateScreenGivesTheReferencePicture) {
  // Zero height would divide by zero and 0 / 0 gives NaN. The NaN width matters separately, since
  // every ordered comparison with NaN is false and a plain "<= 0" test lets it through.
  for (Vec2 screen : {Vec2{1280.0, 0.0}, Vec2{0.0, 0.0}, Vec2{-5.0, 720.0}, Vec2{NAN, 720.0}}) {
    ViewCameras c;
    c.set_screen_size(screen);
    EXPECT_NEAR(c.aspect(), A, 1e-12);
    const Rect2 r = c.visible_rect();
    EXPECT_TRUE(std::isfinite(r.left) && std::isfinite(r.width) && std::isfinite(r.height));
    EXPECT_GT(r.width, 0.0);
    EXPECT_TRUE(c.screen_to_water({100.0, 100.0}).is_finite());
    c.follow(0.1, {{24.0, -9.0}, {1.0, 0.0}, 1.0, false}, false, {});
    EXPECT_TRUE(c.simulation_position().is_finite());
  }
}

TEST(ViewCameras, VisibleRectangleFollowsTheScreenBands) {
  ViewCameras c;
  c.set_screen_size({800.0, 450.0});
  const Rect2 r = c.visible_rect();
  // At this height the proportional bands are the smaller ones: 0.23 * 450 = 103.5 px above and
  // 0.22 * 450 = 99 px below. At 720 px the fixed 148 and 140 win instead.
  const Vec2 tl = c.screen_to_water({24.0, std::min(148.0, 0.23 * 450.0)});
  const Vec2 br = c.screen_to_water({776.0, 450.0 - std::min(140.0, 0.22 * 450.0)});
  EXPECT_NEAR(r.left, tl.x, 1e-9);
  EXPECT_NEAR(r.top(), tl.y, 1e-9);
  EXPECT_NEAR(r.right(), br.x, 1e-9);
  EXPECT_NEAR(r.bottom, br.y, 1e-9);
  c.snap({100.0, -20.0});
  // r is a copy taken before the snap, so a rectangle left over from the earlier call would
  // compare equal and fail here.
  EXPECT_NE(c.visible_rect(), r);  // the cache follows the camera
}

}  // namespace
}  // namespace tavrik::test
