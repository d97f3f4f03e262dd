/*
 * Checks the file layer on real temporary folders: reads, folder work, path joining, atomic
 * replacement, the choice of user folder and the hook that hears of changes. FaultyFileSystem does
 * the same work but fails chosen operations, so a test can break one step of a write and then look
 * at the disk through RealFileSystem. The override, the hook and the environment are shared by the
 * whole process, so each test that changes them puts them back.
 */
#include "engine/data/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/data/UserData.h"
#include "tests/support/TempFolder.h"

namespace engine {
namespace {

using Op = FaultyFileSystem::Op;

// Reads past any override or injected fault. An error comes back as text, so a failed comparison
// prints the reason and no test dereferences an empty result.
std::string read_all(const std::string& path) {
  FsReadResult r = RealFileSystem::instance().read_file(path);
  return r ? *r : std::string("<unreadable: ") + r.error().message + ">";
}

TEST(FileSystem, ReadRespectsTheSizeLimit) {
  testing::TempFolder dir;
  FileSystem& fs = RealFileSystem::instance();
  const std::string path = dir.file("data.bin");
  ASSERT_TRUE(fs.write_file(path, std::string(100, 'x')));
  // The limit is inclusive: 100 bytes pass with a limit of 100 and fail with 99.
  EXPECT_TRUE(fs.read_file(path, 100));
  FsReadResult too_big = fs.read_file(path, 99);
  EXPECT_FALSE(too_big);
  EXPECT_NE(too_big.error().message.find("larger than 99"), std::string::npos) << too_big.error().message;

  FsReadResult missing = fs.read_file(dir.file("nope"));
  EXPECT_FALSE(missing);
  // The message has to name the path, so that a log line is of use by itself.
  EXPECT_NE(missing.error().message.find("nope"), std::string::npos);
  EXPECT_FALSE(fs.read_file(dir.path()));  // a folder is not a file
}

TEST(FileSystem, FolderOperations) {
  testing::TempFolder dir;
  FileSystem& fs = RealFileSystem::instance();
  const std::string deep = join_path(dir.path(), "a/b/c");
  ASSERT_TRUE(fs.make_folders(deep));
  EXPECT_TRUE(fs.is_folder(deep));
  EXPECT_TRUE(fs.make_folders(deep));  // already there
  // Written in the order z, a, so the listing below can only match if it is sorted by name.
  ASSERT_TRUE(fs.write_file(join_path(deep, "z.txt"), "z"));
  ASSERT_TRUE(fs.write_file(join_path(deep, "a.txt"), "a"));
  ASSERT_TRUE(fs.copy(join_path(deep, "a.txt"), join_path(deep, "m.txt")));
  EXPECT_EQ(read_all(join_path(deep, "m.txt")), "a");
  ASSERT_TRUE(fs.make_folders(join_path(deep, "sub")));

  FsListResult list = fs.list_folder(deep);
  ASSERT_TRUE(list);
  // Three files and one folder: folders are listed among the files, not apart from them.
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0].name, "a.txt");
  EXPECT_EQ((*list)[1].name, "m.txt");
  EXPECT_EQ((*list)[2].name, "sub");
  EXPECT_TRUE((*list)[2].is_folder);
  EXPECT_FALSE(fs.list_folder(join_path(deep, "missing")));

  EXPECT_TRUE(fs.remove(join_path(deep, "m.txt")));
  EXPECT_FALSE(fs.exists(join_path(deep, "m.txt")));
  // Removing something that is already gone is reported as a failure.
  EXPECT_FALSE(fs.remove(join_path(deep, "m.txt")));
  EXPECT_TRUE(fs.remove(join_path(deep, "sub")));  // an empty folder
  // A file in the way of a folder is an error, not a success.
  EXPECT_FALSE(fs.make_folders(join_path(deep, "a.txt")));
}

TEST(FileSystem, PathHelpers) {
  EXPECT_EQ(parent_folder("a/b/c.txt"), "a/b");
  EXPECT_EQ(parent_folder("c.txt"), ".");
  EXPECT_EQ(parent_folder("/c.txt"), "/");
  // The slashes on both sides of the joint become one. An empty part adds no slash, so
  // join_path("", "b") does not turn into a path from the root.
  EXPECT_EQ(join_path("a/", "/b"), "a/b");
  EXPECT_EQ(join_path("/", "b"), "/b");
  EXPECT_EQ(join_path("", "b"), "b");
  EXPECT_EQ(join_path("a", ""), "a");
}

