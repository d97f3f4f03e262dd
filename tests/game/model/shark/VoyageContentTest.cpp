/*
 * Checks the voyage tables (forms, upgrades, gear, difficulties and missions) and the loadouts
 * built from them. The table tests fix ids, order, prices and the links between rows, and show
 * that lookups hand out copies and to_json leaves out absent values. The loadout tests feed
 * account records to build_loadout, which combines the chosen form, gear, training and difficulty
 * into one set of multipliers. Unusable choices fall back to defaults and don't fail. Changing a
 * table row can therefore move several expected figures here, including the extremes in the last
 * test.
 */
#include <gtest/gtest.h>

#include <set>

#include "game/model/VoyageContent.h"

using engine::Json;
using tavrik::VoyageContent;

namespace {

// A missing key is reported by name, and the test goes on with -1.0. That lies below every
// multiplier expected here, so the caller's own check fails too.
double num(const Json& loadout, const char* key) {
  EXPECT_TRUE(loadout.contains(key)) << key;
  return loadout.value(key, -1.0);
}

// Builds the account record that build_loadout reads. Ids are passed on unchecked, so tests can
// also supply unknown ones.
Json account(const char* form, const char* gear, const char* difficulty, Json upgrades = Json::object()) {
  Json a = Json::object();
  a["selected_form"] = form;
  a["selected_gear"] = gear;
  a["difficulty"] = difficulty;
  a["upgrades"] = std::move(upgrades);
  return a;
}

}  // namespace

TEST(VoyageContent, TablesKeepTheirOrderAndSizes) {
  EXPECT_EQ(VoyageContent::form_ids(),
            (std::vector<std::string>{"reef_spark", "cobalt_dash", "ironwake", "sunken_crown", "breaker_maw",
                                      "abyssal_crown", "gullbreaker", "voidwake"}));
  EXPECT_EQ(VoyageContent::upgrade_ids(),
            (std::vector<std::string>{"bite", "speed", "boost", "vitality", "metabolism", "breach"}));
  EXPECT_EQ(VoyageContent::gear_ids(),
            (std::vector<std::string>{"none", "foam_gills", "iron_tags", "drift_fins", "glow_lure", "baron_shell",
                                      "dredger_fins", "lantern_heart"}));
  EXPECT_EQ(VoyageContent::difficulty_ids(), (std::vector<std::string>{"slack_tide", "breaker_run", "black_current"}));
  EXPECT_EQ(VoyageContent::mission_count(), 17u);
  EXPECT_EQ(VoyageContent::form_count(), 8u);
  EXPECT_EQ(VoyageContent::upgrade_count(), 6u);
  EXPECT_EQ(VoyageContent::gear_count(), 8u);
  EXPECT_EQ(VoyageContent::difficulty_count(), 3u);
  // The ids exist both as a constant array and as a list; this keeps the two in the same order.
  for (size_t i = 0; i < VoyageContent::UPGRADE_IDS.size(); ++i)
    EXPECT_EQ(VoyageContent::upgrade_ids()[i], VoyageContent::UPGRADE_IDS[i]);
}

TEST(VoyageContent, DefaultsOfANewProfileAreKnownRows) {
  EXPECT_EQ(VoyageContent::SCHEMA, 2);
  EXPECT_EQ(VoyageContent::VERSION, "0.12.0");
  EXPECT_EQ(VoyageContent::CURRENCY_NAME, "Shore marks");
  // The default ids must name existing rows, and the starting form and gear must be free, as a new
  // profile has to be able to use them.
  EXPECT_TRUE(VoyageContent::has_form(VoyageContent::DEFAULT_FORM));
  EXPECT_TRUE(VoyageContent::has_difficulty(VoyageContent::DEFAULT_DIFFICULTY));
  EXPECT_TRUE(VoyageContent::has_gear("none"));
  EXPECT_EQ(VoyageContent::form("reef_spark")->cost, 0);
  EXPECT_EQ(VoyageContent::gear_item("none")->cost, 0);
  EXPECT_EQ(engine::dump_json(VoyageContent::default_settings()),
            R"({"sound":true,"auto_bite":true,"reduced_effects":false,"hints":true})");
}

