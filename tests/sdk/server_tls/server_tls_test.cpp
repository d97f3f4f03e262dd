// The local services over HTTPS with a test CA made at test time, and the
// dedicated server binary heartbeating to them over TLS on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "BuildEnvironment.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCa.h"
#include "engine/net/HttpClient.h"
#include "sdk/orvane_room_server.h"
#include "services/LocalWebsiteServices.h"
#include "tests/support/TempFolder.h"
#include "tests/sdk/relay/RelayHarness.h"

namespace {

using tavrik::services::LocalServicesOptions;
using tavrik::services::LocalWebsiteServices;

const std::string SERVER_BINARY = std::string(TAVRIK_BUILD_DIR) + "/app/tavrik_server";
const std::string SERVICES_BINARY = std::string(TAVRIK_BUILD_DIR) + "/services/tavrik_local_services";
const std::string SERVER_ID = "srv-tls";
const std::string SECRET(52, 'z');

// The build's website base is https://127.0.0.1:<port>; the server binary
// insists on it, so the services take that port.
int build_port() {
  const std::string base(BuildEnvironment::WEBSITE_BASE_URL);
  const size_t colon = base.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(base.c_str() + colon + 1);
}

bool build_base_is_local_https() {
  const std::string base(BuildEnvironment::WEBSITE_BASE_URL);
  return base.rfind("https://127.0.0.1:", 0) == 0 && build_port() > 0;
}

// Listens on the port, waiting a while when another run holds it.
bool start_on(LocalWebsiteServices& services, LocalServicesOptions options, int port) {
  options.port = port;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!services.start(options)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    services.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

engine::HttpResponse fetch(engine::HttpClient& client, LocalWebsiteServices* services, engine::HttpRequest request) {
  auto call = client.send(std::move(request));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!call->done() && std::chrono::steady_clock::now() < until) {
    client.poll();
    if (services) services->poll(1);
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return call->response();
}

struct TlsFixture : ::testing::Test {
  engine::testing::TempFolder dir;
  tavrik_test::TestCa ca;

  void SetUp() override {
    if (!tavrik_test::openssl_available()) GTEST_SKIP() << "the openssl tool is not installed";
    ASSERT_TRUE(ca.make(dir.path()));
  }

  LocalServicesOptions tls_options() const {
    LocalServicesOptions o;
    o.tls_certificate_file = ca.certificate_file;
    o.tls_private_key_file = ca.key_file;
    return o;
  }

  std::map<std::string, std::string> server_env() const {
    const int udp = relay_test::free_port(SOCK_DGRAM);
    const int web = relay_test::free_port(SOCK_STREAM);
    return {{"GAME_SERVER_ENVIRONMENT", std::string(BuildEnvironment::ENVIRONMENT)},
            {"GAME_SERVER_PORT", std::to_string(udp)},
            {"GAME_SERVER_WEB_PORT", std::to_string(web)},
            {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
            {"GAME_SERVER_API_BASE_URL", std::string(BuildEnvironment::WEBSITE_BASE_URL)},
            {"GAME_REALTIME_SERVER_AUTH_SECRET", SECRET},
            {"GAME_SERVER_ID", SERVER_ID},
            {"GAME_SERVER_REGION", "local"},
            {"GAME_SERVER_PUBLIC_ENDPOINT", "enet://127.0.0.1:" + std::to_string(udp)},
            {"GAME_SERVER_CA_BUNDLE", ca.ca_file},
            {"GAME_SERVER_DRAIN_FILE", dir.file("drain")}};
  }

  // Services the in-process website while waiting for `done`.
  template <class Done>
  bool serve_until(LocalWebsiteServices& services, double seconds, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      services.poll(5);
    }
    return done();
  }
};

TEST_F(TlsFixture, ServicesAnswerHttpsOnlyToClientsThatTrustTheTestCa) {
  LocalWebsiteServices services;
  ASSERT_TRUE(services.start(tls_options())) << services.last_error();
  const std::string base = services.base_url();
  EXPECT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << base;

  engine::HttpClient::Options trusting;
  trusting.ca_file = ca.ca_file;
  engine::HttpClient client(trusting);
  engine::HttpResponse r = fetch(client, &services, {"GET", base + "/nowhere", {}, "", 5.0});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, R"({"ok":false,"error":"Not found."})");

  // A request body of several TLS records is read whole: an unsigned
  // heartbeat of 2 MB reaches the signature check.
  const std::string big = "{\"pad\":\"" + std::string(size_t{2} * 1024 * 1024, 'p') + "\"}";
  r = fetch(client, &services, {"POST", base + "/api/games/realtime/server/heartbeat", {}, big, 10.0});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(services.rejected_signatures(), 1);

  // Verification stays on: without the CA the peer is refused, and plain
  // HTTP on the TLS port gets nothing; the services keep serving after both.
  engine::HttpClient plain;
  r = fetch(plain, &services, {"GET", base + "/nowhere", {}, "", 5.0});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("The secure connection could not be verified", 0), 0u) << r.error;
  std::string http_base = base;
  http_base.replace(0, 5, "http");
  r = fetch(plain, &services, {"GET", http_base + "/nowhere", {}, "", 3.0});
  EXPECT_FALSE(r.ok && r.status == 404);
  r = fetch(client, &services, {"GET", base + "/nowhere", {}, "", 5.0});
  EXPECT_TRUE(r.ok && r.status == 404) << r.error;
}

