// Den statuses and commands, and the calls by name.
#include "SaveFixture.h"

namespace tavrik::test {
namespace {

using engine::FaultyFileSystem;
using engine::Json;

// On an empty account the reason names the unmet unlock conditions, with progress, and not the
// price. Several unmet conditions are joined into one line, as for breaker_maw.
TEST_F(SaveTest, FormStatusNamesWhatStandsInTheWay) {
  VoyageSave save(seams());
  EXPECT_EQ(save.form_status("cobalt_dash").reason, "Complete 2 missions (0/2).");
  EXPECT_EQ(save.form_status("breaker_maw").reason, "Defeat The Barnacle Baron. Recover 2 expedition treasures (0/2).");
  EXPECT_EQ(save.form_status("voidwake").reason, "Explore 10 regions (0/10).");
  const FormStatus owned = save.form_status("reef_spark");
  EXPECT_TRUE(owned.owned && owned.selected && owned.unlocked);
  // Available means that the form can be bought now, so it is false for a form already owned.
  EXPECT_FALSE(owned.available);
  EXPECT_EQ(owned.reason, "Already owned.");
  EXPECT_EQ(save.purchase_form("reef_spark").message, "Already owned.");
  // An unknown id gives a row of just three fields, without name or cost, so callers must not
  // expect those keys.
  const Json unknown = save.form_status("mystery").to_json();
  EXPECT_EQ(unknown, Json({{"available", false}, {"owned", false}, {"reason", "Unknown shark form."}}));
  const Json row = save.form_status("cobalt_dash").to_json();
  EXPECT_EQ(row["name"], "Cobalt Dash");
  EXPECT_EQ(row["cost"], 140);
  EXPECT_EQ(row["id"], "cobalt_dash");
}

// Two claimed missions unlock the form, which leaves the price as the only obstacle. With 100
// coins it is unlocked but not available; with exactly 140 it can be bought and the balance ends
// at 0.
TEST_F(SaveTest, BuyingAFormSpendsExactlyItsCost) {
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"coins", 100}, {"mission_claims", {"first_feast", "stretch_fins"}}}));
  {
    VoyageSave save(seams());
    const FormStatus s = save.form_status("cobalt_dash");
    EXPECT_TRUE(s.unlocked);
    EXPECT_FALSE(s.available);
    EXPECT_EQ(s.reason, "Need 140 Shore marks.");
    EXPECT_EQ(save.purchase_form("cobalt_dash").message, "Need 140 Shore marks.");
  }
  // The richer profile replaces the file only after the first VoyageSave has gone out of scope,
  // and a new one loads it.
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"coins", 140}, {"mission_claims", {"first_feast", "stretch_fins"}}}));
  VoyageSave save(seams());
  const ActionResult bought = save.purchase_form("cobalt_dash");
  EXPECT_TRUE(bought.ok);
  EXPECT_EQ(bought.message, "Cobalt Dash purchased and selected.");
  EXPECT_EQ(save.state["coins"], 0);
  EXPECT_EQ(save.state["owned_forms"], Json::array({"reef_spark", "cobalt_dash"}));
  EXPECT_EQ(save.state["selected_form"], "cobalt_dash");
  EXPECT_EQ(save.loadout()["form_id"], "cobalt_dash");
  EXPECT_EQ(save.select_form("reef_spark").message, "Reef Spark selected for your next voyage.");
  // Selecting a form that is not owned is refused and leaves reef_spark selected, which the fresh
  // load below confirms from disk.
  EXPECT_EQ(save.select_form("ironwake").message, "Purchase this form before selecting it.");
  EXPECT_EQ(VoyageSave(seams()).state["selected_form"], "reef_spark");
}

// The cost shown is for the next level, so breach at level 2 quotes 260. Speed at level 4 has no
// next level and reports a cost of 0, which means fully trained and not free.
TEST_F(SaveTest, TrainingStatusAndPurchase) {
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"coins", 500}, {"upgrades", {{"breach", 2}, {"speed", 4}}}}));
  VoyageSave save(seams());
  EXPECT_EQ(save.upgrade_status("breach").cost, 260);
  const UpgradeStatus maxed = save.upgrade_status("speed");
  EXPECT_TRUE(maxed.maxed);
  EXPECT_EQ(maxed.cost, 0);
  EXPECT_EQ(maxed.reason, "Fully trained.");
  EXPECT_EQ(save.purchase_upgrade("speed").message, "Fully trained.");
  EXPECT_EQ(save.purchase_upgrade("grit").message, "Unknown training upgrade.");
  EXPECT_EQ(save.upgrade_status("grit").to_json(),
            Json({{"available", false}, {"reason", "Unknown training upgrade."}}));
  // The first bite level costs 60, which takes the 500 coins to 440.
  const ActionResult bite = save.purchase_upgrade("bite");
  EXPECT_EQ(bite.message, "Bite training increased to level 1.");
  EXPECT_EQ(save.state["coins"], 440);
  EXPECT_EQ(save.state["upgrades"]["bite"], 1);
}

