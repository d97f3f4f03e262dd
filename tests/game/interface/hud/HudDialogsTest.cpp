// The dialog frame and every dialog's texts and buttons.
#include "engine/ui/CheckButton.h"
#include "engine/ui/OptionButton.h"
#include "engine/ui/TextureRect.h"
#include "game/interface/CoastChart.h"
#include "game/interface/GraphicsPanel.h"
#include "game/interface/OceanUI.h"
#include "game/interface/WaterIndicators.h"
#include "game/model/CoastData.h"
#include "game/model/CoastalEcosystem.h"
#include "game/model/WildLifeContent.h"
#include "tests/game/interface/hud/HudFixture.h"

namespace tavrik::hudtest {
namespace {

using engine::Json;
using engine::ui::Button;

// Built on the first call and then shared by the tests in this process. It is handed out as const
// because a change made by one test would show up in the next.
const CoastData& shipped_coast() {
  static const CoastData coast;
  return coast;
}

using Dialogs = HudFixture;

// The panel keeps 16 units free at the left, right and bottom and 72 at the top, and is at most
// 860 wide. At 800 x 600 that gives 800 - 32 = 768 by 600 - 88 = 512. At 1280 x 720 the width is
// capped and centred: (1280 - 860) / 2 = 210.
TEST_F(Dialogs, FramePlacesAndRestylesWithTheWindow) {
  window.set_window_size(800, 600);
  hud->show_controls();
  ASSERT_NE(hud->modal, nullptr);
  EXPECT_EQ(hud->_dialog_panel->rect(), engine::ui::Rect(16, 72, 768, 512));
  // 0 is the normal style and 1 the compact one; -1 means that no dialog is styled, as closing
  // shows.
  EXPECT_EQ(hud->_dialog_compact, 0);
  ASSERT_EQ(hud->_guide_grids.size(), 1u);
  EXPECT_EQ(hud->_guide_grids[0]->columns(), 2);
  EXPECT_TRUE(hud->_dialog_return->has_focus());
  EXPECT_EQ(hud->_dialog_return->text(), "RESUME HUNT");
  EXPECT_EQ(hud->_dialog_heading->text(), "LEARN THE HUNT");
  EXPECT_EQ(hud->_dialog_subtitle->text(), "MOVE \xC2\xB7 FEED \xC2\xB7 SURVIVE");
  window.set_window_size(700, 400);
  // Read straight after the resize, with no frame stepped: the open dialog is placed and restyled
  // in place, down to the column count of its guide grid.
  EXPECT_EQ(hud->_dialog_panel->rect(), engine::ui::Rect(16, 72, 668, 312));
  EXPECT_EQ(hud->_dialog_compact, 1);
  EXPECT_EQ(hud->_dialog_heading->font_size(), 22);
  EXPECT_EQ(hud->_guide_grids[0]->columns(), 1);
  window.set_window_size(1280, 720);
  EXPECT_EQ(hud->_dialog_compact, 0);
  EXPECT_EQ(hud->_dialog_heading->font_size(), 27);
  EXPECT_EQ(hud->_dialog_panel->rect(), engine::ui::Rect(210, 72, 860, 632));
  EXPECT_TRUE(has_text(hud->modal, "PROGRESS"));
  EXPECT_TRUE(has_text(hud->modal, "Dodge the warning lanes"));
}

// Covers the difference between closing and replacing. Closing emits resumed so that the hunt goes
// on, while opening one dialog over another must stay silent, or the hunt would resume behind the
// new dialog.
TEST_F(Dialogs, CloseReplaceAndResumeRules) {
  hud->close_dialog();
  EXPECT_EQ(take(), std::vector<std::string>{"resumed"}) << "also with no dialog open";
  hud->show_pause(Json::object(), "Voyage cached.");
  // The old dialog is not freed until the end of the frame, so its address cannot be reused by the
  // new one and comparing the two pointers is meaningful.
  engine::Node* first = hud->modal;
  // The button just emits a request. The test plays the part of the game here and answers it by
  // opening the contracts dialog.
  hud->dialog_requested.connect([this](const std::string& k) {
    if (k == "missions") hud->show_missions();
  });
  button_with_text(hud->modal, "Contracts")->press();
  EXPECT_EQ(take(), std::vector<std::string>{"dialog:missions"}) << "replacing emits no resumed";
  EXPECT_NE(hud->modal, first);
  EXPECT_EQ(hud->_dialog_heading->text(), "CONTRACTS");
  frame();  // the old dialog is freed at the end of the frame
  // After the frame a search from the root must land on the new dialog's panel; a leftover old
  // panel of the same name could be found first.
  EXPECT_EQ(tree.root()->find_child("DialogPanel")->parent(), hud->modal);
  hud->_dialog_close->press();
  EXPECT_EQ(take(), std::vector<std::string>{"resumed"});
  EXPECT_EQ(hud->modal, nullptr);
  EXPECT_EQ(hud->_dialog_compact, -1);
  // The grids belong to the dialog that was closed, so the list of pointers must be emptied along
  // with it.
  EXPECT_TRUE(hud->_guide_grids.empty());
  frame();
  EXPECT_EQ(tree.root()->find_child("HuntDialog"), nullptr);
}

TEST_F(Dialogs, PauseSoloCrewAndHost) {
  // auto_bite and hints are left out on purpose: a missing key shows as switched on, as the table
  // below expects.
  hud->show_pause(Json{{"sound", false}, {"reduced_effects", true}}, "Voyage cached.");
  EXPECT_EQ(hud->_dialog_heading->text(), "HUNT PAUSED");
  EXPECT_EQ(hud->_dialog_subtitle->text(), "TAKE A BREATHER");
  EXPECT_EQ(hud->_dialog_return->text(), "RESUME HUNT");
  EXPECT_TRUE(has_text(hud->modal, "Voyage cached."));
  EXPECT_NE(button_with_text(hud->modal, "Save & return to shore"), nullptr);
  EXPECT_FALSE(has_text(hud->modal, "As host, leaving ends this hunt for everyone."));
  EXPECT_NE(find<GraphicsPanel>(hud->modal, "GraphicsControls"), nullptr);
  const std::pair<const char*, bool> switches[] = {
      {"sound", false}, {"auto_bite", true}, {"hints", true}, {"reduced_effects", true}};
  for (const auto& [key, on] : switches)
    EXPECT_EQ(find<Button>(hud->modal, std::string("Option_") + key)->is_pressed(), on) << key;
  for (const char* text : {"Expedition", "Coast map", "Contracts", "Field guide", "Controls", "Viewer schools"})
    button_with_text(hud->modal, text)->press();
  EXPECT_EQ(take(), (std::vector<std::string>{"dialog:expedition", "dialog:map", "dialog:missions", "dialog:guide",
                                              "dialog:controls", "dialog:schools"}));
  // Each press flips the switch and reports the new value, so sound, which opened as off, sends
  // on, and the other three send off.
  for (const auto& [key, on] : switches) find<Button>(hud->modal, std::string("Option_") + key)->press();
  EXPECT_EQ(take(), (std::vector<std::string>{"setting:sound=on", "setting:auto_bite=off", "setting:hints=off",
                                              "setting:reduced_effects=off"}));
  button_with_text(hud->modal, "Save & return to shore")->press();
  EXPECT_EQ(take(), std::vector<std::string>{"menu"});
  find<GraphicsPanel>(hud->modal, "GraphicsControls")->preset_buttons.at("low")->press();
  EXPECT_EQ(take(), std::vector<std::string>{"graphics:low"});

  // show_pause reads the stored voyage data, so online and mode have to be refreshed before the
  // dialog is opened. They change its title, its subtitle and the wording of both ways out.
  hud->refresh_voyage(Json{{"online", true}, {"mode", "pvp"}});
  hud->show_pause(Json::object(), "Your crew keeps swimming while this menu is open.");
  EXPECT_EQ(hud->_dialog_heading->text(), "PvP HUNT");
  EXPECT_EQ(hud->_dialog_subtitle->text(), "THE HUNT CONTINUES ONLINE");
  EXPECT_EQ(hud->_dialog_return->text(), "RETURN TO HUNT");
  EXPECT_NE(button_with_text(hud->modal, "Leave hunt & return to shore"), nullptr);
  EXPECT_EQ(take(), std::vector<std::string>{}) << "replacing the pause dialog emits nothing";

  // The HUD asks this callback whether the player hosts the room. A host gets the warning and the
  // End hunt wording in place of Leave hunt.
  hud->room_host_query = [] { return true; };
  // No mode is given this time and the title becomes PvE, so the pvp from the earlier refresh does
  // not carry over.
  hud->refresh_voyage(Json{{"online", true}});
  hud->show_pause(Json::object(), "");
  EXPECT_EQ(hud->_dialog_heading->text(), "PvE HUNT");
  EXPECT_TRUE(has_text(hud->modal, "As host, leaving ends this hunt for everyone."));
  EXPECT_NE(button_with_text(hud->modal, "End hunt & return to shore"), nullptr);
  hud->_dialog_return->press();
  EXPECT_EQ(take(), std::vector<std::string>{"resumed"});
}

TEST_F(Dialogs, ContractsRowsBalanceAndObjective) {
  // Stores the hint line that the contracts dialog shows as long as there are no rows.
  hud->refresh(SharkController{}, nullptr, 0, 1, "Hungry! Follow the small shoals.", "", 1.0);
  hud->refresh_voyage(Json{{"coins", 4321}});
  // A balance of -1 means that none was given, so the 4321 coins from the voyage data are shown,
  // grouped as 4,321. The 77 passed further down takes precedence over them.
  hud->show_missions({}, -1);
  EXPECT_TRUE(has_text(hud->modal, "4,321"));
  EXPECT_TRUE(has_text(hud->modal, "0 / 0"));
  EXPECT_TRUE(has_text(hud->modal, "Hungry! Follow the small shoals."));

  MissionStatusRow banked;
  banked.id = "first_feast";
  banked.title = "First feast";
  banked.target = 1;
  banked.progress = 1;
  // claimed is what makes a row read BANKED. It also feeds the header count: two rows have reached
  // their target but one is claimed, hence 1 / 3.
  banked.claimed = true;
  banked.reward = 20;
  MissionStatusRow over;
  over.id = "eat_twelve";
  over.title = "Eat twelve";
  over.metric = "meals";
  over.target = 12;
  // Progress past the target is cut to it for display, so 15 of 12 reads 12 / 12, and the row is
  // marked COMPLETE but not yet banked.
  over.progress = 15;
  over.active = true;
  MissionStatusRow next;
  next.id = "far";
  next.title = "Swim far";
  next.target = 100;
  next.active = false;
  hud->show_missions({banked, over, next}, 77);
  EXPECT_TRUE(has_text(hud->modal, "77"));
  EXPECT_TRUE(has_text(hud->modal, "1 / 3"));
  EXPECT_TRUE(has_text(hud->modal, "BANKED"));
  EXPECT_TRUE(has_text(hud->modal, "COMPLETE"));
  EXPECT_TRUE(has_text(hud->modal, "UP NEXT"));
  EXPECT_TRUE(has_text(hud->modal, "+20 MARKS"));
  EXPECT_TRUE(has_text(hud->modal, "12 / 12"));
  EXPECT_TRUE(has_text(hud->modal, "1 / 1"));
  EXPECT_FALSE(has_text(hud->modal, "Hungry! Follow the small shoals."));
  EXPECT_EQ(hud->_missions.size(), 3u) << "the given rows replace the stored ones";
  // The HUD's own objective line follows the new rows as well and takes the title of the active
  // contract.
  EXPECT_EQ(hud->objective_label->text(), "Eat twelve");
}

TEST_F(Dialogs, HuntCompleteShowsResultsAndOnlyItsOwnWaysOut) {
  // Supplies what the death result leaves out: the title for first_feast, the 12 earned marks and
  // the account balance.
  hud->refresh_voyage(Json{{"missions", Json::array({Json{{"id", "first_feast"}, {"title", "The first feast"}}})},
                           {"earned", 12},
                           {"coins", 900}});
  hud->show_death(18450, 37, 4,
                  Json{{"missions", Json::array({"first_feast", "deep_DIVE_two"})},
                       {"new_unlocks", Json::array({"glow_lure", Json{{"title", "Gear"}}})},
                       {"saved", false},
                       {"cause", "Harbour rush"}});
  EXPECT_EQ(hud->_dialog_heading->text(), "HUNT COMPLETE");
  // The usual close and return buttons are hidden because there is no hunt to resume; what remains
  // is starting again or going to the menu.
  EXPECT_FALSE(hud->_dialog_close->is_visible());
  EXPECT_FALSE(hud->_dialog_return->is_visible());
  for (const char* t :
       {"18,450", "37", "4 / 6", "+12 SHORE MARKS", "900 in your account", "Harbour rush", "CONTRACTS COMPLETED",
        "The first feast", "Deep Dive Two", "NEW AT THE SHORE", "Glow Lure", "Gear",
        "Your latest rewards could not be saved. Keep this game open and try saving from the shore.",
        "Keep an escape route. Boost in short bursts and chain meals to trigger FEAST MODE."})
    EXPECT_TRUE(has_text(hud->modal, t)) << t;
  // With saved set to false, the save warning takes the place of this reassurance. Later results
  // do not mention saved, and the reassurance appears.
  EXPECT_FALSE(
      has_text(hud->modal, "Earned marks and permanent progress are kept. Change your shark and gear at the shore."));
  auto* again = find<Button>(hud->modal, "NewHunt");
  EXPECT_TRUE(again->has_focus());
  again->press();
  find<Button>(hud->modal, "ZiduzAde")->press();
  EXPECT_EQ(take(), (std::vector<std::string>{"restart", "menu"}));
  EXPECT_NE(hud->modal, nullptr) << "the buttons leave the dialog to the hunt";

  // Values in the result win over the stored or default ones: 3 marks and not the voyage's 12, and
  // 12 areas in place of the default 6.
  hud->show_death(5, 1, 1, Json{{"cause", ""}, {"earned", 3}, {"total_areas", 12}, {"tip", "Dive."}});
  EXPECT_TRUE(has_text(hud->modal, "1 / 12"));
  EXPECT_TRUE(has_text(hud->modal, "+3 SHORE MARKS"));
  EXPECT_FALSE(has_text(hud->modal, "The coast ended this hunt."));
  EXPECT_TRUE(
      has_text(hud->modal, "Earned marks and permanent progress are kept. Change your shark and gear at the shore."));
  EXPECT_TRUE(has_text(hud->modal, "Dive."));
  // With no result record at all, the cause falls back to a stock sentence and the marks to the
  // voyage data.
  hud->show_death(5, 1, 1);
  EXPECT_TRUE(has_text(hud->modal, "The coast ended this hunt."));
  EXPECT_TRUE(has_text(hud->modal, "+12 SHORE MARKS")) << "falls back to the last VoyageData";
}

TEST_F(Dialogs, ViewerSchoolsShowsTheStateAtOpening) {
  CoastalEcosystem eco;
  eco.preview_enabled = true;
  eco.last_school_event = "Sample school joined.";
  ViewerRecord a;
  // This viewer has no name, so the list shows the key. The second one has a name, which is shown
  // in place of its key, and an unset generation reads as 1.
  a.key = "gullwing";
  a.alive = 4;
  a.generation = 2;
  ViewerRecord b;
  b.key = "k";
  b.name = "Kelp Fan";
  b.alive = 1;
  eco.viewers = {a, b};
  hud->show_schools(eco);
  EXPECT_EQ(hud->_dialog_heading->text(), "VIEWER SCHOOLS");
  EXPECT_TRUE(has_text(hud->modal, "NOT CONNECTED TO TWITCH"));
  EXPECT_TRUE(has_text(hud->modal, "Sample school joined."));
  EXPECT_TRUE(has_text(hud->modal, "gullwing \xC2\xB7 4 fish \xC2\xB7 generation 2"));
  EXPECT_TRUE(has_text(hud->modal, "Kelp Fan \xC2\xB7 1 fish \xC2\xB7 generation 1"));
  auto* sw = find<Button>(hud->modal, "PreviewSwitch");
  EXPECT_TRUE(sw->is_pressed());
  // The switch opens as on because preview_enabled is true, so pressing it asks for the preview to
  // be turned off.
  sw->press();
  EXPECT_EQ(take(), std::vector<std::string>{"preview:off"});
}

TEST_F(Dialogs, ExpeditionStoresDataAndTrackClosesWithResume) {
  // The data is kept in two places, the HUD and its water indicators, and both must name the same
  // tracked target.
  hud->show_expedition(Json{{"tracked", "boss:eel"}, {"boss", Json{{"name", "Eel"}}}});
  EXPECT_EQ(hud->_dialog_heading->text(), "EXPEDITION");
  EXPECT_EQ(hud->_depths["tracked"], "boss:eel");
  EXPECT_EQ(hud->indicators->depths["tracked"], "boss:eel");
  EXPECT_FALSE(hud->_boss_card->is_visible()) << "hidden under the dialog";
  // Tracking a target also closes the dialog. The order matters to listeners: the new target is
  // announced before the hunt resumes.
  hud->_track_expedition("treasure:bell");
  EXPECT_EQ(take(), (std::vector<std::string>{"track:treasure:bell", "resumed"}));
  EXPECT_EQ(hud->modal, nullptr);
  hud->show_expedition();
  EXPECT_EQ(hud->_depths["tracked"], "boss:eel") << "empty data keeps the stored record";
}

TEST_F(Dialogs, CoastMapChartPickerAndButtons) {
  const CoastData& coast = shipped_coast();
  ASSERT_EQ(coast.load_error, "");
  // Stops the test here if the coast data is too small, because the first region is used by index
  // below and the second one's picker entry is read.
  ASSERT_GE(coast.regions.size(), 2u);
  // The first region's id is passed as the one already discovered, so the picker shows its name
  // and the second stays Uncharted.
  hud->show_map(coast, {10, -3}, {coast.regions[0].id}, {}, {}, {});
  EXPECT_EQ(hud->_dialog_heading->text(), "COAST MAP");
  ASSERT_NE(hud->_chart, nullptr);
  EXPECT_EQ(hud->_chart->custom_minimum_size().y, 335);
  ASSERT_NE(hud->_region_picker, nullptr);
  // Entry 0 is a prompt, so a region sits one place later in the picker than in the coast data.
  // Its item id equals the number in its text: the entry at index 2 reads 2. and has id 2.
  EXPECT_EQ(hud->_region_picker->item_count(), coast.regions.size() + 1);
  EXPECT_EQ(hud->_region_picker->item_text(0), "Go to region\xE2\x80\xA6");
  EXPECT_EQ(hud->_region_picker->item_text(1), "1. " + coast.regions[0].name);
  EXPECT_EQ(hud->_region_picker->item_text(2), "2. Uncharted");
  EXPECT_EQ(hud->_region_picker->item_id(2), 2);
  find<Button>(hud->modal, "MapExpedition")->press();
  EXPECT_EQ(take(), std::vector<std::string>{"dialog:expedition"});
  // In this smaller window the chart is built 200 high and not 335. The map is opened again so
  // that it is built for the new size.
  window.set_window_size(889, 500);
  hud->show_map(coast, {10, -3}, {}, {}, {}, {});
  EXPECT_EQ(hud->_chart->custom_minimum_size().y, 200);
}

TEST_F(Dialogs, FieldGuideReefCardsAndWildlifeGroups) {
  const CoastData& coast = shipped_coast();
  ASSERT_FALSE(coast.species.empty());
  const CoastSpeciesRow& first = coast.species.front();
  // The 0.0 is the food eaten so far and the set lists the species already seen. With nothing
  // eaten, the growth still missing equals the full requirement.
  hud->show_guide(coast, 0.0, {first.id});
  EXPECT_EQ(hud->_dialog_heading->text(), "FIELD GUIDE");
  auto* card = find(hud->modal, "reef_id:" + first.id);
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(has_text(card, first.name));
  EXPECT_TRUE(has_text(card, "SEEN"));
  EXPECT_EQ(hud->_guide_grids.size(), 1u);
  EXPECT_EQ(hud->_guide_grids[0]->columns(), 2);
  EXPECT_EQ(hud->_guide_grids[0]->child_count(), coast.species.size());
  EXPECT_TRUE(has_text(hud->modal, "0 food eaten \xC2\xB7 Growth unlocks prey; no marks spent."));
  // A species that needs growth shows what is left, rounded up, and a bar.
  for (const auto& s : coast.species) {
    // Skips species that need next to no growth. For the first one left, a requirement of 12.3
    // would read GROW +13; the loop then stops, so one species stands for the rest.
    if (s.required <= 0.5) continue;
    auto* c = find(hud->modal, "reef_id:" + s.id);
    EXPECT_TRUE(has_text(c, "GROW +" + std::to_string(int64_t(std::ceil(s.required))))) << s.id;
    EXPECT_NE(find(c, "GrowthBar"), nullptr) << s.id;
    break;
  }

  find<Button>(hud->modal, "GuideTab_wildlife")->press();
  EXPECT_TRUE(take().empty()) << "the tab reopens the guide without resumed";
  ASSERT_NE(hud->_wildlife_picker, nullptr);
  EXPECT_EQ(hud->_wildlife_count->text(), "50 / 50 ENTRIES");
  // The five groups add up to the full list, 23 + 18 + 3 + 3 + 3 = 50, and the second number stays
  // at the total whatever is chosen. Index 0 comes last to show that the filter can be taken off
  // again.
  const std::pair<int, const char*> groups[] = {{1, "23 / 50 ENTRIES"}, {2, "18 / 50 ENTRIES"}, {3, "3 / 50 ENTRIES"},
                                                {4, "3 / 50 ENTRIES"},  {5, "3 / 50 ENTRIES"},  {0, "50 / 50 ENTRIES"}};
  for (const auto& [index, want] : groups) {
    hud->_wildlife_picker->select(index);
    // Emitting the signal stands in for the player's pick and is what refilters the list.
    hud->_wildlife_picker->item_selected.emit(index);
    EXPECT_EQ(hud->_wildlife_count->text(), want) << index;
    frame();
    // stoi reads the leading digits and stops at the space, so 23 / 50 ENTRIES yields 23 and the
    // cards are checked against the same text as the label. The frame before it lets the grid
    // settle after the change.
    EXPECT_EQ(hud->_wildlife_grid->child_count(), size_t(std::stoi(want)));
  }
  hud->_wildlife_picker->item_selected.emit(3);
  EXPECT_EQ(hud->_wildlife_filter, "birds");
  hud->close_dialog(false);
  // Opens directly on the wildlife tab through the last argument. The picker is new, so its
  // selection must have been restored from the stored filter, which survives closing the dialog.
  hud->show_guide(coast, 1000.0, {}, "wildlife");
  EXPECT_EQ(hud->_wildlife_picker->selected(), 3) << "the chosen group holds for the hunt";
  EXPECT_TRUE(has_text(hud->modal, "EDIBLE NOW"));
  find<Button>(hud->modal, "GuideTab_reef")->press();
  EXPECT_NE(find(hud->modal, "reef_id:" + first.id), nullptr);
  EXPECT_TRUE(has_text(hud->modal, "UNSEEN"));
}

// The build ships a picture for every coast species: the creature on a clear
// background, large enough for the normal card's frame.
TEST_F(Dialogs, EveryReefCardShowsItsShippedPicture) {
  const CoastData& coast = shipped_coast();
  hud->show_guide(coast, 0.0, {});
  for (const auto& s : coast.species) {
    // Adds the species id to any failure in this pass of the loop, since the checks themselves do
    // not name it.
    SCOPED_TRACE(s.id);
    auto* picture = find<engine::ui::TextureRect>(find(hud->modal, "reef_id:" + s.id), "GuidePicture");
    ASSERT_NE(picture, nullptr);
    const auto image = picture->image();
    ASSERT_NE(image, nullptr);
    EXPECT_GE(image->width, 150);
    EXPECT_GE(image->height, 104);
    // The pixels are stored row by row with four bytes each, alpha last. In an image 150 wide,
    // pixel (0, 1) has its alpha at (1 * 150 + 0) * 4 + 3 = 603.
    auto alpha = [&](int x, int y) { return image->rgba[(size_t(y) * size_t(image->width) + size_t(x)) * 4 + 3]; };
    // Two transparent corners and an opaque centre are the test for a creature cut out on a clear
    // background; a picture with a filled backdrop fails at the first corner.
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(image->width - 1, image->height - 1), 0);
    EXPECT_EQ(alpha(image->width / 2, image->height / 2), 255);
  }
}

// Pins the switch between the layouts to one unit of width: 759 gives one column with the picture
// beside the text, 760 gives two columns with normal cards.
TEST_F(Dialogs, NarrowGuideIsCompactInOneColumn) {
  window.set_window_size(759, 427);
  hud->show_guide(shipped_coast(), 0.0, {});
  ASSERT_EQ(hud->_guide_grids.size(), 1u);
  EXPECT_EQ(hud->_guide_grids[0]->columns(), 1);
  EXPECT_NE(find(hud->modal, "ReefRow"), nullptr) << "picture beside the text";
  window.set_window_size(760, 428);
  // Opening the guide again builds its cards for the new width. The search below starts at the
  // current modal, so the replaced guide, which still waits to be freed, cannot supply a stray
  // ReefRow.
  hud->show_guide(shipped_coast(), 0.0, {});
  EXPECT_EQ(hud->_guide_grids[0]->columns(), 2);
  EXPECT_EQ(find(hud->modal, "ReefRow"), nullptr);
}

}  // namespace
}  // namespace tavrik::hudtest
