/*
 * Drives the combat rules directly on three shark bodies, with no hunt or relay around them. The
 * coast data loads once for the suite, while combat state and bodies are rebuilt before each test.
 * A typical test clears the protections, bites with shark 3, lets time pass and collects deaths,
 * then reads the returned events and the member counters. Combat time moves only through tick, so
 * windows and cooldowns can be probed on either side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/hunt/CrewCombat.h"
#include "game/model/CoastData.h"
#include "game/model/SharkController.h"
#include "game/model/VoyageContent.h"
#include "tests/support/CrewText.h"

namespace tavrik {
namespace {

using engine::Json;
using engine::Vec2;
using tavrik::testing::text_of;

class CrewCombatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world_ = new CoastData(CoastData::from_path(CoastData::default_path())); }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  // KillCreditWindowAndPairCooldown also calls this by hand to start over mid-test, so it must
  // carry nothing over from earlier bites, deaths or timers.
  void SetUp() override {
    ASSERT_TRUE(world_->load_error.empty()) << world_->load_error;
    combat_.configure(*world_, "pvp");
    for (int i = 0; i < 3; ++i) {
      bodies_[i] = SharkController{};
      bodies_[i].configure_loadout(VoyageContent::crew_loadout());
      bodies_[i].reset(Vec2{60.0 + 12.0 * i, -12.0});
    }
    sharks_ = {CrewShark{"3", &bodies_[0]}, CrewShark{"4", &bodies_[1]}, CrewShark{"5", &bodies_[2]}};
    // Members come into being with the first tick, which also takes its 0.01 s off their
    // protection.
    combat_.tick(0.01, sharks_);
  }

  // Protection gone, then shark 4 placed right in front of shark 3's mouth.
  void face_off() {
    // Two separate guards refuse a bite: the protection kept in the combat state and the hurt
    // timer kept on the body. Clearing just one would still leave the bite refused.
    for (auto& [id, st] : combat_.members) st.protection = 0.0;
    for (SharkController& b : bodies_) b.hurt_time = 0.0;
    bodies_[1].position = bodies_[0].mouth_position() + Vec2{0.3, 0.0};
  }

  std::vector<Json> bite_by_3() {
    const Vec2 mouth = bodies_[0].mouth_position();
    return combat_.bite("3", sharks_, mouth, bodies_[0].bite_radius(), mouth);
  }

  // Ticks in steps of at most 0.25 s, so 0.6 runs as 0.25, 0.25 and 0.1. The 1e-9 bound keeps a
  // rounding remainder from adding a tiny extra step. Events that tick returns here, such as
  // respawns, are dropped.
  void advance(double seconds) {
    while (seconds > 1e-9) {
      const double dt = std::min(0.25, seconds);
      combat_.tick(dt, sharks_);
      seconds -= dt;
    }
  }

  static CoastData* world_;
  CrewCombat combat_;
  SharkController bodies_[3];
  std::vector<CrewShark> sharks_;
};

CoastData* CrewCombatTest::world_ = nullptr;

TEST_F(CrewCombatTest, MembersStartProtectedAndPveNeverBites) {
  EXPECT_DOUBLE_EQ(combat_.state_for("3").protection, CrewCombat::PROTECTION_SECONDS - 0.01);
  // Within reach on purpose, so that the empty result comes from protection and not from distance.
  bodies_[1].position = bodies_[0].mouth_position() + Vec2{0.3, 0.0};
  EXPECT_TRUE(bite_by_3().empty()) << "protected sharks neither bite nor are bitten";
  EXPECT_GT(bodies_[1].hurt_time, 3.9) << "protection holds the hurt timer";

  CrewCombat pve;
  pve.configure(*world_, "pve");
  pve.tick(5.0, sharks_);
  // After these 5 s of quarter steps the start protection has run out, so the refusal below is due
  // to the mode alone.
  for (int i = 0; i < 20; ++i) pve.tick(0.25, sharks_);
  const Vec2 mouth = bodies_[0].mouth_position();
  EXPECT_FALSE(pve.can_bite("3", sharks_, mouth, bodies_[0].bite_radius(), mouth));
  bodies_[1].health = 0.0;
  const auto deaths = pve.resolve_deaths(sharks_);
  ASSERT_EQ(deaths.size(), 1u);
  EXPECT_EQ(deaths[0]["other"], "");
  EXPECT_EQ(pve.state_for("4").deaths, 1);
}

TEST_F(CrewCombatTest, BiteDamageFollowsGrowthAndCostsTheCooldown) {
  face_off();
  ASSERT_TRUE(combat_.can_bite("3", sharks_, bodies_[0].mouth_position(), bodies_[0].bite_radius()));
  // The expected damage is a base of 24 times the victim's own stat, so the multiplier is read
  // from shark 4 and not from the biter.
  const double multiplier = bodies_[1]._stat("damage_multiplier");
  auto events = bite_by_3();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "bite");
  EXPECT_EQ(events[0]["other"], "4");
  EXPECT_NEAR(events[0]["damage"].get<double>(), 24.0 * multiplier, 1e-9);
  EXPECT_EQ(bodies_[1].last_damage, "Another shark");

  // Within the cooldown nothing; after it the victim's hurt timer still refuses
  // the hit, yet the attempt spends the cooldown again.
  EXPECT_TRUE(bite_by_3().empty());
  advance(0.6);
  bodies_[1].hurt_time = 1.0;
  EXPECT_TRUE(bite_by_3().empty());
  // A refused attempt moves the next allowed bite to 0.6 s after the present clock, which is why
  // another 0.6 s must pass before the boosted bite.
  EXPECT_NEAR(*combat_._next_bite.find("3"), combat_.clock + 0.6, 1e-9);

  advance(0.6);
  bodies_[1].hurt_time = 0.0;
  bodies_[1].health = 100.0;
  bodies_[0].boosting = true;
  events = bite_by_3();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NEAR(events[0]["damage"].get<double>(), 31.0 * multiplier, 1e-9) << "boosting adds 7";
}

TEST_F(CrewCombatTest, KillCreditWindowAndPairCooldown) {
  struct Case {
    double after_bite;
    bool credited;
  };
  // One case on each side of the 8 s credit window: a death 7.9 s after the bite names shark 3,
  // one at 8.1 s names nobody.
  for (const Case c : {Case{7.9, true}, Case{8.1, false}}) {
    SetUp();
    face_off();
    ASSERT_EQ(bite_by_3().size(), 1u);
    advance(c.after_bite);
    bodies_[1].health = 0.0;  // hunger, fish or anything else finishes it
    const auto deaths = combat_.resolve_deaths(sharks_);
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0]["other"], c.credited ? "3" : "") << c.after_bite;
    EXPECT_EQ(combat_.state_for("3").kills, c.credited ? 1 : 0);
    EXPECT_EQ(combat_.state_for("4").deaths, 1);
  }

  // The same pair again within 30 s: the death counts, the kill does not.
  advance(3.0);  // respawn
  EXPECT_GT(bodies_[1].health, 0.0);
  SetUp();
  face_off();
  bite_by_3();
  bodies_[1].health = 0.0;
  combat_.resolve_deaths(sharks_);
  ASSERT_EQ(combat_.state_for("3").kills, 1);
  advance(3.0);
  // The respawn moved shark 4 to the start line and protected it again, so the pair has to be set
  // up anew.
  face_off();
  bite_by_3();
  bodies_[1].health = 0.0;
  const auto again = combat_.resolve_deaths(sharks_);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0]["other"], "");
  EXPECT_EQ(combat_.state_for("3").kills, 1);
  EXPECT_EQ(combat_.state_for("4").deaths, 2);
}

TEST_F(CrewCombatTest, RespawnKeepsMostGrowthOnTheStartLine) {
  bodies_[1].growth = 1000.0;
  bodies_[1].distance_swum = 77.0;
  bodies_[1].hunger = 5.0;
  bodies_[1].health = 0.0;
  ASSERT_EQ(combat_.resolve_deaths(sharks_).size(), 1u);
  EXPECT_FALSE(combat_.available("4"));
  EXPECT_TRUE(combat_.resolve_deaths(sharks_).empty()) << "a dead shark dies once";
  std::vector<Json> respawns;
  // Twelve quarter steps are exactly the 3 s wait. The loop ends at the first respawn event, and
  // the clock check below shows that it took all twelve.
  for (int i = 0; i < 12 && respawns.empty(); ++i) respawns = combat_.tick(0.25, sharks_);
  ASSERT_EQ(respawns.size(), 1u);
  EXPECT_EQ(respawns[0]["kind"], "respawn");
  EXPECT_NEAR(combat_.clock, 0.01 + 3.0, 1e-9);
  // Growth of 1000 comes back as 850, a loss of 15 percent, while the distance swum is kept whole
  // and health and hunger are refilled.
  EXPECT_DOUBLE_EQ(bodies_[1].growth, 850.0);
  EXPECT_DOUBLE_EQ(bodies_[1].distance_swum, 77.0);
  EXPECT_DOUBLE_EQ(bodies_[1].health, 100.0);
  EXPECT_DOUBLE_EQ(bodies_[1].hunger, 100.0);
  EXPECT_DOUBLE_EQ(combat_.state_for("4").protection, CrewCombat::PROTECTION_SECONDS);
  const double x = bodies_[1].position.x;
  EXPECT_TRUE(x == 24.0 || x == 28.0 || x == 32.0 || x == 36.0) << x;
  EXPECT_EQ(CrewCombat::spawn_slot("4"), CrewCombat::spawn_slot(std::string("4")));
}

TEST_F(CrewCombatTest, ReplicaTakesOnlyNewWellFormedEventsAndHoldsMembers) {
  face_off();
  bite_by_3();
  combat_.effect({50.0, -10.0}, {1.0, 0.0}, 9.0);
  CrewCombat replica;
  replica.configure(*world_, "pvp");
  EXPECT_TRUE(replica.apply_snapshot(combat_.snapshot()).empty()) << "history is not replayed";
  EXPECT_TRUE(replica.read_only);
  EXPECT_TRUE(replica.effect({0, 0}, {0, 0}, 1.0).empty());

  // A hostile block: 300 events, unknown kinds, bad points, out-of-range members.
  Json hostile = combat_.snapshot();
  const int64_t base = combat_.serial;
  Json ring = Json::array();
  // Ids run from base + 1 to base + 300. Multiples of 3 carry an unknown kind and multiples of 5 a
  // one-number point, so of the last 32 ids, 269 to 300 past base, 17 are well formed.
  for (int i = 1; i <= 300; ++i) {
    Json e = {{"id", double(base + i)},
              {"kind", i % 3 == 0 ? "party" : "death"},
              {"owner", "4"},
              {"other", ""},
              {"at", i % 5 == 0 ? Json::array({1.0}) : Json::array({10.0, -5.0})},
              {"damage", 1e300}};
    ring.push_back(e);
  }
  hostile["events"] = ring;
  hostile["serial"] = double(base + 300);
  hostile["members"]["4"]["respawn"] = 1e12;
  hostile["members"]["4"]["kills"] = -7.0;
  hostile["members"]["stranger"] = {{"kills", 1}};
  for (int i = 0; i < 20; ++i) hostile["members"][std::to_string(100 + i)] = {{"kills", 1}};
  const auto events = replica.apply_snapshot(hostile, [](std::string_view id) { return id == "3" || id == "4"; });
  EXPECT_LE(events.size(), CrewCombat::MAX_EVENTS);
  EXPECT_FALSE(events.empty());
  for (const Json& e : events) {
    EXPECT_EQ(e["kind"], "death");
    EXPECT_LE(e["damage"].get<double>(), 100.0);
    EXPECT_GT(e["id"].get<int64_t>(), base + 300 - 32);
  }
  // Shark 5 is in the snapshot as well, but the roster filter admits just 3 and 4.
  EXPECT_EQ(replica.members.size(), 2u);
  EXPECT_DOUBLE_EQ(replica.state_for("4").respawn, CrewCombat::RESPAWN_SECONDS);
  EXPECT_EQ(replica.state_for("4").kills, 0);
  EXPECT_TRUE(replica.apply_snapshot(hostile).empty()) << "events are handed out once";
  Json older = hostile;
  // A serial behind the one already reached must not wind the replica back, or old events could be
  // handed out again.
  older["serial"] = 1.0;
  EXPECT_TRUE(replica.apply_snapshot(older).empty());
  EXPECT_EQ(replica.serial, base + 300);
}

TEST_F(CrewCombatTest, WrittenSnapshotIsTheTreeTextByteForByte) {
  // The capture writes the combat block straight into its text; the tree of
  // snapshot() is what other readers get. With every kind of event in the
  // ring, a dead shark and a non-finite effect, they must not differ by a byte.
  face_off();
  ASSERT_EQ(bite_by_3().size(), 1u);
  bodies_[1].health = 0.0;
  ASSERT_EQ(combat_.resolve_deaths(sharks_).size(), 1u);
  const std::string dead = combat_.members.find("4") ? "4" : "";
  advance(1.0);
  bodies_[2].health = 0.0;
  combat_.resolve_deaths(sharks_);  // shark 5 stays dead while 4 respawns
  // By now 3.5 s have passed since shark 4 died and 2.5 s since shark 5 did, so with a 3 s wait
  // only shark 4 is back.
  advance(2.5);
  combat_.effect({5.0, -4.0}, {std::nan(""), 0.25}, 0.8);
  combat_.effect({1.0e300, -0.00001}, {1.0, 0.0}, std::nan(""));
  std::string kinds;
  for (const CrewCombatEvent& e : combat_.events) kinds += e.kind + " ";
  EXPECT_EQ(kinds, "bite death death respawn blood blood ");

  const std::string direct = text_of([&](crew::JsonText& out) { combat_.write_snapshot(out); });
  EXPECT_EQ(direct, text_of([&](crew::JsonText& out) { out.value(combat_.snapshot()); }));
  EXPECT_NE(direct.find(R"("kind":"blood","owner":"","other":"","at":[5,-4],"damage":0,"direction":[0,0.25])"),
            std::string::npos)
      << direct;
  EXPECT_EQ(dead, "4");
}

}  // namespace
}  // namespace tavrik
