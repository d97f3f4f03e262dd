#pragma once
// The local services as a real process over HTTPS on loopback (with a CA made
// at test time), and game devices, each with its own user folder, scene tree
// and manual clock, stepped by hand in this thread. A device starts as the
// program does (Boot::assemble): its account client is the lobby session's,
// and the cloud-save node it binds is the game's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/Boot.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/data/UserData.h"
#include "engine/os/OS.h"
#include "engine/ui/UiWindow.h"
#include "game/model/VoyageSave.h"
#include "game/online/TavrikCloudSave.h"
#include "game/online/TavrikLobbySession.h"
#include "game/online/TavrikRoomSession.h"
#include "game/view/GraphicsSettings.h"
#include "sdk/orvane_account_client.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCa.h"

namespace cloud_test {

using engine::Json;

inline const std::string SERVICES_BINARY = std::string(TAVRIK_BUILD_DIR) + "/services/tavrik_local_services";
inline const std::string SAVE_NAME = "tavrik_coastal_voyage.json";

inline double real_wall() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The save file of a real profile holding `coins` marks, as the shell writes
// it: a device runs the real shell, which sets aside a save it cannot read.
inline std::string profile_text(int64_t coins) {
  engine::testing::TempFolder scratch;
  const char* was = std::getenv("TAVRIK_USER_DIR");
  const std::string before = was ? was : "";
  ::setenv("TAVRIK_USER_DIR", scratch.path().c_str(), 1);
  {
    tavrik::VoyageSave profile;
    profile.state["coins"] = coins;
    EXPECT_TRUE(profile.write()) << profile.last_error;
  }
  std::string text = read_text(scratch.file(SAVE_NAME));
  if (before.empty()) ::unsetenv("TAVRIK_USER_DIR");
  else ::setenv("TAVRIK_USER_DIR", before.c_str(), 1);
  return text;
}

struct Services {
  tavrik_test::ChildProcess process;
  std::string base, db;
  std::string dir;

  bool start(const std::string& folder, const tavrik_test::TestCa& ca, int pairing_seconds, int port = 0) {
    dir = folder;
    db = folder + "/services.db";
    if (!process.start(SERVICES_BINARY,
                       {"--port", std::to_string(port), "--db", db, "--tls-cert", ca.certificate_file, "--tls-key",
                        ca.key_file, "--pairing-seconds", std::to_string(pairing_seconds)},
                       {}, folder + "/services.out", folder + "/services.err"))
      return false;
    const bool up = process.wait_for_text(false, 20, [](const std::string& out) {
      return out.find("base=") != std::string::npos && out.find('\n', out.find("base=")) != std::string::npos;
    });
    if (!up) return false;
    const std::string out = process.read(false);
    const size_t at = out.find("base=") + 5;
    base = out.substr(at, out.find('\n', at) - at);
    return base.rfind("https://127.0.0.1:", 0) == 0;
  }
  // The one-shot administration of the same store, as a script would run it.
  bool admin(const std::string& args) {
    return std::system((SERVICES_BINARY + " --db '" + db + "' " + args + " >/dev/null 2>&1").c_str()) == 0;
  }
};

struct Device {
  engine::testing::TempFolder folder;
  engine::ManualClock clock{0, real_wall()};
  std::unique_ptr<engine::SceneTree> tree;
  std::unique_ptr<engine::ui::UiWindow> window;
  OrvaneAccountClient* account = nullptr;
  tavrik::TavrikCloudSave* cloud = nullptr;
  tavrik::TavrikRoomSession* room = nullptr;
  std::vector<std::pair<std::string, std::string>> link_events;  // state, payload text

  void use() const { ::setenv("TAVRIK_USER_DIR", folder.path().c_str(), 1); }
  std::string save_path() const { return folder.file(SAVE_NAME); }
  std::string save_text() const { return read_text(save_path()); }
  void write_save(const std::string& text) const {
    use();
    static_cast<void>(engine::file_system().write_atomic(save_path(), text));
  }

