// Banking: the base reward, repeated banking, discoveries, crew receipts,
// pruning with retired tokens, the end of a voyage and rollback on failure.
#include "SaveFixture.h"
#include "game/model/DepthsContent.h"
#include "game/model/VoyageSites.h"

namespace tavrik::test {
namespace {

using engine::FaultyFileSystem;
using engine::Json;

// Thirty meals in 14 seconds are enough to claim first_feast and to join the account's meal total,
// but not to count as a voyage. So the whole 30 coins come from the mission: base_paid stays 0 and
// the receipt is marked as not counted.
TEST_F(SaveTest, ShortVoyageAddsTotalsAndClaimsAContractOnly) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"elapsed", 14.0}, {"meals", 30}})));
  EXPECT_EQ(save.state["coins"], 30);  // first_feast
  EXPECT_EQ(save.state["stats"]["meals"], 30);
  EXPECT_EQ(save.state["stats"]["voyages"], 0);
  EXPECT_EQ(save.state["mission_claims"], Json::array({"first_feast"}));
  EXPECT_EQ(save.state["last_bank"]["missions"], Json::array({"first_feast"}));
  EXPECT_EQ(save.state["last_bank"]["message"], "+30 Shore marks banked.");
  const std::string id = save.state["run"]["run_id"];
  EXPECT_EQ(save.state["receipts"][id]["base_paid"], 0);
  EXPECT_EQ(save.state["receipts"][id]["counted"], false);
}

// The same hunt is banked under three difficulties and pays 43, 29 or 35 as its base. The mission
// adds a flat 30 that the difficulty does not scale, so black_current ends with 73 coins.
TEST_F(SaveTest, BaseRewardFollowsTheDifficulty) {
  // The first element has to spell out its pair type: the type of the list is deduced from it, and
  // the bare braces after it cannot supply one.
  for (auto [difficulty, base] :
       {std::pair<const char*, int>{"black_current", 43}, {"slack_tide", 29}, {"breaker_run", 35}}) {
    // The fixture is set up once per test, not once per pass of this loop. Without an empty
    // directory the next VoyageSave would load the previous profile, where first_feast is already
    // claimed, and the sum base + 30 would no longer hold.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    VoyageSave save(seams());
    const Json run = hunt_record(
        save, {{"difficulty", difficulty}, {"score", 3600}, {"meals", 40}, {"predators", 5}, {"elapsed", 200.0}});
    ASSERT_TRUE(save.store_run(run));
    const std::string id = run["run_id"];
    EXPECT_EQ(save.state["receipts"][id]["base_paid"], base) << difficulty;
    EXPECT_EQ(save.state["coins"], base + 30) << difficulty;  // and first_feast
    EXPECT_EQ(save.state["stats"]["voyages"], 1);
    EXPECT_EQ(save.state["records"][difficulty]["voyages"], 1);
    EXPECT_EQ(save.state["records"][difficulty]["best_score"], 3600);
    EXPECT_EQ(save.run_rewards(id), base + 30);

    // Repeated banking is checked for one difficulty only, since the amounts below belong to the
    // base of 43.
    if (std::string(difficulty) != "black_current") continue;
    const Json before = save.state;
    // Banking is idempotent: the receipt remembers what this run id was paid, so an unchanged
    // record still succeeds but earns 0 and leaves totals and coins alone.
    ASSERT_TRUE(save.store_run(run));
    EXPECT_EQ(save.state["last_bank"]["earned"], 0);
    EXPECT_EQ(save.state["last_bank"]["message"], "Voyage progress saved.");
    EXPECT_EQ(save.state["stats"], before["stats"]);
    EXPECT_EQ(save.state["coins"], before["coins"]);
    Json better = run;
    // A better score on the same run pays only the difference. The base rises from 43 to 46, so
    // this bank earns 3, while run_earned holds the sum for the run: 43 + 30 + 3 = 76.
    better["score"] = 3960;
    ASSERT_TRUE(save.store_run(better));
    EXPECT_EQ(save.state["last_bank"]["earned"], 3);  // 46 minus 43
    EXPECT_EQ(save.state["last_bank"]["run_earned"], 76);
  }
}

