// The contract chain: progress rows, live progress beyond the receipt, claims
// in chain order and the final record.
#include "SaveFixture.h"
#include "game/model/VoyageContent.h"

namespace tavrik::test {
namespace {

using engine::Json;

TEST_F(SaveTest, NewAccountHasOnlyTheFirstContractActive) {
  VoyageSave save(seams());
  const std::vector<MissionStatusRow> rows = save.mission_status();
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[0].id, "first_feast");
  EXPECT_TRUE(rows[0].active);
  EXPECT_EQ(rows[0].progress, 0.0);
  // No later contract may count as complete on an empty account, and none may be active while the
  // first is open.
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_FALSE(rows[i].active || rows[i].claimed || rows[i].complete) << rows[i].id;
  }
  // The JSON form uses other key names than the struct: progress is written as current and
  // complete as completed.
  const Json row = rows[0].to_json();
  EXPECT_EQ(row["current"], 0.0);
  EXPECT_EQ(row["completed"], false);
  EXPECT_EQ(row["requires"], Json::array());
}

TEST_F(SaveTest, LiveProgressAddsOnlyWhatTheReceiptLacks) {
  // The receipt says 3 meals of this voyage are already in the account's 10. A live count of 5
  // therefore adds 2, giving 12, and a count of 8 would give 15 but stops at the target of 12.
  Json receipts = {{"tavrik-live", {{"metrics", {{"meals", 3}}}, {"base_paid", 0}, {"earned", 0}}}};
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"stats", {{"meals", 10}}}, {"receipts", receipts}, {"receipt_order", {"tavrik-live"}}}));
  VoyageSave save(seams());
  std::vector<MissionStatusRow> rows = save.mission_status({{"run_id", "tavrik-live"}, {"meals", 5}});
  EXPECT_EQ(rows[0].progress, 12.0);
  EXPECT_TRUE(rows[0].complete);
  // Asking for the status claims nothing, so a finished contract stays active until a banking
  // claims it.
  EXPECT_FALSE(rows[0].claimed);
  EXPECT_TRUE(rows[0].active);
  rows = save.mission_status({{"run_id", "tavrik-live"}, {"meals", 8}});
  EXPECT_EQ(rows[0].progress, 12.0);  // capped at the target
  // A crew member's record is measured against its crew receipt (none here).
  rows = save.mission_status({{"run_id", "tavrik-live"}, {"meals", 1}, {"crew", true}});
  EXPECT_EQ(rows[0].progress, 11.0);
  // A record that fails the metrics check is ignored.
  rows = save.mission_status({{"run_id", "tavrik-live"}, {"meals", -1}});
  EXPECT_EQ(rows[0].progress, 10.0);
  // Asking never begins a voyage.
  save.mission_status({{"meals", 2}});
  EXPECT_TRUE(save.pending_run().empty());
}

TEST_F(SaveTest, LaterContractCanBeCompleteBeforeItsTurn) {
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"stats", {{"visited", {"shallows", "pier", "reef", "bluewater", "wreck", "trench"}}}},
                           {"mission_claims", {"first_feast"}}}));
  VoyageSave save(seams());
  const std::vector<MissionStatusRow> rows = save.mission_status();
  EXPECT_TRUE(rows[1].active);
  EXPECT_EQ(rows[7].id, "coastal_route");
  // Completion depends only on the stats, while being active depends on the claims before it. A
  // contract can therefore be finished long before it can be claimed.
  EXPECT_TRUE(rows[7].complete);
  EXPECT_FALSE(rows[7].claimed);
  EXPECT_FALSE(rows[7].active);
}

TEST_F(SaveTest, OneBankingClaimsSeveralContractsInOrder) {
  VoyageSave save(seams());
  // Claiming goes on down the chain until a contract is not complete. The score of 1799 falls
  // short of score_current, so the fourth contract stays open and becomes the current one.
  ASSERT_TRUE(save.store_run(hunt_record(
      save,
      {{"elapsed", 10.0}, {"meals", 12}, {"score", 1799}, {"visited", {"shallows", "pier"}}, {"pearls", {"pier"}}})));
  EXPECT_EQ(save.state["mission_claims"], Json::array({"first_feast", "stretch_fins", "bright_find"}));
  EXPECT_EQ(save.state["last_bank"]["missions"], Json::array({"first_feast", "stretch_fins", "bright_find"}));
  EXPECT_EQ(save.state["last_bank"]["earned"], 30 + 35 + 40 + 4 + 10);  // contracts, one new region, a pearl
  EXPECT_TRUE(save.mission_status()[3].active);
  EXPECT_EQ(save.current_mission().id, "score_current");
}

TEST_F(SaveTest, SurvivalContractUsesTheLongestVoyage) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"elapsed", 100.0}})));
  ASSERT_TRUE(save.store_run(hunt_record(save, {{"elapsed", 100.0}})));
  // Two voyages of 100 seconds leave the progress at 100, not 200: this contract takes the maximum
  // where meals are added up.
  EXPECT_EQ(save.mission_status()[4].progress, 100.0);
}

TEST_F(SaveTest, AllContractsClaimedGiveTheFinalRecord) {
  // The ids are planted in chain order because loading drops a claim whose predecessor is missing.
  // No stats are given with them: a claimed contract counts as complete by itself.
  plant_json(std::string(VoyageSave::FILE), profile_file({{"mission_claims", VoyageContent::mission_ids()}}));
  VoyageSave save(seams());
  for (const MissionStatusRow& row : save.mission_status()) {
    EXPECT_TRUE(row.claimed && row.complete && !row.active) << row.id;
  }
  // With no contract left, current_mission returns a made-up closing record whose progress and
  // target are both the number of contracts, 17.
  const Json done = save.current_mission().to_json();
  EXPECT_EQ(done["id"], "complete");
  EXPECT_EQ(done["title"], "Coastal legend");
  EXPECT_EQ(done["progress"], 17.0);
  EXPECT_EQ(done["target"], 17);
  EXPECT_EQ(done["reward"], 0);
  EXPECT_EQ(done["active"], false);
  EXPECT_EQ(done["claimed"], true);
}

}  // namespace
}  // namespace tavrik::test
