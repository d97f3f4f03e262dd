// The run record: beginning a run, completing a partial record and the run
// check with its per-key ranges, loadout, route and viewer schools.
#include <cmath>

#include "SaveFixture.h"
#include "game/model/VoyageContent.h"

namespace tavrik::test {
namespace {

using engine::Json;

// Exercises how a profile begins, completes, checks and stores a run record. begin_run and
// start_run leave their record pending in memory, _prepare_run fills a partial record from that
// pending run, and _read_run turns a raw record into a checked one or an empty object. store_run
// puts a run into the saved state that has_voyage and a later profile read. The tests lean on the
// pending run being the one begun last, so the order of calls within a test matters.
TEST_F(SaveTest, BeginRunMakesAFreshRecordWithoutWriting) {
  VoyageSave save(seams());
  const Json a = save.begin_run();
  const Json b = save.start_run();
  const std::string id = a["run_id"];
  EXPECT_EQ(id.size(), 39u);
  EXPECT_EQ(id.rfind("tavrik-", 0), 0u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 7), std::string::npos);
  EXPECT_NE(a["run_id"], b["run_id"]);
  EXPECT_EQ(save.pending_run(), b);
  EXPECT_TRUE(save.state["run"].empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(a["position"], Json::array({24.0, -9.0}));
  EXPECT_EQ(a["combo_peak"], 1);
  EXPECT_EQ(a["loadout"], save.loadout());
  EXPECT_FALSE(a.contains("velocity"));
  EXPECT_EQ(save._read_run(a)["velocity"], Json::array({0.0, 0.0}));
}

// A random source that reports failure must not lead to a weak or repeated id. begin_run still
// returns a record, but with an empty run_id and the error set, and store_run then refuses that
// record.
TEST_F(SaveTest, RunIdNeedsRealRandomBytes) {
  VoyageSaveSeams s = seams();
  s.random_fill = [](void*, size_t) { return false; };
  VoyageSave save(s);
  const Json run = save.begin_run();
  EXPECT_EQ(run["run_id"], "");
  EXPECT_EQ(save.last_error, VoyageSave::NO_RUN_ID_MESSAGE);
  EXPECT_FALSE(save.store_run(run));
}

// Each row changes a few keys of one valid base run and says whether the whole record survives. A
// bad value has three possible fates: it is held to a range, replaced by a default, or it rejects
// the run. Which one applies depends on the key, so a new key needs its own rows here.
TEST_F(SaveTest, RunCheckHoldsAndRejectsByKey) {
  VoyageSave save(seams());
  const Json base = save.begin_run();
  struct Case {
    Json change;  // keys to set; null erases
    bool passes;
    std::string pointer;  // checked when it passes
    Json expected;
  };
  // Position y shows two limits: 500 is held to 259.5, while 100001 rejects the run. Heading wraps
  // into a range that includes -pi but not pi, so 7.0 becomes about 0.717 and pi becomes -pi.
  // Velocity is limited per component, not by length: (-150, 150) is about 212 long and passes,
  // yet (200, 0) fails. An unknown medium falls back to water, but an unknown shark_id rejects.
  const Case cases[] = {
      {{{"position", {0, -9}}}, true, "/position/0", 1.0},
      {{{"position", {24, 500}}}, true, "/position/1", 259.5},
      {{{"position", {24, -1000}}}, true, "/position/1", -323.5},
      {{{"position", {24, 100001}}}, false, "", nullptr},
      {{{"position", {1, 2, 3}}}, false, "", nullptr},
      {{{"heading", 7.0}}, true, "/heading", 7.0 - 2.0 * M_PI},
      {{{"heading", M_PI}}, true, "/heading", -M_PI},
      {{{"velocity", {200, 0}}}, false, "", nullptr},
      {{{"velocity", {-150, 150}}}, true, "/velocity", Json::array({-150.0, 150.0})},
      {{{"hurt_time", 2.0}}, false, "", nullptr},
      {{{"land_hop_cooldown", 1.15}}, true, "/land_hop_cooldown", 1.15},
      {{{"health", nullptr}}, false, "", nullptr},
      {{{"health", 0}}, true, "/health", 0.0},
      {{{"growth", 1000001}}, false, "", nullptr},
      {{{"medium", "lava"}}, true, "/medium", "water"},
      {{{"medium", "space"}}, true, "/medium", "space"},
      {{{"hunger", nullptr}}, true, "/hunger", 100.0},
      {{{"hunger", 101}}, false, "", nullptr},
      {{{"survival_time", nullptr}, {"elapsed", 33.5}}, true, "/survival_time", 33.5},
      {{{"combo", 2.5}}, false, "", nullptr},
      {{{"combo", nullptr}}, true, "/combo", 1},
      {{{"score", -1}}, false, "", nullptr},
      {{{"threats", 4}}, true, "/predators", 0},  // the run's own key wins
      {{{"predators", nullptr}, {"threats", 4}}, true, "/predators", 4},
      {{{"shark_id", "mystery"}}, false, "", nullptr},
      {{{"shark_id", nullptr}}, true, "/shark_id", "reef_spark"},
      {{{"difficulty", "black_current"}}, true, "/loadout/difficulty", "black_current"},
      {{{"run_id", " tavrik-1"}}, false, "", nullptr},
      {{{"run_id", std::string(97, 'a')}}, false, "", nullptr},
      {{{"tracked_target", "boss:nobody"}}, true, "/tracked_target", ""},
      {{{"tracked_target", "boss:barnacle_baron"}}, true, "/tracked_target", "boss:barnacle_baron"},
      {{{"tracked_target", "treasure:baron_seal"}}, true, "/tracked_target", "treasure:baron_seal"},
      {{{"seen", {"tuna", "tuna", "yeti", 3}}}, true, "/seen", Json::array({"tuna"})},
      {{{"extra_key", 1}}, true, "/extra_key", nullptr},
      {{{"loadout", nullptr}, {"shark_id", "cobalt_dash"}}, true, "/loadout/speed_multiplier", 1.15},
      {{{"loadout", "fast"}}, false, "", nullptr},
      {{{"loadout", {{"speed_multiplier", 3.5}}}}, false, "", nullptr},
      {{{"loadout", {{"speed_multiplier", 2.0}, {"tint", {1, 1, 1}}, {"gear_id", "glow_lure"}}}},
       true,
       "/loadout",
       nullptr},
  };
  for (const Case& c : cases) {
    // Starts from a fresh copy of the base, so a key changed or erased by one case cannot leak
    // into the next.
    Json raw = base;
    for (const auto& member : c.change.items()) {
      // Null stands for erasing here, so a row tests a missing key and not a key that is present
      // with a null value.
      if (member.value().is_null()) raw.erase(member.key());
      else raw[member.key()] = member.value();
    }
    const Json checked = save._read_run(raw);
    // _read_run signals rejection with an empty object, which is why emptiness is compared with
    // the expected outcome.
    ASSERT_EQ(!checked.empty(), c.passes) << c.change.dump();
    if (!c.passes) continue;
    // Two pointers are labels for special checks rather than values to compare: extra_key must be
    // gone from the result, and loadout is looked at member by member.
    if (c.pointer == "/extra_key") {
      EXPECT_FALSE(checked.contains("extra_key"));
    } else if (c.pointer == "/loadout") {
      EXPECT_EQ(checked["loadout"]["speed_multiplier"], 2.0);
      // The three-number tint is replaced by the default tint without costing the run its valid
      // speed and gear.
      EXPECT_EQ(checked["loadout"]["tint"], VoyageContent::build_loadout(Json::object())["tint"]);
      EXPECT_EQ(checked["loadout"]["gear_id"], "glow_lure");
    } else if (c.expected.is_number_float()) {
      // Real results get a tiny tolerance because wrapping an angle involves rounding. Integers,
      // strings and arrays are compared exactly below.
      EXPECT_NEAR(checked[Json::json_pointer(c.pointer)].get<double>(), c.expected.get<double>(), 1e-12)
          << c.change.dump();
    } else {
      EXPECT_EQ(checked[Json::json_pointer(c.pointer)], c.expected) << c.change.dump();
    }
  }
  // A checked run holds no more keys than the record defines and passes again unchanged.
  const Json once = save._read_run(base);
  EXPECT_EQ(save._read_run(once), once);
}

// Schools draw on one budget of 80 positions in list order. With 50 points each, alpha takes 50,
// beta gets the remaining 30 and gamma keeps its row with none.
TEST_F(SaveTest, ViewerSchoolsShareOneBudgetOfPositions) {
  VoyageSave save(seams());
  Json positions = Json::array();
  for (int i = 0; i < 50; ++i) positions.push_back({i, -5});
  Json schools = Json::array();
  for (const char* key : {"alpha", "beta", "gamma"}) {
    schools.push_back({{"key", key}, {"species", "sardine"}, {"positions", positions}, {"generation", 0}});
  }
  schools.push_back({{"key", "alpha"}, {"species", "sardine"}});  // taken
  schools.push_back({{"key", "delta"}, {"species", "kraken"}});   // not a coast species
  schools.push_back(
      {{"key", std::string(70, 'k')}, {"species", "tuna"}, {"name", std::string(30, 'n')}, {"school", 4}});
  const Json rows = save._read_viewers(schools);
  // Six rows go in and four come out: the repeated alpha and the unknown species are dropped,
  // while the overlong key and name are merely cut, to 64 and 25 characters.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]["alive"], 50);
  EXPECT_EQ(rows[1]["alive"], 30);
  EXPECT_EQ(rows[2]["alive"], 0);
  EXPECT_EQ(rows[2]["positions"], Json::array());
  // A generation of 0 is raised to 1, and a missing name is filled from the key.
  EXPECT_EQ(rows[0]["generation"], 1);
  EXPECT_EQ(rows[0]["name"], "alpha");
  EXPECT_EQ(rows[3]["key"], std::string(64, 'k'));
  EXPECT_EQ(rows[3]["name"], std::string(25, 'n'));
  EXPECT_EQ(rows[3]["school"], 4);
  // Input that is not an array gives an empty list instead of an error.
  EXPECT_EQ(save._read_viewers("nope"), Json::array());
}

// The check writes into buffers kept from one autosave to the next (rows and
// points set aside, the loadout copied from a memo): whatever a buffer held
// before, the record equals one checked fresh, key order included.
TEST_F(SaveTest, ARunCheckedOverAnotherEqualsAFreshCheck) {
  VoyageSave save(seams());
  const Json base = save.begin_run();
  // The long name, such as 29 characters for alpha, is meant to exceed a string's inline storage,
  // so reused rows also carry heap-held text from one check to the next.
  auto school = [](const std::string& key, int points, bool named) {
    Json row = {{"key", key}, {"species", "sardine"}, {"school", 3}};
    if (named) row["name"] = key + "_with_a_name_past_inline";
    Json positions = Json::array();
    for (int i = 0; i < points; ++i) positions.push_back({10.0 + i, -5.0});
    row["positions"] = positions;
    return row;
  };
  // A null loadout erases the key, which is a different input from the empty object passed by the
  // third run.
  auto run = [&](std::vector<Json> schools, const Json& loadout, const char* shark, const char* difficulty) {
    Json raw = base;
    raw["viewer_schools"] = Json(std::move(schools));
    raw["shark_id"] = shark;
    raw["difficulty"] = difficulty;
    if (loadout.is_null()) {
      raw.erase("loadout");
    } else {
      raw["loadout"] = loadout;
    }
    return raw;
  };
  const Json boosted = {{"speed_multiplier", 2.0}, {"gear_id", "glow_lure"}};
  // The order is deliberate: row counts go 3, 1, 4, 0, 2, so the buffer shrinks, grows past its
  // earlier size and empties. The name, loadout, shark and difficulty also come and go, which
  // would expose a value left from the run before.
  const Json runs[] = {
      run({school("alpha", 5, true), school("beta", 2, false), school("gamma", 9, true)}, boosted, "reef_spark",
          "breaker_run"),
      run({school("delta", 12, false)}, nullptr, "ironwake", "black_current"),  // rows set aside, none stale
      run({school("beta", 0, true), school("alpha", 3, false), school("eps", 1, true), school("zeta", 4, false)},
          Json::object(), "reef_spark", "breaker_run"),
      run({}, boosted, "ironwake", "breaker_run"),
      run({school("alpha", 5, true), school("beta", 2, false)}, nullptr, "ironwake", "black_current"),
  };
  // Must live outside the loop, since carrying its contents from one run to the next is what is
  // being tested.
  Json kept = Json::object();
  for (const Json& raw : runs) {
    ASSERT_TRUE(save._read_run_into(raw, kept)) << raw.dump();
    const Json once = VoyageSave(seams())._read_run(raw);  // a profile that read nothing before
    EXPECT_EQ(kept, once);
    // The text is compared as well because 5 and 5.0 are equal as values but print differently.
    EXPECT_EQ(kept.dump(), once.dump());
    EXPECT_EQ(VoyageSave::file_text(kept), VoyageSave::file_text(once));
  }
}

// Keys given in the partial record win, and missing ones come from the pending run.
TEST_F(SaveTest, PrepareRunFillsIdentityFromThePendingRun) {
  VoyageSave save(seams());
  EXPECT_TRUE(save.pending_run().empty());
  // No pending and no saved run: completion begins one.
  const Json first = save._prepare_run({{"score", 5}});
  EXPECT_EQ(first["run_id"], save.pending_run()["run_id"]);
  EXPECT_EQ(first["loadout"], save.loadout());
  // Completing again reuses the same pending run, so the id stays the same instead of a new run
  // being begun.
  const Json second = save._prepare_run({{"score", 6}, {"shark_id", "ironwake"}});
  EXPECT_EQ(second["run_id"], first["run_id"]);
  EXPECT_EQ(second["shark_id"], "ironwake");
  // A record with its own id but nothing else takes the rest from the base.
  const Json own = save._prepare_run({{"run_id", "tavrik-own"}});
  EXPECT_EQ(own["run_id"], "tavrik-own");
  EXPECT_EQ(own["difficulty"], "breaker_run");
}

// A run with health 0 is still valid and can be stored over the living one, but it no longer
// counts as a voyage to continue.
TEST_F(SaveTest, HasVoyageNeedsASavedRunWithHealth) {
  VoyageSave save(seams());
  Json run = save.begin_run();
  ASSERT_TRUE(save.store_run(run));
  EXPECT_TRUE(save.has_voyage());
  run["health"] = 0;
  ASSERT_TRUE(save.store_run(run));
  EXPECT_FALSE(save.has_voyage());
  // A second profile reads the file back. Having begun nothing itself, it offers the saved run as
  // its pending run.
  VoyageSave again(seams());
  EXPECT_EQ(again.pending_run(), again.state["run"]);
  EXPECT_EQ(again.state["run"]["run_id"], run["run_id"]);
}

}  // namespace
}  // namespace tavrik::test