// Regions are paid and remembered, yet 20 seconds of exploring leaves the voyage count at 0.
TEST_F(SaveTest, RegionsAloneDoNotMakeAVoyageCount) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"elapsed", 20.0}, {"visited", {"shallows"}}})));
  EXPECT_EQ(save.state["coins"], 0);  // the first region pays nothing
  // Of the three names, shallows is already known to the account and atlantis is dropped from the
  // stored list, so the 4 coins are for pier alone.
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"elapsed", 20.0}, {"visited", {"shallows", "pier", "atlantis"}}})));
  EXPECT_EQ(save.state["coins"], 4);
  EXPECT_EQ(save.state["stats"]["visited"], Json::array({"shallows", "pier"}));
  EXPECT_EQ(save.state["stats"]["voyages"], 0);
  const std::string id = save.state["run"]["run_id"];
  EXPECT_EQ(save.state["receipts"][id]["metrics"]["visited"], Json::array());  // kept empty in receipts
}

// Guardians, pearls and sites pay on first discovery by the account. The guardian brings 150, the
// pearl 10, and the site its own reward limited to 1000.
TEST_F(SaveTest, DiscoveriesPayOncePerAccount) {
  VoyageSave save(seams());
  const SiteRow site = VoyageSites::SITES().front();
  Json first = hunt_record(
      save, {{"elapsed", 10.0}, {"bosses", {"barnacle_baron"}}, {"pearls", {"reef"}}, {"sites", {site.id}}});
  ASSERT_TRUE(save.store_run(first));
  // This is a reference into save.state, not a copy, so it is read only before the next store_run,
  // which writes a new last_bank.
  const Json& bank = save.state["last_bank"];
  EXPECT_EQ(bank["earned"], 150 + 10 + std::min<int64_t>(site.reward_shells, 1000));
  EXPECT_EQ(bank["bosses"], Json::array({"barnacle_baron"}));
  EXPECT_EQ(bank["unlocks"], Json::array({"baron_shell"}));
  EXPECT_EQ(save.state["owned_gear"], Json::array({"none", "baron_shell"}));
  EXPECT_TRUE(save.gear_status("baron_shell").owned);

  const int64_t coins = save.state["coins"];
  // The guardian is already in the account's stats, so defeating it again adds no coins and
  // last_bank lists no new guardian.
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"elapsed", 10.0}, {"bosses", {"barnacle_baron"}}})));
  EXPECT_EQ(save.state["coins"], coins);
  EXPECT_EQ(save.state["last_bank"]["bosses"], Json::array());
}

// A treasure claimed without its guardian is neither paid nor recorded, yet store_run succeeds.
// Because the refused claim leaves no trace in the stats, the same treasure can still be paid in
// full later.
TEST_F(SaveTest, TreasureNeedsItsGuardianFirst) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"elapsed", 10.0}, {"treasures", {"baron_seal"}}})));
  EXPECT_EQ(save.state["coins"], 0);
  EXPECT_EQ(save.state["stats"]["treasures"], Json::array());
  // Defeated in the same voyage, the guardian opens its cache.
  ASSERT_TRUE(save.store_run(
      hunt_record(save, {{"elapsed", 10.0}, {"bosses", {"barnacle_baron"}}, {"treasures", {"baron_seal"}}})));
  EXPECT_EQ(save.state["stats"]["treasures"], Json::array({"baron_seal"}));
  EXPECT_EQ(save.state["last_bank"]["earned"], 150 + DepthsContent::treasure("baron_seal").reward_marks);
}

