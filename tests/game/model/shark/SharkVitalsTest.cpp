/*
 * Checks how the shark's hunger, health, meals, bites and saved motion respond to time and events.
 * Tests start from neutral_shark, set the fields they need, run one rule directly or a whole
 * update, and read the fields back. The rules meet in shared state: losses name their cause in
 * last_damage, while hits and dryness fill combat_time, which keeps eat from healing. A running
 * frenzy_time stops hunger, softens hits and shortens the bite interval. That interval runs down
 * in update, so time must be stepped between two bites.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SharkFixture.h"

using engine::Json;
using engine::Vec2;
using shark_test::fixture_coast;
using shark_test::neutral_shark;
using shark_test::STEP;
using tavrik::SharkController;

namespace {

// Seconds of survival steps until hunger reaches 0.
double time_to_empty(bool boosting) {
  SharkController s = neutral_shark();
  s.boosting = boosting;
  double t = 0;
  // The 1000 s limit ends the loop even if hunger never falls, so a broken drain gives a failed
  // expectation and not a hang.
  while (s.hunger > 0 && t < 1000) {
    s._update_survival(0.01);
    t += 0.01;
  }
  return t;
}

}  // namespace

TEST(SharkVitals, HungerEmptiesInAboutAHundredAndTenSeconds) {
  EXPECT_NEAR(time_to_empty(false), 109.7, 0.2);
  // 109.7 / 97.0 is about 1.13, so boosting empties hunger roughly 13 % faster.
  EXPECT_NEAR(time_to_empty(true), 97.0, 0.5);
}

TEST(SharkVitals, HungerStingAndStarvationWriteTheirCauses) {
  SharkController low = neutral_shark();
  low.hunger = 14.9 + 0.82 * 0.5;  // lands at 14.9 after the half second
  low._update_survival(0.5);
  EXPECT_FALSE(low.starving);
  // Low hunger already hurts before it reaches 0: at 14.9 the loss is 0.18 per second, and 0.18 *
  // 0.5 = 0.09. It has its own cause, and starving stays false.
  EXPECT_NEAR(low.health, 100 - 0.09, 1e-9);
  EXPECT_EQ(low.last_damage, "hunger");

  SharkController starving = neutral_shark();
  starving.hunger = 0;
  // At 600 s survived the starvation loss is 4.2 per second, so the half second takes 2.1 and
  // leaves 97.9.
  starving.survival_time = 600;
  starving._update_survival(0.5);
  EXPECT_TRUE(starving.starving);
  EXPECT_NEAR(starving.health, 100 - 4.2 * 0.5, 1e-9);
  EXPECT_EQ(starving.last_damage, "starvation");

  SharkController fed = neutral_shark();
  fed._update_survival(1.0);
  EXPECT_EQ(fed.health, 100);
  EXPECT_EQ(fed.last_damage, "");
}

TEST(SharkVitals, FeastModeStopsHungerAndStarving) {
  SharkController s = neutral_shark();
  // Hunger 0 would normally cost health. The 5 s of frenzy_time outlast the 1 s step, so the whole
  // step is covered.
  s.hunger = 0;
  s.starving = true;
  s.frenzy_time = 5;
  s._update_survival(1.0);
  EXPECT_EQ(s.hunger, 0);
  // The flag is cleared even though hunger is still 0, so it follows the current step and not
  // hunger alone.
  EXPECT_FALSE(s.starving);
  EXPECT_EQ(s.health, 100);
  EXPECT_EQ(s.survival_time, 1.0);
}

TEST(SharkVitals, DryRules) {
  struct Case {
    const char* medium;
    double stranding;
    double air_time;
    double loss_per_second;
    const char* cause;
  };
  // The two stranded rates fit 5 + 0.18 for each second past 4 s: 5.0 s gives 5.18. At 26.3 s that
  // line would give 9.014, but the loss stops at 9.0. The air rows place the start of drying after
  // 23.9 s and no later than 25 s.
  const Case cases[] = {
      {"land", 5.0, 5.0, 5.18, "Stranded ashore"},       {"land", 26.3, 26.3, 9.0, "Stranded ashore"},
      {"land", 3.9, 30.0, 2.0, "Too long out of water"},  // stranding rule not yet, drying rule instead
      {"air", 10.0, 25.0, 2.0, "Too long out of water"}, {"air", 0.0, 23.9, 0.0, ""},
  };
  for (const Case& c : cases) {
    SharkController s = neutral_shark();
    s.medium = c.medium;
    s.stranding = c.stranding;
    s.air_time = c.air_time;
    s._dry_survival(0.5);
    EXPECT_NEAR(s.health, 100 - c.loss_per_second * 0.5, 1e-9) << c.medium << " " << c.stranding;
    EXPECT_EQ(s.last_damage, c.cause);
    // A loss marks the shark as in combat for 2 s, which also delays healing; a row without loss
    // must leave the timer at 0.
    EXPECT_EQ(s.combat_time, c.loss_per_second > 0 ? 2.0 : 0.0);
  }
}

TEST(SharkVitals, LongFlightKeepsMealsFromHealing) {
  SharkController s = neutral_shark({200, 60});
  // 25 s is already past the drying limit, so a single step in the air is enough to cause a loss.
  s.air_time = 25;
  s.velocity = {0, 11.5};  // hangs near its peak for a second
  s.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_EQ(s.medium, "air");
  EXPECT_EQ(s.last_damage, "Too long out of water");
  EXPECT_GE(s.combat_time, 2.0);
  // Health is below 100 here, so there is room to heal and an unchanged value after the meal shows
  // that combat_time blocked it.
  const double before = s.health;
  s.eat(10);
  EXPECT_EQ(s.health, before);
}

TEST(SharkVitals, StrandedOnThePlateauLosesHealth) {
  SharkController s = neutral_shark({520, 5.1 + 0.8 * 0.56});
  for (int i = 0; i < 300; ++i) s.update(STEP, {0, 0}, false, fixture_coast());
  EXPECT_EQ(s.medium, "land");
  // Stranding equals the full 300 steps, so the shark counted as ashore from the first step to the
  // last.
  EXPECT_NEAR(s.stranding, 5.0, 1e-6);
  EXPECT_EQ(s.last_damage, "Stranded ashore");
  // About one second past the 4 s grace at a little over 5 per second.
  EXPECT_NEAR(s.health, 100 - 5.09, 0.15);
}

TEST(SharkVitals, DamageWindowAndFeastResistance) {
  SharkController s = neutral_shark();
  EXPECT_TRUE(s.damage(30));
  EXPECT_DOUBLE_EQ(s.health, 70);
  // An accepted hit opens a 1.35 s window in which further hits are refused; the second call below
  // returns false and takes nothing.
  EXPECT_EQ(s.hurt_time, 1.35);
  EXPECT_EQ(s.combat_time, 8);
  EXPECT_EQ(s.last_damage, "predator");
  EXPECT_FALSE(s.damage(30));
  EXPECT_DOUBLE_EQ(s.health, 70);

  struct Case {
    bool heavy;
    double cost;
  };
  // frenzy_time scales a normal hit by 0.35 (30 becomes 10.5) and a heavy one by 0.7 (30 becomes
  // 21). Each case needs a new shark, because the hurt window would refuse a second hit.
  for (const Case c : {Case{false, 10.5}, Case{true, 21.0}}) {
    SharkController f = neutral_shark();
    f.frenzy_time = 4;
    EXPECT_TRUE(f.damage(30, c.heavy));
    EXPECT_NEAR(f.health, 100 - c.cost, 1e-9);
  }

  Json tough = Json::object();
  tough["damage_multiplier"] = 0.5;
  SharkController t = neutral_shark();
  t.configure_loadout(tough);
  t.damage(30);
  EXPECT_DOUBLE_EQ(t.health, 85);

  // Zero, negative, infinite and NaN amounts are refused before any field changes; otherwise a NaN
  // could spread into health.
  for (double bad : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    SharkController b = neutral_shark();
    EXPECT_FALSE(b.damage(bad));
    EXPECT_EQ(b.health, 100);
    EXPECT_EQ(b.hurt_time, 0);
    EXPECT_EQ(b.last_damage, "");
  }
  SharkController dead = neutral_shark();
  dead.health = 0;
  EXPECT_FALSE(dead.damage(5));
  SharkController overkill = neutral_shark();
  // A hit larger than the remaining health is still accepted, and health stops at 0 instead of
  // going to -400.
  EXPECT_TRUE(overkill.damage(500));
  EXPECT_EQ(overkill.health, 0);
}

TEST(SharkVitals, MealGainsAndHealingCooldown) {
  SharkController s = neutral_shark();
  s.health = 50;
  s.hunger = 40;
  s.energy = 50;
  s.starving = true;
  // A meal of 10 adds 10 growth, 11.2 hunger, 1.45 health and 4 energy, and it ends starving.
  s.eat(10);
  EXPECT_NEAR(s.growth, 10, 1e-12);
  EXPECT_NEAR(s.hunger, 51.2, 1e-12);
  EXPECT_NEAR(s.health, 51.45, 1e-12);
  EXPECT_NEAR(s.energy, 54, 1e-12);
  EXPECT_FALSE(s.starving);
  EXPECT_EQ(s._heal_cooldown, 2.0);
  s.eat(10);
  EXPECT_NEAR(s.health, 51.45, 1e-12);  // within the 2 s cooldown
  EXPECT_NEAR(s.growth, 20, 1e-12);

  SharkController big = neutral_shark();
  big.health = 50;
  big.eat(100);
  EXPECT_NEAR(big.health, 54, 1e-12);  // the heal is capped at 4
  EXPECT_EQ(big.hunger, 100);

  SharkController fighting = neutral_shark();
  fighting.health = 50;
  // Even 0.1 s of remaining combat time blocks the heal completely; it isn't scaled down.
  fighting.combat_time = 0.1;
  fighting.eat(10);
  EXPECT_EQ(fighting.health, 50);

  // The growth multiplier of a built loadout (0.7) applies.
  Json l = Json::object();
  l["growth_multiplier"] = 0.7;
  l["food_multiplier"] = 1.2;
  SharkController m = neutral_shark();
  m.configure_loadout(l);
  m.hunger = 10;
  m.eat(10);
  EXPECT_NEAR(m.growth, 7, 1e-12);
  // The food multiplier acts on the hunger gain, not on the total: 11.2 * 1.2 = 13.44, so hunger
  // goes from 10 to 23.44.
  EXPECT_NEAR(m.hunger, 10 + 11.2 * 1.2, 1e-12);

  for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SharkController b = neutral_shark();
    b.hunger = 50;
    b.eat(bad);
    EXPECT_EQ(b.hunger, 50);
    EXPECT_EQ(b.growth, 0);
  }
}

TEST(SharkVitals, MealNeverRevivesADeadShark) {
  SharkController s = neutral_shark();
  // Health 0 alone has to block the heal, since this shark has had no fight and no earlier meal.
  s.health = 0;
  s.eat(10);
  EXPECT_EQ(s.health, 0);
}

TEST(SharkVitals, BiteInterval) {
  SharkController s = neutral_shark();
  EXPECT_TRUE(s.start_bite());
  EXPECT_FALSE(s.start_bite());
  EXPECT_NEAR(s.bite_time, 0.27, 1e-12);
  // 0.27 - 0.25 leaves 0.02 s, so the bite is still refused. The next 0.021 s takes the total to
  // 0.271 and frees it.
  s.update(0.25, {0, 0}, false, fixture_coast());
  EXPECT_FALSE(s.start_bite());
  s.update(0.021, {0, 0}, false, fixture_coast());
  EXPECT_TRUE(s.start_bite());

  SharkController feast = neutral_shark();
  feast.frenzy_time = 8;
  EXPECT_TRUE(feast.start_bite());
  // frenzy_time shortens the interval to 0.65 of normal: 0.27 * 0.65 = 0.1755.
  EXPECT_NEAR(feast.bite_time, 0.1755, 1e-12);

  SharkController dead = neutral_shark();
  dead.health = 0;
  EXPECT_FALSE(dead.start_bite());
}

TEST(SharkVitals, MotionSnapshotRoundTrips) {
  SharkController s = neutral_shark();
  s.velocity = {3.5, -2};
  s.medium = "air";
  s.air_time = 4;
  s.stranding = 1;
  s.vertical_peak = 12;
  s.combat_time = 3;
  s.launch_cooldown = 6;
  s._heal_cooldown = 1;
  s._land_hop_cooldown = 0.5;
  s._launch_time = 0.2;
  s.hurt_time = 1;
  s.bite_time = 0.1;
  const Json snap = s.motion_snapshot();
  // The text fixes key names and order. Fields with a leading underscore are stored without it,
  // and health, hunger and energy aren't part of this record.
  EXPECT_EQ(engine::dump_json(snap),
            R"({"velocity":[3.5,-2.0],"medium":"air","air_time":4.0,"stranding":1.0,"vertical_peak":12.0,)"
            R"("combat_time":3.0,"launch_cooldown":6.0,"heal_cooldown":1.0,"land_hop_cooldown":0.5,)"
            R"("launch_time":0.2,"hurt_time":1.0,"bite_time":0.1})");
  SharkController copy = neutral_shark();
  // Going through text and back also shows that no number loses precision when a snapshot is
  // stored.
  copy.restore_motion(engine::parse_json(engine::dump_json(snap)).value());
  EXPECT_EQ(copy.motion_snapshot(), snap);
}

TEST(SharkVitals, RestoreMotionClampsAndDefaults) {
  SharkController s = neutral_shark();
  s.restore_motion(engine::parse_json(
                       R"({"velocity":[200,"fast"],"medium":"lava","hurt_time":5,"air_time":-3,
                           "bite_time":1.0,"launch_time":2,"combat_time":9.0,"vertical_peak":5000,
                           "land_hop_cooldown":"x","heal_cooldown":null,"launch_cooldown":7.5,
                           "stranding":1e9})")
                       .value());
  // Entries are handled one by one: 200 is held at 150, while the text entry becomes 0 without
  // discarding its neighbour.
  EXPECT_EQ(s.velocity, Vec2(150, 0));
  EXPECT_EQ(s.medium, "water");
  EXPECT_EQ(s.hurt_time, 1.35);
  EXPECT_EQ(s.air_time, 0);
  // A bite time above the usual 0.27 s interval is kept, so its upper limit is at least 1.0.
  EXPECT_EQ(s.bite_time, 1.0);
  EXPECT_EQ(s._launch_time, 0.35);
  EXPECT_EQ(s.combat_time, 8);
  EXPECT_EQ(s.vertical_peak, 1000);
  EXPECT_EQ(s._land_hop_cooldown, 0);
  EXPECT_EQ(s._heal_cooldown, 0);
  EXPECT_EQ(s.launch_cooldown, 7.5);
  EXPECT_EQ(s.stranding, 100000);

  // Velocity must be exactly two entries; an empty record gives all defaults.
  SharkController t = neutral_shark();
  // Non-default values are set first, so the checks show that restoring overwrites old state and
  // doesn't merely leave it alone.
  t.velocity = {1, 1};
  t.medium = "land";
  t.hurt_time = 1;
  t.restore_motion(engine::parse_json(R"({"velocity":[1,2,3],"medium":"space"})").value());
  EXPECT_EQ(t.velocity, Vec2(0, 0));
  EXPECT_EQ(t.medium, "space");
  EXPECT_EQ(t.hurt_time, 0);
  t.restore_motion(Json::object());
  EXPECT_EQ(t.medium, "water");
  // A record that isn't an object is treated like an empty one.
  t.restore_motion(Json::array({1, 2}));
  EXPECT_EQ(t.medium, "water");
  const Json zeros = t.motion_snapshot();
  for (const auto& [key, value] : zeros.items())
    if (key != "velocity" && key != "medium") {
      EXPECT_EQ(value, 0.0) << key;
    }
}
