// Graphics presets and the settings file: validation, loading once, writes
// only on change, atomic replacement and failed writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "game/view/GraphicsSettings.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik::test {
namespace {

using engine::FaultyFileSystem;
using engine::Json;

// Gives the tests that touch the disk a user folder of their own and a GraphicsSettings that has
// loaded nothing yet. The helpers go round the class on purpose: plant() puts raw text where
// load_settings() looks, and stored() parses what a commit wrote. Asking GraphicsSettings instead
// would return its copy in memory, which can be right while the file is not.
class GraphicsSettingsTest : public ::testing::Test {
 protected:
  // The choice lives behind static functions and outlasts a test, so it is cleared on both sides.
  // Without this, a choice loaded by one test would be returned to the next one. folder_ is a
  // member, so it exists before this runs and goes only after TearDown().
  void SetUp() override { GraphicsSettings::_reset_for_tests(); }
  void TearDown() override { GraphicsSettings::_reset_for_tests(); }

  std::string file() const { return folder_.file(std::string(GraphicsSettings::FILE)); }
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // next read sees the whole text. An existing file is replaced.
  void plant(const std::string& text) const { std::ofstream(file()) << text; }
  std::string read() const {
    std::ifstream in(file());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A failed load is reported but does not stop the test; the caller then gets the defaults it
  // passes to the getters.
  engine::ConfigFile stored() const {
    engine::ConfigFile cfg;
    EXPECT_TRUE(cfg.load(file())) << cfg.last_error();
    return cfg;
  }

  // The user folder for the whole test, its settings file included.
  engine::testing::ScopedUserFolder folder_;
};

// Passes the distance on unrounded, so a test can hand in 1.111 and see it rounded by the code
// under test.
GraphicsPreferences prefs(const char* preset, double distance) { return {preset, distance}; }

TEST(GraphicsRounding, HalfStepsRoundUpAndValuesAreClamped) {
  // The range is 0.8 to 1.4 in steps of 0.01. The half steps are the hard ones: 1.005 is held in
  // binary as slightly less than 1.005, so multiplying by 100 and rounding would give 1.0, while
  // 1.01 is expected. 1.0049 is really below the half step and has to stay 1.0.
  const std::pair<double, double> cases[] = {
      {1.234, 1.23}, {0.5, 0.8},   {2.0, 1.4},    {1.005, 1.01}, {1.015, 1.02}, {1.125, 1.13},
      {0.805, 0.81}, {1.395, 1.4}, {1.0049, 1.0}, {1.3999, 1.4}, {0.8, 0.8},    {-7.0, 0.8},
  };
  for (auto [in, out] : cases) EXPECT_EQ(GraphicsSettings::_rounded_distance(in), out) << in;
}

TEST(GraphicsValidation, RecordsAreCheckedFieldByField) {
  struct Case {
    Json record;
    GraphicsPreferences expected;
  };
  // A bad field does not spoil the other one: "bogus" becomes "high" but its 1.3 is kept. A
  // distance that is absent, text, a boolean or NaN takes the preset's default, such as 1.15 for
  // "ultra". A number out of range is clamped instead, so 9 becomes 1.4.
  const Case cases[] = {
      {Json::object(), prefs("high", 1.0)},
      {{{"preset", "low"}}, prefs("low", 0.85)},
      {{{"preset", "bogus"}, {"view_distance", 1.3}}, prefs("high", 1.3)},
      {{{"preset", "ultra"}, {"view_distance", "1.2"}}, prefs("ultra", 1.15)},
      {{{"preset", 3}, {"view_distance", 1}}, prefs("high", 1.0)},
      {{{"preset", "medium"}, {"view_distance", true}}, prefs("medium", 0.95)},
      {{{"preset", "medium"}, {"view_distance", std::numeric_limits<double>::quiet_NaN()}}, prefs("medium", 0.95)},
      {{{"preset", "low"}, {"view_distance", 9}}, prefs("low", 1.4)},
      {Json::array({"low"}), prefs("high", 1.0)},
  };
  for (const Case& c : cases) EXPECT_EQ(GraphicsSettings::_validated(c.record), c.expected) << c.record.dump();
}

TEST_F(GraphicsSettingsTest, MissingFileGivesDefaultsSilently) {
  // A missing file is the normal first start, so it must not set last_error().
  EXPECT_EQ(GraphicsSettings::load_settings(), prefs("high", 1.0));
  EXPECT_EQ(GraphicsSettings::last_error(), "");
  EXPECT_FALSE(std::filesystem::exists(file()));
  // Nothing changed, so a commit writes nothing.
  EXPECT_TRUE(GraphicsSettings::save_settings());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(GraphicsSettingsTest, StoredValuesAreValidatedOnLoad) {
  struct Case {
    const char* text;
    GraphicsPreferences expected;
  };
  // The file differs from a bare record in one case: "low" without a distance loads as 1.0, not as
  // the 0.85 that validating the same record gives. A distance that is present but not a number
  // still takes the preset's default, so "ultra" with the text "1.2" gives 1.15. Text that is no
  // ini file gives plain defaults and no error.
  const Case cases[] = {
      {"[graphics]\npreset=\"bogus\"\nview_distance=1.3\n", prefs("high", 1.3)},
      {"[graphics]\npreset=\"ultra\"\nview_distance=\"1.2\"\n", prefs("ultra", 1.15)},
      {"[graphics]\npreset=\"low\"\n", prefs("low", 1.0)},
      {"[graphics]\npreset=\"medium\"\nview_distance=nan\n", prefs("medium", 0.95)},
      {"[graphics]\npreset=\"medium\"\nview_distance=5\n", prefs("medium", 1.4)},
      {"[graphics]\nview_distance=1.005\n", prefs("high", 1.01)},
      {"[other]\npreset=\"low\"\n", prefs("high", 1.0)},
      {"this is = [not an ini", prefs("high", 1.0)},
  };
  for (const Case& c : cases) {
    // Loading happens once per reset, so without this line the second case would get the first
    // one's values.
    GraphicsSettings::_reset_for_tests();
    plant(c.text);
    EXPECT_EQ(GraphicsSettings::load_settings(), c.expected) << c.text;
    EXPECT_EQ(GraphicsSettings::last_error(), "") << c.text;
  }
}

TEST_F(GraphicsSettingsTest, TheFileIsReadOnlyOnce) {
  plant("[graphics]\npreset=\"low\"\nview_distance=0.9\n");
  EXPECT_EQ(GraphicsSettings::load_settings(), prefs("low", 0.9));
  plant("[graphics]\npreset=\"ultra\"\nview_distance=1.2\n");
  // The file now says "ultra", yet the first answer stands.
  EXPECT_EQ(GraphicsSettings::load_settings(), prefs("low", 0.9));
  // What was loaded counts as saved: no write without a change.
  std::filesystem::remove(file());
  EXPECT_TRUE(GraphicsSettings::save_settings());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(GraphicsSettingsTest, SetPresetWritesTheFileAndUnknownIdsChangeNothing) {
  // Choosing a preset also sets its default distance and writes both at once, with no separate
  // commit.
  EXPECT_EQ(GraphicsSettings::set_preset("ultra"), prefs("ultra", 1.15));
  engine::ConfigFile cfg = stored();
  EXPECT_EQ(cfg.get_string("graphics", "preset", ""), "ultra");
  EXPECT_EQ(cfg.get_number("graphics", "view_distance", 0.0), 1.15);
  EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));

  std::filesystem::remove(file());
  // The file was removed just before, so its absence afterwards proves that an unknown id writes
  // nothing. The return value is the unchanged current choice.
  EXPECT_EQ(GraphicsSettings::set_preset("extreme"), prefs("ultra", 1.15));
  EXPECT_FALSE(std::filesystem::exists(file()));

  // The reset button: the current preset goes back to its default distance.
  GraphicsSettings::set_view_distance(1.31);
  // The id is the same as before, but the distance goes from 1.31 back to 1.15. That counts as a
  // change, so the file has to be written again.
  EXPECT_EQ(GraphicsSettings::set_preset("ultra"), prefs("ultra", 1.15));
  EXPECT_EQ(stored().get_number("graphics", "view_distance", 0.0), 1.15);
}

TEST_F(GraphicsSettingsTest, DraggingChangesWithoutWritingUntilTheCommit) {
  FaultyFileSystem fs;
  // Declared after fs, so it is destroyed first and fs outlives its use.
  engine::ScopedFileSystem scope(fs);
  // The false holds back the write. Values are still rounded on the way in, so the last one,
  // 1.234, is kept as 1.23.
  for (double v : {0.9, 0.95, 1.0049, 1.234}) GraphicsSettings::set_view_distance(v, false);
  EXPECT_EQ(GraphicsSettings::load_settings(), prefs("high", 1.23));
  EXPECT_EQ(fs.count(FaultyFileSystem::Op::Rename), 0);
  EXPECT_FALSE(std::filesystem::exists(file()));

  EXPECT_TRUE(GraphicsSettings::save_settings());
  EXPECT_EQ(fs.count(FaultyFileSystem::Op::Rename), 1);  // written through a temporary file
  EXPECT_EQ(stored().get_number("graphics", "view_distance", 0.0), 1.23);
  // Nothing has changed since the last commit, so it succeeds without a second rename.
  EXPECT_TRUE(GraphicsSettings::save_settings());
  EXPECT_EQ(fs.count(FaultyFileSystem::Op::Rename), 1);

  // Values that are not numbers change nothing.
  GraphicsSettings::set_view_distance(std::numeric_limits<double>::quiet_NaN());
  // Infinity is ignored rather than clamped to 1.4. Both calls leave out the false, so a change
  // would have been written and the rename count would rise.
  GraphicsSettings::set_view_distance(std::numeric_limits<double>::infinity());
  EXPECT_EQ(GraphicsSettings::load_settings(), prefs("high", 1.23));
  EXPECT_EQ(fs.count(FaultyFileSystem::Op::Rename), 1);
}

TEST_F(GraphicsSettingsTest, RoundTripThroughTheFile) {
  // The preset has to come first: it resets the distance to 0.95 and would overwrite a distance
  // set before it.
  GraphicsSettings::set_preset("medium");
  GraphicsSettings::set_view_distance(1.005);
  // Drops the copy in memory, so the load below can only get its values from the file.
  GraphicsSettings::_reset_for_tests();
  EXPECT_EQ(GraphicsSettings::load_settings(), prefs("medium", 1.01));
}

TEST_F(GraphicsSettingsTest, FailedWriteKeepsTheChoiceAndRetriesLater) {
  plant("[graphics]\npreset=\"low\"\nview_distance=0.85\n");
  FaultyFileSystem fs;
  engine::ScopedFileSystem scope(fs);
  // The two rounds fail at different stages of the replacement: while the temporary file is
  // filled, and when it is to take the place of the old one.
  for (FaultyFileSystem::Op op : {FaultyFileSystem::Op::Write, FaultyFileSystem::Op::Rename}) {
    // Removes the first round's fault, so the second round gets as far as the rename.
    fs.clear_faults();
    fs.fail(op, "tavrik_graphics", 1);
    const GraphicsPreferences now =
        GraphicsSettings::set_preset(op == FaultyFileSystem::Op::Write ? "ultra" : "medium");
    EXPECT_EQ(GraphicsSettings::last_error(), GraphicsSettings::SAVE_FAILED_MESSAGE);
    // The player keeps the new choice for this session although the disk still has "low".
    EXPECT_EQ(GraphicsSettings::load_settings(), now);
    // The old file is untouched and no temporary file is left behind.
    EXPECT_EQ(stored().get_string("graphics", "preset", ""), "low");
    EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
  }
  // The next commit tries again, succeeds and clears the message.
  engine::FsResult result = GraphicsSettings::save_settings();
  EXPECT_TRUE(result) << result.error().message;
  EXPECT_EQ(GraphicsSettings::last_error(), "");
  // "medium" is the choice of the second round; the "ultra" that failed before it must not come
  // back.
  EXPECT_EQ(stored().get_string("graphics", "preset", ""), "medium");
}

TEST_F(GraphicsSettingsTest, FailedSaveReturnsTheError) {
  FaultyFileSystem fs;
  engine::ScopedFileSystem scope(fs);
  fs.fail(FaultyFileSystem::Op::Open, "tavrik_graphics");
  // Changes the choice without a write, so the first failure is the one save_settings() returns.
  GraphicsSettings::set_view_distance(1.2, false);
  engine::FsResult result = GraphicsSettings::save_settings();
  EXPECT_FALSE(result);
  EXPECT_FALSE(result.error().message.empty());
  EXPECT_EQ(GraphicsSettings::last_error(), GraphicsSettings::SAVE_FAILED_MESSAGE);
  // The choice still differs from the stored one, so the next commit tries again.
  fs.reset_counts();
  EXPECT_FALSE(GraphicsSettings::save_settings());
  // One attempt to open shows a real retry. Had the failed choice been marked as saved, the commit
  // would have succeeded with a count of 0.
  EXPECT_EQ(fs.count(FaultyFileSystem::Op::Open), 1);
}

TEST_F(GraphicsSettingsTest, ProfilesFollowTheChoice) {
  plant("[graphics]\npreset=\"medium\"\nview_distance=1.0\n");
  // A record with only a preset: that row, its default distance, file unread.
  GraphicsProfile low = GraphicsSettings::profile(Json{{"preset", "low"}});
  EXPECT_EQ(low.preset, "low");
  EXPECT_EQ(low.view_distance, 0.85);
  EXPECT_EQ(low.water_detail, 0);
  EXPECT_EQ(low.particle_budget, 24);
  EXPECT_EQ(low.blood_budget, 8);
  EXPECT_EQ(low.scenery_padding, 48.0);
  EXPECT_EQ(low.msaa, 0);
  // The file is read at the first call without a record, so it still counts.
  plant("[graphics]\npreset=\"ultra\"\nview_distance=1.3\n");

  // Had the call with the "low" record loaded the file, "medium" at 1.0 would be cached and the
  // text planted since would go unseen.
  GraphicsProfile stored_profile = GraphicsSettings::profile();
  EXPECT_EQ(stored_profile.preset, "ultra");
  EXPECT_EQ(stored_profile.view_distance, 1.3);
  EXPECT_EQ(stored_profile.water_detail, 3);
  EXPECT_EQ(stored_profile.msaa, 1);
  EXPECT_EQ(stored_profile.scenery_padding, 128.0);
  EXPECT_EQ(GraphicsSettings::profile(Json::object()), stored_profile);

  // Explicit preferences win over the stored "ultra", and the distance is rounded here as well:
  // 1.111 becomes 1.11.
  const GraphicsProfile medium = GraphicsSettings::profile(prefs("medium", 1.111));
  EXPECT_EQ(medium.view_distance, 1.11);
  EXPECT_EQ(medium.particle_budget, 48);
  EXPECT_EQ(medium.blood_budget, 14);
  EXPECT_EQ(medium.to_json()["preset"], "medium");
}

TEST_F(GraphicsSettingsTest, OnlyAnEmptyRecordReadsTheStoredChoice) {
  plant("[graphics]\npreset=\"low\"\nview_distance=0.9\n");
  // A record that is not an object is validated like any other: "high" at 1.0,
  // and the file stays unread.
  for (const Json& odd : {Json::array({"low"}), Json(5), Json("low")}) {
    const GraphicsProfile p = GraphicsSettings::profile(odd);
    EXPECT_EQ(p.preset, "high") << odd.dump();
    EXPECT_EQ(p.view_distance, 1.0) << odd.dump();
  }
  // Replaces the text after the odd records were tried. Had one of them triggered the load, "low"
  // at 0.9 would be returned below.
  plant("[graphics]\npreset=\"medium\"\nview_distance=1.2\n");
  // Null and an empty array count as empty, like an empty object, and so lead to the stored
  // choice.
  EXPECT_EQ(GraphicsSettings::profile(Json()).preset, "medium");
  EXPECT_EQ(GraphicsSettings::profile(Json::array()).view_distance, 1.2);
}

TEST(GraphicsPresets, IdsNamesAndRows) {
  ASSERT_EQ(GraphicsSettings::PRESET_IDS.size(), 4u);
  EXPECT_EQ(GraphicsSettings::preset_name("medium"), "Medium");
  EXPECT_EQ(GraphicsSettings::preset_name("nope"), "");
  EXPECT_EQ(GraphicsSettings::preset_row("high").particle_budget, 80);
  EXPECT_EQ(GraphicsSettings::preset_row("ultra").view_distance, 1.15);
  // An unknown id still gives a usable row, the one of "high", whereas its name above is empty.
  EXPECT_EQ(GraphicsSettings::preset_row("nope").preset, "high");
}

}  // namespace
}  // namespace tavrik::test