// Crew rewards ignore the account's difficulty: with black_current selected, the metrics that pay
// 43 in a solo run pay 35 here. The receipt is stored under the id with a "crew:" prefix, so solo
// and crew rewards for one id do not overwrite each other.
TEST_F(SaveTest, CrewBankingUsesItsOwnReceiptAndFactor) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_difficulty("black_current").ok);
  const Json solo = hunt_record(save, {{"elapsed", 30.0}, {"meals", 1}});
  ASSERT_TRUE(save.store_run(solo));
  // Copied before the crew banks, to show that crew banking leaves the resumable solo run
  // untouched.
  const Json saved = save.state["run"];
  const std::string id = solo["run_id"];
  const BankResult crew = save.bank_crew(id, {{"score", 3600}, {"meals", 40}, {"predators", 5}, {"elapsed", 200.0}});
  ASSERT_TRUE(crew.ok);
  EXPECT_EQ(save.state["receipts"]["crew:" + id]["base_paid"], 35);
  EXPECT_EQ(save.state["run"], saved);
  EXPECT_EQ(save.state["last_bank"], crew.to_json());
  EXPECT_EQ(save.run_rewards(id), save.state["receipts"][id]["earned"]);  // the solo receipt first

  const Json before = save.state;
  // Three ways to be refused: an id with a space and a newline, a negative count, and metrics that
  // are not an object. Each returns the message in its result but leaves last_error empty and the
  // state unchanged.
  for (auto [run_id, metrics] :
       {std::pair<std::string, Json>{"bad id\n", Json::object()}, {id, {{"meals", -1}}}, {id, "metrics"}}) {
    const BankResult refused = save.bank_crew(run_id, metrics);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, VoyageSave::CREW_INVALID_MESSAGE);
  }
  EXPECT_EQ(save.state, before);
  EXPECT_EQ(save.last_error, "");
}

// The account keeps 128 receipts. A receipt that is pushed out leaves a short token behind, so its
// run id cannot be paid a second time.
TEST_F(SaveTest, PruningRetiresTheOldestReceiptButNotTheSavedRun) {
  VoyageSave maker(seams());
  Json receipts = Json::object();
  Json order = Json::array();
  for (int i = 0; i < 128; ++i) {
    const std::string id = "tavrik-old-" + std::to_string(i);
    receipts[id] = {{"base_paid", 0}, {"earned", 0}};
    order.push_back(id);
  }
  // begin_run supplies a complete run record; only the id is changed, which ties the saved run to
  // the oldest receipt. That receipt must survive, so pruning has to take tavrik-old-1 instead.
  Json saved_run = maker.begin_run();
  saved_run["run_id"] = "tavrik-old-0";
  // The profile must be on disk before the next VoyageSave is constructed, because construction is
  // when it is read.
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"receipts", receipts}, {"receipt_order", order}, {"run", saved_run}}));

  VoyageSave save(seams());
  ASSERT_EQ(save.state["receipt_order"].size(), 128u);
  // A crew receipt is new: the oldest receipt that is not the saved run goes.
  ASSERT_TRUE(save.bank_crew("tavrik-new", {{"meals", 1}}).ok);
  EXPECT_EQ(save.state["receipt_order"].size(), 128u);
  EXPECT_EQ(save.state["receipt_order"][0], "tavrik-old-0");
  EXPECT_EQ(save.state["receipt_order"][1], "tavrik-old-2");
  EXPECT_FALSE(save.state["receipts"].contains("tavrik-old-1"));
  EXPECT_EQ(save.state["retired_receipts"], Json::array({VoyageSave::retired_token("tavrik-old-1")}));
  EXPECT_EQ(VoyageSave::retired_token("tavrik-old-1").size(), 24u);

  const Json before = save.state;
  // bank_run answers a retired id with success and 0 earned, even though 50 meals would otherwise
  // claim a mission. It also keeps the previous last_bank rather than replacing it with an empty
  // one.
  const BankResult again = save.bank_run({{"run_id", "tavrik-old-1"}, {"meals", 50}, {"elapsed", 100.0}});
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.earned, 0);
  EXPECT_EQ(again.message, VoyageSave::RETIRED_MESSAGE);
  EXPECT_EQ(save.state["last_bank"], before["last_bank"]);
  EXPECT_EQ(save.state["coins"], before["coins"]);

  // store_run is stricter than bank_run: it refuses to save a run under a retired id, since that
  // would make a finished voyage resumable.
  Json stale = save.begin_run();
  stale["run_id"] = "tavrik-old-1";
  EXPECT_FALSE(save.store_run(stale));
  EXPECT_EQ(save.last_error, VoyageSave::VOYAGE_ENDED_MESSAGE);
  // A second VoyageSave reads the profile back, which proves the token was written to disk and not
  // just held in memory.
  VoyageSave reread(seams());
  EXPECT_TRUE(reread._retired("tavrik-old-1"));
}