TEST(FileSystem, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  testing::TempFolder dir;
  FileSystem& fs = RealFileSystem::instance();
  const std::string path = dir.file("save.json");
  ASSERT_TRUE(fs.write_atomic(path, "one"));
  ASSERT_TRUE(fs.write_atomic(path, "two"));
  EXPECT_EQ(read_all(path), "two");
  // The default temporary file is the target path plus ".tmp"; after a success it has been renamed
  // away.
  EXPECT_FALSE(fs.exists(path + ".tmp"));

  // The caller may name the temporary file, and it must be gone afterwards just the same.
  const std::string custom = dir.file("custom.tmp");
  ASSERT_TRUE(fs.write_atomic(path, "three", custom));
  EXPECT_EQ(read_all(path), "three");
  EXPECT_FALSE(fs.exists(custom));
}

// Every injected failure before the rename keeps the old file whole and
// removes the temporary file; the caller hears about it.
TEST(FileSystem, AtomicWriteFailuresLeaveTheOldFileIntact) {
  for (Op op : {Op::Open, Op::Write, Op::Flush, Op::Rename}) {
    SCOPED_TRACE(static_cast<int>(op));
    // A new folder for each operation, so that leftovers of one failure can't affect the next.
    testing::TempFolder dir;
    const std::string path = dir.file("save.json");
    // Written through the real file system, so it adds nothing to the counts of the faulty one.
    ASSERT_TRUE(RealFileSystem::instance().write_atomic(path, "old contents"));

    FaultyFileSystem faulty;
    faulty.fail(op);
    FsResult r = faulty.write_atomic(path, "new contents");
    EXPECT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_EQ(read_all(path), "old contents");
    EXPECT_FALSE(RealFileSystem::instance().exists(path + ".tmp"));
    // A failed operation is counted too, and a count of 1 shows that the write gave up without
    // trying again.
    EXPECT_EQ(faulty.count(op), 1);

    faulty.clear_faults();
    // With the fault cleared the same call works, so the failure left nothing behind that blocks a
    // later save.
    EXPECT_TRUE(faulty.write_atomic(path, "new contents"));
    EXPECT_EQ(read_all(path), "new contents");
  }
}

TEST(FaultyFileSystem, PathFilterTimesAndCounts) {
  testing::TempFolder dir;
  FaultyFileSystem faulty;
  // The arguments are the operation, a part of the path to match, and how many times to fail.
  // Without a count the fault stays on, and without a path it hits every file.
  faulty.fail(Op::Open, "backup", 1);
  faulty.fail(Op::Copy, "other");
  faulty.fail(Op::Remove);

  EXPECT_TRUE(faulty.write_file(dir.file("save.json"), "x"));
  EXPECT_FALSE(faulty.write_file(dir.file("save.backup.json"), "x"));
  EXPECT_TRUE(faulty.write_file(dir.file("save.backup.json"), "x"));  // only once
  // Three writes opened a file, and the failed one counts as well. It never got as far as writing,
  // so there are only two writes.
  EXPECT_EQ(faulty.count(Op::Open), 3);
  EXPECT_EQ(faulty.count(Op::Write), 2);

  // Copy and rename match either end of the move.
  EXPECT_TRUE(faulty.copy(dir.file("save.json"), dir.file("copy.json")));
  // The source does not contain "other", but the target does, and one match is enough.
  EXPECT_FALSE(faulty.copy(dir.file("save.json"), dir.file("other.json")));
  EXPECT_FALSE(faulty.remove(dir.file("copy.json")));
  // An injected failure does not touch the disk, so the file is still there.
  EXPECT_TRUE(RealFileSystem::instance().exists(dir.file("copy.json")));

  // Reading opens too.
  faulty.fail(Op::Open, "save.json");
  EXPECT_FALSE(faulty.read_file(dir.file("save.json")));
  faulty.reset_counts();
  EXPECT_EQ(faulty.count(Op::Open), 0);
}

TEST(FileSystem, ProcessWideOverrideIsScoped) {
  FaultyFileSystem faulty;
  EXPECT_EQ(&file_system(), &RealFileSystem::instance());
  {
    ScopedFileSystem scope(faulty);
    EXPECT_EQ(&file_system(), &faulty);
    FaultyFileSystem inner;
    {
      ScopedFileSystem nested(inner);
      EXPECT_EQ(&file_system(), &inner);
    }
    // Leaving the inner scope brings back the override before it, not the real file system, so
    // scopes must end in the reverse order of their start.
    EXPECT_EQ(&file_system(), &faulty);
  }
  EXPECT_EQ(&file_system(), &RealFileSystem::instance());
}

