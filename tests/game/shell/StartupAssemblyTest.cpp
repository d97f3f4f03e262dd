// The program as its entry points start it (Boot::assemble): the game's own
// cloud-save node is the one the account client binds, the shell adds its
// window scaling, and a cloud restore during a crew hunt leaves the room
// first, so the hunt's last save is in the restore's backup. The room runs on
// an in-process relay server and local website services on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "game/shell/Boot.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/net/Crypto.h"
#include "engine/os/OS.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiWindow.h"
#include "game/hunt/BeachGame.h"
#include "game/model/VoyageSave.h"
#include "game/online/TavrikCloudSave.h"
#include "game/online/TavrikLobbySession.h"
#include "game/online/TavrikRoomSession.h"
#include "game/view/GraphicsSettings.h"
#include "sdk/orvane_account_client.h"
#include "services/RoomRoutes.h"
#include "tests/sdk/relay/RelayHarness.h"
#include "tests/support/ScopedUserFolder.h"

namespace tavrik {
namespace {

using engine::Json;

constexpr const char* GAME = "tavrikon_tide_hunger";
constexpr const char* SAVE_NAME = "tavrik_coastal_voyage.json";

// One device: its own user folder, scene tree and window, started by the
// shipped assembly.
struct Device {
  engine::testing::ScopedUserFolder user{"tavrik_startup"};
  engine::ManualClock clock{0, 1700000000.0};
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  Boot::Assembly made;

  Device() {
    GraphicsSettings::_reset_for_tests();
    engine::OS::get().reset();
  }
  ~Device() {
    window.reset();
    tree.reset();
    engine::Node::flush_orphan_frees();
    engine::OS::get().reset();
    GraphicsSettings::_reset_for_tests();
  }
  void start() {
    tree = std::make_unique<engine::SceneTree>(&clock);
    window = std::make_unique<engine::ui::UiWindow>(*tree);
    window->set_window_size(1280, 720);
    made = Boot::assemble(*tree);
  }
  // The lobby session (and with it the account client and the cloud save)
  // talks to the test's website instead of the build's.
  void use_website(const std::string& base) {
    TavrikLobbySession* lobby = made.room_session->lobby();
    ASSERT_NE(lobby, nullptr);
    lobby->website_base_url = base;
    lobby->configure(GAME, made.room_session->protocol(), 4);
  }
  void frame() {
    clock.advance_ms(16);
    tree->step_frame(1.0 / 60.0);
    window->layout_now();
  }
  Boot* boot() const { return dynamic_cast<Boot*>(tree->current_scene()); }
  engine::Node* at_root(const std::string& name) const {
    return tree->root()->find_child(name, engine::ChildSearch::Children);
  }
  std::string file(const std::string& name) const { return user.path() + "/" + name; }
};

TEST(ShippedStartUp, TheGamesCloudSaveNodeIsTheOneTheAccountClientBinds) {
  Device d;
  d.start();
  for (int i = 0; i < 4; ++i) d.frame();  // past the account client's deferred binding
  // The node under the shared name is the game's own, with its retry action.
  auto* cloud = dynamic_cast<TavrikCloudSave*>(d.at_root(OrvaneCloudSaveClient::NODE_NAME));
  ASSERT_NE(cloud, nullptr) << "the account client made the package's plain client";
  EXPECT_EQ(cloud, d.made.cloud_save);
  ASSERT_NE(cloud->action_button("retry"), nullptr);
  EXPECT_EQ(cloud->action_button("retry")->text(), "Retry account check");
  EXPECT_FALSE(cloud->action_button("retry")->is_visible());
  size_t named = 0;
  for (const auto& c : d.tree->root()->children()) named += c->name() == OrvaneCloudSaveClient::NODE_NAME;
  EXPECT_EQ(named, 1u);
  // It is bound to the lobby session's account client: its link action
  // starts that client's pairing (at a website that is not there).
  ASSERT_NE(d.made.room_session, nullptr);
  OrvaneAccountClient* account = d.made.room_session->lobby()->account;
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(cloud->files(), std::vector<std::string>{"user://" + std::string(SAVE_NAME)});
  d.use_website("https://127.0.0.1:9");
  cloud->_on_dialog_action("link");
  EXPECT_EQ(cloud->get_status(), "Account link: checking the website");
  // The shell is the main scene with its own window scaling; the room
  // session's signals reach it.
  Boot* boot = d.boot();
  ASSERT_NE(boot, nullptr);
  EXPECT_NE(boot->find_child("OceanUIScale", engine::ChildSearch::Children), nullptr);
  EXPECT_TRUE(boot->room_session_connected());
}

// The website's services and a room server in this process, and a device
// linked to account 7 whose cloud save differs from its device save.
struct CrewRestore : ::testing::Test {
  relay_test::Harness relay;
  std::string token;
  int ended = 0;     // session_ended of the room session
  std::string said;  // the lobby session's sentences, a line each
  Device device;