// A guardian's trophy cannot be bought: purchase_gear refuses it with the same reason that its
// status gives.
TEST_F(SaveTest, GearStatusAndCommands) {
  VoyageSave save(seams());
  const GearStatus trophy = save.gear_status("baron_shell");
  EXPECT_FALSE(trophy.unlocked);
  EXPECT_FALSE(trophy.available);
  EXPECT_TRUE(trophy.boss_reward);
  EXPECT_EQ(trophy.reason, "Defeat The Barnacle Baron to earn this gear.");
  EXPECT_EQ(save.purchase_gear("baron_shell").message, trophy.reason);
  EXPECT_EQ(save.equip_gear("none").message, "No gear selected for your next voyage.");
  // Equipping gear that is not owned reports what blocks its purchase. With no coins that is the
  // price of 90; with 200 coins nothing blocks it, so the message below asks the player to unlock
  // it first.
  EXPECT_EQ(save.equip_gear("glow_lure").message, "Need 90 Shore marks.");
  EXPECT_EQ(save.purchase_gear("laser").message, "Unknown gear.");
  EXPECT_EQ(save.equip_gear("laser").message, "Unknown gear.");

  // The existing save object keeps the state it loaded earlier, so a second object is needed to
  // see the 200 coins. Buying the lure also equips it and leaves 200 - 90 = 110.
  plant_json(std::string(VoyageSave::FILE), profile_file({{"coins", 200}}));
  VoyageSave rich(seams());
  EXPECT_EQ(rich.equip_gear("glow_lure").message, "Unlock this gear before equipping it.");
  EXPECT_TRUE(rich.gear_status("glow_lure").available);
  EXPECT_EQ(rich.purchase_gear("glow_lure").message, "Glow Lure purchased and equipped.");
  EXPECT_EQ(rich.state["coins"], 110);
  EXPECT_EQ(rich.state["selected_gear"], "glow_lure");
  EXPECT_EQ(rich.gear_status("glow_lure").reason, "Already owned.");
}

TEST_F(SaveTest, SettingsAndDifficulty) {
  VoyageSave save(seams());
  EXPECT_EQ(save.set_setting("volume", true).message, "Unknown voyage setting.");
  EXPECT_EQ(save.set_difficulty("nightmare").message, "Choose a voyage difficulty.");
  // Neither loading an empty profile nor a refused command creates the save file.
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(save.set_setting("sound", true).message, "Settings saved.");  // writes even unchanged
  EXPECT_TRUE(std::filesystem::exists(file()));
  EXPECT_EQ(save.set_difficulty("black_current").message, "Black Current selected for your next voyage.");
  EXPECT_EQ(VoyageSave(seams()).state["difficulty"], "black_current");
}

// The purchase is valid, with 200 coins against a price of 90, so only the failed flush can stop
// it. Coins, ownership and selection must all return to their old values.
TEST_F(SaveTest, FailedWriteDuringAPurchaseChangesNothing) {
  plant_json(std::string(VoyageSave::FILE), profile_file({{"coins", 200}}));
  VoyageSave save(seams());
  const Json before = save.state;
  FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  // A failure at the flush gives the write message, while a failed rename is reported with
  // REPLACE_FAILED_MESSAGE.
  faulty.fail(FaultyFileSystem::Op::Flush);
  const ActionResult result = save.purchase_gear("glow_lure");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, VoyageSave::WRITE_FAILED_MESSAGE);
  EXPECT_EQ(save.last_error, VoyageSave::WRITE_FAILED_MESSAGE);
  EXPECT_EQ(save.state, before);
}

// Calls by name reach only a fixed list. The test compares the names in order, so adding or moving
// a command means updating it.
TEST_F(SaveTest, CommandsAndStatusesByName) {
  plant_json(std::string(VoyageSave::FILE), profile_file({{"coins", 200}}));
  VoyageSave save(seams());
  EXPECT_EQ(VoyageSave::command_names(),
            (std::vector<std::string_view>{"select_form", "purchase_form", "purchase_upgrade", "equip_gear",
                                           "purchase_gear", "set_difficulty"}));
  EXPECT_EQ(save.call_command("purchase_gear", "foam_gills").message, "Foam Gills purchased and equipped.");
  EXPECT_EQ(save.call_command("set_difficulty", "slack_tide").message, "Slack Tide selected for your next voyage.");
  // set_setting exists as a method but is not in the list, so calling it by name is refused just
  // like a name such as write.
  EXPECT_FALSE(save.call_command("set_setting", "sound").ok);
  EXPECT_FALSE(save.call_command("write", "").ok);
  EXPECT_EQ((*save.call_status("upgrade_status", "bite"))["cost"], 60);
  EXPECT_EQ((*save.call_status("gear_status", "foam_gills"))["owned"], true);
  // For statuses, a name outside the list gives an empty optional, so callers must check it before
  // dereferencing.
  EXPECT_FALSE(save.call_status("reload", "").has_value());
}

// The unknown treasure "x" in the profile is left out of both the list and the count, so
// treasure_count is 1 and not 2.
TEST_F(SaveTest, ExpeditionStatusCountsTheAccount) {
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"stats", {{"bosses", {"barnacle_baron"}}, {"treasures", {"baron_seal", "x"}}}}}));
  VoyageSave save(seams());
  const Json status = save.expedition_status().to_json();
  EXPECT_EQ(status, Json({{"bosses", {"barnacle_baron"}},
                          {"treasures", {"baron_seal"}},
                          {"boss_count", 1},
                          {"treasure_count", 1},
                          {"boss_total", 3},
                          {"treasure_total", 6}}));
}

}  // namespace
}  // namespace tavrik::test
