/*
 * Checks what passes between a hosting WildLife and a replica fed by its snapshots. A snapshot of
 * wild_ goes through text into apply_snapshot, which makes the receiver read_only until initialize
 * is called again. One test proves that the round trip loses nothing and that a replica neither
 * steps nor bites. The other two hand over damaged rows or state of the wrong type, and expect
 * unusable rows to vanish while bad values in a usable row are clamped or replaced.
 */
#include <gtest/gtest.h>

#include <string>

#include "WildFixture.h"

namespace tavrik::wildtest {
namespace {

using engine::Json;
using engine::Vec2;

// Rows start from a real serialized actor, so each is valid until a test spoils it, and a
// rejection can be traced to the edited field.
Json actor_row(const std::string& id, const std::string& kind) {
  Json row = WildLife::make_actor(id, kind, {300, -10}, 1.0, 0.3).to_json();
  return row;
}

class WildSnapshot : public WildFixture {};

TEST_F(WildSnapshot, RoundTripMakesAReadOnlyReplica) {
  SharkController shark;
  shark.position = {300, -10};
  // Thirty steps of 1/60 make half a second, enough to populate the coast; without actors the row
  // checks below would have nothing to read.
  for (int i = 0; i < 30; ++i) wild_.update(1.0 / 60.0, {{"solo", &shark}});
  WildlifeShot& shot = wild_.projectiles.emplace_back();
  shot.id = 9;
  shot.kind = AttackKind::Harpoon;
  shot.pos = {310, 0};
  shot.velocity = {24, 0};
  shot.radius = 0.32;
  shot.damage = 29;
  shot.cause = "Harpoon trawler";
  shot.source = "surface:5:0:1";
  // seen is filled on purpose, so that its absence from the row shows that it is held back.
  shot.seen.set("solo", 1.0);
  const Json snap = wild_.snapshot();
  ASSERT_FALSE(snap["actors"].empty());
  EXPECT_FALSE(snap["actors"][0].contains("seen"));
  EXPECT_FALSE(snap["actors"][0].contains("struck"));
  EXPECT_TRUE(snap["actors"][0]["pos"].is_array());
  EXPECT_FALSE(snap["projectiles"][0].contains("seen"));

  WildLife replica;
  replica.initialize(fixture_coast());
  // Through text, as after a trip through the room.
  replica.apply_snapshot(*engine::parse_json(engine::dump_json(snap)));
  EXPECT_TRUE(replica.read_only);
  EXPECT_EQ(replica.snapshot(), snap);

  // A replica steps nothing and bites nothing.
  const Json before = replica.snapshot();
  EXPECT_TRUE(replica.update(0.1, {{"solo", &shark}}).empty());
  // With a huge growth and a bite centred on an actor, size and distance are ruled out as reasons
  // for the refusals below.
  shark.growth = 10000;
  const Vec2 at = replica.actors[0].pos;
  EXPECT_FALSE(replica.can_bite(at, 3.0, 10000));
  EXPECT_TRUE(replica.bite(at, 3.0, &shark, "solo").empty());
  EXPECT_EQ(replica.snapshot(), before);

  // initialize makes it a host again.
  replica.initialize(fixture_coast());
  EXPECT_FALSE(replica.read_only);
  EXPECT_TRUE(replica.actors.empty());
}

TEST_F(WildSnapshot, ReceivedRowsAreCheckedAndClamped) {
  Json actors = Json::array();
  // 81 gulls are one more than a receiver reads, so a80 must be missing afterwards although its
  // row is valid.
  for (int i = 0; i < 81; ++i) actors.push_back(actor_row("a" + std::to_string(i), "gull"));
  actors[0] = actor_row("swim", "swimmer");
  actors[0]["health"] = 500;
  actors[0]["telegraph"] = 3;
  actors[0]["heading"] = "north";
  actors[0]["radius"] = 40;
  actors[0]["max_health"] = 900;
  actors[0]["hostile"] = true;
  actors[0]["scale"] = 7;
  actors[0]["state"] = "dance";
  actors[0]["timer"] = -4;
  actors[0]["name"] = "Impostor";
  actors[0]["tow_from"] = Json::array({1, "x"});
  actors[0]["tow_direction"] = -3.5;
  actors[1]["kind"] = "kraken";
  actors[2]["pos"] = Json::array({1, 2, 3});
  actors[3]["id"] = "swim";  // repeats the first row's id
  actors[4] = "not a row";
  actors[5]["id"] = 12;
  actors[6]["home"] = Json::array({1, nullptr});
  actors[7]["telegraph"] = -1;
  actors[7]["health"] = -3;
  actors[8]["cooldown"] = 3.9;  // a new actor's first cooldown reaches 4
  actors[9]["cooldown"] = 50;
  Json shots = Json::array();
  for (int i = 0; i < 26; ++i) {
    shots.push_back({{"id", i + 1},
                     {"kind", "ink"},
                     {"pos", {1, 2}},
                     {"velocity", {0, 3}},
                     {"life", 9},
                     {"damage", 500},
                     {"radius", 5},
                     {"water", false}});
  }
  shots[0]["kind"] = "laser";
  shots[1]["id"] = 3;  // repeats the third shot's id... which comes later, so the third is dropped
  shots[4]["velocity"] = "fast";
  shots[5]["kind"] = "harpoon";
  shots[6]["id"] = 2.5;

  wild_.apply_snapshot({{"actors", actors}, {"projectiles", shots}, {"elapsed", -5}});
  EXPECT_TRUE(wild_.read_only);
  EXPECT_DOUBLE_EQ(wild_.elapsed, 0.0);
  // 80 rows read, 6 of them rejected (kraken, bad pos, repeated id, not a row, id not text, bad home).
  EXPECT_EQ(wild_.actors.size(), 80u - 6u);
  EXPECT_EQ(wild_.find_actor("a80"), nullptr);
  EXPECT_EQ(wild_.find_actor("a1"), nullptr);
  EXPECT_EQ(wild_.find_actor("a2"), nullptr);
  // The swimmer's row is kept despite its odd values. A radius of 40 becomes the kind's 0.6, a
  // max_health of 900 becomes 1 and health is held to that, a heading given as text reads as 0,
  // and an unknown state as Cruise.
  const WildlifeActor& swim = *wild_.find_actor("swim");
  EXPECT_DOUBLE_EQ(swim.health, 1.0);
  EXPECT_DOUBLE_EQ(swim.max_health, 1.0);
  EXPECT_DOUBLE_EQ(swim.telegraph, 1.0);
  EXPECT_DOUBLE_EQ(swim.heading, 0.0);
  EXPECT_DOUBLE_EQ(swim.radius, 0.6);
  EXPECT_DOUBLE_EQ(swim.scale, 1.0);
  EXPECT_FALSE(swim.hostile);
  EXPECT_EQ(swim.state, ActorState::Cruise);
  EXPECT_DOUBLE_EQ(swim.timer, 0.0);
  EXPECT_EQ(swim.name, "Swimmer");
  EXPECT_FALSE(swim.tow_from.has_value());
  EXPECT_EQ(swim.tow_direction, -1.0);
  const WildlifeActor& low = *wild_.find_actor("a7");
  EXPECT_DOUBLE_EQ(low.telegraph, 0.0);
  EXPECT_DOUBLE_EQ(low.health, 0.0);
  EXPECT_DOUBLE_EQ(wild_.find_actor("a8")->cooldown, 3.9);
  EXPECT_DOUBLE_EQ(wild_.find_actor("a9")->cooldown, 4.0);

  // 24 shots read: laser, bad velocity and a fractional id dropped, the repeated id once.
  ASSERT_EQ(wild_.projectiles.size(), 24u - 4u);
  for (const WildlifeShot& s : wild_.projectiles) {
    EXPECT_LE(s.life, 2.4);
    EXPECT_LE(s.damage, 54.0);
    // These rows carry no heading; it is worked out from the velocity (0, 3), a quarter turn.
    EXPECT_DOUBLE_EQ(s.heading, Vec2(0, 3).angle());
    EXPECT_DOUBLE_EQ(s.radius, s.kind == AttackKind::Harpoon ? 0.32 : 0.65);
    EXPECT_EQ(s.water, s.kind == AttackKind::Ink);
  }
}

TEST_F(WildSnapshot, MalformedStateGivesAnEmptyReplica) {
  place("g", "gull", {300, 10});
  wild_.apply_snapshot(Json("nonsense"));
  EXPECT_TRUE(wild_.read_only);
  EXPECT_TRUE(wild_.actors.empty());
  EXPECT_DOUBLE_EQ(wild_.elapsed, 0.0);
  // Each field is judged by itself: neither list is an array here, yet the valid elapsed of 3.5 is
  // taken.
  wild_.apply_snapshot({{"actors", {{"a", 1}}}, {"projectiles", 5}, {"elapsed", 3.5}});
  EXPECT_TRUE(wild_.actors.empty());
  EXPECT_DOUBLE_EQ(wild_.elapsed, 3.5);
}

}  // namespace
}  // namespace tavrik::wildtest