  void SetUp() override {
    ASSERT_TRUE(relay.server->running());
    relay.services.rooms()->realtime().offer_server(relay_test::Harness::SERVER_ID);
    token = *relay.services.issue_account_token(7, "Ada", GAME);
    // A device that was linked before this run.
    std::ofstream(device.file("orvane-account-link.json")) << Json{
        {"access_token", token},
        {"account", {{"id", 7}, {"display_name", "Ada"}}},
        {"device_id", "device_startup"},
        {"schema_version", 1}}.dump();
    // The cloud's copy: a profile with 250 marks, made on another device.
    {
      VoyageSave other;
      other.state["coins"] = 250;
      ASSERT_TRUE(other.write());
    }
    std::ifstream saved(device.file(SAVE_NAME));
    const std::string cloud_text(std::istreambuf_iterator<char>(saved), {});
    std::filesystem::remove(device.file(SAVE_NAME));
    std::filesystem::remove(device.file("tavrik_coastal_voyage.backup.json"));
    upload_cloud_save(cloud_text);
    device.start();
    device.use_website(relay.services.base_url());
    room()->session_ended.connect([this] { ++ended; });
    room()->lobby()->status_changed.connect([this](const std::string& t) { said += t + "\n"; });
  }
  void upload_cloud_save(const std::string& text) {
    tavrik::services::HttpRequest r;
    r.method = "POST";
    r.path = "/api/games/save/upload";
    r.headers["authorization"] = "Bearer " + token;
    r.headers["content-type"] = "application/json";
    r.body = Json{
        {"game_key", GAME},
        {"expected_account_id", 7},
        {"known_revision", 0},
        {"device_id", "device_other"},
        {"save",
         {{"files", {{"user://" + std::string(SAVE_NAME), text}}},
          {"format", "orvane-file-bundle-v1"},
          {"game_key", GAME},
          {"schema_version",
           1}}}}.dump();
    const auto answer = relay.services.handle(r);
    ASSERT_EQ(answer.status, 200) << answer.body;
  }
  // The room server, the services and the device, a frame at a time.
  bool pump(const std::function<bool()>& done, int rounds = 1500) {
    for (int i = 0; i < rounds; ++i) {
      relay.pump(nullptr, 1, 16);
      device.frame();
      if (done()) return true;
    }
    return false;
  }
  TavrikCloudSave* cloud() const { return device.made.cloud_save; }
  TavrikRoomSession* room() const { return device.made.room_session; }
};

TEST_F(CrewRestore, UseCloudDuringACrewHuntLeavesTheRoomAndBacksUpTheHuntsLastSave) {
  // The cloud has this account's save and the device is checked against it.
  ASSERT_TRUE(pump([&] { return !cloud()->busy() && cloud()->remote().is_object() && !cloud()->remote().empty(); }))
      << cloud()->get_status();
  // The player hosts a crew hunt, once the room server has reported in.
  ASSERT_TRUE(pump([&] {
    auto record = relay.services.server_record(relay_test::Harness::SERVER_ID);
    return record && record->status == "online";
  }));
  room()->lobby()->create_lobby("public");
  ASSERT_TRUE(pump([&] {
    Boot* b = device.boot();
    return b && b->game && b->game->initialized && b->game->online_session;
  })) << said;
  ASSERT_TRUE(room()->is_active());
  BeachGame* hunt = device.boot()->game.get();
  const std::string run_id = engine::text_or(hunt->run_seed, "run_id", "");
  ASSERT_FALSE(run_id.empty());
  const std::string lobby_id = engine::text_or(room()->lobby()->current_lobby, "lobby_id", "");
  ASSERT_EQ(relay.server->rooms().count(lobby_id), 1u) << lobby_id;
  for (int i = 0; i < 120; ++i) device.frame();  // some hunting, so the crew has results to bank

  // "Use cloud & reload" from the dialog.
  cloud()->status_button()->press();
  auto* use_cloud = cloud()->action_button("cloud");
  ASSERT_NE(use_cloud, nullptr);
  ASSERT_TRUE(use_cloud->is_visible()) << cloud()->dialog_text();
  engine::Handle<Boot> old_shell(device.boot());
  use_cloud->press();
  EXPECT_EQ(cloud()->get_status(), "Cloud save loaded");
  // The player left the room before anything was copied: the room ended for
  // this player, and the website no longer holds the lobby for it.
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(room()->is_active());
  EXPECT_TRUE(room()->lobby()->current_lobby.empty());
  // The backup taken before the files were replaced holds the hunt's banked crew results.
  std::string backed_up;
  for (const auto& e : std::filesystem::recursive_directory_iterator(device.file("orvane-cloud-cache"))) {
    if (e.path().filename().string().find("before_restore") == std::string::npos) continue;
    std::ifstream in(e.path());
    const auto backup = engine::parse_json(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(backup.has_value()) << e.path();
    const std::string encoded = engine::text_or((*backup)["files"], "user://" + std::string(SAVE_NAME), "");
    const auto raw = engine::crypto::base64_decode(encoded);
    ASSERT_TRUE(raw.has_value());
    backed_up.assign(raw->begin(), raw->end());
  }
  EXPECT_NE(backed_up.find("crew:" + run_id), std::string::npos) << backed_up;
  // The shell starts afresh on the cloud's progress.
  device.frame();
  EXPECT_EQ(old_shell.get(), nullptr);
  ASSERT_NE(device.boot(), nullptr);
  EXPECT_EQ(device.boot()->game.get(), nullptr);
  EXPECT_EQ(engine::whole_or(device.boot()->profile->state, "coins", 0), 250);
  // The room server sees the player gone.
  EXPECT_TRUE(pump([&] { return relay.server->rooms().count(lobby_id) == 0; }, 400));
}

TEST_F(CrewRestore, OutsideAnyRoomTheRestoreChangesNothingOnline) {
  ASSERT_TRUE(pump([&] { return !cloud()->busy() && cloud()->remote().is_object() && !cloud()->remote().empty(); }))
      << cloud()->get_status();
  cloud()->status_button()->press();
  auto* use_cloud = cloud()->action_button("cloud");
  ASSERT_TRUE(use_cloud && use_cloud->is_visible()) << cloud()->dialog_text();
  use_cloud->press();
  EXPECT_EQ(cloud()->get_status(), "Cloud save loaded");
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(room()->is_active());
  EXPECT_EQ(room()->lobby()->cleanup_pending(), 0u);
  EXPECT_FALSE(room()->lobby()->request_in_flight());
}

}  // namespace
}  // namespace tavrik
