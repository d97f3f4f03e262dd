/*
 * Exercises Result and Status, first alone through parse_digit and then as the return type of file
 * and config operations. A result holds either a value or an error with a kind and a message, and
 * the tests move between the two by returning, assigning and moving. The later tests touch the
 * real file system inside temporary folders, so they leave nothing behind there. The last one
 * changes an environment variable of the whole process.
 */
#include "engine/data/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/data/ConfigFile.h"
#include "engine/data/FileSystem.h"
#include "engine/data/UserData.h"
#include "tests/support/ScopedUserFolder.h"

namespace engine {
namespace {

// Both returns convert implicitly to Result<int>: fail() gives the error side and a plain int the
// value side. For '7' the subtraction '7' - '0' yields 7, while 'x' lies outside the range and
// yields Invalid.
Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return fail(ErrorKind::Invalid, std::string("Not a digit: ") + c);
  return c - '0';
}

TEST(Result, HoldsTheValueOrTheError) {
  const Result<int> seven = parse_digit('7');
  ASSERT_TRUE(seven.has_value());
  EXPECT_TRUE(static_cast<bool>(seven));
  EXPECT_EQ(seven.value(), 7);
  EXPECT_EQ(*seven, 7);
  EXPECT_EQ(seven.value_or(-1), 7);

  const Result<int> bad = parse_digit('x');
  ASSERT_FALSE(bad.has_value());
  EXPECT_FALSE(static_cast<bool>(bad));
  EXPECT_EQ(bad.error().kind, ErrorKind::Invalid);
  EXPECT_EQ(bad.error().message, "Not a digit: x");
  EXPECT_EQ(bad.value_or(-1), -1);
}

// error() may be called on a success and then reads as an empty message, so a test can stream it
// without checking first.
TEST(Result, ASuccessHasAnEmptyErrorSoDiagnosticsCanPrintIt) {
  const Result<int> seven = parse_digit('7');
  EXPECT_EQ(seven.error().message, "");
  const Status done;
  EXPECT_EQ(done.error().message, "");
}

TEST(Result, MovesItsValueOut) {
  Result<std::unique_ptr<int>> boxed(std::make_unique<int>(5));
  // value() on an rvalue hands the value over. A unique_ptr can't be copied, so this line compiles
  // only while that overload moves.
  std::unique_ptr<int> taken = std::move(boxed).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);

  Result<std::string> text(std::string(100, 'a'));
  EXPECT_EQ(text->size(), 100u);
  // The failed result is a temporary, so the text is kept in a string of its own that outlives the
  // statement.
  const std::string fallback = Result<std::string>(fail(ErrorKind::NotFound, "gone")).value_or("none");
  EXPECT_EQ(fallback, "none");
}

TEST(Result, ADefaultResultHoldsADefaultValueAndCanBeReassigned) {
  Result<std::vector<int>> list;
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  // Assigning an error drops the held list and turns the result into a failure. Assigning a vector
  // below turns it back, with no trace of the error left in the check.
  list = fail(ErrorKind::Io, "Could not list");
  EXPECT_FALSE(list);
  list = std::vector<int>{1, 2};
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
}

TEST(Status, IsASuccessUntilGivenAnError) {
  Status step;
  EXPECT_TRUE(step.has_value());
  // Status carries no value, so value() serves as a check only: it returns here and stops the
  // process on a failure, as the death test below expects.
  step.value();  // a success checks out
  step = fail(ErrorKind::NotSupported, "No links here");
  EXPECT_FALSE(step);
  EXPECT_EQ(step.error().kind, ErrorKind::NotSupported);
  EXPECT_EQ(step.error().message, "No links here");
}

TEST(ResultDeathTest, ReadingTheValueOfAFailureStops) {
  const Result<int> bad = parse_digit('x');
  // EXPECT_DEATH runs the statement in a child process, so the test itself goes on. The empty
  // pattern accepts whatever the child prints.
  EXPECT_DEATH(static_cast<void>(bad.value()), "");
  const Status failed = fail(ErrorKind::Io, "broken");
  EXPECT_DEATH(failed.value(), "");
}

// The file seam's failures carry a kind a caller can branch on.
TEST(Result, FileFailuresSayWhatKindTheyAre) {
  testing::TempFolder dir;
  FileSystem& fs = RealFileSystem::instance();
  // Ten bytes, so that the read below with a limit of 5 is refused as TooLarge.
  ASSERT_TRUE(fs.write_file(dir.file("big"), std::string(10, 'x')));
  ASSERT_TRUE(fs.write_file(dir.file("taken"), "x"));
  struct Case {
    const char* what;
    Status result;
    ErrorKind kind;
  };
  // A read's result as a Status, so reads and other operations share the table.
  auto as_status = [](const FsReadResult& r) { return r ? Status() : Status(r.error()); };
  // The operations run here, in the order listed, while the table is being built. The loop
  // afterwards only looks at stored results.
  const Case cases[] = {
      {"missing file", as_status(fs.read_file(dir.file("missing"))), ErrorKind::NotFound},
      {"too large", as_status(fs.read_file(dir.file("big"), 5)), ErrorKind::TooLarge},
      {"a folder read as a file", as_status(fs.read_file(dir.path())), ErrorKind::WrongType},
      {"link over a taken name", fs.link(dir.file("big"), dir.file("taken")), ErrorKind::AlreadyExists},
      {"rename of a missing file", fs.rename(dir.file("missing"), dir.file("b")), ErrorKind::NotFound},
      {"folder over a file", fs.make_folders(dir.file("taken")), ErrorKind::WrongType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error().kind, c.kind) << c.result.error().message;
    EXPECT_FALSE(c.result.error().message.empty());
  }
}

TEST(Result, ConfigFileLoadsSayWhyTheyFailed) {
  testing::TempFolder dir;
  ASSERT_TRUE(RealFileSystem::instance().write_file(dir.file("bad.cfg"), "[graphics]\nno equals sign\n"));
  ConfigFile cfg;
  const Status missing = cfg.load(dir.file("missing.cfg"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(missing.error().message, cfg.last_error());

  // The same ConfigFile is used again, so last_error() must now give this failure and no longer
  // the missing file.
  const Status bad = cfg.load(dir.file("bad.cfg"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::Invalid);
  EXPECT_NE(bad.error().message.find("Line 2"), std::string::npos) << bad.error().message;
  EXPECT_EQ(bad.error().message, cfg.last_error());
}

TEST(ScopedUserFolder, PointsTheUserFolderAtATempFolderAndPutsTheOldOneBack) {
  ::setenv(testing::ScopedUserFolder::VARIABLE, "/before", 1);
  // Declared outside the block so that the path can still be checked once the guard is gone.
  std::string used;
  {
    testing::ScopedUserFolder user;
    used = user.path();
    ASSERT_FALSE(used.empty());
    EXPECT_EQ(UserData::folder(), used);
    EXPECT_TRUE(RealFileSystem::instance().is_folder(used));
  }
  EXPECT_EQ(UserData::folder(), "/before");
  EXPECT_FALSE(RealFileSystem::instance().exists(used)) << "the temporary folder is removed";

  ::unsetenv(testing::ScopedUserFolder::VARIABLE);
  {
    testing::ScopedUserFolder user(testing::ScopedUserFolder::Existing{used + "-kept"});
    EXPECT_EQ(UserData::folder(), used + "-kept");
  }
  // A null pointer means the variable is unset. Putting back an empty string instead would fail
  // here.
  EXPECT_EQ(::getenv(testing::ScopedUserFolder::VARIABLE), nullptr) << "an unset folder stays unset";
}

}  // namespace
}  // namespace engine