TEST(VoyageContent, OnlyTrophiesAreBossRewardsAndCostNothing) {
  std::set<std::string> trophies;
  // For gear, boss_reward and requires_boss must go together in both directions: a trophy names
  // its boss and costs 0, and other gear names none. The JSON carries the boss_reward key only
  // when it is true.
  for (const auto& g : VoyageContent::gear()) {
    if (g.boss_reward) {
      trophies.insert(g.id);
      EXPECT_EQ(g.cost, 0) << g.id;
      EXPECT_TRUE(g.requires_boss.has_value()) << g.id;
      EXPECT_EQ(g.to_json().value("boss_reward", false), true);
    } else {
      EXPECT_FALSE(g.requires_boss.has_value()) << g.id;
      EXPECT_FALSE(g.to_json().contains("boss_reward")) << g.id;
    }
  }
  EXPECT_EQ(trophies, (std::set<std::string>{"baron_shell", "dredger_fins", "lantern_heart"}));
  EXPECT_EQ(*VoyageContent::gear_item("dredger_fins")->requires_boss, "ironjaw_dredger");
}

TEST(VoyageContent, ContractChainRunsBackToTheFirstInSixteenSteps) {
  const auto missions = VoyageContent::missions();
  // Only the first mission is open from the start. Each later one requires exactly the row before
  // it, so inserting or moving a row means relinking its neighbours.
  EXPECT_TRUE(missions.front().requires_ids.empty());
  for (size_t i = 1; i < missions.size(); ++i)
    EXPECT_EQ(missions[i].requires_ids, std::vector<std::string>{missions[i - 1].id});
  std::string at = "whole_coast";
  int steps = 0;
  // Walks from the last contract to the row without a requirement. Seventeen missions in one line
  // give 16 steps, so a skipped or branching link changes the count.
  while (true) {
    auto row = VoyageContent::mission(at);
    // This has to be an ASSERT, because the next line dereferences the row and an unknown id would
    // leave it empty.
    ASSERT_TRUE(row.has_value());
    if (row->requires_ids.empty()) break;
    at = row->requires_ids.front();
    ++steps;
  }
  EXPECT_EQ(at, "first_feast");
  EXPECT_EQ(steps, 16);
  int64_t total = 0;
  for (const auto& m : missions) total += m.reward;
  EXPECT_EQ(total, 1705);
  // The target is also written out in the description text, so both must change together.
  EXPECT_EQ(VoyageContent::mission("score_current")->target, 1800);
  EXPECT_EQ(VoyageContent::mission("score_current")->description, "Reach 1,800 points in a single voyage.");
}

TEST(VoyageContent, LookupsAreCopiesAndUnknownIdsAreAbsent) {
  auto row = VoyageContent::form("ironwake");
  ASSERT_TRUE(row);
  // Edits the returned row and looks it up again; the name and the five stats must be unchanged,
  // so callers can't alter the table.
  row->name = "changed";
  row->stats.clear();
  EXPECT_EQ(VoyageContent::form("ironwake")->name, "Ironwake");
  EXPECT_EQ(VoyageContent::form("ironwake")->stats.size(), 5u);
  EXPECT_FALSE(VoyageContent::form("no_such_form"));
  EXPECT_FALSE(VoyageContent::gear_item(""));
  // Ids are case sensitive: "Breaker_Run" isn't "breaker_run".
  EXPECT_FALSE(VoyageContent::difficulty("Breaker_Run"));
  EXPECT_FALSE(VoyageContent::upgrade("flight"));
  EXPECT_FALSE(VoyageContent::mission("x"));
}