  ~Device() {
    use();
    window.reset();
    tree.reset();
    engine::Node::flush_orphan_frees();
  }

  // Starts the program's assembly, its website the test's services.
  void open(const std::string& base) {
    use();
    tree = std::make_unique<engine::SceneTree>(&clock);
    window = std::make_unique<engine::ui::UiWindow>(*tree);
    window->set_window_size(1280, 720);
    const tavrik::Boot::Assembly made = tavrik::Boot::assemble(*tree);
    cloud = made.cloud_save;
    room = made.room_session;
    ASSERT_NE(cloud, nullptr) << "the program's start-up attached no cloud-save node of the game";
    tavrik::TavrikLobbySession* lobby = room ? room->lobby() : nullptr;
    ASSERT_NE(lobby, nullptr);
    lobby->website_base_url = base + "/";
    lobby->configure("tavrikon_tide_hunger", room->protocol(), 4);
    account = lobby->account;
    account->link_state_changed.connect(
        [this](const std::string& s, const Json& p) { link_events.emplace_back(s, engine::dump_json(p)); });
    step(1);
    // Past the account client's deferred binding: the node under the shared
    // name is still the game's own.
    ASSERT_EQ(tree->root()->find_child(OrvaneCloudSaveClient::NODE_NAME, engine::ChildSearch::Children), cloud);
  }
  tavrik::Boot* shell() const { return dynamic_cast<tavrik::Boot*>(tree->current_scene()); }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      use();
      clock.advance_ms(50);
      tree->step_frame(0.05);
      window->layout_now();
    }
  }
  // Steps (real time passing for the network) until pred holds; false after `seconds`.
  bool pump_until(const std::function<bool()>& pred, double seconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      step();
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
  }
  bool status_is(const std::string& s) {
    return pump_until([&] { return cloud->get_status() == s; });
  }
};

// Pairs the device and approves it through the service's command line.
inline void link_by_pairing(Services& services, Device& d, int64_t account_id) {
  d.use();
  ASSERT_EQ(d.account->begin_pairing(), OrvaneError::Ok);
  ASSERT_TRUE(d.pump_until([&] { return !d.account->pair_code.empty(); }));
  ASSERT_TRUE(
      services.admin("--approve-pairing " + d.account->pair_code + " --account-id " + std::to_string(account_id)));
  ASSERT_TRUE(d.pump_until([&] { return d.account->is_linked(); }));
}

struct CloudFixture : ::testing::Test {
  engine::testing::TempFolder dir;
  tavrik_test::TestCa ca;
  Services services;
  std::string previous_user_dir;

  virtual int pairing_seconds() const { return 600; }
  // Port 0 takes any free port.
  virtual int services_port() const { return 0; }

  void SetUp() override {
    if (!tavrik_test::openssl_available()) GTEST_SKIP() << "the openssl tool is not installed";
    if (const char* v = std::getenv("TAVRIK_USER_DIR")) previous_user_dir = v;
    tavrik::GraphicsSettings::_reset_for_tests();
    engine::OS::get().reset();
    ASSERT_TRUE(ca.make(dir.path()));
    ASSERT_TRUE(services.start(dir.path(), ca, pairing_seconds(), services_port())) << services.process.read(true);
    // As the program trusts a local website: every website client of the game.
    tavrik::TavrikLobbySession::use_website_ca(ca.ca_file);
  }
  void TearDown() override {
    tavrik::TavrikLobbySession::use_website_ca("");
    engine::OS::get().reset();
    tavrik::GraphicsSettings::_reset_for_tests();
    if (previous_user_dir.empty()) ::unsetenv("TAVRIK_USER_DIR");
    else ::setenv("TAVRIK_USER_DIR", previous_user_dir.c_str(), 1);
  }

  void link(Device& d, int64_t account_id) { link_by_pairing(services, d, account_id); }
};

}  // namespace cloud_test