TEST_F(SaveTest, EndVoyageBanksOnceAndClearsTheRun) {
  VoyageSave save(seams());
  const Json run = hunt_record(save, {{"score", 1000}, {"meals", 8}, {"elapsed", 95.0}});
  ASSERT_TRUE(save.store_run(run));
  const std::string id = run["run_id"];
  // The score passed in replaces the 1000 in the record, and the receipt, last_result and
  // best_score all take 3600. The other figures, such as the 8 meals, come from the record.
  ASSERT_TRUE(save.end_voyage(3600, run));
  EXPECT_EQ(save.state["receipts"][id]["metrics"]["score"], 3600);
  EXPECT_TRUE(save.state["receipts"][id]["ended"].get<bool>());
  EXPECT_EQ(save.state["records"]["breaker_run"]["completed"], 1);
  EXPECT_TRUE(save.state["run"].empty());
  EXPECT_TRUE(save.pending_run().empty());
  EXPECT_FALSE(save.has_voyage());
  const Json result = save.state["last_result"];
  EXPECT_EQ(result["run_id"], id);
  EXPECT_EQ(result["score"], 3600);
  EXPECT_EQ(result["meals"], 8);
  EXPECT_EQ(result["earned"], save.run_rewards(id));
  EXPECT_EQ(save.state["best_score"], 3600);

  const int64_t coins = save.state["coins"];
  const Json last_bank = save.state["last_bank"];
  // Ending the same run again succeeds without paying or counting it as completed twice. Only the
  // result shown to the player follows the new score of 9000.
  ASSERT_TRUE(save.end_voyage(9000, run));
  EXPECT_EQ(save.state["coins"], coins);
  EXPECT_EQ(save.state["records"]["breaker_run"]["completed"], 1);
  EXPECT_EQ(save.state["last_bank"], last_bank);  // an ended receipt changes nothing
  EXPECT_EQ(save.state["last_result"]["score"], 9000);
  EXPECT_FALSE(save.store_run(run));
  EXPECT_EQ(save.last_error, VoyageSave::VOYAGE_ENDED_MESSAGE);
}

TEST_F(SaveTest, EndVoyageEdgeCases) {
  VoyageSave save(seams());
  // Nothing to end: only the best score rises.
  ASSERT_TRUE(save.end_voyage(700));
  EXPECT_EQ(save.state["best_score"], 700);
  EXPECT_TRUE(save.state["receipts"].empty());
  // A record that fails its checks.
  EXPECT_FALSE(save.end_voyage(10, {{"run_id", "tavrik-x"}, {"meals", "many"}}));
  EXPECT_EQ(save.last_error, VoyageSave::FINAL_INVALID_MESSAGE);
  EXPECT_FALSE(save.end_voyage(10, {{"run_id", "tavrik-x"}, {"difficulty", "hard"}}));
  // A saved voyage whose receipt was retired is over: it is no longer offered.
  Json run = save.begin_run();
  Json file = profile_file(
      {{"run", run}, {"retired_receipts", Json::array({VoyageSave::retired_token(run["run_id"].get<std::string>())})}});
  plant_json(std::string(VoyageSave::FILE), file);
  VoyageSave retired(seams());
  ASSERT_TRUE(retired.has_voyage());
  {
    // When that cannot be saved, the voyage stays as it was, in memory too.
    FaultyFileSystem faulty;
    // The scope puts the faulty file system in place for this block only, so the same end_voyage
    // call after it reaches the real one and succeeds.
    engine::ScopedFileSystem scope(faulty);
    faulty.fail(FaultyFileSystem::Op::Rename);
    EXPECT_FALSE(retired.end_voyage(50));
    EXPECT_TRUE(retired.has_voyage());
    EXPECT_EQ(retired.pending_run()["run_id"], run["run_id"]);
  }
  ASSERT_TRUE(retired.end_voyage(50));
  EXPECT_TRUE(retired.pending_run().empty());
  EXPECT_FALSE(retired.has_voyage());
  EXPECT_TRUE(retired.state["receipts"].empty());
  EXPECT_TRUE(read_json(this->file())["run"].empty());
}

