// What the three refresh operations write into the instruments, for tables of
// shark states, VoyageData and DepthsData, with the fallbacks for missing or
// non-finite values.
#include <cmath>
#include <limits>

#include "tests/game/interface/hud/HudFixture.h"
#include "game/interface/OceanHUDGlyph.h"
#include "game/interface/OceanUI.h"
#include "game/interface/WaterIndicators.h"

namespace tavrik::hudtest {
namespace {

using engine::Json;
// NaN compares false with everything, itself included, so these tests check the fallback a NaN
// leads to and not the NaN itself.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

using Readouts = HudFixture;

TEST_F(Readouts, BuiltTreeHasTheStartTextsAndTheOverlayFirst) {
  ASSERT_TRUE(hud->is_built());
  ASSERT_NE(hud->indicators, nullptr);
  EXPECT_EQ(hud->root->child(0), hud->indicators);
  EXPECT_EQ(hud->score_label->text(), "0");
  // This start text differs from the "Open Coast" that a refresh without a region writes, so it
  // also shows that no refresh has run yet.
  EXPECT_EQ(hud->region_label->text(), "Sunlit Shallows");
  EXPECT_EQ(hud->auto_label->text(), "HOLD TO BOOST");
  EXPECT_EQ(hud->currency_label->text(), "+0");
  EXPECT_EQ(hud->frenzy_label->text(), "FEAST MODE");
  EXPECT_EQ(hud->frenzy_caption->text(), "0%");
  EXPECT_EQ(hud->mission_caption->text(), "COASTAL HUNT");
  EXPECT_EQ(hud->objective_label->text(), "Explore the coast");
  EXPECT_EQ(hud->status_label->text(), "OPEN  \xE2\x80\xBA");
  // These controls start hidden and wait for a state that needs them, such as a guardian, a crew
  // or auto bite turned off.
  for (auto* hidden :
       std::initializer_list<engine::ui::Control*>{hud->_hint, hud->_toast_box, hud->_boss_card, hud->_online_notice,
                                                   hud->_manual_bite, hud->depth_label, hud->_online_badge})
    EXPECT_FALSE(hidden->is_visible()) << hidden->name();
  EXPECT_EQ(hud->_place->tooltip_text(), "Hunt points \xC2\xB7 meal combo \xC2\xB7 shark length");
  EXPECT_EQ(hud->pause_button->focus_mode(), engine::ui::FocusMode::None);
  EXPECT_EQ(hud->_mission_button->rect(), hud->_mission->rect()) << "the contract button lies exactly over its card";
}

TEST_F(Readouts, VitalsRoundUpAndFallBackWhenNotFinite) {
  // Readings round up, so a health of 0.2 shows 1 and a living shark does not read as 0. Values
  // outside 0 to 100 are clamped, and NaN or either infinity reads as a full 100.
  struct Case {
    double health, hunger, energy;
    const char *h, *u, *e;
    bool hunger_danger;
  } cases[] = {{0.2, 24.1, 99.0, "1", "25", "99", true},
               {NaN, INF, -INF, "100", "100", "100", false},
               {150, -20, 0, "100", "0", "0", true},
               {30, 25, 6, "30", "25", "6", false}};
  for (const auto& c : cases) {
    SharkController s;
    s.health = c.health;
    s.hunger = c.hunger;
    s.energy = c.energy;
    refresh(s);
    EXPECT_EQ(hud->health_label->text(), c.h);
    EXPECT_EQ(hud->hunger_label->text(), c.u);
    EXPECT_EQ(hud->energy_label->text(), c.e);
    // The colour follows the raw hunger and not the rounded text: 24.1 and 25 both show "25", but
    // only 24.1 is below the danger limit.
    EXPECT_TRUE(hud->hunger_label->font_color() == (c.hunger_danger ? OceanUI::DANGER : OceanUI::GOLD)) << c.hunger;
    // A NaN bar value would fail both of these comparisons, so the pair checks for a finite
    // reading as well as for the range.
    EXPECT_GE(hud->health_bar->value(), 0.0);
    EXPECT_LE(hud->health_bar->value(), 100.0);
  }
}

TEST_F(Readouts, RegionLineScoreAndComboLine) {
  RegionRow reef;
  reef.name = "Kelp Gate";
  SharkController s;
  // A negative y is below the surface. Depth drops its sign and its fraction, so -12.7 reads "12m"
  // and not "13m", while a height above the water keeps a plus sign.
  s.position.y = -12.7;
  refresh(s, &reef, 1800, 1, 3.14);
  EXPECT_EQ(hud->region_label->text(), "Kelp Gate \xC2\xB7 12m");
  EXPECT_EQ(hud->score_label->text(), "1,800");
  EXPECT_EQ(hud->growth_label->text(), "3.1m");
  EXPECT_TRUE(hud->growth_label->font_color() == OceanUI::MUTED);
  s.position.y = 3.2;
  // Three fallbacks in one call: a null region becomes "Open Coast", a negative score is held at
  // 0, and a combo above 1 takes the line that otherwise shows the shark's length.
  refresh(s, nullptr, -40, 4, 3.14);
  EXPECT_EQ(hud->region_label->text(), "Open Coast \xC2\xB7 +3m");
  EXPECT_EQ(hud->score_label->text(), "0");
  // The literal is split because a hex escape swallows the hex digits after it: written in one
  // piece, \x97 and 4 would be read as \x974.
  EXPECT_EQ(hud->growth_label->text(),
            "\xC3\x97"
            "4 COMBO");
  EXPECT_TRUE(hud->growth_label->font_color() == OceanUI::GOLD);
  s.position.y = NaN;
  refresh(s, &reef, 1000000);
  EXPECT_EQ(hud->region_label->text(), "Kelp Gate \xC2\xB7 0m");
  EXPECT_EQ(hud->score_label->text(), "1,000,000");
}

TEST_F(Readouts, BoostCaptionFirstMatchWins) {
  // The rows with energy 2 and feast 5 satisfy several rules at once, which pins the order: medium
  // first, then the feast, then low energy. Recharging ends at exactly 6.0, so 5.9 and 6.0 give
  // different captions.
  struct Case {
    const char* medium;
    double energy, feast;
    const char* caption;
  } cases[] = {{"land", 2, 5, "WRIGGLE"},     {"air", 2, 5, "AIR STEER"},      {"space", 50, 0, "AIR STEER"},
               {"water", 2, 5, "FREE BOOST"}, {"water", 5.9, 0, "RECHARGING"}, {"water", 6.0, 0, "HOLD TO BOOST"},
               {"", 50, NaN, "HOLD TO BOOST"}};
  for (const auto& c : cases) {
    SharkController s;
    s.medium = c.medium;
    s.energy = c.energy;
    s.frenzy_time = c.feast;
    refresh(s);
    EXPECT_EQ(hud->auto_label->text(), c.caption) << c.medium << " " << c.energy;
    EXPECT_DOUBLE_EQ(hud->_boost_glyph->amount(), c.energy / 100.0);
    // The glyph ignores the medium, so it is active on land during a feast even though the caption
    // there is "WRIGGLE". A NaN feast time is not above 0 and leaves it inactive.
    EXPECT_EQ(hud->_boost_glyph->active(), c.feast > 0);
  }
  SharkController s;
  s.frenzy_time = 3;
  refresh(s);
  EXPECT_EQ(hud->boost_button->tooltip_text(), "Free boost during FEAST MODE");
}

TEST_F(Readouts, EnvironmentCaptionAndItsColour) {
  // Each medium reads its own fields: stranding 9 is ignored in water and air time 9 in space. In
  // water the caption is the difficulty word in capitals, or the threat level plus one when there
  // is no word, so level 1 reads "THREAT 2". Level 0 in water gives no caption.
  struct Case {
    const char* medium;
    double stranding, air;
    int64_t threat_level;
    const char* difficulty;
    const char* caption;
    engine::ui::Color tint;
  } cases[] = {
      {"land", 4.0, 0, 0, "", "RETURN TO WATER", OceanUI::DANGER},
      {"land", 3.9, 0, 0, "", "ON LAND", OceanUI::TEAL},
      {"land", 3.9, 0, 2, "", "ON LAND", OceanUI::GOLD},
      {"space", 0, 9, 0, "", "LOW ORBIT", OceanUI::TEAL},
      {"air", 0, 1.26, 0, "", "AIRBORNE \xC2\xB7 1.3s", OceanUI::TEAL},
      {"water", 9, 0, 1, "", "THREAT 2", OceanUI::TEAL},
      {"water", 0, 0, 2, "wild", "WILD", OceanUI::GOLD},
      {"water", 0, 0, 4, "abyss", "ABYSS", OceanUI::DANGER},
      {"water", 0, 0, 0, "calm", "", OceanUI::TEAL},
  };
  for (const auto& c : cases) {
    RegionRow r;
    r.threat_level = c.threat_level;
    r.difficulty = c.difficulty;
    SharkController s;
    s.medium = c.medium;
    s.stranding = c.stranding;
    s.air_time = c.air;
    refresh(s, &r);
    EXPECT_EQ(hud->depth_label->text(), c.caption) << c.medium << c.threat_level;
    EXPECT_EQ(hud->depth_label->is_visible(), std::string(c.caption) != "");
    // With an empty caption the label is hidden, so its colour is not checked.
    if (*c.caption) {
      EXPECT_TRUE(hud->depth_label->font_color() == c.tint) << c.caption;
    }
  }
  // VoyageData overrides the medium and tier, keeping them when missing.
  hud->refresh_voyage(Json{{"medium", "land"}, {"stranding", 5.0}});
  EXPECT_EQ(hud->depth_label->text(), "RETURN TO WATER");
  // The row that said "calm" went out of scope with the loop, so the word has to come from what
  // the HUD kept. At level 0 it was not shown; tier 3 brings it out, in gold.
  hud->refresh_voyage(Json{{"medium", "water"}, {"threat_tier", 3}});
  EXPECT_EQ(hud->depth_label->text(), "CALM") << "the last region's word at the new tier";
  EXPECT_TRUE(hud->depth_label->font_color() == OceanUI::GOLD);
  // A tier of the wrong type and a NaN stranding count as missing, so the tier stays at 3 and the
  // caption does not change.
  hud->refresh_voyage(Json{{"threat_tier", "x"}, {"stranding", NaN}});
  EXPECT_EQ(hud->depth_label->text(), "CALM");
  EXPECT_TRUE(hud->depth_label->font_color() == OceanUI::GOLD);
}

TEST_F(Readouts, FeastCardChargeAndActiveLook) {
  hud->refresh_voyage(Json{{"frenzy", 45}, {"max_frenzy", 100}});
  EXPECT_EQ(hud->frenzy_caption->text(), "45%");
  EXPECT_EQ(hud->frenzy_label->text(), "FEAST MODE");
  const auto border_before = hud->_rush_card->theme_stylebox_override("panel")->border_color;
  EXPECT_TRUE(border_before == engine::ui::Color::hex(0x315767)) << "built look until the first feast";
  // The charge is also accepted under this second key. A maximum of 0 is raised to 1 to avoid
  // dividing by zero, and 250 is then clamped to 1 of 1, which is 100%.
  hud->refresh_voyage(Json{{"frenzy_charge", 250}, {"max_frenzy", 0}});
  EXPECT_EQ(hud->frenzy_caption->text(), "100%") << "range at least 1, value clamped";
  hud->refresh_voyage(Json{{"frenzy_left", 7.96}, {"frenzy_active", true}});
  EXPECT_EQ(hud->frenzy_label->text(), "FEAST MODE!");
  EXPECT_EQ(hud->frenzy_caption->text(), "8.0s");
  EXPECT_DOUBLE_EQ(hud->frenzy_bar->max_value(), 8.0);
  // Only the text is rounded: the caption says "8.0s" while the bar keeps 7.96.
  EXPECT_NEAR(hud->frenzy_bar->value(), 7.96, 1e-9);
  const auto* active = hud->_rush_card->theme_stylebox_override("panel");
  EXPECT_TRUE(active->border_color == VoyageHUD::FEAST_GOLD);
  EXPECT_TRUE(active->bg_color.is_equal_approx(VoyageHUD::FEAST_RED.darkened(0.58f).with_alpha(0.93f)));
  EXPECT_TRUE(hud->frenzy_bar->theme_stylebox_override("fill")->bg_color == VoyageHUD::FEAST_GOLD);
  // With no feast time left the card returns to the charge view. This record has no maximum, and
  // 10% shows that a range of 100 is assumed; the 0 sent earlier, raised to 1, would have given
  // 100%.
  hud->refresh_voyage(Json{{"frenzy_left", 0}, {"frenzy", 10}});
  EXPECT_EQ(hud->frenzy_caption->text(), "10%");
  // The resting border after a feast is a different colour from the built one checked at the start
  // of this test.
  EXPECT_TRUE(hud->_rush_card->theme_stylebox_override("panel")->border_color ==
              engine::ui::Color(0.39f, 0.67f, 0.7f, 0.3f));
  EXPECT_TRUE(hud->frenzy_bar->theme_stylebox_override("fill")->bg_color == OceanUI::TEAL);
}

TEST_F(Readouts, MarksLineHungerRangeAndComboMeter) {
  hud->refresh_voyage(
      Json{{"currency_earned", 35}, {"wallet", 1200}, {"hunger", 140}, {"max_hunger", 120}, {"combo_left", 3.5}});
  EXPECT_EQ(hud->currency_label->text(), "\xE2\x97\x86 +35");
  // The account total is written without separators, unlike the score, which shows 1800 as
  // "1,800".
  EXPECT_EQ(hud->currency_label->tooltip_text(), "1200 shore marks in your account");
  EXPECT_DOUBLE_EQ(hud->hunger_bar->max_value(), 120);
  // Hunger 140 is clamped to the range sent in the same record, so both the bar and its text stop
  // at 120.
  EXPECT_DOUBLE_EQ(hud->hunger_bar->value(), 120);
  EXPECT_EQ(hud->hunger_label->text(), "120");
  EXPECT_DOUBLE_EQ(hud->_combo_meter->value(), 3.5);
  // Both keys for earned marks are present here, and "earned" wins over "currency_earned": 7 is
  // shown, not 35.
  hud->refresh_voyage(Json{{"earned", 7}, {"coins", 9}, {"currency_earned", 35}});
  EXPECT_EQ(hud->currency_label->text(), "\xE2\x97\x86 +7");
  EXPECT_EQ(hud->currency_label->tooltip_text(), "9 shore marks in your account");
  EXPECT_DOUBLE_EQ(hud->hunger_bar->value(), 120) << "hunger untouched without the key";
}

TEST_F(Readouts, ContractCardStates) {
  // This stores the next-meal sentence that the tooltip check near the end of this test expects.
  refresh(SharkController{});
  Json rows = Json::array();
  EXPECT_EQ(hud->mission_caption->text(), "COASTAL HUNT");
  // The string row is not an object. It must be skipped without an error and must not count as an
  // unfinished contract.
  rows = Json::array({Json{{"title", "A"}, {"claimed", true}}, Json{{"title", "B"}, {"claimed", true}}, "junk"});
  hud->refresh_voyage(Json{{"missions", rows}});
  EXPECT_EQ(hud->mission_caption->text(), "CONTRACTS");
  EXPECT_EQ(hud->objective_label->text(), "All contracts complete");
  EXPECT_EQ(hud->status_label->text(), "OPEN  \xE2\x80\xBA");
  EXPECT_FALSE(hud->mission_bar->is_visible());
  // The card shows the first row that is not claimed, here the second of three. Progress is
  // truncated, so 4.6 of 9 reads "4 / 9" and does not claim a fish too early.
  rows = Json::array({Json{{"title", "A"}, {"claimed", true}},
                      Json{{"title", "Eat nine"}, {"progress", 4.6}, {"goal", 9}, {"description", "Fish."}},
                      Json{{"title", "C"}}});
  hud->refresh_voyage(Json{{"missions", rows}});
  EXPECT_EQ(hud->mission_caption->text(), "CONTRACT 2 / 3");
  EXPECT_EQ(hud->objective_label->text(), "Eat nine");
  EXPECT_EQ(hud->status_label->text(), "4 / 9");
  EXPECT_TRUE(hud->mission_bar->is_visible());
  EXPECT_DOUBLE_EQ(hud->mission_bar->max_value(), 9);
  EXPECT_EQ(hud->_mission_button->tooltip_text(), "Fish. \xE2\x80\x94 open contracts");
  // These rows use the alternative keys name, current and target. 15 of 12 counts as complete, so
  // the reward replaces the contract number, and the missing description brings in the next-meal
  // sentence.
  rows =
      Json::array({Json{{"name", "Ready"}, {"current", 15}, {"target", 12}, {"reward", 40}}, Json{{"active", false}}});
  hud->refresh_voyage(Json{{"missions", rows}});
  EXPECT_EQ(hud->mission_caption->text(), "COMPLETE  +40");
  EXPECT_EQ(hud->objective_label->text(), "Ready");
  EXPECT_EQ(hud->status_label->text(), "\xE2\x9C\x93");
  EXPECT_EQ(hud->_mission_button->tooltip_text(), "next meal \xE2\x80\x94 open contracts") << "next-meal sentence";
  // Rows that are not active only count; a missing list keeps the last rows.
  hud->refresh_voyage(Json{{"missions", Json::array({Json{{"active", false}}})}});
  // The single row is inactive but not claimed, so the card returns to its start text and does not
  // say that the contracts are complete.
  EXPECT_EQ(hud->objective_label->text(), "Explore the coast");
  hud->refresh_voyage(Json::object());
  EXPECT_EQ(hud->_missions.size(), 1u);
}

TEST_F(Readouts, CrewBadgeAndNotice) {
  // Being offline outranks the rest of the record: a respawn time of 3 still shows neither badge
  // nor notice.
  hud->refresh_voyage(Json{{"online", false}, {"respawn", 3}});
  EXPECT_FALSE(hud->_online_badge->is_visible());
  EXPECT_FALSE(hud->_online_notice->is_visible());
  // Without a mode the badge falls back to the shared hunt wording.
  hud->refresh_voyage(Json{{"online", true}});
  EXPECT_EQ(hud->_online_badge->text(), "PvE \xC2\xB7 Shared hunt");
  EXPECT_TRUE(hud->_online_badge->font_color() == OceanUI::TEAL);
  EXPECT_FALSE(hud->_online_notice->is_visible());
  hud->refresh_voyage(Json{{"online", true}, {"mode", "pvp"}, {"pvp_kills", 3}, {"pvp_deaths", 1}, {"respawn", 2.34}});
  EXPECT_EQ(hud->_online_badge->text(), "PvP \xC2\xB7 3 K / 1 D");
  EXPECT_TRUE(hud->_online_badge->font_color() == OceanUI::DANGER);
  EXPECT_TRUE(hud->_online_notice->is_visible());
  EXPECT_EQ(hud->_online_title->text(), "RESPAWN IN 2.3s");
  EXPECT_EQ(hud->_online_detail->text(), "A fresh shark is joining the hunt.");
  EXPECT_FALSE(hud->_hint->is_visible()) << "no tip while respawning";
  // An open dialog covers the notice without clearing it, so it comes back after closing with no
  // new record sent. Each change is checked after a frame.
  hud->show_controls();
  frame();
  EXPECT_FALSE(hud->_online_notice->is_visible()) << "hidden while a dialog is open";
  hud->close_dialog();
  frame();
  EXPECT_TRUE(hud->_online_notice->is_visible());
  // The protection text gets its turn here because the respawn time is 0.
  hud->refresh_voyage(Json{{"online", true}, {"respawn", 0}, {"spawn_protection", 1.5}});
  EXPECT_EQ(hud->_online_title->text(), "SPAWN PROTECTION \xC2\xB7 1.5s");
  EXPECT_EQ(hud->_online_detail->text(), "Find food and choose your route.");
  // NaN and a negative time both count as no time left, so neither of the two notices appears.
  hud->refresh_voyage(Json{{"online", true}, {"respawn", NaN}, {"spawn_protection", -1}});
  frame();
  EXPECT_FALSE(hud->_online_notice->is_visible());
}

TEST_F(Readouts, GuardianCardFallbacksAndVisibility) {
  // An empty boss object means no guardian, the same as a record without the key.
  hud->set_depths(Json{{"boss", Json::object()}});
  EXPECT_FALSE(hud->_boss_card->is_visible());
  // A non-empty object is enough to show the card, even without a name. The maximum of -3 is
  // raised to 1, the NaN health then reads as that full 1, and phase 0 is raised to 1.
  hud->set_depths(Json{{"boss", Json{{"health", NaN}, {"max_health", -3}, {"phase", 0}}}});
  EXPECT_TRUE(hud->_boss_card->is_visible());
  EXPECT_EQ(hud->_boss_title->text(), "Coast guardian");
  EXPECT_EQ(hud->_boss_instruction->text(), "WATCH ITS MOVES");
  EXPECT_TRUE(hud->_boss_instruction->font_color() == OceanUI::GOLD);
  EXPECT_EQ(hud->_boss_phase->text(), "PHASE 1");
  EXPECT_DOUBLE_EQ(hud->_boss_health->max_value(), 1);
  EXPECT_DOUBLE_EQ(hud->_boss_health->value(), 1) << "missing health reads as full";
  hud->set_depths(Json{{"boss", Json{{"name", "Tide Baron"},
                                     {"health", 40},
                                     {"max_health", 120},
                                     {"phase", 2},
                                     {"vulnerable", true},
                                     {"instruction", "BITE THE GLOW"}}},
                       {"tracked", "boss:tide_baron"}});
  EXPECT_EQ(hud->_boss_title->text(), "Tide Baron");
  EXPECT_EQ(hud->_boss_phase->text(), "PHASE 2");
  EXPECT_DOUBLE_EQ(hud->_boss_health->value(), 40);
  EXPECT_TRUE(hud->_boss_instruction->font_color() == OceanUI::TEAL);
  EXPECT_EQ(hud->indicators->depths.value("tracked", ""), "boss:tide_baron") << "the overlay gets the record";
  // Opening the pause dialog hides the card but keeps the guardian record, so closing it brings
  // the card back without another set_depths.
  hud->show_pause(Json::object(), "");
  frame();
  EXPECT_FALSE(hud->_boss_card->is_visible());
  hud->close_dialog(false);
  frame();
  EXPECT_TRUE(hud->_boss_card->is_visible());
  // No frame is stepped before the check, so set_depths itself has to hide the card.
  hud->set_depths(Json::object());
  EXPECT_FALSE(hud->_boss_card->is_visible());
}

TEST_F(Readouts, KeepsCopiesOfWhatItIsHanded) {
  Json voyage{{"missions", Json::array({Json{{"title", "Mine"}}})}, {"coins", 5}};
  Json depths{{"boss", Json{{"name", "Eel"}}}};
  hud->refresh_voyage(voyage);
  hud->set_depths(depths);
  // The caller's records are edited after the hand-over. If the HUD or its overlay still pointed
  // into them, the checks below would read "Changed".
  voyage["missions"][0]["title"] = "Changed";
  depths["boss"]["name"] = "Changed";
  EXPECT_EQ(hud->_missions[0]["title"], "Mine");
  EXPECT_EQ(hud->_depths["boss"]["name"], "Eel");
  EXPECT_EQ(hud->indicators->depths["boss"]["name"], "Eel");
}

TEST_F(Readouts, LayoutFollowsTheCanvasAndTheGuardian) {
  frame();
  // The layout gives the card a height of 84, but a card whose content needs more grows to its
  // minimum size, hence the larger of the two.
  EXPECT_EQ(hud->_top->rect(), engine::ui::Rect(20, 72, 216, std::fmax(84, hud->_top->minimum_size().y)));
  EXPECT_EQ(hud->_actions->position(), engine::Vec2(1156, 580));
  EXPECT_EQ(hud->_toast_box->position().y, 165);
  // The guardian card takes the space at y 170, which pushes the toast from 165 down to 258.
  hud->set_depths(Json{{"boss", Json{{"name", "Eel"}}}});
  frame();
  EXPECT_EQ(hud->_toast_box->position().y, 258);
  EXPECT_EQ(hud->_boss_card->position().y, 170);
  // 438 is under the short-screen limit of 440, so the guardian card moves up to 72 and displaces
  // the score. No frame is stepped, so the resize itself must redo the layout. The width of 780
  // also selects the smaller score font.
  window.set_window_size(780, 438);
  EXPECT_EQ(hud->_boss_card->position().y, 72);
  EXPECT_FALSE(hud->_place->is_visible()) << "short screen with a guardian hides the score";
  EXPECT_EQ(hud->score_label->font_size(), 29);
  hud->set_depths(Json::object());
  frame();
  EXPECT_TRUE(hud->_place->is_visible());
  // The manual bite button shows while auto bite is off, and the contract card narrows.
  hud->refresh_voyage(Json{{"settings", Json{{"auto_bite", false}}}});
  frame();
  EXPECT_TRUE(hud->_manual_bite->is_visible());
  window.set_window_size(600, 338);
  // 600 - 358 leaves 242 for the card unless its content needs more.
  EXPECT_EQ(hud->_mission->size().x, std::fmax(600 - 358, hud->_mission->minimum_size().x));
  // The button keeps fixed distances of 200 from the right edge and 90 from the bottom: 600 - 200
  // = 400 and 338 - 90 = 248.
  EXPECT_EQ(hud->_manual_bite->position(), engine::Vec2(400, 248));
}

// The hunt hands its readout over in exchange for the last one and rewrites
// what it gets back: each readout shows as refresh_voyage shows it, and the
// one handed back is the one shown before.
TEST_F(Readouts, ATakenReadoutShowsLikeARefreshedOneAndTheLastComesBack) {
  Json readout = {{"hunger", 40.0}, {"coins", 12}};
  hud->take_voyage(readout);
  EXPECT_EQ(hud->hunger_label->text(), "40");
  readout = {{"hunger", 75.0}, {"coins", 12}};
  // The call swaps records, so the variable passed in must be writable and afterwards holds the
  // readout with hunger 40.
  hud->take_voyage(readout);
  EXPECT_EQ(hud->hunger_label->text(), "75");
  EXPECT_EQ(readout, (Json{{"hunger", 40.0}, {"coins", 12}}));
  // A plain refresh must still work after a swap and replace the record that was taken.
  hud->refresh_voyage(Json{{"hunger", 20.0}});
  EXPECT_EQ(hud->hunger_label->text(), "20");
}

}  // namespace
}  // namespace tavrik::hudtest
