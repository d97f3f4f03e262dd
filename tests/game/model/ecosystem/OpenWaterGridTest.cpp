// The open-water index answers only where the coast world would answer the
// same: checked against the coast's own queries on random moves and lines,
// near land, walls, the surface and the seabed.
#include <string>

#include "EcoFixture.h"
#include "engine/data/Rng.h"
#include "game/model/OpenWaterGrid.h"

using engine::Vec2;
using tavrik::CoastData;
using tavrik::OpenWaterGrid;

namespace {

void check_against(const CoastData& world, double x_from, double x_to, const std::string& name) {
  ASSERT_TRUE(world.load_error.empty()) << name << ": " << world.load_error;
  OpenWaterGrid grid;
  grid.build(world);
  engine::Rng rng(7);
  int moves = 0, open_moves = 0, lines = 0, open_lines = 0, actor_lines = 0, open_actor_lines = 0;
  for (int i = 0; i < 40000; ++i) {
    const double x = rng.randf_range(x_from, x_to);
    const double ground = world.character_floor_at(x);
    // Every other sample hugs the ground, where the index must be tight and right.
    const double y =
        i % 2 == 0 ? rng.randf_range(ground - 1.0, world.surface() + 1.0) : rng.randf_range(ground - 0.5, ground + 3.0);
    ASSERT_GE(grid.ground_bound(x, x), ground) << name << " at x " << x;
    const Vec2 from{x, y};
    const double radius = rng.randf_range(0.0, 1.2);
    const Vec2 to = from + Vec2::from_angle(rng.randf_range(0.0, engine::TAU)) * rng.randf_range(0.0, 0.6);
    Vec2 fast;
    ++moves;
    if (grid.open_move(from, to, radius, &fast)) {
      ++open_moves;
      const Vec2 exact = world.move_circle(from, to, radius);
      ASSERT_EQ(fast.x, exact.x) << name << " move from " << from.x << "," << from.y << " r " << radius;
      ASSERT_EQ(fast.y, exact.y) << name << " move from " << from.x << "," << from.y << " r " << radius;
    }
    const Vec2 b = from + Vec2::from_angle(rng.randf_range(0.0, engine::TAU)) * rng.randf_range(0.0, 40.0);
    ++lines;
    if (grid.open_line(from, b)) {
      ++open_lines;
      ASSERT_TRUE(world.clear_line(from, b))
          << name << " line " << from.x << "," << from.y << " -> " << b.x << "," << b.y;
    }
    // Through the air as well: the actor's line may rise to the sky ceiling.
    const Vec2 up = from + Vec2{rng.randf_range(-30.0, 30.0), rng.randf_range(0.0, 60.0)};
    ++actor_lines;
    if (grid.open_actor_line(from, up)) {
      ++open_actor_lines;
      ASSERT_TRUE(world.clear_actor_line(from, up))
          << name << " actor line " << from.x << "," << from.y << " -> " << up.x << "," << up.y;
      ASSERT_EQ(world.open_clear_actor_line(from, up), true);
    } else {
      ASSERT_EQ(world.open_clear_actor_line(from, up), world.clear_actor_line(from, up));
    }
  }
  EXPECT_GT(open_actor_lines, actor_lines / 10) << name;
  // The index must be useful, not merely safe.
  EXPECT_GT(open_moves, moves / 4) << name;
  EXPECT_GT(open_lines, lines / 10) << name;
}

}  // namespace

TEST(OpenWaterGrid, AgreesWithTheFixtureCoast) { check_against(eco_test::coast(), 0.0, 2000.0, "fixture"); }

TEST(OpenWaterGrid, AgreesWithTheShippedCoast) {
  const CoastData shipped;
  if (!shipped.load_error.empty()) GTEST_SKIP() << "shipped coast: " << shipped.load_error;
  check_against(shipped, 0.0, shipped.width_or(6000.0), "shipped");
}

TEST(OpenWaterGrid, NeverOpenNearWallsOrOutsideTheCoast) {
  OpenWaterGrid grid;
  grid.build(eco_test::coast());
  Vec2 out;
  EXPECT_FALSE(grid.open_move({1797.0, -20.0}, {1797.05, -20.0}, 0.3, &out));  // wall at 1800
  EXPECT_FALSE(grid.open_line({1790.0, -20.0}, {1795.0, -20.0}));
  EXPECT_FALSE(grid.open_move({1.0, -20.0}, {1.05, -20.0}, 0.3, &out));     // placement clamp
  EXPECT_FALSE(grid.open_move({200.0, -0.8}, {200.0, -0.75}, 0.3, &out));   // at the surface
  EXPECT_FALSE(grid.open_move({200.0, -20.0}, {201.0, -20.0}, 0.3, &out));  // more than one substep
  EXPECT_TRUE(grid.open_move({200.0, -20.0}, {200.05, -20.0}, 0.3, &out));
  EXPECT_EQ(out, Vec2(200.05, -20.0));
  EXPECT_FALSE(grid.open_line({1605.0, -20.0}, {1650.0, -20.0}));  // the island
}