TEST(VoyageContent, RowsAsDictionaries) {
  const Json maw = VoyageContent::form("breaker_maw")->to_json();
  EXPECT_EQ(maw["requires_boss"], "barnacle_baron");
  EXPECT_EQ(maw["treasures_required"], 2);
  // Optional requirements are left out when unset, not written as null or 0, so readers must test
  // for the key.
  EXPECT_FALSE(maw.contains("regions_required"));
  EXPECT_EQ(maw["stats"]["starting_growth"], 60);
  EXPECT_DOUBLE_EQ(maw["stats"]["bite_radius_multiplier"].get<double>(), 1.18);
  const Json spark = VoyageContent::form("reef_spark")->to_json();
  // A form without bonuses still writes stats, as an empty object, so this key can be read without
  // a test.
  EXPECT_TRUE(spark["stats"].is_object() && spark["stats"].empty());
  EXPECT_FALSE(spark.contains("requires_boss"));
  EXPECT_EQ(VoyageContent::form("voidwake")->to_json()["regions_required"], 10);
  // Four prices, one for each of the four training levels.
  EXPECT_EQ(engine::dump_json(VoyageContent::upgrade("breach")->to_json()["costs"]), "[90,160,260,390]");
  EXPECT_EQ(VoyageContent::mission("bright_find")->to_json()["requires"], Json::array({"stretch_fins"}));
}

TEST(Loadout, EmptyAccountAndCrewLoadoutAreNeutral) {
  // An empty object, the crew loadout and a null account must all give the same neutral result.
  for (const Json& l : {VoyageContent::build_loadout(Json::object()), VoyageContent::crew_loadout(),
                        VoyageContent::build_loadout(Json())}) {
    EXPECT_EQ(l["form_id"], "reef_spark");
    EXPECT_EQ(l["shark_id"], "reef_spark");
    EXPECT_EQ(l["form_name"], "Reef Spark");
    EXPECT_EQ(l["rank"], 0);
    EXPECT_EQ(engine::dump_json(l["tint"]), "[0.29,0.56,0.66]");
    EXPECT_EQ(l["gear_id"], "none");
    EXPECT_EQ(l["difficulty"], "breaker_run");
    // Every multiplier is 1.0 here except growth_multiplier, whose neutral value is 0.7. Code that
    // assumes 1.0 for all of them would make sharks grow too fast.
    for (auto key : VoyageContent::MULTIPLIER_KEYS)
      EXPECT_DOUBLE_EQ(num(l, std::string(key).c_str()), key == "growth_multiplier" ? 0.7 : 1.0) << key;
    EXPECT_DOUBLE_EQ(num(l, "starting_growth"), 0.0);
    // Seven descriptive entries, 14 multipliers and starting_growth make 22, so a new key in the
    // loadout must be counted here.
    EXPECT_EQ(l.size(), 7u + 14u + 1u);
  }
  EXPECT_EQ(VoyageContent::crew_loadout(), VoyageContent::build_loadout(Json::object()));
}

TEST(Loadout, StacksFormGearTrainingAndDifficulty) {
  Json ups = Json::object();
  ups["metabolism"] = 4;
  ups["bite"] = 2;
  // Form, gear, training and difficulty all differ from the neutral choice here, so the figures
  // below are combined results and can't be read from a single table row.
  const Json l = VoyageContent::build_loadout(account("sunken_crown", "foam_gills", "black_current", ups));
  EXPECT_NEAR(num(l, "hunger_multiplier"), 1.0881024, 1e-12);
  EXPECT_NEAR(num(l, "bite_cooldown_multiplier"), 0.792, 1e-12);
  EXPECT_NEAR(num(l, "bite_radius_multiplier"), 1.08, 1e-12);
  EXPECT_NEAR(num(l, "damage_multiplier"), 1.105, 1e-12);
  EXPECT_NEAR(num(l, "size_multiplier"), 1.32, 1e-12);
  EXPECT_NEAR(num(l, "speed_multiplier"), 1.05, 1e-12);
  EXPECT_DOUBLE_EQ(num(l, "starting_growth"), 110.0);
  // The rank matches the form's position in form_ids, counted from 0: sunken_crown is at 3 and
  // reef_spark at 0.
  EXPECT_EQ(l["rank"], 3);
  EXPECT_EQ(l["gear_id"], "foam_gills");

  Json breach = Json::object();
  breach["breach"] = 4;
  // With no gear and the neutral difficulty, only the form and its breach training move these two
  // values.
  const Json v = VoyageContent::build_loadout(account("voidwake", "none", "breaker_run", breach));
  EXPECT_NEAR(num(v, "jump_multiplier"), 1.9536, 1e-12);
  EXPECT_NEAR(num(v, "land_speed_multiplier"), 1.716, 1e-12);

  Json boost = Json::object();
  boost["boost"] = 4;
  const Json a = VoyageContent::build_loadout(account("abyssal_crown", "dredger_fins", "breaker_run", boost));
  EXPECT_NEAR(num(a, "boost_multiplier"), 1.2544, 1e-12);
  EXPECT_NEAR(num(a, "boost_drain_multiplier"), 0.576, 1e-12);
  EXPECT_NEAR(num(a, "boost_recovery_multiplier"), 1.2, 1e-12);
}

