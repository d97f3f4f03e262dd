// The local stack as a person starts it, scripts/online.sh with its one
// default room server, which it supervises: that server is drained in the
// middle of a crew hunt, the hunt ends with the drain's sentences, the script
// starts the server again, and a new room is created and played on it. And a
// server that fails its start-up check is tried again less and less often
// until it starts.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/e2e/CrewStack.h"

namespace {

using namespace crew_e2e;

const std::string SCRIPT = std::string(TAVRIK_SOURCE_DIR) + "/scripts/online.sh";

class OnlineScript : public CrewStack {
 protected:
  tavrik_test::ChildProcess script_;
  std::string state_;
  // Games started once the stack is up.
  int players_ = 2;

  void SetUp() override {
    require_local_services();
    if (IsSkipped()) return;
    state_ = dir_.file("online-local");
    auto env = base_env();
    env["TAVRIK_ONLINE_BUILD"] = BUILD;
    env["TAVRIK_ONLINE_STATE"] = state_;
    env["TAVRIK_ONLINE_RESTART_PAUSE"] = "1";
    // The build's website port is fixed; another run may hold it for a while.
    const auto until = Steady::now() + std::chrono::seconds(150);
    for (;;) {
      ASSERT_TRUE(script_.start("/bin/bash", {SCRIPT}, env, dir_.file("online.out"), dir_.file("online.err")));
      if (script_.wait_for_text(false, STEP_SECONDS,
                                [](const std::string& o) { return o.find("Press Ctrl-C") != std::string::npos; }))
        break;
      ASSERT_LT(Steady::now(), until) << "the script did not start the stack: " << script_.read(true);
      script_.signal(SIGTERM);
      script_.wait(20);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    trust(state_ + "/ca.pem");
    if (players_ > 0) start_players(players_, state_ + "/ca.pem");
  }

  void TearDown() override {
    CrewStack::TearDown();
    if (HasFailure()) std::printf("online.sh said:\n%s\n%s\n", script_.read(false).c_str(), script_.read(true).c_str());
    // Its trap stops what it started; SIGKILL would leave them running.
    script_.signal(SIGTERM);
    EXPECT_TRUE(script_.wait(30).has_value()) << "the script did not stop";
  }

  std::string server_log() const {
    std::ifstream in(state_ + "/logs/local-1.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(OnlineScript, DrainedServerIsStartedAgainAndTheNextRoomPlays) {
  link_all();
  if (HasFatalFailure()) return;
  const std::string code1 = create(P(0), "pve", "code");
  ASSERT_FALSE(code1.empty());
  const std::string endpoint = started(P(0))["endpoint"];
  EXPECT_EQ(endpoint, "enet://127.0.0.1:27015");
  join(P(1), code1, "pve");
  expect_crew_plays(P(0), {&P(1)}, "pve");
  if (HasFatalFailure()) return;
  mark("a crew hunts on the script's room server");

  const std::string drain = state_ + "/local-1.drain";
  std::ofstream(drain) << "now\n";
  for (Player* p : {&P(0), &P(1)}) {
    ASSERT_TRUE(p->wait_line("STATUS " + std::string(DRAIN_NOTICE))) << p->tail();
    p->report();
  }
  mark("both heard the drain notice");
  for (Player* p : {&P(0), &P(1)}) {
    ASSERT_TRUE(p->wait_lines("STATUS " + std::string(DRAIN_ENDED), "ENDED")) << p->tail();
    expect_on_shore(*p);
  }
  const auto ended = Steady::now();
  mark("the drain ended the hunt; both are on the shore");

  // The script starts the server again, without its drain file; once its
  // first heartbeat is in, new rooms go to it.
  ASSERT_TRUE(script_.wait_for_text(true, STEP_SECONDS, [](const std::string& e) {
    return e.find("room server local-1 ended (exit code 0") != std::string::npos &&
           e.find("room server local-1 started again") != std::string::npos;
  })) << script_.read(true);
  EXPECT_FALSE(std::filesystem::exists(drain));
  const auto until = Steady::now() + std::chrono::seconds(static_cast<int>(STEP_SECONDS));
  while (count(server_log(), "heartbeat_ok") < 2 && Steady::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(count(server_log(), "heartbeat_ok"), 2u) << server_log();
  mark("the script started the server again");

  const std::string code2 = create(P(1), "pve", "code");
  ASSERT_FALSE(code2.empty());
  EXPECT_EQ(started(P(1))["endpoint"], endpoint);
  join(P(0), code2, "pve");
  std::printf("  a new room started %.1f s after the drained one ended\n", since(ended));
  expect_crew_plays(P(1), {&P(0)}, "pve");
  if (HasFatalFailure()) return;
  host_leaves(P(1), {&P(0)});
  if (HasFatalFailure()) return;
  mark("a new room played on the restarted server");
  quit_and_check_profiles();
}

// The script and its server alone: no game takes part.
class OnlineScriptServer : public OnlineScript {
 protected:
  OnlineScriptServer() { players_ = 0; }
};

TEST_F(OnlineScriptServer, FailingItsStartUpCheckIsTriedAgainLessOftenUntilItStarts) {
  // The running server keeps the secret it read; started again after a
  // drain, it finds one too short to use and fails its start-up check.
  const std::string secret_file = state_ + "/local-1.secret";
  std::string secret;
  std::getline(std::ifstream(secret_file), secret);
  ASSERT_FALSE(secret.empty());
  std::ofstream(secret_file, std::ios::trunc) << "short";
  std::ofstream(state_ + "/local-1.drain") << "now\n";

  const auto failures = [&] { return count(script_.read(true), "exit code 2: it failed a start-up check"); };
  ASSERT_TRUE(script_.wait_for_text(true, STEP_SECONDS, [](const std::string& e) {
    return e.find("exit code 2: it failed a start-up check; see its log); starting it again in 2 s") !=
           std::string::npos;
  })) << script_.read(true);
  const std::string said = script_.read(true);
  EXPECT_NE(said.find("exit code 0: after a drain); starting it again in 1 s"), std::string::npos) << said;
  EXPECT_NE(said.find("exit code 2: it failed a start-up check; see its log); starting it again in 1 s"),
            std::string::npos)
      << said;
  EXPECT_EQ(failures(), 2u) << said;
  mark("the server failed its start-up check twice, the pause doubled");

  // Mended, it starts at the next try and comes online.
  std::ofstream(secret_file, std::ios::trunc) << secret;
  const auto until = Steady::now() + std::chrono::seconds(static_cast<int>(STEP_SECONDS));
  while (count(server_log(), "heartbeat_ok") < 2 && Steady::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(count(server_log(), "heartbeat_ok"), 2u) << server_log();
  EXPECT_EQ(failures(), 2u) << script_.read(true);
  mark("mended, the server started again and came online");
}

}  // namespace
