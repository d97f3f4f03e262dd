/*
 * Checks the section and key text format: reading typed values, refusing bad text with a line
 * number, writing text that reads back the same, and saving to disk. Text goes through parse into
 * typed values and comes back through to_text; save and load do the same by way of a file. The
 * rule tested throughout is that a failure leaves the earlier state as it was, both in memory and
 * on disk.
 */
#include "engine/data/ConfigFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/data/FileSystem.h"
#include "tests/support/TempFolder.h"

namespace engine {
namespace {

TEST(ConfigFile, ReadsEveryValueType) {
  ConfigFile cfg;
  ASSERT_TRUE(
      cfg.parse("; a comment\n"
                "top=1\n"
                "[graphics]\n"
                "preset = \"high\"\n"
                "view_distance=1.05\n"
                "samples=-4\n"
                "big=9223372036854775807\n"
                "exp=2.5e-3\n"
                "vsync=true\n"
                "off=false\n"
                "pos=+inf\n"
                "neg=-inf\n"
                "nan=nan\n"
                "quote=\"a \\\"b\\\" \\\\ c\\nd\\te\"\n"
                "empty=\"\"\n"
                "\r\n"
                "# another\n"
                "[ other ]\n"
                "orvane/online/game_key=\"k\"\n"))
      << cfg.last_error();
  // Keys before any header belong to the section with the empty name, and the spaces inside "[
  // other ]" are not part of its name.
  EXPECT_EQ(cfg.sections(), (std::vector<std::string>{"", "graphics", "other"}));
  EXPECT_EQ(cfg.get_int("", "top", 0), 1);
  EXPECT_EQ(cfg.get_string("graphics", "preset", ""), "high");
  EXPECT_DOUBLE_EQ(cfg.get_number("graphics", "view_distance", 0), 1.05);
  EXPECT_EQ(cfg.get_int("graphics", "samples", 0), -4);
  // The largest int64 must be read as an integer; by way of a double it would round up to 2^63,
  // which does not fit.
  EXPECT_EQ(cfg.get_int("graphics", "big", 0), INT64_MAX);
  EXPECT_DOUBLE_EQ(cfg.get_number("graphics", "exp", 0), 0.0025);
  EXPECT_TRUE(cfg.get_bool("graphics", "vsync", false));
  EXPECT_FALSE(cfg.get_bool("graphics", "off", true));
  EXPECT_EQ(cfg.get_number("graphics", "pos", 0), std::numeric_limits<double>::infinity());
  EXPECT_EQ(cfg.get_number("graphics", "neg", 0), -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(cfg.get_number("graphics", "nan", 0)));
  // Undoes the escapes for quote, backslash, newline and tab. The input above is escaped twice,
  // once for C++ and once for the format.
  EXPECT_EQ(cfg.get_string("graphics", "quote", ""), "a \"b\" \\ c\nd\te");
  // Asks for the key and not the value, since get_string with an empty fallback would look the
  // same for a missing key.
  EXPECT_TRUE(cfg.has_section_key("graphics", "empty"));
  // Slashes are plain characters in a key and do not open a nested section.
  EXPECT_EQ(cfg.get_string("other", "orvane/online/game_key", ""), "k");
  // Keys are listed in the order of the text.
  EXPECT_EQ(cfg.section_keys("graphics").front(), "preset");

  // Typed readers fall back on another type or a missing key.
  EXPECT_EQ(cfg.get_int("graphics", "view_distance", 7), 7);
  EXPECT_EQ(cfg.get_string("graphics", "samples", "x"), "x");
  EXPECT_DOUBLE_EQ(cfg.get_number("graphics", "samples", 0), -4.0);  // integers count as numbers
  EXPECT_FALSE(cfg.get_bool("graphics", "missing", false));
  EXPECT_FALSE(cfg.has_section_key("nowhere", "preset"));
  EXPECT_EQ(std::get<std::string>(cfg.get_value("graphics", "missing", std::string("d"))), "d");
}

TEST(ConfigFile, SyntaxErrorsFailTheLoadWithTheLine) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"[graphics\nx=1\n", 1},
      {"[a]\njust words\n", 2},
      {"[a]\nx=\n", 2},
      {"[a]\n=1\n", 2},
      {"[a]\nx=\"open\n", 2},
      {"[a]\nx=\"a\" tail\n", 2},
      {"[a]\nx=\"bad \\q escape\"\n", 2},
      {"[a]\nx=high\n", 2},
      {"[a]\nx=1.2.3\n", 2},
      {"[a]\n\n\nx=99999999999999999999\n", 4},
      {"[a]\nx=1e999\n", 2},
      {"[a]\nx=infinity\n", 2},
      {"[a]\nx=TRUE\n", 2},
      {"[a]\nx=-\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigFile cfg;
    // Set before the parse so that a failed load has something to damage.
    cfg.set_value("keep", "me", int64_t{1});
    EXPECT_FALSE(cfg.parse(c.text));
    EXPECT_EQ(cfg.last_error().rfind("Line " + std::to_string(c.line) + ":", 0), 0u) << cfg.last_error();
    // A failed load changes nothing.
    EXPECT_EQ(cfg.get_int("keep", "me", 0), 1);
  }
}

