// The dedicated server binary as a subprocess, where its exit codes matter.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BuildEnvironment.h"
#include "tests/sdk/relay/RelayHarness.h"
#include "tests/support/TempFolder.h"

namespace {

const std::string SERVER_BINARY = std::string(TAVRIK_BUILD_DIR) + "/app/tavrik_server";

struct Outcome {
  int exit_code = -1;
  double seconds = 0;
  std::string err;
};

std::map<std::string, std::string> good_env() {
  const int udp = relay_test::free_port(SOCK_DGRAM);
  const int web = relay_test::free_port(SOCK_STREAM);
  return {{"GAME_SERVER_ENVIRONMENT", std::string(BuildEnvironment::ENVIRONMENT)},
          {"GAME_SERVER_PORT", std::to_string(udp)},
          {"GAME_SERVER_WEB_PORT", std::to_string(web)},
          {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
          {"GAME_SERVER_API_BASE_URL", std::string(BuildEnvironment::WEBSITE_BASE_URL)},
          {"GAME_REALTIME_SERVER_AUTH_SECRET", std::string(48, 'q')},
          {"GAME_SERVER_ID", "srv-proc"},
          {"GAME_SERVER_PUBLIC_ENDPOINT", "enet://127.0.0.1:" + std::to_string(udp)}};
}

// Runs the server with exactly this environment; kills it after `limit` s.
Outcome run_server(const std::map<std::string, std::string>& env, double limit,
                   const std::function<void(pid_t)>& while_running = {}) {
  const auto err_path = std::filesystem::temp_directory_path() / ("tavrik_srv_" + std::to_string(getpid()) + ".err");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<std::string> strings;
    strings.reserve(env.size());
    for (const auto& [k, v] : env) strings.push_back(std::string(k).append("=").append(v));
    std::vector<char*> envp;
    envp.reserve(strings.size() + 1);
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::freopen(err_path.c_str(), "w", stderr);
    std::freopen("/dev/null", "w", stdout);
    char* argv[] = {const_cast<char*>(SERVER_BINARY.c_str()), nullptr};
    execve(SERVER_BINARY.c_str(), argv, envp.data());
    _exit(127);
  }
  if (while_running) while_running(pid);
  Outcome o;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r == pid) break;
    if (o.seconds > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return o;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err_path);
  o.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove(err_path);
  return o;
}

}  // namespace

TEST(ServerProcess, EachStartupCheckEndsWithExitCodeTwo) {
  struct Case {
    const char* what;
    std::string key;
    std::optional<std::string> value;  // nullopt removes the variable
    const char* message;
  };
  const std::string base(BuildEnvironment::WEBSITE_BASE_URL);
  const Case cases[] = {
      {"no environment", "GAME_SERVER_ENVIRONMENT", std::nullopt, OrvaneRoomServer::FAIL_BUILD},
      {"other environment", "GAME_SERVER_ENVIRONMENT", "staging", OrvaneRoomServer::FAIL_BUILD},
      {"api base with two slashes", "GAME_SERVER_API_BASE_URL", base + "//", OrvaneRoomServer::FAIL_BUILD},
      {"low port", "GAME_SERVER_PORT", "1023", OrvaneRoomServer::FAIL_PORTS},
      {"web port not a number", "GAME_SERVER_WEB_PORT", "80x", OrvaneRoomServer::FAIL_PORTS},
      {"public bind", "GAME_SERVER_WEBSOCKET_BIND", "0.0.0.0", OrvaneRoomServer::FAIL_PORTS},
      {"secret of 47", "GAME_REALTIME_SERVER_AUTH_SECRET", std::string(47, 'q'), OrvaneRoomServer::FAIL_IDENTITY},
      {"no server id", "GAME_SERVER_ID", std::nullopt, OrvaneRoomServer::FAIL_IDENTITY},
      {"no endpoint", "GAME_SERVER_PUBLIC_ENDPOINT", "", OrvaneRoomServer::FAIL_IDENTITY},
  };
  for (const auto& c : cases) {
    auto env = good_env();
    if (c.value) env[c.key] = *c.value;
    else env.erase(c.key);
    const Outcome o = run_server(env, 10);
    EXPECT_EQ(o.exit_code, 2) << c.what;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
  }
  // Both listeners on a port already taken.
  auto env = good_env();
  engine::EnetHost taken;
  ASSERT_TRUE(taken.create_server("0.0.0.0", std::stoi(env["GAME_SERVER_PORT"]), 1));
  const Outcome o = run_server(env, 10);
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find(OrvaneRoomServer::FAIL_LISTENERS), std::string::npos) << o.err;
}

