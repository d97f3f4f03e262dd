// The file bundle's rules at their limits, the synced-path rule, the bundle
// hash and the environment key.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/data/FileSystem.h"
#include "engine/data/UserData.h"
#include "sdk/orvane_cloud_save_client.h"
#include "tests/support/ScopedUserFolder.h"

namespace {

using engine::Json;

// The folder is declared before the client, so it is in place when the client is built and
// outlives it.
struct BundleTest : ::testing::Test {
  engine::testing::ScopedUserFolder dir;  // the user folder for the whole test
  OrvaneCloudSaveClient client;
  const std::string save = "user://tavrik_coastal_voyage.json";

  // One .json and one .cfg path, because the two kinds of file are held to different text rules.
  void SetUp() override { client.configure({save, "user://settings.cfg"}); }
  // A bundle that passes as long as its files do. Tests start from it and spoil one thing, so a
  // refusal has a single cause.
  Json bundle(Json files) const {
    // The client's game key is empty until an identity is known.
    return {{"files", std::move(files)}, {"format", "orvane-file-bundle-v1"}, {"game_key", ""}, {"schema_version", 1}};
  }
  void write(const std::string& name, const std::string& text) {
    static_cast<void>(engine::file_system().write_atomic(dir.file(name), text));
  }
};

TEST_F(BundleTest, FileTextsAtTheLimit) {
  // Brackets and quotes take four bytes, so the text is exactly MAX_BYTES long. It is an array
  // because a bare JSON string is refused whatever its size.
  const std::string exact = "[\"" + std::string(OrvaneCloudSaveClient::MAX_BYTES - 4, 'x') + "\"]";
  ASSERT_EQ(exact.size(), 524288u);
  EXPECT_TRUE(client._valid_file_text(save, exact));
  // A trailing space is still valid JSON, so length is the only reason for the refusal.
  EXPECT_FALSE(client._valid_file_text(save, exact + " "));
  // The snapshot keeps 4096 bytes in reserve: a file of exactly the limit fails it.
  write("tavrik_coastal_voyage.json", exact);
  EXPECT_TRUE(client._snapshot().empty());
  // The text explains the snapshot just attempted, so it is read straight after it. A file of
  // exactly MAX_BYTES gets this message, and one two bytes longer gets the "too large" one below.
  EXPECT_EQ(client._read_error_text(), "Device save could not be read \xC2\xB7 last cloud backup kept");
  write("tavrik_coastal_voyage.json", exact + "  ");
  EXPECT_TRUE(client._snapshot().empty());
  EXPECT_EQ(client._read_error_text(), "Cloud save is too large \xC2\xB7 device save kept");
  // The same four bytes of wrapping, so this file is exactly MAX_SNAPSHOT_TEXT long and that
  // length is still accepted.
  const std::string fits = "[\"" + std::string(OrvaneCloudSaveClient::MAX_SNAPSHOT_TEXT - 4, 'x') + "\"]";
  write("tavrik_coastal_voyage.json", fits);
  Json snap = client._snapshot();
  ASSERT_FALSE(snap.empty());
  // The bundle holds a file as its text, byte for byte, and not as parsed JSON.
  EXPECT_EQ(snap["files"][save], fits);
}

TEST_F(BundleTest, FileRule) {
  struct Case {
    std::string path, text;
    bool ok;
  };
  // JSON files need an object or array at the top, so a number, a string, an empty text and a
  // cut-off object all fail. Settings files may not hold ExtResource or Object constructors, even
  // with a space before the bracket, but a quoted string that merely contains "Object(" passes.
  for (const Case& c :
       {Case{save, "", false}, Case{save, "12", false}, Case{save, "\"text\"", false}, Case{save, "{\"a\":1}", true},
        Case{save, "[1]", true}, Case{save, "{", false}, Case{"user://settings.cfg", "[a]\nb=1\n", true},
        Case{"user://settings.cfg", "[a]\nb=ExtResource (1)\n", false},
        Case{"user://settings.cfg", "[a]\nb=Object(1)\n", false},
        Case{"user://settings.cfg", "[a]\nb=\"MyObject(1)\"\n", true}}) {
    EXPECT_EQ(client._valid_file_text(c.path, c.text), c.ok) << c.path << " " << c.text;
  }
}

TEST_F(BundleTest, BundleRuleMatchesKeysExactly) {
  EXPECT_TRUE(client._validate_snapshot(bundle({{save, "{}"}})));
  // A bundle with no files at all is valid.
  EXPECT_TRUE(client._validate_snapshot(bundle(Json::object())));
  // Keys are the synced paths in their user-folder form, byte for byte.
  for (const std::string& key :
       {std::string("user://TAVRIK_coastal_voyage.json"), dir.file("tavrik_coastal_voyage.json"),
        std::string("user://tavrik_coastal_voyage.json "), std::string("user://other.json"),
        std::string("user://../tavrik_coastal_voyage.json")}) {
    // Each key is only a small step from a synced path, such as another letter case, a trailing
    // space or the real disk path, and none is normalised into a match.
    EXPECT_FALSE(client._validate_snapshot(bundle({{key, "{}"}}))) << key;
  }
  Json v2 = bundle({{save, "{}"}});
  v2["schema_version"] = 2;
  EXPECT_FALSE(client._validate_snapshot(v2));
  Json other_game = bundle({{save, "{}"}});
  other_game["game_key"] = "X";
  EXPECT_FALSE(client._validate_snapshot(other_game));
  // The bundle's whole JSON text counts against the limit.
  const std::string big = "[\"" + std::string(OrvaneCloudSaveClient::MAX_BYTES - 4, 'x') + "\"]";
  // This text alone is exactly MAX_BYTES, which the file rule accepts. The bundle's other keys and
  // the escaped quotes take the whole over the limit.
  EXPECT_FALSE(client._validate_snapshot(bundle({{save, big}})));
  const std::string fits = "[\"" + std::string(OrvaneCloudSaveClient::MAX_BYTES - 200, 'x') + "\"]";
  // The file is MAX_BYTES - 196 bytes long, which leaves 196 for everything around it.
  EXPECT_TRUE(client._validate_snapshot(bundle({{save, fits}})));
}

TEST_F(BundleTest, HashCoversEveryPathWhateverTheOrder) {
  Json a = bundle({{save, "{\"a\":1}"}, {"user://settings.cfg", "[a]\n"}});
  Json b = bundle({{"user://settings.cfg", "[a]\n"}, {save, "{\"a\":1}"}});
  // The same two files listed in opposite order must hash alike, or an unchanged save would look
  // changed.
  EXPECT_EQ(client._snapshot_hash(a), client._snapshot_hash(b));
  EXPECT_EQ(client._snapshot_hash(bundle(Json::object())), client._snapshot_hash(client._empty_snapshot()));
  // Leaving out settings.cfg gives another hash although the save's own text is the same.
  EXPECT_NE(client._snapshot_hash(a), client._snapshot_hash(bundle({{save, "{\"a\":1}"}})));
}

TEST_F(BundleTest, SyncedPathRule) {
  struct Case {
    const char* path;
    bool ok;
  };
  for (const Case& c :
       {Case{"user://tavrik_coastal_voyage.json", true}, Case{"user://a.CFG", true}, Case{"user://a.ini", true},
        Case{"user://a.txt", false}, Case{"/home/x/a.json", false}, Case{"user://../a.json", false},
        Case{"user://a\\b.json", false}, Case{"user://orvane-Account-Link.json", false},
        Case{"user://my-bearer.json", false}, Case{"user://cloud-save.json", false}}) {
    EXPECT_EQ(OrvaneCloudSaveClient::_safe_save_path(c.path), c.ok) << c.path;
  }
  // Replaces the list from SetUp. Of four entries one is left: the repeat, the link file and the
  // .txt are dropped without an error.
  client.configure({save, save, "user://orvane-account-link.json", "user://a.txt"});
  EXPECT_EQ(client.files(), std::vector<std::string>{save});
  // The save path is acceptable in itself but is already synced, so it is not taken as a backup
  // too. The parent step is refused here as well.
  client.configure_backup_paths({"user://tavrik_coastal_voyage.backup.json", save, "user://../x"});
  EXPECT_EQ(client.backup_paths(), std::vector<std::string>{"user://tavrik_coastal_voyage.backup.json"});
}

TEST_F(BundleTest, EnvironmentKeyIgnoresCaseAndApiSuffix) {
  // The capital S in the host must not matter: the lower-case forms below give the same key.
  const std::string k = OrvaneCloudSaveClient::environment_key_for("https://Site.example");
  EXPECT_EQ(k.size(), 16u);
  EXPECT_EQ(OrvaneCloudSaveClient::environment_key_for("https://site.example/api"), k);
  EXPECT_EQ(OrvaneCloudSaveClient::environment_key_for("https://site.example/"), k);
  // Only the /api suffix and the closing slash are ignored; any other path makes a separate
  // environment.
  EXPECT_NE(OrvaneCloudSaveClient::environment_key_for("https://site.example/SandBox"), k);
}

}  // namespace