TEST(ConfigFile, RoundTripsThroughText) {
  ConfigFile cfg;
  // Quote, newline and backslash are the characters that would end or break a quoted one-line
  // value if written raw.
  ASSERT_TRUE(cfg.set_value("graphics", "preset", std::string("ultra \"x\"\n\\")));
  ASSERT_TRUE(cfg.set_value("graphics", "view_distance", 1.0));
  ASSERT_TRUE(cfg.set_value("graphics", "tenth", 0.1));
  ASSERT_TRUE(cfg.set_value("graphics", "inf", -std::numeric_limits<double>::infinity()));
  ASSERT_TRUE(cfg.set_value("graphics", "nan", std::numeric_limits<double>::quiet_NaN()));
  // int64_t{...} and std::string(...) spell out the type to store, so it does not hang on how a
  // bare literal converts.
  ASSERT_TRUE(cfg.set_value("graphics", "count", int64_t{-3}));
  ASSERT_TRUE(cfg.set_value("audio", "on", true));
  ASSERT_TRUE(cfg.set_value("", "loose", int64_t{5}));                   // written before any header
  ASSERT_TRUE(cfg.set_value("graphics", "preset", std::string("low")));  // keeps its place
  // These names could not be read back: an empty key is a syntax error, "=" would end the key
  // early, "]" would close the header, and a newline would split the line.
  EXPECT_FALSE(cfg.set_value("graphics", "", int64_t{1}));
  EXPECT_FALSE(cfg.set_value("graphics", "a=b", int64_t{1}));
  EXPECT_FALSE(cfg.set_value("bad]name", "k", int64_t{1}));
  EXPECT_FALSE(cfg.set_value("graphics", "line\nbreak", int64_t{1}));

  // Sections come out in the order they were first used, except the header-less one, which must
  // lead because no header can mark it off from the section above.
  const std::string text = cfg.to_text();
  EXPECT_EQ(text,
            "loose=5\n"
            "\n"
            "[graphics]\n"
            "preset=\"low\"\n"
            "view_distance=1.0\n"
            "tenth=0.1\n"
            "inf=-inf\n"
            "nan=nan\n"
            "count=-3\n"
            "\n"
            "[audio]\n"
            "on=true\n");
  ConfigFile back;
  ASSERT_TRUE(back.parse(text)) << back.last_error();
  // Compares texts and not values, since a NaN is not equal to itself.
  EXPECT_EQ(back.to_text(), text);
  // 1.0 stays a real, not an integer.
  EXPECT_TRUE(std::holds_alternative<double>(*back.get("graphics", "view_distance")));

  // "low" had replaced the awkward string before the first write, so it is put back here to take
  // the escapes through a full round trip.
  cfg.set_value("graphics", "preset", std::string("ultra \"x\"\n\\"));
  ASSERT_TRUE(back.parse(cfg.to_text()));
  EXPECT_EQ(back.get_string("graphics", "preset", ""), "ultra \"x\"\n\\");

  back.erase_section_key("graphics", "preset");
  EXPECT_FALSE(back.has_section_key("graphics", "preset"));
  back.erase_section("audio");
  EXPECT_FALSE(back.has_section("audio"));
}

TEST(ConfigFile, AnEmptyHeaderKeepsItsKeysInTheirSectionThroughAWrite) {
  // "[]" after another section names the header-less section, which is
  // written first: its keys must not read back as the section above them.
  ConfigFile cfg;
  ASSERT_TRUE(cfg.parse("[graphics]\npreset=\"low\"\n[]\nloose=1\n")) << cfg.last_error();
  EXPECT_EQ(cfg.sections(), (std::vector<std::string>{"", "graphics"}));
  ConfigFile back;
  ASSERT_TRUE(back.parse(cfg.to_text())) << back.last_error();
  EXPECT_EQ(back.get_int("", "loose", 0), 1);
  EXPECT_FALSE(back.has_section_key("graphics", "loose"));
  // A second write gives the same text, so the move to the front happens once and then stays
  // stable.
  EXPECT_EQ(back.to_text(), cfg.to_text());
}

TEST(ConfigFile, SavesAtomicallyAndKeepsTheOldFileOnFailure) {
  testing::TempFolder dir;
  const std::string path = dir.file("tavrik_graphics.cfg");
  ConfigFile cfg;
  cfg.set_value("graphics", "preset", std::string("high"));
  ASSERT_TRUE(cfg.save(path)) << cfg.last_error();

  ConfigFile loaded;
  ASSERT_TRUE(loaded.load(path)) << loaded.last_error();
  EXPECT_EQ(loaded.get_string("graphics", "preset", ""), "high");

  // Declared before the scope, so it is destroyed after it and the override never points at a dead
  // object. The override lasts to the end of the test; the loads below pass through it too, and
  // work because only renames fail.
  FaultyFileSystem faulty;
  faulty.fail(FaultyFileSystem::Op::Rename);
  ScopedFileSystem scope(faulty);
  cfg.set_value("graphics", "preset", std::string("low"));
  EXPECT_FALSE(cfg.save(path));
  EXPECT_FALSE(cfg.last_error().empty());
  // Reads the file again: the failed rename must have left "high" on the disk although cfg now
  // holds "low".
  ASSERT_TRUE(loaded.load(path));
  EXPECT_EQ(loaded.get_string("graphics", "preset", ""), "high");

  EXPECT_FALSE(loaded.load(dir.file("missing.cfg")));
  // Written directly, because save() would not produce a line without "=".
  ASSERT_TRUE(RealFileSystem::instance().write_file(path, "[graphics]\noops\n"));
  EXPECT_FALSE(loaded.load(path));
  // Searches anywhere in the message, as a load may put other text before the line number.
  EXPECT_NE(loaded.last_error().find("Line 2"), std::string::npos) << loaded.last_error();
}

}  // namespace
}  // namespace engine