TEST(ServerProcess, SecretFileIsUsedWhenTheVariableIsTooShortAndDrainExitsZero) {
  auto env = good_env();
  const engine::testing::TempFolder scratch("tavrik_srv");
  ASSERT_FALSE(scratch.path().empty());
  const std::filesystem::path dir = scratch.path();
  { std::ofstream(dir / "secret") << std::string(48, 'f') << "\n"; }
  env["GAME_REALTIME_SERVER_AUTH_SECRET"] = std::string(47, 'q');
  env["GAME_REALTIME_SERVER_AUTH_SECRET_FILE"] = (dir / "secret").string();
  env["GAME_SERVER_DRAIN_FILE"] = (dir / "drain").string();
  double drained_at = 0;
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = run_server(env, 15, [&](pid_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::ofstream(dir / "drain") << "now";
    drained_at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
  EXPECT_EQ(o.exit_code, 0) << o.err;
  // About one second after the drain file appears (plus the bounded wait
  // for the drain report).
  EXPECT_GE(o.seconds - drained_at, 0.9);
  EXPECT_LE(o.seconds - drained_at, 4.5);
  EXPECT_EQ(o.err.find(std::string(48, 'f')), std::string::npos);
}

TEST(ServerProcess, FourFailedHeartbeatsAtStartEndWithSeventyEight) {
  auto env = good_env();
  // Nothing listens at the build's website base in this test.
  const Outcome o = run_server(env, 30);
  EXPECT_EQ(o.exit_code, 78) << o.err;
  EXPECT_NE(o.err.find("heartbeat_failure_limit | failures=4 | exiting=78"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(std::string(48, 'q')), std::string::npos);
}

namespace {

// The local address of the UDP socket bound to `port` ("0100007F" is
// 127.0.0.1, "00000000" every interface), from the kernel's socket table;
// empty while none is bound.
std::string udp_bound_address(int port) {
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream row(line);
    std::string slot, local;
    row >> slot >> local;
    const size_t colon = local.find(':');
    if (colon != std::string::npos && local.substr(colon) == wanted) return local.substr(0, colon);
  }
  return {};
}

}  // namespace

TEST(ServerProcess, NativeListenerBindsLoopbackOnlyWhenTheAnnouncedEndpointIsLoopback) {
  if (!std::filesystem::exists("/proc/net/udp")) GTEST_SKIP() << "no kernel socket table to read";
  struct Case {
    const char* host;
    const char* bound;
  };
  for (const Case& c :
       {Case{"127.0.0.1", "0100007F"}, Case{"localhost", "0100007F"}, Case{"203.0.113.7", "00000000"}}) {
    auto env = good_env();
    const int udp = std::stoi(env["GAME_SERVER_PORT"]);
    env["GAME_SERVER_PUBLIC_ENDPOINT"] = "enet://" + std::string(c.host) + ":" + std::to_string(udp);
    std::string seen;
    run_server(env, 15, [&](pid_t pid) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (seen.empty() && std::chrono::steady_clock::now() < until) {
        seen = udp_bound_address(udp);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      kill(pid, SIGKILL);
    });
    EXPECT_EQ(seen, c.bound) << c.host;
  }
}
