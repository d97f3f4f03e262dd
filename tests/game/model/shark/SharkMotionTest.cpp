/*
 * Checks the shark's body measures, steering, boost, turning, launches, air and land motion, and
 * collisions by stepping SharkController over a small made-up coast. A typical test places a shark
 * with neutral_shark, optionally overrides one loadout value or sets fields by hand, advances it
 * with update or run, and compares the result with a closed formula. Expected numbers are built
 * from the same rates the motion uses, so changing a rate means changing them here too. Fields set
 * by hand skip update, which is why medium, for example, is right only after a step. The last test
 * swims the real coast and is skipped when its file is absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "SharkFixture.h"
#include "game/model/VoyageContent.h"

using engine::Json;
using engine::Vec2;
using shark_test::fixture_coast;
using shark_test::neutral_shark;
using shark_test::STEP;
using tavrik::SharkController;

namespace {

// Builds a loadout with a single key. configure_loadout fills the multipliers left out with 1.0,
// so a test changes one influence at a time.
Json loadout_with(const char* key, Json value) {
  Json l = Json::object();
  l[key] = std::move(value);
  return l;
}

// Rounds to the nearest whole step, because dividing by 1/60 may land just under an integer and
// truncation would lose a step. For example, 1.15 seconds is 69 steps. The shark is not reset, so
// consecutive calls continue the same motion.
void run(SharkController& s, double seconds, Vec2 direction, bool boost) {
  const int steps = static_cast<int>(std::lround(seconds / STEP));
  for (int i = 0; i < steps; ++i) s.update(STEP, direction, boost, fixture_coast());
}

}  // namespace

// The other tests on this coast mean little if its JSON fails to load, so a failure here should be
// looked at first.
TEST(SharkFixture, FixtureCoastLoads) { EXPECT_EQ(fixture_coast().load_error, ""); }

TEST(SharkBody, MeasuresFollowGrowthAndSize) {
  SharkController s = neutral_shark();
  EXPECT_NEAR(s.visual_scale(), 0.56, 1e-12);
  // A small shark gets a minimum bite: 1.02 * 0.56 would be about 0.57, so 0.82 is used. At growth
  // 900 the product, about 1.61, is above that minimum.
  EXPECT_NEAR(s.bite_radius(), 0.82, 1e-12);
  EXPECT_NEAR(s.cruise_speed(), 8.8, 1e-12);
  EXPECT_NEAR(s.cruise_speed() * s.boost_factor(), 8.8 * 2.08, 1e-12);
  s.growth = 900;
  EXPECT_NEAR(s.visual_scale(), 1.58, 1e-12);
  EXPECT_NEAR(s.cruise_speed(), 10.2, 1e-12);
  EXPECT_NEAR(s.bite_radius(), 1.02 * 1.58, 1e-12);
  s.growth = 1e9;  // both growth terms stop
  EXPECT_NEAR(s.visual_scale(), 1.68, 1e-12);
  EXPECT_NEAR(s.cruise_speed(), 10.2, 1e-12);
  EXPECT_DOUBLE_EQ(s.effective_growth(), 1e9);
  s.growth = 40;
  s.frenzy_time = 3;
  // Frenzy adds 10000 to the effective growth for as long as it runs and leaves growth itself at
  // 40.
  EXPECT_DOUBLE_EQ(s.effective_growth(), 10040);
}

TEST(SharkBody, NewSharkHasItsStartingValues) {
  SharkController s;
  EXPECT_EQ(s.position, Vec2(24, -9));
  EXPECT_EQ(s.forward, Vec2(1, 0));
  EXPECT_EQ(s.medium, "water");
  EXPECT_EQ(s.health, 100);
  EXPECT_EQ(s.energy, 100);
  EXPECT_EQ(s.hunger, 100);
  // Multipliers read as 1.0 even before a loadout is configured, while the loadout object itself
  // is still empty.
  EXPECT_DOUBLE_EQ(s._stat("speed_multiplier"), 1.0);
  EXPECT_DOUBLE_EQ(s._stat("growth_multiplier"), 1.0);
  EXPECT_TRUE(s.loadout.is_object() && s.loadout.empty());
}

TEST(SharkBody, ConfigureLoadoutHoldsValues) {
  struct Case {
    Json value;
    double held;
  };
  // Finite numbers are held between 0.35 and 2.5. Anything else, infinity included, becomes the
  // neutral 1.0 instead of being pushed to the nearest limit, so infinity does not give 2.5.
  const Case cases[] = {{3.0, 2.5},
                        {0.1, 0.35},
                        {2, 2.0},
                        {"fast", 1.0},
                        {std::numeric_limits<double>::infinity(), 1.0},
                        {std::nan(""), 1.0},
                        {Json(), 1.0},
                        {Json::array({1.2}), 1.0}};
  for (const Case& c : cases) {
    SharkController s;
    s.configure_loadout(loadout_with("jump_multiplier", c.value));
    EXPECT_DOUBLE_EQ(s._stat("jump_multiplier"), c.held) << c.value.dump();
    // The held value is written back into the loadout, so readers of the record and of _stat see
    // the same number.
    EXPECT_DOUBLE_EQ(s.loadout["jump_multiplier"].get<double>(), c.held);
  }
  // Every multiplier is written into the shark's copy; other keys are kept.
  SharkController s;
  Json l = loadout_with("form_id", "ironwake");
  s.configure_loadout(l);
  for (auto key : tavrik::VoyageContent::MULTIPLIER_KEYS) EXPECT_DOUBLE_EQ(s.loadout[std::string(key)], 1.0);
  EXPECT_EQ(s.loadout["form_id"], "ironwake");
  EXPECT_FALSE(l.contains("speed_multiplier"));  // the caller's record is untouched
}

// Starting growth is limited to 0 through 1200 and then acts as a lower bound on the shark's
// growth. A shark already at 1300 keeps 1300 when offered 1500, since 1500 is first held to 1200.
TEST(SharkBody, StartingGrowthIsHeldAndOnlyRaisesGrowth) {
  SharkController s;
  s.configure_loadout(loadout_with("starting_growth", 1500));
  EXPECT_DOUBLE_EQ(s.growth, 1200);
  EXPECT_DOUBLE_EQ(s._stat("starting_growth"), 1200);
  SharkController grown;
  grown.growth = 1300;
  grown.configure_loadout(loadout_with("starting_growth", 1500));
  EXPECT_DOUBLE_EQ(grown.growth, 1300);
  SharkController bad;
  bad.configure_loadout(loadout_with("starting_growth", "lots"));
  EXPECT_DOUBLE_EQ(bad.growth, 0);
  bad.configure_loadout(loadout_with("starting_growth", -50));
  EXPECT_DOUBLE_EQ(bad.growth, 0);
  // A built loadout flows through unchanged when it is already in range.
  SharkController crown;
  Json account = Json::object();
  account["selected_form"] = "sunken_crown";
  crown.configure_loadout(tavrik::VoyageContent::build_loadout(account));
  EXPECT_DOUBLE_EQ(crown.growth, 110);
  EXPECT_DOUBLE_EQ(crown._stat("size_multiplier"), 1.32);
  EXPECT_DOUBLE_EQ(crown._stat("growth_multiplier"), 0.7);
}

TEST(SharkMotion, MouthSitsAheadAndBelowAndKeepsItsSideWhenVertical) {
  SharkController s = neutral_shark({200, -30});
  Vec2 m = s.mouth_position();
  EXPECT_NEAR(m.x, 200 + 3.65 * 0.56, 1e-9);
  EXPECT_NEAR(m.y, -30 - 0.28 * 0.56, 1e-9);
  s.forward = {-1, 0};
  m = s.mouth_position();
  EXPECT_NEAR(m.x, 200 - 3.65 * 0.56, 1e-9);
  EXPECT_EQ(s._mouth_side, -1.0);
  // The x part is positive but very small, and it must not flip the side from -1. Otherwise a
  // shark pointing nearly straight up would have its mouth jump from side to side.
  s.forward = {0.05, 0.9987};  // almost straight up: the side is kept
  // Assigning forward runs no other code, so mouth_position is called before _mouth_side is read.
  s.mouth_position();
  EXPECT_EQ(s._mouth_side, -1.0);
  m = s.mouth_position();
  EXPECT_GT(m.y, -30 + 3.0 * 0.56);
}

// A zero, negative or non-finite step must return before anything is touched, timers and input
// included: hurt_time stays 1 and no target appears although the stick is pushed.
TEST(SharkMotion, InvalidStepsChangeNothingAndLongStepsAreCapped) {
  for (double dt : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SharkController s = neutral_shark();
    s.velocity = {3, 1};
    s.hurt_time = 1;
    s.update(dt, {1, 0}, true, fixture_coast());
    EXPECT_EQ(s.position, Vec2(200, -30));
    EXPECT_EQ(s.velocity, Vec2(3, 1));
    EXPECT_EQ(s.hurt_time, 1);
    EXPECT_EQ(s.energy, 100);
    EXPECT_FALSE(s.has_target);
  }
  SharkController a = neutral_shark(), b = neutral_shark();
  // One second is treated exactly like 0.25 seconds. The excess time is lost rather than caught up
  // in further steps, as survival_time shows.
  a.update(1.0, {1, 0.3}, true, fixture_coast());
  b.update(0.25, {1, 0.3}, true, fixture_coast());
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.velocity, b.velocity);
  EXPECT_EQ(a.energy, b.energy);
  EXPECT_EQ(a.hunger, b.hunger);
  EXPECT_EQ(a.survival_time, 0.25);
}

TEST(SharkMotion, StickDeadZoneAndSpeedScale) {
  SharkController idle = neutral_shark();
  // A push of 0.1 lies in the dead zone and sets no target.
  run(idle, 1.0, {0.1, 0}, false);
  EXPECT_FALSE(idle.has_target);
  EXPECT_EQ(idle.position, Vec2(200, -30));

  struct Case {
    double stick;
    double fraction;
  };
  // A light push is raised to a usable speed: 0.3 gives 0.38 of the cruise speed, about 3.34,
  // while 0.8 and 1.0 map directly.
  for (const Case c : {Case{0.3, 0.38}, Case{0.8, 0.8}, Case{1.0, 1.0}}) {
    SharkController s = neutral_shark();
    // Two seconds are long enough for the exponential approach to settle; at 18 per second the
    // remaining gap is about e to the -36.
    run(s, 2.0, {c.stick, 0}, false);
    EXPECT_TRUE(s.has_target);
    // has_target covers the stick and the pointer alike, and has_point_target tells the two apart.
    EXPECT_FALSE(s.has_point_target());
    EXPECT_NEAR(s.velocity.x, 8.8 * c.fraction, 1e-6) << c.stick;
    EXPECT_NEAR(s.velocity.y, 0.0, 1e-9);
    EXPECT_NEAR(s.distance_swum, s.position.x - 200, 1e-9);
  }
  // A non-finite stick counts as no input.
  SharkController s = neutral_shark();
  // One bad component discards the whole stick, so the valid y value of 1 does not steer either.
  s.update(STEP, {std::nan(""), 1}, true, fixture_coast());
  EXPECT_FALSE(s.has_target);
  EXPECT_FALSE(s.boosting);
}

// Boost drains 24 energy per second and locks once energy falls to 1. It then stays refused, even
// while held, until energy has climbed back to 22 at 18 per second. The gap between the two levels
// keeps boost from flickering on and off near empty.
TEST(SharkMotion, BoostNeedsATargetAndLocksAtOneUntilTwentyTwo) {
  SharkController s = neutral_shark({50, -30});
  run(s, 1.0, {0, 0}, true);
  EXPECT_FALSE(s.boosting);
  EXPECT_DOUBLE_EQ(s.energy, 100);

  s.update(STEP, {1, 0}, true, fixture_coast());
  EXPECT_TRUE(s.boosting);
  EXPECT_NEAR(s.energy, 100 - 24 * STEP, 1e-9);

  // Hold boost until it cuts out.
  int steps = 1;
  // The step count starts at 1 for the update above. From 100 down to 1 takes 99 / 24 = 4.125
  // seconds, about 248 steps, so the bound of 1000 merely stops a broken lock from looping
  // forever.
  while (s.boosting && steps < 1000) {
    s.update(STEP, {1, 0}, true, fixture_coast());
    ++steps;
  }
  EXPECT_FALSE(s.boosting);
  EXPECT_TRUE(s.boost_locked);
  // Allows one step of recharge, because the step that cuts boost out may already refill energy.
  EXPECT_LE(s.energy, 1.0 + 18 * STEP);
  EXPECT_NEAR(steps * STEP, 99.0 / 24.0, 2 * STEP);
  // Still held: refused while energy climbs at 18 per second, until 22.
  double locked_for = 0;
  while (!s.boosting && locked_for < 5) {
    s.update(STEP, {1, 0}, true, fixture_coast());
    locked_for += STEP;
    if (!s.boosting) {
      EXPECT_LT(s.energy, 22.0 + 18 * STEP);
    }
  }
  EXPECT_TRUE(s.boosting);
  EXPECT_FALSE(s.boost_locked);
  // Climbing from 1 to 22 at 18 per second takes about 1.17 seconds, or 70 steps.
  EXPECT_NEAR(locked_for, 21.0 / 18.0, 3 * STEP);
}

// Low energy and a standing lock would each refuse a normal boost. Feast mode passes both and
// gains 26 energy per second instead of draining, so 0.5 becomes about 0.93 after one step.
TEST(SharkMotion, FeastModeBoostsAtAnyEnergyAndRecharges) {
  SharkController s = neutral_shark({50, -30});
  s.energy = 0.5;
  s.boost_locked = true;
  s.frenzy_time = 8;
  s.update(STEP, {1, 0}, true, fixture_coast());
  EXPECT_TRUE(s.boosting);
  EXPECT_NEAR(s.energy, 0.5 + 26 * STEP, 1e-9);
  EXPECT_TRUE(s.boost_locked);  // the lock still stands, feast mode ignores it
}

TEST(SharkMotion, TurnRateClimbsToItsLimitAndNeverOvershoots) {
  for (const bool boost : {false, true}) {
    SharkController s = neutral_shark({300, -30});
    // Boosting lowers the turn limit, so a fast shark turns in a wider arc.
    const double limit = boost ? 8.6 : 10.4;
    double highest = 0;
    // A stick pointing straight back demands a half turn.
    for (int i = 0; i < 60; ++i) {
      const double before = s.turn_rate;
      s.update(STEP, {-1, 0}, boost, fixture_coast());
      // The step that reaches the bearing is left out of the rate checks, since the turn rate
      // drops to zero there faster than the acceleration limit would allow. The absolute value is
      // used because pi and -pi are the same bearing.
      const bool last = std::fabs(std::fabs(s.heading) - engine::PI) < 1e-12;
      if (!last) {
        // The rate changes by at most 90 * STEP = 1.5 per step, so the unboosted limit of 10.4 is
        // reached on the seventh step, well before the half turn is done.
        EXPECT_LE(std::fabs(s.turn_rate - before), 90 * STEP + 1e-9);
        EXPECT_LE(std::fabs(s.turn_rate), limit + 1e-9);
        highest = std::max(highest, std::fabs(s.turn_rate));
      }
      EXPECT_EQ(s.boosting, boost);
    }
    EXPECT_NEAR(highest, limit, 1e-9);
    // Settled facing -x: no rotation past the bearing.
    EXPECT_NEAR(std::fabs(s.heading), engine::PI, 1e-12);
    EXPECT_NEAR(s.forward.x, -1, 1e-12);
    EXPECT_NEAR(s.turn_rate, 0, 1e-9);
  }
  // The turn multiplier scales both the limit and the acceleration.
  SharkController quick = neutral_shark({300, -30});
  quick.configure_loadout(loadout_with("turn_multiplier", 2.0));
  quick.update(STEP, {-1, 0}, false, fixture_coast());
  // One step at the doubled acceleration gives a rate of 3, far under the doubled limit, so this
  // measures the acceleration alone.
  EXPECT_NEAR(std::fabs(quick.turn_rate), 180 * STEP, 1e-9);
  EXPECT_NEAR(std::fabs(quick.turn_acceleration), 180, 1e-6);
}

TEST(SharkMotion, TurnBrakingSlowsSharpTurns) {
  // From rest facing +x, one step toward a stick bearing: the requested speed
  // is cut by the smoothstep of the heading error between 0.55 and 2.65 rad,
  // down to 52 percent (64 boosting) for a half turn.
  struct Case {
    double bearing;
    bool boost;
    double kept;
  };
  // The bearing 1.6 is the middle of 0.55 and 2.65, where the smoothstep is 0.5, so 0.76 of the
  // speed is kept, or 0.82 boosting. At 0.5 the error is below the range and nothing is cut; -2.9
  // is past its end and gets the full cut, the same on either side.
  const Case cases[] = {
      {0.0, false, 1.0},   {0.5, false, 1.0},         {1.6, false, 1.0 - 0.5 * 0.48}, {1.6, true, 1.0 - 0.5 * 0.36},
      {-2.9, false, 0.52}, {engine::PI, false, 0.52}, {engine::PI, true, 0.64}};
  for (const Case& c : cases) {
    SharkController s = neutral_shark();
    // The error that sets the cut is taken from the heading before this step's turn. Using the
    // heading after it would make the 1.6 cases miss their tight tolerance.
    s.update(STEP, Vec2::from_angle(c.bearing), c.boost, fixture_coast());
    ASSERT_EQ(s.boosting, c.boost);
    const double speed = 8.8 * (c.boost ? 2.08 : 1.0) * c.kept;
    const double response = c.boost ? 24.0 : 18.0;
    // From rest, one step closes 1 - exp(-18/60), about 26 percent, of the gap to the requested
    // speed, or about 33 percent boosting.
    EXPECT_NEAR(s.velocity.length(), speed * (1.0 - std::exp(-response * STEP)), 1e-9)
        << c.bearing << (c.boost ? " boosting" : "");
    // The velocity follows the heading after this step's turn.
    EXPECT_NEAR(engine::wrap_angle(s.velocity.angle() - s.heading), 0.0, 1e-9);
  }
}

TEST(SharkMotion, PointerSteersWriggleAndHopOnLand) {
  // The shark's resting height over the plateau at y = 5: a gap of 0.1 plus 0.8 of the body scale,
  // which gives 5.548.
  const Vec2 rest{520, 5.1 + 0.8 * 0.56};
  SharkController s = neutral_shark(rest);
  // reset leaves the medium as water, so one idle step is needed before the shark counts as being
  // on land.
  s.update(STEP, {0, 0}, false, fixture_coast());
  ASSERT_EQ(s.medium, "land");
  // A pointer 15 to the left: full input left, whatever the stick says.
  s.point_at({rest.x - 15, rest.y});
  run(s, 1.0, {0, 0}, false);
  EXPECT_EQ(s.medium, "land");
  EXPECT_EQ(s.forward, Vec2(-1, 0));
  EXPECT_NEAR(s.velocity.x, -2.4, 1e-9);
  // Turned to face a pointer close by on the right, the shark lets it go.
  s.point_at({s.position.x + 1.5, s.position.y});
  s.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_EQ(s.forward, Vec2(1, 0));
  EXPECT_TRUE(s.has_target);
  s.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_FALSE(s.has_target);
  // A pointer well above, boost held: a hop.
  SharkController h = neutral_shark(rest);
  h.update(STEP, {0, 0}, false, fixture_coast());
  h.point_at({rest.x + 1, rest.y + 6});
  h.update(STEP, {0, 0}, true, fixture_coast());
  EXPECT_TRUE(h.boosting);
  EXPECT_EQ(h.medium, "air");
  // The step first gains 12 * STEP = 0.2 of sideways speed, and 0.45 of that is added to the hop's
  // base speed of 6.5, giving 6.59.
  EXPECT_NEAR(h.velocity.y, 6.5 + 0.45 * 12 * STEP, 1e-9);
}

TEST(SharkMotion, PointerTargetBrakesToAStopShortOfTheTarget) {
  SharkController s = neutral_shark({200, -30});
  // Cancels the starting scale of 0.56, so the body scale is 1 and distances that grow with size
  // can be written as plain numbers.
  s.configure_loadout(loadout_with("size_multiplier", 1.0 / 0.56));
  ASSERT_NEAR(s.visual_scale(), 1.0, 1e-12);
  s.point_at({210, -30});
  EXPECT_TRUE(s.has_point_target());
  s.update(STEP, {0, 0}, true, fixture_coast());
  EXPECT_TRUE(s.boosting);  // 10 > 3.25
  // Boost stays held the whole way to show that the braking still ends in a stop about 3 units
  // from the target, without running past it.
  run(s, 4.0, {0, 0}, true);
  EXPECT_FALSE(s.has_target);
  EXPECT_NEAR(210 - s.position.x, 3.0, 0.25);
  EXPECT_LT(s.velocity.length(), 0.5);
  // Non-finite pointer targets are ignored.
  s.point_at({std::nan(""), 0});
  EXPECT_FALSE(s.has_target);
}

// A pointer 3.1 ahead is dropped, while one 3.0 behind is kept because the shark has yet to turn.
// At 0.5 facing no longer matters, which spares the shark from circling a point it cannot face.
TEST(SharkMotion, PointerTargetDropRules) {
  // Facing the target within 3.12 drops it; within 0.55 drops it whatever it faces.
  SharkController ahead = neutral_shark({200, -30});
  ahead.configure_loadout(loadout_with("size_multiplier", 1.0 / 0.56));
  ahead.point_at({203.1, -30});
  ahead.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_FALSE(ahead.has_target);

  SharkController behind = neutral_shark({200, -30});
  behind.configure_loadout(loadout_with("size_multiplier", 1.0 / 0.56));
  behind.point_at({197, -30});
  behind.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_TRUE(behind.has_target);
  behind.point_at({199.5, -30});
  behind.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_FALSE(behind.has_target);

  // The stick takes over from a pointer; a resting stick keeps the pointer.
  SharkController s = neutral_shark();
  s.point_at({260, -30});
  s.update(STEP, {0.05, 0}, false, fixture_coast());
  EXPECT_TRUE(s.has_point_target());
  // A real push replaces the pointer for good: when the stick is released on the next step, the
  // old pointer target does not come back.
  s.update(STEP, {0, 1}, false, fixture_coast());
  EXPECT_TRUE(s.has_target);
  EXPECT_FALSE(s.has_point_target());
  s.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_FALSE(s.has_target);
  s.point_at({260, -30});
  s.stop_input();
  EXPECT_FALSE(s.has_target);
  EXPECT_FALSE(s.boosting);
}

TEST(SharkMotion, BreachLaunchTakesTheCurrentsImpulse) {
  struct Case {
    double jump;
    double lift;
  };
  // The jump multiplier reaches the lift weakly: 97.2 is 90 * 1.08, a quarter of the 32 percent
  // bonus. The sideways impulse of 4 is the same in both cases.
  for (const Case c : {Case{1.0, 90.0}, Case{1.32, 97.2}}) {
    SharkController s = neutral_shark({100, -30});
    s.configure_loadout(loadout_with("jump_multiplier", c.jump));
    // heading and forward describe the same facing, so they are set together to start the shark
    // pointing straight up.
    s.heading = engine::PI / 2;
    s.forward = {0, 1};
    s.velocity = {0, 5};
    s.update(STEP, {0, 1}, true, fixture_coast());
    EXPECT_NEAR(s.velocity.y, c.lift, 1e-9) << c.jump;
    EXPECT_NEAR(s.velocity.x, 4.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.launch_cooldown, 8.0);
    EXPECT_DOUBLE_EQ(s._launch_time, 0.35);
    // The launch costs 25 energy on top of that step's normal boost drain, leaving 74.6.
    EXPECT_NEAR(s.energy, 100 - 24 * STEP - 25, 1e-9);
    // Shielded from the swimming response for 0.35 s.
    s.update(STEP, {0, 1}, true, fixture_coast());
    EXPECT_NEAR(s.velocity.y, c.lift, 1e-9);
  }
  // No second launch while the cooldown runs.
  SharkController s = neutral_shark({100, -36});
  s.heading = engine::PI / 2;
  s.forward = {0, 1};
  s.velocity = {0, 5};
  s.launch_cooldown = 0.5;
  s.update(STEP, {0, 1}, true, fixture_coast());
  // The bound of 20 lies above the full boosted swimming speed of about 18.3 and far below a
  // launch.
  EXPECT_LT(s.velocity.y, 20);
  EXPECT_NEAR(s.energy, 100 - 24 * STEP, 1e-9);
  // Outside every current nothing happens.
  SharkController away = neutral_shark({200, -30});
  away.heading = engine::PI / 2;
  away.forward = {0, 1};
  away.velocity = {0, 5};
  away.update(STEP, {0, 1}, true, fixture_coast());
  EXPECT_LT(away.velocity.y, 20);
  EXPECT_EQ(away.launch_cooldown, 0);
}

TEST(SharkMotion, LeavingTheWaterMultipliesTheUpwardSpeedUpToTheCap) {
  struct Case {
    double up;
    double jump;
    double cooldown;
    double out;
  };
  // Starting from 20, a multiplier of 1.2 gives 24. From 140 it would give 168, which is capped at
  // 150. With 7.8 seconds of launch cooldown left, the shark has just been launched and keeps its
  // 140, so the jump bonus is not applied a second time.
  const Case cases[] = {{20, 1.2, 0, 24}, {140, 1.2, 0, 150}, {140, 1.2, 7.8, 140}, {20, 1.0, 7.4, 20}};
  for (const Case& c : cases) {
    // Just 0.3 below the surface at -0.6, so even the slowest case, which rises 0.33 in a step,
    // leaves the water within one update.
    SharkController s = neutral_shark({200, -0.9});
    s.configure_loadout(loadout_with("jump_multiplier", c.jump));
    s.velocity = {0, c.up};
    s._launch_time = 0.3;  // keep the swimming response off the set speed
    s.launch_cooldown = c.cooldown;
    s.update(STEP, {0, 0}, false, fixture_coast());
    EXPECT_NE(s.medium, "water") << c.up;
    EXPECT_NEAR(s.velocity.y, c.out, 1e-9) << c.up << " " << c.cooldown;
    EXPECT_DOUBLE_EQ(s.air_time, STEP);
    // The peak is measured from zero, not from the surface: a shark that ends at about -0.57 is
    // out of the water but still has a peak of 0.
    EXPECT_DOUBLE_EQ(s.vertical_peak, std::max(0.0, s.position.y));
  }
}

TEST(SharkMotion, ReenteringTheWaterCutsVelocityOnce) {
  // Starts 0.3 above the surface and falls 0.5 in the step, so it crosses in one update. Drag and
  // gravity act first, then the whole velocity is cut to 0.78 of its value.
  SharkController s = neutral_shark({200, -0.3});
  s.velocity = {5, -30};
  s.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_EQ(s.medium, "water");
  EXPECT_NEAR(s.velocity.x, 5 * std::exp(-0.035 * STEP) * 0.78, 1e-9);
  EXPECT_NEAR(s.velocity.y, (-30 - 11.5 * STEP) * 0.78, 1e-9);
  const Vec2 after = s.velocity;
  // A second cut would show up here as another factor of 0.78.
  s.update(STEP, {0, 0}, false, fixture_coast());
  // In water now: only the swimming response (20 per second without a target).
  EXPECT_NEAR(s.velocity.x, after.x * std::exp(-20 * STEP), 1e-9);
}

// Gravity is 11.5 in the air and 5 in space. The starting heights leave enough room that one
// second of falling does not change the medium.
TEST(SharkMotion, GravityInTheAirAndInSpace) {
  SharkController air = neutral_shark({200, 60});
  run(air, 1.0, {0, 0}, false);
  EXPECT_EQ(air.medium, "air");
  EXPECT_NEAR(air.velocity.y, -11.5, 1e-9);
  EXPECT_NEAR(air.air_time, 1.0, 1e-9);

  SharkController space = neutral_shark({200, 200});
  run(space, 1.0, {0, 0}, false);
  EXPECT_EQ(space.medium, "space");
  EXPECT_NEAR(space.velocity.y, -5.0, 1e-9);

  SharkController fall = neutral_shark({200, 100});
  fall.velocity = {0, -57};
  run(fall, 0.25, {0, 0}, false);
  // Without a limit the speed would be -57 - 11.5 * 0.25 = -59.875, so the fall is stopped at -58.
  EXPECT_DOUBLE_EQ(fall.velocity.y, -58);

  // Air control pushes along x up to the cruise speed.
  SharkController steer = neutral_shark({200, 80});
  run(steer, 1.0, {1, 0}, false);
  // A push of 4 per second squared against a drag of 0.035 gives about 3.93 after a second. The
  // tolerance covers the difference between whole steps and the exact curve.
  EXPECT_NEAR(steer.velocity.x, 4.0 * (1 - std::exp(-0.035)) / 0.035, 0.01);
}

TEST(SharkMotion, OnLandTheSharkFacesSidewaysWrigglesAndHops) {
  // Resting on the plateau (ground at y = 5).
  SharkController s = neutral_shark({520, 5.1 + 0.8 * 0.56});
  s.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_EQ(s.medium, "land");
  EXPECT_NEAR(s.position.y, 5.1 + 0.8 * 0.56, 1e-9);

  run(s, 1.0, {-1, 0}, false);
  EXPECT_EQ(s.medium, "land");
  EXPECT_EQ(s.forward, Vec2(-1, 0));
  EXPECT_DOUBLE_EQ(s.heading, engine::PI);
  EXPECT_NEAR(s.velocity.x, -2.4, 1e-9);
  run(s, 0.5, {-1, 0}, true);
  EXPECT_TRUE(s.boosting);
  EXPECT_NEAR(s.velocity.x, -2.4 * 1.45, 1e-9);
  // About 1.5 seconds have been spent on land by now, and stranding has been counting them.
  EXPECT_GT(s.stranding, 1.4);

  // Hop: boosting with upward input above 0.35 and 12 energy.
  const double energy = s.energy;
  s.update(STEP, {-0.6, 0.8}, true, fixture_coast());
  EXPECT_EQ(s.medium, "air");
  // The weaker sideways push lowers the wriggle speed of 3.48 by 0.2 before the hop uses it, so
  // the hop leaves at 6.5 + 0.45 * 3.28, about 7.98.
  EXPECT_NEAR(s.velocity.y, 6.5 + 0.45 * (2.4 * 1.45 - 12 * STEP), 1e-9);
  EXPECT_NEAR(s.energy, energy - 24 * STEP - 12, 1e-9);
  EXPECT_NEAR(s._land_hop_cooldown, 1.15, 1e-12);

  // No hop without the energy.
  SharkController tired = neutral_shark({520, 5.1 + 0.8 * 0.56});
  // One short of the 12 a hop costs. Boost itself still runs and drains, so being too tired to hop
  // does not save energy.
  tired.energy = 11;
  tired.update(STEP, {0, 1}, true, fixture_coast());
  EXPECT_EQ(tired.medium, "land");
  EXPECT_NEAR(tired.energy, 11 - 24 * STEP, 1e-9);
}

TEST(SharkMotion, HopHeightFollowsJumpAndWaitsForItsCooldown) {
  const Vec2 rest{520, 5.1 + 0.8 * 0.56};
  SharkController s = neutral_shark(rest);
  s.configure_loadout(loadout_with("jump_multiplier", 1.5));
  s.update(STEP, {0, 0}, false, fixture_coast());
  ASSERT_EQ(s.medium, "land");
  s.update(STEP, {0, 1}, true, fixture_coast());
  EXPECT_NEAR(s.velocity.y, 6.5 * 1.5, 1e-9);
  EXPECT_EQ(s.medium, "air");
  // Back on the ground at once: no second hop within 1.15 s.
  s.position = rest;
  s.velocity = {0, 0};
  s.update(STEP, {0, 1}, true, fixture_coast());
  EXPECT_EQ(s.medium, "land");
  EXPECT_EQ(s.velocity.y, 0);
  // Together with the step above this makes 70 steps, just past the 1.15 second cooldown. The
  // second hop is so recent that the shark must still be in the air at the end.
  run(s, 1.15, {0, 1}, true);
  EXPECT_EQ(s.medium, "air");
}

TEST(SharkMotion, BlockedMotionTakesTheSpeedReached) {
  // Swimming into the block at x = 700: the head circle stops at its grown edge.
  SharkController s = neutral_shark({660, -30});
  run(s, 6.0, {1, 0}, false);
  // The head is a circle of radius 0.6 scales whose centre lies 2.7 scales ahead of the position.
  // With a margin of 0.001 the shark stops at about 698.151.
  EXPECT_NEAR(s.position.x, 700.0 - 0.6 * 0.56 - 0.001 - 2.7 * 0.56, 1e-6);
  EXPECT_LT(s.velocity.x, 8.8 * 0.7);
  EXPECT_EQ(s.medium, "water");
  // A step that the block cuts short keeps only the speed actually reached.
  SharkController hit = neutral_shark({698.1, -30});
  hit.velocity = {8.8, 0};
  const Vec2 old = hit.position;
  hit.update(STEP, {1, 0}, false, fixture_coast());
  EXPECT_LT(hit.position.x - old.x, 8.8 * STEP - 0.08);
  // Velocity is taken from the distance really moved. Otherwise the shark would keep pushing at
  // full speed while standing still against the block.
  EXPECT_NEAR(hit.velocity.x, (hit.position.x - old.x) / STEP, 1e-9);
  EXPECT_NEAR(hit.velocity.y, 0.0, 1e-9);

  // Swimming into the steep ramp at x = 400: it cannot climb it.
  SharkController r = neutral_shark({360, -20});
  run(r, 8.0, {1, 0}, false);
  // The ramp rises 65 over 40, so at y = -20 its face is at about x = 424.6. The shark has to come
  // close to that point without passing it or leaving the water.
  EXPECT_LT(r.position.x, 400.0 + (-20 + 60) / 65.0 * 40.0);
  EXPECT_GT(r.position.x, 415.0);
  EXPECT_EQ(r.medium, "water");
}

// Death ends steering, hunger and survival time, yet hurt_time still runs down. Velocity falls by
// a fixed 20 per second, from 10 to 8 in a tenth of a second, which lets it reach exactly zero
// later on.
TEST(SharkMotion, DeadSharkDriftsToAStopWithoutMoving) {
  SharkController s = neutral_shark();
  s.health = 0;
  s.velocity = {10, 0};
  s.hurt_time = 1;
  s.point_at({260, -30});
  s.update(0.1, {1, 0}, true, fixture_coast());
  EXPECT_EQ(s.position, Vec2(200, -30));
  EXPECT_NEAR(s.velocity.x, 8.0, 1e-12);
  EXPECT_NEAR(s.hurt_time, 0.9, 1e-12);
  EXPECT_FALSE(s.has_target);
  EXPECT_FALSE(s.boosting);
  EXPECT_EQ(s.hunger, 100);
  EXPECT_EQ(s.survival_time, 0);
  run(s, 1.0, {1, 0}, true);
  EXPECT_EQ(s.velocity, Vec2(0, 0));
}

// Fields are moved away from their starting values first, so that a reset which skipped one would
// be noticed.
TEST(SharkMotion, ResetClearsMotionButKeepsMetersAndLoadout) {
  SharkController s = neutral_shark();
  s.configure_loadout(loadout_with("speed_multiplier", 1.5));
  run(s, 2.0, {0.7, 0.7}, true);
  s.health = 40;
  s.energy = 30;
  s.growth = 77;
  s.hunger = 20;
  s.starving = true;
  s.last_damage = "predator";
  s.frenzy_time = 3;
  s.medium = "air";
  const double swum = s.distance_swum;
  s.reset({500, -20});
  EXPECT_EQ(s.position, Vec2(500, -20));
  EXPECT_EQ(s.target, Vec2(500, -20));
  EXPECT_FALSE(s.has_target);
  EXPECT_EQ(s.velocity, Vec2(0, 0));
  EXPECT_EQ(s.heading, 0);
  EXPECT_EQ(s.turn_rate, 0);
  EXPECT_EQ(s.forward, Vec2(1, 0));
  // Hunger goes back to full, unlike health, energy and growth, which are carried over with the
  // distance swum and the loadout.
  EXPECT_EQ(s.hunger, 100);
  EXPECT_FALSE(s.starving);
  EXPECT_EQ(s.last_damage, "");
  EXPECT_EQ(s.medium, "water");
  EXPECT_EQ(s.frenzy_time, 0);
  EXPECT_EQ(s.survival_time, 0);
  EXPECT_FALSE(s._direction_active);
  EXPECT_EQ(s.health, 40);
  EXPECT_EQ(s.energy, 30);
  EXPECT_EQ(s.growth, 77);
  EXPECT_EQ(s.distance_swum, swum);
  EXPECT_DOUBLE_EQ(s._stat("speed_multiplier"), 1.5);
}

TEST(SharkMotion, SwimsTheShippedCoast) {
  const std::string path = tavrik::CoastData::default_path();
  // The shipped coast is a data file that may be missing where the tests run, so its absence skips
  // the test instead of failing it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no shipped coast at " << path;
  const tavrik::CoastData coast;
  ASSERT_EQ(coast.load_error, "");
  SharkController s;
  s.configure_loadout(tavrik::VoyageContent::crew_loadout());
  s.reset(SharkController::START_POSITION);
  EXPECT_TRUE(coast.in_water(s.position));
  // Ten seconds of swimming with a slight up and down sway, switching boost on and off every
  // second so both speeds are used on real terrain.
  for (int i = 0; i < 600; ++i) s.update(STEP, {1, 0.05 * std::sin(i * 0.05)}, i % 120 < 60, coast);
  EXPECT_TRUE(s.position.is_finite());
  EXPECT_GT(s.position.x, 60);
  EXPECT_GT(s.distance_swum, 40);
  EXPECT_GT(s.health, 99);
  // Left alone it stays where it stopped, still in the water.
  for (int i = 0; i < 300; ++i) s.update(STEP, {0, 0}, false, coast);
  const Vec2 rest = s.position;
  // After five idle seconds one more step must leave the position exactly equal, which rules out
  // slow creeping at rest.
  s.update(STEP, {0, 0}, false, coast);
  EXPECT_EQ(s.position, rest);
}
