/*
 * Follows a skier and the jet ski that tows it from spawning to the end of the tow. The fixture
 * searches for a surface slot that holds a skier, puts a shark below it and lets each test fill
 * that slot directly. The two actors name each other, through tow_id on the skier and tow_partner
 * on the boat, and the tests check that both links are cleared when either is eaten, goes missing
 * or turns. They also check that a slot gives its pair whole or not at all.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "WildFixture.h"

namespace tavrik::wildtest {
namespace {

using engine::Vec2;

// A cell of -1 means that no skier slot was found; SetUp stops the test in that case.
struct SkierSlot {
  int64_t cell = -1;
  int64_t slot = -1;
  std::string id;
};

// The first surface slot over open water whose kind is a skier.
SkierSlot find_skier_slot() {
  for (int64_t cell = 2; cell < 7; ++cell) {
    for (int64_t slot = 0; slot < 5; ++slot) {
      const int64_t seed = WildLife::slot_seed("surface", cell, 0, slot);
      // The same placing rule as for other slots: cell 2 covers x 110 up to 150. The x is needed
      // because the kind depends on it as well as on the seed.
      const double x = static_cast<double>(cell) * 52 + 6 + WildLife::slot_roll(seed) * 40;
      if (WildLifeContent::surface_kind(seed, x) == "skier") {
        std::array<char, 32> buffer{};
        // The id text is built in buffer, which ends with this block, so it is copied into a
        // string of its own.
        return {cell, slot, std::string(WildLife::slot_identity(buffer, "surface", cell, 0, slot))};
      }
    }
  }
  return {};
}

class WildTow : public WildFixture {
 protected:
  void SetUp() override {
    WildFixture::SetUp();
    slot_ = find_skier_slot();
    ASSERT_GE(slot_.cell, 0);
    // The middle of the cell, for example 2 * 52 + 26 = 130, and 30 units down, so the pair is in
    // range but not beside the shark.
    shark_.position = {static_cast<double>(slot_.cell) * 52 + 26, -30};
    shark_.growth = 1000;  // bites deal 30
    step(1e-6, {{"solo", &shark_}});
  }

  // Fills the one slot without waiting for a population pass, and returns false when the slot is
  // refused.
  bool spawn() { return wild_.spawn_slot("surface", slot_.cell, 0, slot_.slot, shark_.position); }
  // wild_ itself is not const, so writing through the cast pointer is allowed. Look actors up
  // again after a step, because the list may have moved them.
  WildlifeActor* actor(std::string_view id) { return const_cast<WildlifeActor*>(wild_.find_actor(id)); }
  std::string boat_id() const { return slot_.id + ":tow"; }

  SkierSlot slot_;
  SharkController shark_;
};

TEST_F(WildTow, SkierSpawnsWithItsJetSkiAhead) {
  ASSERT_TRUE(spawn());
  ASSERT_EQ(wild_.actors.size(), 2u);
  const WildlifeActor* skier = actor(slot_.id);
  const WildlifeActor* boat = actor(boat_id());
  ASSERT_NE(skier, nullptr);
  ASSERT_NE(boat, nullptr);
  EXPECT_EQ(boat->kind, "jetski");
  EXPECT_EQ(boat->tow_partner, slot_.id);
  EXPECT_EQ(skier->tow_id, boat_id());
  const double facing = *skier->tow_direction;
  // The boat is 7 units ahead in the direction of travel; with facing -1 it stands 7 units to the
  // left.
  EXPECT_EQ(boat->pos, skier->pos + Vec2(facing * 7, 0));
  EXPECT_EQ(*skier->tow_from, boat->pos);
  EXPECT_EQ(skier->velocity, boat->velocity);
  EXPECT_DOUBLE_EQ(boat->velocity.x, facing * 11.5);

  // Towed along: the skier keeps 7 units behind its boat.
  for (int i = 0; i < 30; ++i) step(1.0 / 60.0, {{"solo", &shark_}});
  skier = actor(slot_.id);
  boat = actor(boat_id());
  ASSERT_EQ(skier->kind, "skier");
  EXPECT_NEAR(skier->pos.x, boat->pos.x - facing * 7, 1e-9);
  EXPECT_EQ(*skier->tow_from, boat->pos);
}

// A tow pruned and spawned again takes over the storage its ids left behind:
// the pair comes back exactly as it first spawned, nothing of the old texts
// showing through, and other long ids the list held stay as they were.
TEST_F(WildTow, ATowSpawnedAgainAfterPruningIsTheSameTow) {
  ASSERT_TRUE(spawn());
  const engine::Json first = wild_.snapshot()["actors"];
  const Vec2 home = shark_.position;
  // Twice the prune distance puts both actors out of range in one step.
  shark_.position = {home.x + 2.0 * WildLife::PRUNE_X, home.y};
  step(1.0 / 60.0, {{"solo", &shark_}});
  ASSERT_EQ(actor(slot_.id), nullptr);
  ASSERT_EQ(actor(boat_id()), nullptr);
  shark_.position = home;
  // This gull is placed before the second spawn, so the new pair must land behind it, at places 1
  // and 2.
  place("a-long-lived-gull-with-a-long-id", "gull", {home.x, 40.0});
  ASSERT_TRUE(spawn());
  const engine::Json again = wild_.snapshot()["actors"];
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[0]["id"], "a-long-lived-gull-with-a-long-id");
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(again[1], first[0]);
  EXPECT_EQ(again[2], first[1]);
}

TEST_F(WildTow, NoSkierWithoutTwoFreePlaces) {
  // 79 actors leave one place under the limit of 80. A skier without its boat must not take it, so
  // the count stays at 79.
  for (int i = 0; i < 79; ++i) place("filler:" + std::to_string(i), "gull", {900.0, 20.0 + i});
  EXPECT_FALSE(spawn());
  EXPECT_EQ(wild_.actors.size(), 79u);
}

TEST_F(WildTow, EatingTheJetSkiLeavesASwimmerAndBlocksTheTow) {
  ASSERT_TRUE(spawn());
  const Vec2 boat_at = actor(boat_id())->pos;
  // The bite is centred on the boat with a radius of 1, and the skier is 7 units behind, so only
  // the boat is eaten.
  const auto rewards = wild_.bite(boat_at, 1.0, &shark_, "solo");
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0].kind, "jetski");
  EXPECT_EQ(rewards[0].name, "Jet ski");
  const WildlifeActor* swimmer = actor(slot_.id);
  ASSERT_NE(swimmer, nullptr);
  EXPECT_EQ(swimmer->kind, "swimmer");
  EXPECT_EQ(swimmer->name, "Swimmer");
  EXPECT_DOUBLE_EQ(swimmer->pos.y, -1.3);
  EXPECT_EQ(swimmer->home, swimmer->pos);
  EXPECT_DOUBLE_EQ(std::fabs(swimmer->velocity.x), 1.5);
  EXPECT_TRUE(swimmer->tow_id.empty());
  EXPECT_FALSE(swimmer->tow_from.has_value());
  EXPECT_TRUE(wild_.slot_cooling(boat_id()));

  // Even once the swimmer is gone, the slot spawns no new tow while the boat's slot waits.
  wild_.actors.clear();
  EXPECT_FALSE(spawn());
  // Moving elapsed on by 85 seconds ends the boat's wait, and the short step lets the world
  // notice.
  wild_.elapsed += 85.0;
  step(1e-6, {{"solo", &shark_}});
  EXPECT_TRUE(spawn());
}

TEST_F(WildTow, EatingTheSkierFreesTheBoat) {
  ASSERT_TRUE(spawn());
  const auto rewards = wild_.bite(actor(slot_.id)->pos, 1.0, &shark_, "solo");
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0].kind, "skier");
  EXPECT_TRUE(actor(boat_id())->tow_partner.empty());
}

TEST_F(WildTow, TowBreaksWhenTheBoatTurns) {
  ASSERT_TRUE(spawn());
  WildlifeActor* boat = actor(boat_id());
  const double facing = boat->velocity.x > 0 ? 1.0 : -1.0;
  boat->pos.x = boat->home.x + facing * 75.5;  // past its tow roam
  // The skier is moved too, keeping the gap of 7, so that the turn alone breaks the tow.
  actor(slot_.id)->pos.x = boat->pos.x - facing * 7;
  step(1.0 / 60.0, {{"solo", &shark_}});
  EXPECT_EQ(actor(slot_.id)->kind, "swimmer");
  EXPECT_TRUE(actor(boat_id())->tow_partner.empty());
  // The product is negative exactly when the boat now runs against its first direction, whichever
  // that was.
  EXPECT_LT(actor(boat_id())->velocity.x * facing, 0.0);
}

TEST_F(WildTow, LeftoverBoatIsNeverSpawnedTwice) {
  ASSERT_TRUE(spawn());
  // The skier is pruned while its boat stays in range.
  std::erase_if(wild_.actors, [&](const WildlifeActor& a) { return a.id == slot_.id; });
  step(1.0 / 60.0, {{"solo", &shark_}});
  // The step finds no actor with the partner's id and clears the link, but the boat stays and its
  // id keeps the slot taken.
  EXPECT_TRUE(actor(boat_id())->tow_partner.empty());
  EXPECT_FALSE(spawn());
  int boats = 0;
  for (const WildlifeActor& a : wild_.actors) boats += a.id == boat_id();
  EXPECT_EQ(boats, 1);
  EXPECT_EQ(actor(slot_.id), nullptr);
}

}  // namespace
}  // namespace tavrik::wildtest
