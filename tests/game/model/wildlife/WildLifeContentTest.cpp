/*
 * Pins the species table and the functions that read it: lookups, danger tiers, pools and
 * categories. Rows are found by id, a pool lists the ids that a place allows, and a hash of seed
 * and spread picks one of them, so the same seed and place give the same kind. Counts and picks
 * are exact, so a deliberate change to the table or to the order of a pool has to update these
 * numbers with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "game/model/WildLifeContent.h"

namespace tavrik {
namespace {

using WLC = WildLifeContent;

TEST(WildLifeContent, TableShapeAndCounts) {
  ASSERT_EQ(WLC::SPECIES.size(), 50u);
  std::set<std::string_view> ids;
  // The habitat's enum value is the index, so these five counters serve values 0 to 4; a sixth
  // habitat needs a longer array.
  int habitats[5] = {0, 0, 0, 0, 0};
  int hostile = 0, armoured = 0, lunge = 0;
  for (const SpeciesRow& row : WLC::SPECIES) {
    EXPECT_TRUE(ids.insert(row.id).second) << row.id;
    ++habitats[static_cast<int>(row.habitat)];
    EXPECT_EQ(row.hostile(), row.attack != AttackKind::None) << row.id;
    hostile += row.hostile();
    armoured += row.armoured();
    if (row.attack == AttackKind::Lunge) {
      ++lunge;
      EXPECT_EQ(row.habitat, Habitat::Water) << row.id;
    }
    EXPECT_EQ(row.color.size(), 6u);
  }
  EXPECT_EQ(habitats[static_cast<int>(Habitat::Water)], 19);
  EXPECT_EQ(habitats[static_cast<int>(Habitat::Land)], 15);
  EXPECT_EQ(habitats[static_cast<int>(Habitat::Surface)], 8);
  EXPECT_EQ(habitats[static_cast<int>(Habitat::Air)], 5);
  EXPECT_EQ(habitats[static_cast<int>(Habitat::Space)], 3);
  EXPECT_EQ(hostile, 16);
  EXPECT_EQ(lunge, 11);
  EXPECT_EQ(armoured, 5);
  EXPECT_EQ(WLC::SPECIES.front().id, "swimmer");
  EXPECT_EQ(WLC::SPECIES.back().id, "cormorant");
}

TEST(WildLifeContent, RowDefaultsAndOptionalColumns) {
  const SpeciesRow crab = WLC::get_species("crab");
  EXPECT_DOUBLE_EQ(crab.attack_reach(), 5.5);
  EXPECT_EQ(crab.movement, Movement::Bottom);
  EXPECT_DOUBLE_EQ(WLC::get_species("reef_shark").attack_reach(), 13.0);
  EXPECT_DOUBLE_EQ(WLC::get_species("squid").attack_reach(), 25.0);
  EXPECT_DOUBLE_EQ(WLC::get_species("swimmer").float_height(), -1.3);
  EXPECT_DOUBLE_EQ(WLC::get_species("sailboat").float_height(), 0.25);
  EXPECT_DOUBLE_EQ(WLC::get_species("surfer_man").float_height(), -0.05);
  EXPECT_DOUBLE_EQ(WLC::get_species("gull").roam_or_default(), 23.0);
  EXPECT_DOUBLE_EQ(WLC::get_species("jogger_man").roam_or_default(), 34.0);
  EXPECT_DOUBLE_EQ(WLC::get_species("gull").flee_speed_or_default(), 7.5);
  EXPECT_DOUBLE_EQ(WLC::get_species("sailor").flee_speed_or_default(), 5.0);
  EXPECT_EQ(WLC::get_species("swimmer_woman").name, "Swimmer \u00b7 woman");

  // The JSON leaves out columns that a row does not use: the squid has no role, and the gull has
  // no damage.
  const engine::Json squid = WLC::get_species("squid").to_json();
  EXPECT_EQ(squid["attack"], "ink");
  EXPECT_EQ(squid["damage"], 15.0);
  EXPECT_FALSE(squid.contains("role"));
  EXPECT_FALSE(WLC::get_species("gull").to_json().contains("damage"));
}

// get_species hands out a copy, find_species a pointer into the table itself. For an unknown id
// the first gives an empty row and the second a null pointer, which must be checked before use.
TEST(WildLifeContent, GetSpeciesCopiesAndUnknownIsEmpty) {
  EXPECT_TRUE(WLC::get_species("kraken").empty());
  EXPECT_TRUE(WLC::get_species("kraken").to_json().empty());
  EXPECT_EQ(WLC::find_species("kraken"), nullptr);
  SpeciesRow copy = WLC::get_species("orca");
  copy.health = 1;
  copy.name = "Changed";
  EXPECT_DOUBLE_EQ(WLC::find_species("orca")->health, 65.0);
  EXPECT_EQ(WLC::find_species("orca")->name, "Orca");
}

TEST(WildLifeContent, DangerTier) {
  // Each 1250 units of x add one tier and negative x adds none, so 2500 gives 2. Depth counts as
  // well: at x 6000 distance alone would give 4.8, and a depth of 330 brings it to 6.0.
  EXPECT_DOUBLE_EQ(WLC::danger_at({1250, -30}), 1.0);
  EXPECT_DOUBLE_EQ(WLC::danger_at({0, -130}), 1.0);
  EXPECT_DOUBLE_EQ(WLC::danger_at({6000, -330}), 6.0);
  EXPECT_DOUBLE_EQ(WLC::danger_at({2500, 40}), 2.0);
  EXPECT_DOUBLE_EQ(WLC::danger_at({-500, 0}), 0.0);
  EXPECT_DOUBLE_EQ(WLC::danger_at({2500, -20}), 2.0);
}

TEST(WildLifeContent, HashVectors) {
  // Seed 0, spread 0 leaves the hash at 0.
  EXPECT_EQ(WLC::hash_index(0, 0, 7), 0);
  const std::string_view three[] = {"a", "b", "c"};
  EXPECT_EQ(WLC::choose(three, 0, 0), "a");
  // An empty pool gives an empty id, where taking a hash modulo its size would divide by zero.
  EXPECT_EQ(WLC::choose({}, 5, 1), "");

  const auto marine = WLC::marine_pool({0, -5});
  ASSERT_EQ(marine.size(), 17u);
  EXPECT_EQ(WLC::choose(marine, 0, 11), "lionfish");
  EXPECT_EQ(WLC::choose(marine, 78, 11), "marlin");
  // marine_kind agrees with the choose() call above as long as it draws from the same pool, in the
  // same order, with spread 11.
  EXPECT_EQ(WLC::marine_kind(78, {13.2, -7}), "marlin");
  const auto surface = WLC::surface_pool(50);
  ASSERT_EQ(surface.size(), 7u);
  EXPECT_EQ(WLC::choose(surface, 78, 23), "surfer_woman");
  EXPECT_EQ(WLC::choose(surface, 0, 23), "skier");
  // Same arguments, same answer; negative or huge inputs stay in range.
  EXPECT_EQ(WLC::hash_index(123456789, 37, 12), WLC::hash_index(123456789, 37, 12));
  // The remainder of a negative number is negative or zero in C++, and negating INT64_MIN
  // overflows, so these seeds would expose an index taken straight from signed arithmetic.
  for (int64_t seed : {int64_t{-1}, INT64_MIN, INT64_MAX}) {
    const int64_t i = WLC::hash_index(seed, INT64_MAX, 19);
    EXPECT_GE(i, 0);
    EXPECT_LT(i, 19);
  }
}

TEST(WildLifeContent, PoolsGrowWithTheirConditions) {
  // The tier must exceed 1 to add the hammerhead: x 1250 gives exactly 1, 1251 just over. The orca
  // has joined by 2600, a tier of 2.08.
  EXPECT_EQ(WLC::marine_pool({1250, -30}).size(), 17u);  // tier exactly 1
  EXPECT_EQ(WLC::marine_pool({1251, -30}).size(), 18u);
  EXPECT_EQ(WLC::marine_pool({1251, -30}).back(), "hammerhead");
  EXPECT_EQ(WLC::marine_pool({2600, -30}).size(), 19u);
  EXPECT_EQ(WLC::marine_pool({2600, -30}).back(), "orca");
  EXPECT_EQ(WLC::surface_pool(99.9).size(), 7u);
  // Here x 100 itself already counts, unlike the tier limit above.
  EXPECT_EQ(WLC::surface_pool(100).size(), 8u);
  EXPECT_EQ(WLC::surface_pool(100).back(), "fishing_boat");
  EXPECT_EQ(WLC::air_pool(0).size(), 5u);
  EXPECT_EQ(WLC::air_pool(0)[3], "paraglider");
  EXPECT_EQ(WLC::air_pool(0)[4], "flying_fish");
  EXPECT_EQ(WLC::air_pool(1).size(), 4u);
  EXPECT_EQ(WLC::air_pool(2).size(), 3u);
  EXPECT_EQ(WLC::land_pool("city").size(), 12u);
  EXPECT_EQ(WLC::land_pool("beach").size(), 11u);
  EXPECT_EQ(WLC::land_pool("cliff").size(), 5u);
  EXPECT_EQ(WLC::land_pool("water").size(), 5u);

  // Below x 100 no seed ever picks the trawler; at 100 some seed does.
  bool trawler_at_100 = false;
  for (int64_t seed = 0; seed < 400; ++seed) {
    EXPECT_NE(WLC::surface_kind(seed, 99.9), "fishing_boat");
    trawler_at_100 = trawler_at_100 || WLC::surface_kind(seed, 100) == "fishing_boat";
  }
  EXPECT_TRUE(trawler_at_100);
}

TEST(WildLifeContent, EveryKindIsInSomePool) {
  std::set<std::string_view> pooled = {"ufo", "alien", "astronaut"};  // the space layer's slot kinds
  for (auto pool : {WLC::marine_pool({6000, -400}), WLC::surface_pool(200), WLC::land_pool("city"),
                    WLC::land_pool("beach"), WLC::land_pool("ice"), WLC::air_pool(0)}) {
    for (std::string_view kind : pool) {
      EXPECT_NE(WLC::find_species(kind), nullptr) << kind;
      pooled.insert(kind);
    }
  }
  // The table has 50 distinct ids and the kinds drawn from the pools were found in it, so 50 here
  // means that no species is left out.
  EXPECT_EQ(pooled.size(), 50u);
}

TEST(WildLifeContent, Categories) {
  // An unknown id falls back to marine. The category does not follow from the pool: flying_fish
  // sits in the air pool but counts as marine.
  EXPECT_EQ(WLC::category("kraken"), "marine");
  EXPECT_EQ(WLC::category("flying_fish"), "marine");
  EXPECT_EQ(WLC::category("scuba_woman"), "people");
  EXPECT_EQ(WLC::category("ufo"), "orbit");
  EXPECT_EQ(WLC::category("jetski"), "boats");
  EXPECT_EQ(WLC::category("cormorant"), "birds");
  EXPECT_EQ(WLC::category("skier"), "people");
  std::map<std::string_view, int> counts;
  for (const SpeciesRow& row : WLC::SPECIES) ++counts[WLC::category(row.id)];
  EXPECT_EQ(counts["people"], 23);
  EXPECT_EQ(counts["marine"], 18);
  EXPECT_EQ(counts["birds"], 3);
  EXPECT_EQ(counts["boats"], 3);
  EXPECT_EQ(counts["orbit"], 3);
}

}  // namespace
}  // namespace tavrik
