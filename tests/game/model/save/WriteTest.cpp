// Writing the profile: the file's form, the backup step, every failure of the
// file seam leaving the files and the state as they were, and the size limit.
#include <sys/stat.h>

#include <vector>

#include "SaveFixture.h"

namespace tavrik::test {
namespace {

using engine::FaultyFileSystem;
using engine::Json;
using Op = engine::FaultyFileSystem::Op;

TEST_F(SaveTest, FileIsCompactSortedAndReadsBackTheSame) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_setting("hints", false).ok);
  const std::string text = slurp(file());
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find(": "), std::string::npos);
  EXPECT_EQ(text.rfind("{\"best_score\":0,\"coins\":0,\"difficulty\":\"breaker_run\",\"last_bank\":{}", 0), 0u) << text;
  EXPECT_NE(text.find("\"settings\":{\"auto_bite\":true,\"hints\":false,\"reduced_effects\":false,\"sound\":true}"),
            std::string::npos);
  EXPECT_NE(text.find("\"survive\":0.0"), std::string::npos);  // reals stay reals
  VoyageSave again(seams());
  EXPECT_EQ(again.state, save.state);
  EXPECT_EQ(VoyageSave::file_text(again.state), text);
}

TEST_F(SaveTest, FileTextEscapesAndKeepsRealsExact) {
  Json v = {{"b", 0.1}, {"a", "q\"\\\n\x01"}, {"c", 1e300}, {"d", Json::array({-0.0, 2.5e-8})}};
  const std::string text = VoyageSave::file_text(v);
  EXPECT_EQ(text, R"({"a":"q\"\\\n\u0001","b":0.1,"c":1e+300,"d":[-0.0,2.5e-08]})");
  EXPECT_EQ(*engine::parse_json(text), Json::parse(text));
  EXPECT_EQ((*engine::parse_json(text))["b"].get<double>(), 0.1);
}

TEST_F(SaveTest, WriteRefreshesTheBackupWithTheLastGoodFile) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_difficulty("slack_tide").ok);
  EXPECT_FALSE(std::filesystem::exists(backup()));  // nothing to back up yet
  const std::string first = slurp(file());
  ASSERT_TRUE(save.set_difficulty("black_current").ok);
  EXPECT_EQ(slurp(backup()), first);
  EXPECT_FALSE(std::filesystem::exists(backup() + ".tmp"));
  EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
  EXPECT_EQ(save.last_error, "");
}

TEST_F(SaveTest, FileWithAnInvalidRunNeverReachesTheBackup) {
  plant_json(std::string(VoyageSave::BACKUP), profile_file({{"coins", 1}}));
  const std::string backup_before = slurp(backup());
  plant_json(std::string(VoyageSave::FILE), profile_file({{"coins", 2}, {"run", {{"health", 3}}}}));
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_setting("sound", false).ok);
  EXPECT_EQ(slurp(backup()), backup_before);
  // A file changed behind the profile's back is checked again, not trusted.
  ASSERT_TRUE(save.set_setting("sound", true).ok);
  plant_json(std::string(VoyageSave::FILE), profile_file({{"run", {{"health", 3}}}}));
  const std::string backup_now = slurp(backup());
  ASSERT_TRUE(save.set_setting("sound", false).ok);
  EXPECT_EQ(slurp(backup()), backup_now);
}

TEST_F(SaveTest, EveryFailedStepKeepsFilesAndStateAsTheyWere) {
  struct Fault {
    Op op;
    std::string path_part;
  };
  struct Case {
    std::vector<Fault> faults;
    std::string_view message;
  };
  // The backup is a link to the checked file; its copy (where links fail) is
  // the path that can fail part way.
  const Case cases[] = {
      {{{Op::Open, "voyage.json.tmp"}}, VoyageSave::OPEN_FAILED_MESSAGE},
      {{{Op::Write, "voyage.json.tmp"}}, VoyageSave::WRITE_FAILED_MESSAGE},
      {{{Op::Flush, "voyage.json.tmp"}}, VoyageSave::WRITE_FAILED_MESSAGE},
      {{{Op::Link, ""}, {Op::Open, "backup.json.tmp"}}, VoyageSave::BACKUP_FAILED_MESSAGE},
      {{{Op::Link, ""}, {Op::Write, "backup.json.tmp"}}, VoyageSave::BACKUP_FAILED_MESSAGE},
      {{{Op::Link, ""}, {Op::Flush, "backup.json.tmp"}}, VoyageSave::BACKUP_FAILED_MESSAGE},
      {{{Op::Rename, "voyage.json.tmp\n"}}, VoyageSave::REPLACE_FAILED_MESSAGE},
      {{{Op::Rename, "voyage.json.tmp\n"}, {Op::Link, ""}}, VoyageSave::REPLACE_FAILED_MESSAGE},
  };
  for (const Case& c : cases) {
    const std::string label = c.faults.back().path_part + " after " + std::to_string(c.faults.size() - 1);
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    VoyageSave save(seams());
    ASSERT_TRUE(save.set_difficulty("slack_tide").ok);
    ASSERT_TRUE(save.set_difficulty("black_current").ok);
    const std::string file_before = slurp(file());
    const std::string backup_before = slurp(backup());
    const Json state_before = save.state;

    FaultyFileSystem faulty;
    engine::ScopedFileSystem scope(faulty);
    for (const Fault& f : c.faults) faulty.fail(f.op, f.path_part);
    const ActionResult changed = save.set_difficulty("slack_tide");
    EXPECT_FALSE(changed.ok) << label;
    EXPECT_EQ(changed.message, c.message) << label;
    EXPECT_EQ(save.last_error, c.message);
    EXPECT_EQ(save.state, state_before);
    EXPECT_EQ(slurp(file()), file_before) << label;
    EXPECT_EQ(slurp(backup()), backup_before) << label;
    EXPECT_FALSE(std::filesystem::exists(backup() + ".tmp")) << label;
  }
}