TEST(Loadout, TrainingLevelsAreHeldAndBadValuesCountAsZero) {
  struct Case {
    Json level;
    double speed;
  };
  // Each level adds 0.05 speed, and levels are held to 0 to 4: 7 gives 1.2 and -2 gives 1.0.
  // Fractions are cut, so 2.7 counts as 2 and gives 1.1. Text, null and true count as 0. 1e300
  // fits no integer type, so it must be limited before it is converted.
  const Case cases[] = {
      {7, 1.2}, {-2, 1.0}, {3.0, 1.15}, {2.7, 1.1}, {"3", 1.0}, {Json(), 1.0}, {true, 1.0}, {1e300, 1.2},
  };
  for (const Case& c : cases) {
    Json ups = Json::object();
    ups["speed"] = c.level;
    const Json l = VoyageContent::build_loadout(account("reef_spark", "none", "breaker_run", ups));
    EXPECT_NEAR(num(l, "speed_multiplier"), c.speed, 1e-12) << c.level.dump();
  }
  // A non-object upgrades value means no training at all.
  Json bad = account("reef_spark", "none", "breaker_run");
  bad["upgrades"] = Json::array({4, 4});
  EXPECT_DOUBLE_EQ(num(VoyageContent::build_loadout(bad), "speed_multiplier"), 1.0);
}

TEST(Loadout, UnknownIdsFallBackToDefaults) {
  // Each of the three ids falls back to its own default, so an outdated account still gives a
  // usable loadout.
  const Json l = VoyageContent::build_loadout(account("kraken", "jetpack", "nightmare"));
  EXPECT_EQ(l["form_id"], "reef_spark");
  EXPECT_EQ(l["gear_id"], "none");
  EXPECT_EQ(l["difficulty"], "breaker_run");
  Json wrong = Json::object();
  // Values of the wrong type are treated like unknown ids and must not throw.
  wrong["selected_form"] = 3;
  wrong["selected_gear"] = Json::array();
  wrong["difficulty"] = false;
  const Json w = VoyageContent::build_loadout(wrong);
  EXPECT_EQ(w["form_id"], "reef_spark");
  EXPECT_EQ(w["gear_id"], "none");
  EXPECT_EQ(w["difficulty"], "breaker_run");
}

TEST(Loadout, EveryTableLoadoutStaysInsideTheStoredRunRange) {
  // The extremes of every combination of form, gear, full training and difficulty.
  double lowest = 10.0, highest = 0.0, most_growth = 0.0;
  // 4 is the highest level. Together with the empty object this covers both ends of training,
  // giving 8 * 8 * 3 * 2 = 384 loadouts.
  Json full = Json::object();
  for (auto id : VoyageContent::UPGRADE_IDS) full[std::string(id)] = 4;
  for (const auto& f : VoyageContent::form_ids())
    for (const auto& g : VoyageContent::gear_ids())
      for (const auto& d : VoyageContent::difficulty_ids())
        for (const Json& ups : {Json::object(), full}) {
          const Json l = VoyageContent::build_loadout(account(f.c_str(), g.c_str(), d.c_str(), ups));
          for (auto key : VoyageContent::MULTIPLIER_KEYS) {
            const double v = num(l, std::string(key).c_str());
            // The start values 10.0 and 0.0 lie outside the expected range, so real loadout values
            // replace both of them.
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
          }
          most_growth = std::max(most_growth, num(l, "starting_growth"));
        }
  EXPECT_NEAR(lowest, 0.4284, 1e-9);
  // The highest value is the jump multiplier of voidwake with breach at 4, checked on its own in
  // the stacking test.
  EXPECT_NEAR(highest, 1.9536, 1e-9);
  // 110 is the starting growth of sunken_crown; no other form exceeds it.
  EXPECT_DOUBLE_EQ(most_growth, 110.0);
}