// A snapshot without its position could not be resumed, so store_run refuses it whole and the
// earlier run with 2 meals stays.
TEST_F(SaveTest, IncompleteSnapshotLeavesTheSavedVoyage) {
  VoyageSave save(seams());
  Json run = hunt_record(save, {{"meals", 2}});
  ASSERT_TRUE(save.store_run(run));
  Json broken = run;
  broken.erase("position");
  EXPECT_FALSE(save.store_run(broken));
  EXPECT_EQ(save.last_error, VoyageSave::SNAPSHOT_INCOMPLETE_MESSAGE);
  EXPECT_EQ(save.state["run"]["meals"], 2);
}

// With 40 meals and 200 seconds the new record would earn a mission and count as a voyage, so a
// partial rollback would show up in coins, stats or receipts. The failure stays armed across all
// three calls, and each must restore the state by itself.
TEST_F(SaveTest, FailedWriteInsideStoreRunRollsEverythingBack) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"meals", 3}, {"elapsed", 20.0}})));
  const Json before = save.state;
  const Json pending = save.pending_run();
  // Installed after the first store_run, so that the starting state is really saved. The scope is
  // declared after the file system it refers to and is therefore destroyed first.
  FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  faulty.fail(FaultyFileSystem::Op::Rename);
  Json more = pending;
  more["meals"] = 40;
  more["elapsed"] = 200.0;
  EXPECT_FALSE(save.store_run(more));
  EXPECT_EQ(save.last_error, VoyageSave::REPLACE_FAILED_MESSAGE);
  EXPECT_EQ(save.state, before);
  EXPECT_EQ(save.pending_run(), pending);
  EXPECT_FALSE(save.end_voyage(5000, more));
  EXPECT_EQ(save.state, before);
  EXPECT_FALSE(save.bank_crew("tavrik-crew", {{"meals", 4}}).ok);
  EXPECT_EQ(save.state, before);
}

TEST_F(SaveTest, TotalsStayWithinTheCap) {
  // Both totals start just under the cap. The meals would sum to 3999999999, which is also more
  // than a signed 32-bit integer can hold, so the sum must be formed in a wider type before it is
  // limited.
  plant_json(std::string(VoyageSave::FILE), profile_file({{"coins", 1999999990}, {"stats", {{"meals", 1999999999}}}}));
  VoyageSave save(seams());
  ASSERT_TRUE(save.store_run(hunt_record(
      save, {{"meals", 2000000000}, {"elapsed", 2000000000.0}, {"score", 2000000000}, {"combo_peak", 5000}})));
  EXPECT_EQ(save.state["coins"], VoyageSave::MAX_VALUE);
  EXPECT_EQ(save.state["stats"]["meals"], VoyageSave::MAX_VALUE);
  EXPECT_EQ(save.state["stats"]["combo_peak"], 1000);  // what the reader accepts
  // Reading the profile back must give the same stats; a value stored above the reader's limit
  // would change here.
  VoyageSave again(seams());
  EXPECT_EQ(again.state["stats"], save.state["stats"]);
}

}  // namespace
}  // namespace tavrik::test