TEST_F(SaveTest, BackupIsTheReplacedFileItselfNotACopy) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_difficulty("slack_tide").ok);
  const auto file_inode = [&](const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return std::pair<ino_t, nlink_t>{st.st_ino, st.st_nlink};
  };
  const ino_t first = file_inode(file()).first;
  const std::string first_text = slurp(file());
  ASSERT_TRUE(save.set_difficulty("black_current").ok);
  EXPECT_EQ(file_inode(backup()).first, first);
  EXPECT_EQ(slurp(backup()), first_text);
  // Once the write is done the two names lead to two files, so changing the
  // save in place can never reach the backup.
  EXPECT_NE(file_inode(file()).first, first);
  EXPECT_EQ(file_inode(file()).second, 1u);
  EXPECT_EQ(file_inode(backup()).second, 1u);
  EXPECT_FALSE(std::filesystem::exists(backup() + ".tmp"));
}

TEST_F(SaveTest, BackupIsCopiedAndSyncedWhereLinksFail) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_difficulty("slack_tide").ok);
  // A temporary backup left by an interrupted write is replaced, not kept.
  plant(std::string(VoyageSave::BACKUP) + ".tmp", "left over");
  const std::string first = slurp(file());
  FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  faulty.fail(Op::Link);
  ASSERT_TRUE(save.set_difficulty("black_current").ok);
  EXPECT_EQ(slurp(backup()), first);
  EXPECT_EQ(faulty.count(Op::Flush), 2);  // the save and the backup's copy
  EXPECT_FALSE(std::filesystem::exists(backup() + ".tmp"));
  faulty.clear_faults();
  const std::string second = slurp(file());
  ASSERT_TRUE(save.set_difficulty("breaker_run").ok);
  EXPECT_EQ(slurp(backup()), second);
}

TEST_F(SaveTest, OwnUnchangedFileIsNotReadAgainBeforeTheBackup) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_setting("sound", false).ok);
  FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  ASSERT_TRUE(save.set_setting("sound", true).ok);
  ASSERT_TRUE(save.set_setting("sound", false).ok);
  EXPECT_EQ(faulty.count(Op::Open), 2);  // only the two temporary files
  EXPECT_EQ(faulty.count(Op::Link), 2);
  // A file put in place by someone else is read and checked again: this one
  // has a run that fails, so the backup keeps what it had.
  const std::string backup_before = slurp(backup());
  plant_json(std::string(VoyageSave::FILE), profile_file({{"run", {{"health", 3}}}}));
  faulty.reset_counts();
  ASSERT_TRUE(save.set_setting("sound", true).ok);
  EXPECT_EQ(faulty.count(Op::Open), 2);  // the save read back, then the temporary file
  EXPECT_EQ(faulty.count(Op::Link), 0);
  EXPECT_EQ(slurp(backup()), backup_before);
}

TEST_F(SaveTest, BackupThatCannotBePutInPlaceKeepsTheOlderCopy) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_difficulty("slack_tide").ok);
  ASSERT_TRUE(save.set_difficulty("black_current").ok);
  const std::string older = slurp(backup());
  FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  faulty.fail(Op::Rename, "backup.json.tmp");
  EXPECT_TRUE(save.set_difficulty("breaker_run").ok);
  EXPECT_EQ(read_json(file())["difficulty"], "breaker_run");
  EXPECT_EQ(slurp(backup()), older);
  EXPECT_FALSE(std::filesystem::exists(backup() + ".tmp"));
}

TEST_F(SaveTest, NextSuccessfulWriteClearsTheError) {
  VoyageSave save(seams());
  {
    FaultyFileSystem faulty;
    engine::ScopedFileSystem scope(faulty);
    faulty.fail(Op::Rename, "", 1);
    EXPECT_FALSE(save.set_setting("sound", false).ok);
    EXPECT_EQ(save.last_error, VoyageSave::REPLACE_FAILED_MESSAGE);
    EXPECT_EQ(save.state["settings"]["sound"], true);
    EXPECT_TRUE(save.set_setting("sound", false).ok);
    EXPECT_EQ(save.last_error, "");
  }
  EXPECT_EQ(VoyageSave(seams()).state["settings"]["sound"], false);
}

