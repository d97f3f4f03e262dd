// Loading the profile: the file checks, the backup fallbacks, migration of
// schema-1 files and what happens when nothing can be read.
#include "SaveFixture.h"

namespace tavrik::test {
namespace {

using engine::Json;

// A first start without files is not an error. The defaults already own one form and one "none"
// gear entry, so neither list is empty even on a new profile.
TEST_F(SaveTest, NoFilesGiveANewProfileAndWriteNothing) {
  VoyageSave save(seams());
  EXPECT_EQ(save.last_error, "");
  EXPECT_EQ(save.state, VoyageSave::_defaults());
  EXPECT_EQ(save.state["owned_forms"], Json::array({"reef_spark"}));
  EXPECT_EQ(save.state["owned_gear"], Json::array({"none"}));
  EXPECT_EQ(save.state["difficulty"], "breaker_run");
  EXPECT_FALSE(save.has_voyage());
  // Loading alone must not create files. A new profile reaches the disk only through a later
  // write.
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE(std::filesystem::exists(backup()));
}

TEST_F(SaveTest, UnusableFileFallsBackToTheBackupSilently) {
  const Json good = profile_file({{"coins", 77}});
  // Four ways to be unusable: a list where an object belongs, schema 3, schema 2 with only a run
  // beside it, and text that does not parse. The third shows that the right schema number alone
  // does not make a profile.
  for (const std::string& bad : {std::string("[]"), engine::dump_json(profile_file({{"schema", 3}})),
                                 std::string(R"({"schema":2,"run":{}})"), std::string("{not json")}) {
    plant(std::string(VoyageSave::FILE), bad);
    plant_json(std::string(VoyageSave::BACKUP), good);
    VoyageSave save(seams());
    // 77 is stored only in the backup, so this value proves where the state came from. The empty
    // last_error below means the player is not told about this kind of fallback.
    EXPECT_EQ(save.state["coins"], 77) << bad;
    EXPECT_EQ(save.last_error, "") << bad;
  }
}

TEST_F(SaveTest, OversizedFileIsNotRead) {
  // The pad alone is READ_LIMIT characters long, so the keys around it push the file over the
  // limit. The coins tell the two files apart: 5 would mean the big file was read, 9 means the
  // backup was.
  Json big = profile_file({{"coins", 5}, {"legacy_run", {{"pad", std::string(VoyageSave::READ_LIMIT, 'x')}}}});
  plant_json(std::string(VoyageSave::FILE), big);
  plant_json(std::string(VoyageSave::BACKUP), profile_file({{"coins", 9}}));
  VoyageSave save(seams());
  EXPECT_EQ(save.state["coins"], 9);
}

// A bad field costs only that field: it takes its default or loses its bad entries, and the rest
// of the profile still loads. Each row lays its keys over a usable profile and looks at one place
// in the result.
TEST_F(SaveTest, FieldChecksTakeDefaultsAndFilterLists) {
  struct Case {
    Json keys;
    std::string pointer;
    Json expected;
  };
  // Out-of-range numbers take the default and are not clamped: 2000000001 coins become 0, while
  // 2000000000.0 is whole and within range, so it stays. Some fields depend on others. A selected
  // form must be owned, a treasure needs its boss, and a beaten boss brings its gear back even
  // into an empty list. bright_find is dropped because stretch_fins, which comes before it in the
  // chain, is not claimed. A last_bank message is rebuilt from the earned amount. In last_result a
  // long run_id is cut to 96 characters, but a negative score empties the whole record.
  const Case cases[] = {
      {{{"schema", 2.0}, {"coins", 12}}, "/coins", 12},
      {{{"coins", -5}}, "/coins", 0},
      {{{"coins", 2.5}}, "/coins", 0},
      {{{"coins", 2000000001}}, "/coins", 0},
      {{{"coins", 2000000000.0}}, "/coins", 2000000000},
      {{{"owned_forms", {"cobalt_dash", "cobalt_dash", "mystery"}}},
       "/owned_forms",
       Json::array({"reef_spark", "cobalt_dash"})},
      {{{"owned_forms", {"cobalt_dash"}}, {"selected_form", "ironwake"}}, "/selected_form", "reef_spark"},
      {{{"owned_forms", {"cobalt_dash"}}, {"selected_form", "cobalt_dash"}}, "/selected_form", "cobalt_dash"},
      {{{"mission_claims", {"first_feast", "bright_find"}}}, "/mission_claims", Json::array({"first_feast"})},
      {{{"stats", {{"treasures", {"baron_seal"}}}}}, "/stats/treasures", Json::array()},
      {{{"stats", {{"bosses", {"barnacle_baron"}}, {"treasures", {"baron_seal"}}}}},
       "/stats/treasures",
       Json::array({"baron_seal"})},
      {{{"stats", {{"bosses", {"ironjaw_dredger"}}}}, {"owned_gear", Json::array()}},
       "/owned_gear",
       Json::array({"none", "dredger_fins"})},
      {{{"stats", {{"score", 100}}}, {"best_score", 500}}, "/stats/score", 500},
      {{{"stats", {{"combo_peak", 1001}}}}, "/stats/combo_peak", 1},
      {{{"upgrades", {{"bite", 4}, {"speed", 5}, {"boost", 1.5}}}},
       "/upgrades",
       Json({{"bite", 4}, {"speed", 0}, {"boost", 0}, {"vitality", 0}, {"metabolism", 0}, {"breach", 0}})},
      {{{"difficulty", "nightmare"}}, "/difficulty", "breaker_run"},
      {{{"settings", {{"sound", false}, {"hints", "no"}}}},
       "/settings",
       Json({{"sound", false}, {"auto_bite", true}, {"reduced_effects", false}, {"hints", true}})},
      {{{"retired_receipts",
         {"0123456789abcdef01234567", "0123456789abcdef0123456", "0123456789abcdef012345678",
          "0123456789abcdef0123456g", "0123456789ABCDEF01234567", "ffffffffffffffffffffffff"}}},
       "/retired_receipts",
       Json::array({"0123456789abcdef01234567", "ffffffffffffffffffffffff"})},
      {{{"records", {{"slack_tide", {{"completed", 3}, {"best_elapsed", -1}}}, {"unknown", {{"completed", 1}}}}}},
       "/records",
       Json({{"slack_tide",
              {{"voyages", 0},
               {"completed", 3},
               {"best_score", 0},
               {"best_elapsed", 0.0},
               {"most_meals", 0},
               {"most_predators", 0},
               {"combo_peak", 1}}}})},
      {{{"last_bank", {{"ok", false}, {"earned", 7}, {"message", "hi"}, {"missions", {"first_feast", "x"}}}}},
       "/last_bank",
       Json({{"ok", true},
             {"earned", 7},
             {"run_earned", 0},
             {"coins", 0},
             {"missions", {"first_feast"}},
             {"unlocks", Json::array()},
             {"bosses", Json::array()},
             {"treasures", Json::array()},
             {"message", "+7 Shore marks banked."}})},
      {{{"last_result", {{"run_id", std::string(120, 'r')}, {"score", 10}, {"elapsed", "long"}}}},
       "/last_result",
       Json({{"run_id", std::string(96, 'r')},
             {"score", 10},
             {"earned", 0},
             {"meals", 0},
             {"elapsed", 0.0},
             {"difficulty", "breaker_run"}})},
      {{{"last_result", {{"run_id", "x"}, {"score", -1}}}}, "/last_result", Json::object()},
  };
  for (const Case& c : cases) {
    plant_json(std::string(VoyageSave::FILE), profile_file(c.keys));
    VoyageSave save(seams());
    // JSON equality compares numbers by value, so an expected 0 also matches 0.0. These rows check
    // values and do not settle whether a number is stored as an integer or a real.
    EXPECT_EQ(save.state[Json::json_pointer(c.pointer)], c.expected) << c.keys.dump();
    // The first row stores the schema as 2.0 and still loads, so the number's value counts and not
    // its JSON type.
    EXPECT_EQ(save.state["schema"], 2);
    EXPECT_EQ(save.state["version"], "0.12.0");
  }
}

TEST_F(SaveTest, ReceiptsKeepTheLastValidEntriesInOrder) {
  Json receipts = Json::object();
  Json order = Json::array();
  // counted is the number 1 on purpose, and difficulty and metrics are left out, so the checks at
  // the end can see how a kept receipt is completed.
  const Json good = {{"base_paid", 3}, {"earned", 9}, {"counted", 1}, {"ended", true}};
  for (int i = 0; i < 130; ++i) {
    const std::string id = "run-" + std::to_string(i);
    receipts[id] = good;
    order.push_back(id);
  }
  receipts["run-128"]["earned"] = 2.5;         // fails: dropped
  receipts["run-127"]["difficulty"] = "hard";  // unknown difficulty: dropped
  order.push_back("run-129");                  // a repeat: skipped
  order.push_back(" padded");                  // fails the id check
  plant_json(std::string(VoyageSave::FILE), profile_file({{"receipts", receipts}, {"receipt_order", order}}));
  VoyageSave save(seams());
  const Json& kept = save.state["receipt_order"];
  ASSERT_EQ(kept.size(), 124u);  // of the last 128 entries: 126 runs, minus two failures
  // The cut to 128 comes before the checks. The order list has 132 entries, so run-0 to run-3 fall
  // out first, and the four entries dropped later are not replaced by older ones. Checking first
  // would leave exactly 128 valid receipts and put run-0 at the front.
  EXPECT_EQ(kept.front(), "run-4");
  EXPECT_EQ(kept.back(), "run-129");
  const Json& r = save.state["receipts"]["run-129"];
  EXPECT_EQ(r["counted"], false);  // only JSON true counts
  EXPECT_EQ(r["ended"], true);
  EXPECT_EQ(r["difficulty"], "breaker_run");
  EXPECT_EQ(r["metrics"], VoyageSave::_empty_metrics());
}

TEST_F(SaveTest, SchemaOneFileIsMigratedAndWrittenAtOnce) {
  // begin_run gives a complete record, so the missing run_id is the only thing that separates it
  // from a valid schema-2 run.
  Json run = VoyageSave(seams()).begin_run();
  run.erase("run_id");
  run["score"] = 250;
  Json old = {{"schema", 1}, {"best_score", 900}, {"coins", 400}, {"settings", {{"sound", false}}}, {"run", run}};
  plant_json(std::string(VoyageSave::FILE), old);
  VoyageSave save(seams());
  EXPECT_EQ(save.last_error, "");
  EXPECT_EQ(save.state["settings"]["sound"], false);
  // The best score survives migration and also seeds stats.score, but the 400 coins do not: a
  // migrated account starts at 0.
  EXPECT_EQ(save.state["best_score"], 900);
  EXPECT_EQ(save.state["stats"]["score"], 900);
  EXPECT_EQ(save.state["coins"], 0);
  EXPECT_EQ(save.state["run"]["score"], 250);
  const std::string id = save.state["run"]["run_id"];
  // The id made during migration is "tavrik-" (7 characters) plus 32 more, 39 in all.
  EXPECT_EQ(id.size(), 39u);
  EXPECT_EQ(save.pending_run()["run_id"], id);
  // The new id has to be on disk straight away. The file now says schema 2, and a schema-2 run
  // without an id is refused, so a later load would not make one up.
  const Json on_disk = read_json(file());
  EXPECT_EQ(on_disk["schema"], 2);
  EXPECT_EQ(on_disk["run"]["run_id"], id);
  EXPECT_FALSE(on_disk.contains("_migrated"));

  // The old file went to the backup on that write.
  EXPECT_EQ(read_json(backup())["schema"], 1);
  // Outside a migration the same record fails: its id is required there.
  EXPECT_TRUE(save._read_run(run).empty());
  // rfind with position 0 looks only at the start of the text, so a result of 0 means the id
  // begins with the prefix.
  EXPECT_EQ(save._read_run(run, true)["run_id"].get<std::string>().rfind("tavrik-", 0), 0u);
}

TEST_F(SaveTest, SchemaOneRunThatFailsIsKeptAsLegacyRun) {
  // This run lacks most of its fields and has an unknown key, note. The whole object must come
  // through unchanged, which filtering it like a normal run would not do.
  const Json broken = {{"health", 50}, {"note", "kept as it was"}};
  plant_json(std::string(VoyageSave::FILE), {{"schema", 1}, {"settings", Json::object()}, {"run", broken}});
  VoyageSave save(seams());
  EXPECT_TRUE(save.state["run"].empty());
  EXPECT_EQ(save.state["legacy_run"], broken);
  // The migration write includes legacy_run, so the old run also survives in the new main file.
  EXPECT_EQ(read_json(file())["legacy_run"], broken);
}

TEST_F(SaveTest, InvalidRunIsRecoveredFromTheBackup) {
  VoyageSave first(seams());
  Json run = first.begin_run();
  run["score"] = 40;
  Json broken = run;
  // One missing required field is enough to make the whole run invalid.
  broken.erase("health");
  plant_json(std::string(VoyageSave::FILE), profile_file({{"coins", 300}, {"run", broken}}));
  plant_json(std::string(VoyageSave::BACKUP), profile_file({{"coins", 10}, {"run", run}}));
  VoyageSave save(seams());
  // last_error also carries notices about a load that worked. Only the run comes from the backup:
  // the coins stay at the file's 300 and do not drop to the backup's 10.
  EXPECT_EQ(save.last_error, VoyageSave::RECOVERED_RUN_MESSAGE);
  EXPECT_EQ(save.state["coins"], 300);
  EXPECT_EQ(save.state["run"]["score"], 40);
  EXPECT_TRUE(save.has_voyage());

  // Without a run in the backup the file stands without a run and silently.
  plant_json(std::string(VoyageSave::BACKUP), profile_file({{"coins", 10}}));
  // The main file is not planted again and still holds the broken run, so the recovery above
  // happened in memory without rewriting it.
  VoyageSave alone(seams());
  EXPECT_EQ(alone.last_error, "");
  EXPECT_EQ(alone.state["coins"], 300);
  EXPECT_TRUE(alone.state["run"].empty());
  EXPECT_FALSE(alone.has_voyage());
}

TEST_F(SaveTest, UnreadableFilesAreSetAsideBeforeANewProfile) {
  plant(std::string(VoyageSave::FILE), "{\"schema\":2, truncated");
  // This backup is valid JSON but no profile. Set aside means unusable as a profile, not just
  // unparsable.
  plant(std::string(VoyageSave::BACKUP), "[]");
  VoyageSave save(seams());
  EXPECT_EQ(save.state, VoyageSave::_defaults());
  // The expected names contain a fixed date and time, so the test relies on the fixture giving the
  // save a fixed clock.
  const std::string kept_file = path("tavrik_coastal_voyage.unreadable-20231114-221320.json");
  const std::string kept_backup = path("tavrik_coastal_voyage.backup.unreadable-20231114-221320.json");
  EXPECT_EQ(slurp(kept_file), "{\"schema\":2, truncated");
  EXPECT_EQ(slurp(kept_backup), "[]");
  EXPECT_FALSE(std::filesystem::exists(file()));
  // The message names both kept files, so the player can find them.
  EXPECT_NE(save.last_error.find(kept_file), std::string::npos) << save.last_error;
  EXPECT_NE(save.last_error.find(kept_backup), std::string::npos);

  // A second damaged pair in the same second gets its own names.
  plant(std::string(VoyageSave::FILE), "again");
  VoyageSave again(seams());
  // A taken name gets the suffix -2. Without it the second file would replace the first one kept,
  // which the next check rules out.
  EXPECT_EQ(slurp(path("tavrik_coastal_voyage.unreadable-20231114-221320-2.json")), "again");
  EXPECT_EQ(slurp(kept_file), "{\"schema\":2, truncated");
}

TEST_F(SaveTest, LoneUnreadableBackupIsSetAsideToo) {
  // With no main file, this damaged backup is the only sign of an earlier profile, so it must not
  // be treated like a first start.
  plant(std::string(VoyageSave::BACKUP), "{\"schema\":9}");
  VoyageSave save(seams());
  EXPECT_FALSE(std::filesystem::exists(backup()));
  EXPECT_EQ(slurp(path("tavrik_coastal_voyage.backup.unreadable-20231114-221320.json")), "{\"schema\":9}");
  EXPECT_NE(save.last_error.find("The unreadable file was kept as "), std::string::npos) << save.last_error;
}

TEST_F(SaveTest, SetAsideThatFailsIsReported) {
  plant(std::string(VoyageSave::FILE), "junk");
  engine::FaultyFileSystem faulty;
  // The junk file is planted before the faulty file system takes over, and the fault is set before
  // the save is built, so the failing rename is the one made while loading.
  engine::ScopedFileSystem scope(faulty);
  faulty.fail(engine::FaultyFileSystem::Op::Rename);
  VoyageSave save(seams());
  EXPECT_NE(save.last_error.find("could not be set aside"), std::string::npos) << save.last_error;
  // When the rename fails, the damaged file stays under its own name with its text intact, and no
  // new profile is written over it.
  EXPECT_EQ(slurp(file()), "junk");
}

TEST_F(SaveTest, UnreadableCoastDataKeepsStoredProgress) {
  VoyageSave normal(seams());
  Json run = normal.begin_run();
  run["position"] = {5000.0, -300.0};
  run["seen"] = {"tuna", "kraken"};
  run["visited"] = {"reef", "atlantis"};
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"run", run}, {"stats", {{"visited", {"reef", "atlantis"}}, {"sites", {"nope"}}}}}));

  // Without the coast data there is no list to check region and species names against, so unknown
  // ones are kept. Dropping them here would erase real progress because of a missing data file.
  VoyageSave blind(seams(path("missing_coast.json")));
  EXPECT_FALSE(blind.coast_usable());
  EXPECT_EQ(blind.state["stats"]["visited"], Json::array({"reef", "atlantis"}));
  EXPECT_EQ(blind.state["stats"]["sites"], Json::array());  // the site table is built in
  EXPECT_EQ(blind.state["run"]["position"], Json::array({5000.0, -300.0}));
  EXPECT_EQ(blind.state["run"]["seen"], Json::array({"tuna", "kraken"}));

  // Written back and read again without the coast data, nothing is lost either.
  ASSERT_TRUE(blind.set_setting("hints", false).ok);
  VoyageSave blind_again(seams(path("missing_coast.json")));
  EXPECT_EQ(blind_again.state["stats"]["visited"], Json::array({"reef", "atlantis"}));
  EXPECT_EQ(blind_again.state["run"], blind.state["run"]);

  VoyageSave sighted(seams());
  // With the coast data present the same file is filtered: atlantis and kraken are unknown there
  // and go.
  EXPECT_EQ(sighted.state["stats"]["visited"], Json::array({"reef"}));
  EXPECT_EQ(sighted.state["run"]["seen"], Json::array({"tuna"}));
  EXPECT_EQ(sighted.state["run"]["position"], Json::array({5000.0, -300.0}));  // inside the shipped coast
}

