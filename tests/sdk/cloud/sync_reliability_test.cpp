// A randomised run of the sync loop against a website that times out, fails
// with 5xx, loops on 409, answers malformed JSON or an oversized bundle, and
// a player who saves and chooses at random. After every step the profile on
// disk must be one of the versions the player saved. The device starts as the
// program does, so every restore reloads the real shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

#include "game/shell/Boot.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/data/FileSystem.h"
#include "engine/os/OS.h"
#include "game/online/TavrikCloudSave.h"
#include "game/online/TavrikLobbySession.h"
#include "game/online/TavrikRoomSession.h"
#include "game/view/GraphicsSettings.h"
#include "sdk/orvane_account_client.h"
#include "sdk/orvane_json_text.h"
#include "tests/support/ScopedUserFolder.h"
#include "tests/sdk/cloud/CloudHarness.h"
#include "tests/sdk/cloud/ScriptedTransport.h"

namespace {

using cloud_test::ScriptedSite;
using engine::Json;

// Wraps one profile text as a single-file bundle under the save's user path. Conflict and download
// answers both use it, so the client gets the same shape either way.
Json bundle_of(const std::string& text) {
  return {{"files", {{"user://tavrik_coastal_voyage.json", text}}},
          {"format", "orvane-file-bundle-v1"},
          {"game_key", "tavrikon_tide_hunger"},
          {"schema_version", 1}};
}

TEST(SyncReliability, TheDiskAlwaysHoldsASavedVersion) {
  int accepted = 0, restores = 0;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    engine::testing::ScopedUserFolder dir;
    ScriptedSite site;
    // The factory is static and outlives this seed, while the site is local to it. It is therefore
    // set before the shell is assembled and cleared at the end of the loop body.
    OrvaneAccountClient::transport_factory = site.factory();
    const std::string save = dir.file("tavrik_coastal_voyage.json");
    // The temporary stream closes at the end of this statement, so the whole link file is on disk
    // before the shell starts.
    std::ofstream(dir.file("orvane-account-link.json"))
        << R"({"access_token":"tok","account":{"id":42},"device_id":"device_x","schema_version":1})";
    std::mt19937 rng(seed);
    // Versions are added and none is removed, so going back to an older save still counts as
    // valid.
    std::set<std::string> saved;
    auto player_saves = [&](int n) {
      const std::string text = cloud_test::profile_text(n);
      saved.insert(text);
      static_cast<void>(engine::file_system().write_atomic(save, text));
    };
    // Version 0 exists before the shell starts, so the first disk check already has something to
    // compare with.
    player_saves(0);

    engine::OS::get().reset();
    tavrik::GraphicsSettings::_reset_for_tests();
    engine::ManualClock clock;
    engine::SceneTree tree(&clock);
    auto* cloud = tavrik::Boot::assemble(tree).cloud_save;
    ASSERT_NE(cloud, nullptr);
    cloud->restore_applied.connect([&] { ++restores; });

    int64_t revision = 0;
    std::string cloud_text;  // empty: no cloud save yet
    int version = 0;
    for (int step = 0; step < 3000; ++step) {
      // 3000 steps of 250 ms give each seed 750 seconds of clock time without any real waiting.
      clock.advance_ms(250);
      tree.step_frame(0.25);
      if (rng() % 40 == 0) player_saves(++version);
      // Another device of the same player moves the cloud on now and then.
      if (rng() % 300 == 0 && !saved.empty()) {
        // The pick may be older than the device's save. The revision still rises, so a higher
        // revision does not mean newer content.
        auto it = saved.begin();
        std::advance(it, rng() % saved.size());
        cloud_text = *it;
        ++revision;
      }
      while (site.waiting()) {
        auto p = site.take();
        // One roll decides each request: 0 to 3 are faults for any request, 4 forces a conflict on
        // uploads only, and the rest are answered normally.
        const int roll = static_cast<int>(rng() % 10);
        if (roll == 0) continue;  // never answered: the client times out
        if (roll == 1) {
          ScriptedSite::answer(p, 503, R"({"ok":false,"error":"busy"})");
          continue;
        }
        if (roll == 2) {
          ScriptedSite::answer(p, 200, "{\"ok\":true,\"has_save\":tr");
          continue;
        }
        const bool upload = p.url.find("/upload") != std::string::npos;
        auto body = engine::parse_json(p.body).value_or(Json::object());
        if (roll == 3) {
          // This text is not in the saved set, so restoring it would fail the disk check below.
          Json huge = bundle_of("[\"" + std::string(600000, 'x') + "\"]");
          ScriptedSite::answer(
              p, upload ? 409 : 200,
              orvane_json_text(
                  {{"ok", !upload}, {"conflict", upload}, {"has_save", true}, {"revision", revision}, {"save", huge}}));
          continue;
        }
        // The revision starts at 0 and only rises, so the fallback of -1 cannot match it. Roll 4
        // refuses even a matching upload: a client that knows revision 7 gets a 409 that again
        // says 7.
        if (upload && (roll == 4 || engine::whole_or(body, "known_revision", -1, -1, INT64_MAX) != revision)) {
          Json a = {{"ok", false}, {"conflict", true}, {"revision", revision}};
          if (!cloud_text.empty()) a["save"] = bundle_of(cloud_text);
          ScriptedSite::answer(p, 409, orvane_json_text(a));
          continue;
        }
        if (upload) {
          const Json* files = engine::find_key(body["save"], "files");
          ASSERT_TRUE(files && files->is_object() && !files->empty()) << "an empty bundle was uploaded";
          cloud_text = files->begin().value().get<std::string>();
          // Checked before the text can be handed out again, so a damaged upload fails here and
          // not later as a puzzling restore.
          ASSERT_TRUE(saved.count(cloud_text)) << cloud_text;
          ++accepted;
          // Raised before it is sent: an upload accepted at revision 7 is answered with 8, which
          // the next upload must name.
          ScriptedSite::answer(p, 200, orvane_json_text({{"ok", true}, {"revision", ++revision}}));
        } else {
          Json a = {{"ok", true}, {"has_save", !cloud_text.empty()}, {"revision", revision}};
          if (!cloud_text.empty()) a["save"] = bundle_of(cloud_text);
          ScriptedSite::answer(p, 200, orvane_json_text(a));
        }
      }
      // An open choice is answered in about one step of eight, so it often stays open while saves
      // and cloud changes go on.
      if (!cloud->choice().empty() && rng() % 8 == 0) {
        static const char* actions[] = {"cloud", "device", "later", "fresh"};
        cloud->_on_dialog_action(actions[rng() % 4]);
      }
      // A missing file passes; one that exists must equal a whole saved text, so a partial write
      // fails.
      std::ifstream in(save);
      if (in) {
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(saved.count(text)) << "seed " << seed << " step " << step << ": " << text;
      }
      ASSERT_FALSE(tree.paused()) << "seed " << seed << " step " << step << ": " << cloud->get_status();
    }
    OrvaneAccountClient::transport_factory = nullptr;
  }
  // The run exercised the paths it is about.
  EXPECT_GT(accepted, 10);
  // Both counts run over all three seeds, so a single seed may see no restore.
  EXPECT_GT(restores, 0);
}

}  // namespace