TEST_F(TlsFixture, ServicesRefuseAHalfTlsSetup) {
  LocalWebsiteServices services;
  LocalServicesOptions o = tls_options();
  o.tls_private_key_file.clear();
  EXPECT_FALSE(services.start(o));
  o = tls_options();
  o.tls_private_key_file = ca.ca_file;  // not the certificate's key
  EXPECT_FALSE(services.start(o));
  EXPECT_NE(services.last_error().find("HTTPS"), std::string::npos) << services.last_error();
}

TEST_F(TlsFixture, ServicesCommandServesHttpsWithTheGivenCertificate) {
  const int port = relay_test::free_port(SOCK_STREAM);
  { std::ofstream(dir.file("secret")) << SECRET << "\n"; }
  tavrik_test::ChildProcess services;
  ASSERT_TRUE(services.start(SERVICES_BINARY,
                             {"--port", std::to_string(port), "--server", SERVER_ID, "--secret-file",
                              dir.file("secret"), "--tls-cert", ca.certificate_file, "--tls-key", ca.key_file},
                             {}, dir.file("services.out"), dir.file("services.err")));
  const std::string base = "https://127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(services.wait_for_text(
      false, 10, [&](const std::string& out) { return out.find("listening | base=" + base) != std::string::npos; }))
      << services.read(false) << services.read(true);
  engine::HttpClient::Options trusting;
  trusting.ca_file = ca.ca_file;
  engine::HttpClient client(trusting);
  const engine::HttpResponse r = fetch(client, nullptr, {"GET", base + "/nowhere", {}, "", 5.0});
  EXPECT_TRUE(r.ok && r.status == 404) << r.error;
  services.signal(SIGTERM);
  EXPECT_EQ(services.wait(5), 0);
}

TEST_F(TlsFixture, ServerBinaryHeartbeatsOverTlsAndDrains) {
  if (!build_base_is_local_https()) GTEST_SKIP() << "this build's website base is not local HTTPS";
  LocalWebsiteServices services;
  ASSERT_TRUE(start_on(services, tls_options(), build_port())) << services.last_error();
  ASSERT_EQ(services.base_url(), BuildEnvironment::WEBSITE_BASE_URL);
  ASSERT_TRUE(services.register_server(SERVER_ID, SECRET));

  tavrik_test::ChildProcess server;
  ASSERT_TRUE(server.start(SERVER_BINARY, {}, server_env(), dir.file("server.out"), dir.file("server.err")));
  ASSERT_TRUE(serve_until(services, 15, [&] {
    auto rec = services.server_record(SERVER_ID);
    return rec && rec->heartbeats >= 1;
  })) << server.read(true);
  auto rec = services.server_record(SERVER_ID);
  EXPECT_EQ(rec->status, "online");
  EXPECT_EQ(rec->last_heartbeat["transport"], "enet_udp");
  EXPECT_EQ(rec->last_heartbeat["region_id"], "local");
  ASSERT_TRUE(server.wait_for_text(false, 5, [](const std::string& out) {
    return out.find("ORVANE_SERVER_REGISTRY | heartbeat_ok | server=srv-tls") != std::string::npos;
  })) << server.read(false);

  // The drain report goes over the same TLS link, then the process ends 0.
  std::ofstream(dir.file("drain")) << "now";
  ASSERT_TRUE(serve_until(services, 10, [&] { return !server.running(); }));
  EXPECT_EQ(server.exit_code(), 0) << server.read(true);
  rec = services.server_record(SERVER_ID);
  EXPECT_EQ(rec->drain_reports, 1);
  EXPECT_EQ(rec->status, "draining");
  EXPECT_EQ(services.rejected_signatures(), 0);
  const std::string err = server.read(true);
  EXPECT_EQ(err.find("failed"), std::string::npos) << err;
  EXPECT_EQ(err.find(SECRET), std::string::npos);
  EXPECT_EQ(server.read(false).find(SECRET), std::string::npos);
}

TEST_F(TlsFixture, ServerWithoutTheCaBundleIsRefusedByVerification) {
  if (!build_base_is_local_https()) GTEST_SKIP() << "this build's website base is not local HTTPS";
  LocalWebsiteServices services;
  ASSERT_TRUE(start_on(services, tls_options(), build_port())) << services.last_error();
  ASSERT_TRUE(services.register_server(SERVER_ID, SECRET));
  auto env = server_env();
  env.erase("GAME_SERVER_CA_BUNDLE");
  tavrik_test::ChildProcess server;
  ASSERT_TRUE(server.start(SERVER_BINARY, {}, env, dir.file("server.out"), dir.file("server.err")));
  bool failed = false;
  serve_until(services, 15, [&] {
    failed = server.read(true).find("heartbeat_failed | failures=1") != std::string::npos;
    return failed || !server.running();
  });
  EXPECT_TRUE(failed) << server.read(true);
  EXPECT_EQ(services.server_record(SERVER_ID)->heartbeats, 0);
}

TEST_F(TlsFixture, UnreadableCaBundleFailsStartUpWithExitCodeTwo) {
  auto env = server_env();
  env["GAME_SERVER_CA_BUNDLE"] = dir.file("missing.pem");
  tavrik_test::ChildProcess server;
  ASSERT_TRUE(server.start(SERVER_BINARY, {}, env, dir.file("server.out"), dir.file("server.err")));
  EXPECT_EQ(server.wait(10), 2);
  EXPECT_NE(server.read(true).find(OrvaneRoomServer::FAIL_CA_BUNDLE), std::string::npos) << server.read(true);
}

}  // namespace