TEST_F(SaveTest, CoastKeysBoundPositions) {
  // The floor point [5] has no depth and is passed over, so the lowest floor is the -150 of the
  // last point.
  plant("coast.json", R"({"width": 500, "sky_ceiling": 80, "floor": [[0, -20], [5], [9, -150]],
                          "regions": [{"id": "a"}, {"id": "b"}], "species": {"cod": {}}})");
  VoyageSave save(seams(path("coast.json")));
  EXPECT_TRUE(save.coast_usable());
  EXPECT_DOUBLE_EQ(save.coast_width(), 500.0);
  EXPECT_DOUBLE_EQ(save.sky_ceiling(), 80.0);
  EXPECT_DOUBLE_EQ(save.lowest_floor(), -150.0);
  EXPECT_EQ(save.region_ids(), (std::vector<std::string>{"a", "b"}));
  Json run = save.begin_run();
  run["position"] = {900.0, -400.0};
  // Positions are pulled inside the edges, 1 from the sides and 0.5 from floor and ceiling: x 900
  // becomes 500 - 1 = 499, and y -400 becomes -150 + 0.5 = -149.5.
  EXPECT_EQ(save._read_run(run)["position"], Json::array({499.0, -149.5}));
  run["position"] = {0.0, 500.0};
  EXPECT_EQ(save._read_run(run)["position"], Json::array({1.0, 79.5}));

  // The deepest point here is -20, so the fixed bound of -112 wins. In the file above, -150 lies
  // below that bound and is used as it is.
  plant("shallow.json", R"({"width": 500, "floor": [[0, -20]]})");
  VoyageSave shallow(seams(path("shallow.json")));
  EXPECT_DOUBLE_EQ(shallow.lowest_floor(), -112.0);  // never above -112
}

}  // namespace
}  // namespace tavrik::test