TEST_F(SaveTest, WriteSyncsTheTemporaryFileBeforeTheRename) {
  VoyageSave save(seams());
  FaultyFileSystem faulty;
  engine::ScopedFileSystem scope(faulty);
  ASSERT_TRUE(save.set_setting("sound", false).ok);
  EXPECT_EQ(faulty.count(Op::Flush), 1);
  EXPECT_EQ(faulty.count(Op::Rename), 1);
  ASSERT_TRUE(save.set_setting("sound", true).ok);
  EXPECT_EQ(faulty.count(Op::Rename), 3);  // the save, then the backup
  EXPECT_EQ(faulty.count(Op::Copy), 0);    // the backup is a link to the checked file
  EXPECT_EQ(faulty.count(Op::Link), 1);
}

TEST_F(SaveTest, StateTooLargeToReadBackIsNotWritten) {
  // A legacy run is kept as it stands, so a file close to the read limit can
  // grow past it once the profile adds its own keys.
  Json old = {{"schema", 2},
              {"settings", Json::object()},
              {"run", Json::object()},
              {"legacy_run", {{"pad", std::string(VoyageSave::READ_LIMIT - 200, 'x')}}}};
  plant_json(std::string(VoyageSave::FILE), old);
  const std::string before = slurp(file());
  ASSERT_LE(before.size(), VoyageSave::READ_LIMIT);
  VoyageSave save(seams());
  ASSERT_FALSE(save.state["legacy_run"].empty());
  const ActionResult result = save.set_setting("sound", false);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, VoyageSave::TOO_LARGE_MESSAGE);
  EXPECT_EQ(save.state["settings"]["sound"], true);
  EXPECT_EQ(slurp(file()), before);
  EXPECT_FALSE(std::filesystem::exists(file() + ".tmp"));
}

TEST_F(SaveTest, MarkersNeverReachTheFile) {
  VoyageSave first(seams());
  Json broken = first.begin_run();
  broken["velocity"] = {200, 0};
  plant_json(std::string(VoyageSave::FILE), profile_file({{"run", broken}}));
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_setting("sound", false).ok);
  const std::string text = slurp(file());
  EXPECT_EQ(text.find("_run_invalid"), std::string::npos);
  EXPECT_EQ(text.find("_migrated"), std::string::npos);
}

}  // namespace
}  // namespace tavrik::test

namespace tavrik::test {
namespace {

// The text of each part of the profile is reused between writes while that
// part is unchanged; what reaches the file must still be the text of `state`.
TEST_F(SaveTest, ReusedTextAlwaysMatchesTheState) {
  VoyageSave save(seams());
  ASSERT_TRUE(save.write());
  // Equal to operator== but written differently.
  save.state["stats"]["survive"] = 5;
  ASSERT_TRUE(save.write());
  save.state["stats"]["survive"] = 5.0;
  ASSERT_TRUE(save.write());
  EXPECT_EQ(slurp(file()), VoyageSave::file_text(save.state));
  EXPECT_NE(slurp(file()).find("\"survive\":5.0"), std::string::npos);
  save.state["stats"]["distance"] = -0.0;
  ASSERT_TRUE(save.write());
  EXPECT_EQ(slurp(file()), VoyageSave::file_text(save.state));
}

TEST_F(SaveTest, RetiredTokensOfARolledBackBankingNeverReachTheFile) {
  Json receipts = Json::object();
  Json order = Json::array();
  for (int i = 0; i < 128; ++i) {
    const std::string id = "tavrik-old-" + std::to_string(i);
    receipts[id] = {{"base_paid", 0}, {"earned", 0}};
    order.push_back(id);
  }
  plant_json(std::string(VoyageSave::FILE),
             profile_file({{"receipts", receipts},
                           {"receipt_order", order},
                           {"retired_receipts", {VoyageSave::retired_token("tavrik-older")}}}));
  VoyageSave save(seams());
  ASSERT_TRUE(save.set_setting("sound", false).ok);
  {
    FaultyFileSystem faulty;
    engine::ScopedFileSystem scope(faulty);
    faulty.fail(Op::Rename, "", 1);
    ASSERT_FALSE(save.bank_crew("tavrik-new", {{"meals", 1}}).ok);  // pruned one, then rolled back
  }
  EXPECT_EQ(save.state["retired_receipts"].size(), 1u);
  ASSERT_TRUE(save.set_setting("sound", true).ok);
  EXPECT_EQ(slurp(file()), VoyageSave::file_text(save.state));
  ASSERT_TRUE(save.bank_crew("tavrik-new", {{"meals", 1}}).ok);
  EXPECT_EQ(save.state["retired_receipts"].size(), 2u);
  EXPECT_EQ(slurp(file()), VoyageSave::file_text(save.state));
  EXPECT_EQ(VoyageSave(seams()).state["retired_receipts"], save.state["retired_receipts"]);
}

}  // namespace
}  // namespace tavrik::test