// Saves an environment variable and puts it back on destruction. It keeps the name as a pointer,
// so the name must outlive the guard, as a string literal does.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // The comma makes both assignments the body of the if. The value is copied into a string
    // because a later setenv may invalidate the pointer from getenv.
    if (const char* v = std::getenv(name)) old_ = v, had_ = true;
  }
  ~EnvGuard() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  // Tells a variable that was unset from one set to an empty text, since the two are restored
  // differently.
  bool had_ = false;
};

TEST(UserData, FolderChoiceAndCreation) {
  // The guards come before the first change, so they hold the values from outside the test, and
  // they restore them even when an ASSERT leaves early.
  EnvGuard own("TAVRIK_USER_DIR"), xdg("XDG_DATA_HOME"), home("HOME");
  testing::TempFolder dir;
  ::unsetenv("TAVRIK_USER_DIR");
  ::setenv("HOME", dir.path().c_str(), 1);
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(UserData::folder(), dir.path() + "/.local/share/tavrikon");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // XDG_DATA_HOME counts only as an absolute path; a relative one is passed over and the folder
  // under HOME is used.
  EXPECT_EQ(UserData::folder(), dir.path() + "/.local/share/tavrikon");
  ::setenv("XDG_DATA_HOME", (dir.path() + "/xdg").c_str(), 1);
  EXPECT_EQ(UserData::folder(), dir.path() + "/xdg/tavrikon");
  ::setenv("TAVRIK_USER_DIR", (dir.path() + "/mine").c_str(), 1);
  // TAVRIK_USER_DIR wins over the other two and is taken as it stands, with no "tavrikon" added.
  EXPECT_EQ(UserData::folder(), dir.path() + "/mine");
  EXPECT_EQ(UserData::path("tavrik_graphics.cfg"), dir.path() + "/mine/tavrik_graphics.cfg");

  // Asking for the folder does not create it; that is left to ensure_folder().
  EXPECT_FALSE(RealFileSystem::instance().exists(UserData::folder()));
  ASSERT_TRUE(UserData::ensure_folder());
  EXPECT_TRUE(RealFileSystem::instance().is_folder(UserData::folder()));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A global, because the hook is a plain function with no argument to carry a counter.
int g_changes = 0;
void count_change() { ++g_changes; }

// The browser build writes the user folder back to the page's storage from
// this hook, so every change that lands on the disk must reach it, and a
// change that failed must not.
TEST(FileSystem, EveryChangeOnTheDiskReachesTheFilesChangedHook) {
  testing::TempFolder dir;
  FileSystem& fs = RealFileSystem::instance();
  set_files_changed_hook(&count_change);
  // Each action is stored and run later, so the counter can be set to zero just before it.
  struct Step {
    const char* what;
    std::function<FsResult()> run;
    bool changes;
  };
  const std::string a = dir.file("a.json"), b = dir.file("b.json"), c = dir.file("c.json");
  // The order matters: the copy needs a from the first step, the rename needs the copy c, and the
  // remove needs b. The failing steps use a path that was never made.
  const std::vector<Step> steps = {
      {"durable replace", [&] { return fs.write_atomic(a, "{}"); }, true},
      {"plain write", [&] { return fs.write_file(b, "x"); }, true},
      {"copy", [&] { return fs.copy(a, c); }, true},
      {"rename", [&] { return fs.rename(c, dir.file("d.json")); }, true},
      {"remove", [&] { return fs.remove(b); }, true},
      {"failed rename", [&] { return fs.rename(dir.file("missing"), a); }, false},
      {"failed remove", [&] { return fs.remove(dir.file("missing")); }, false},
      {"failed copy", [&] { return fs.copy(dir.file("missing"), c); }, false},
  };
  for (const Step& step : steps) {
    g_changes = 0;
    const FsResult r = step.run();
    EXPECT_EQ(bool(r), step.changes) << step.what << ": " << r.error().message;
    if (step.changes) {
      // At least one and not exactly one, because a single operation may change the disk in
      // several steps.
      EXPECT_GE(g_changes, 1) << step.what;
    } else {
      EXPECT_EQ(g_changes, 0) << step.what;
    }
  }
  // The hook outlives the test unless it is removed, and would go on counting the file work of
  // later tests.
  set_files_changed_hook(nullptr);
  g_changes = 0;
  ASSERT_TRUE(fs.write_file(b, "y"));
  EXPECT_EQ(g_changes, 0) << "a removed hook is not called";
}

}  // namespace
}  // namespace engine
