#pragma once
// The whole online stack on loopback for end-to-end tests: the local services
// over HTTPS (a CA made for the run), two room-server processes and four
// headless copies of the game (tavrik_crew_client, each its own process with
// its own user folder, so profile, account link and cloud cache are its own),
// with the steps a player takes and the checks of what each one saw.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BuildEnvironment.h"
#include "engine/data/Json.h"
#include "engine/net/HttpClient.h"
#include "services/ServiceDatabase.h"
#include "tests/support/TempFolder.h"
#include "tests/sdk/relay/RelayHarness.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestCa.h"

namespace crew_e2e {

using engine::Json;
using Steady = std::chrono::steady_clock;

const std::string BUILD = TAVRIK_BUILD_DIR;
const std::string SERVER_BINARY = BUILD + "/app/tavrik_server";
const std::string SERVICES_BINARY = BUILD + "/services/tavrik_local_services";
const std::string CLIENT_BINARY = BUILD + "/tools/tavrik_crew_client";

constexpr const char* HOST_LEFT = "The host left. Create or join another lobby to keep playing.";
constexpr const char* LOBBY_GONE = "This room has ended. Open Rooms to play again.";
constexpr const char* DRAIN_NOTICE = "This game is updating. Please finish and rejoin in a moment.";
constexpr const char* DRAIN_ENDED = "This game is updating. Please rejoin in a moment.";

// Generous: the clients are whole games, under the sanitizers too.
constexpr double STEP_SECONDS = 60;

inline int build_port() {
  const std::string base(BuildEnvironment::WEBSITE_BASE_URL);
  const size_t colon = base.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(base.c_str() + colon + 1);
}

inline std::string random_text(size_t n) {
  std::string s;
  std::ifstream in("/dev/urandom", std::ios::binary);
  while (s.size() < n) {
    const int c = in.get();
    if (std::isalnum(c)) s.push_back(static_cast<char>(c));
  }
  return s;
}

inline std::map<std::string, std::string> base_env() {
  std::map<std::string, std::string> env{{"ALSOFT_DRIVERS", "null"}, {"SDL_AUDIODRIVER", "dummy"}};
  for (const char* k : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"}) {
    if (const char* v = std::getenv(k)) env[k] = v;
  }
  return env;
}

// One headless game: commands go into its command file, events come back as
// lines of its standard output.
struct Player {
  std::string name;
  int64_t account = 0;
  std::string dir, commands, ca_file;
  tavrik_test::ChildProcess process;
  size_t cursor = 0;  // lines already consumed by waits
  // Crew hunts it took part in: run id -> the largest elapsed time reported.
  std::map<std::string, double> hunts;
  // Runs its process was killed in: banked only as far as its last autosave.
  std::set<std::string> cut_short;

  // Starts the game (again, after it ended): a fresh command file and output,
  // the same user folder.
  bool start() {
    std::ofstream(commands, std::ios::trunc).flush();
    // The last run's output goes first: read before the new game opens the
    // file, it would pass for the new one's.
    std::error_code ec;
    std::filesystem::remove(dir + ".out", ec);
    std::filesystem::remove(dir + ".err", ec);
    cursor = 0;
    auto env = base_env();
    env["TAVRIK_USER_DIR"] = dir;
    env["TAVRIK_WEBSITE_CA_FILE"] = ca_file;
    return process.start(CLIENT_BINARY, {"--commands", commands}, env, dir + ".out", dir + ".err");
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const std::string text = process.read(false);
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
      out.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    return out;
  }
  void send(const std::string& line) { std::ofstream(commands, std::ios::app) << line << "\n"; }
  // The first line from the cursor on that begins with `prefix`; the cursor
  // moves past it. Nullopt after `seconds` or when the process ended.
  std::optional<std::string> wait_line(const std::string& prefix, double seconds = STEP_SECONDS) {
    const auto until = Steady::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const auto all = lines();
      for (size_t i = cursor; i < all.size(); ++i) {
        if (all[i].rfind(prefix, 0) == 0) {
          cursor = i + 1;
          return all[i].substr(prefix.size());
        }
      }
      if (Steady::now() >= until || !process.running()) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Both lines, in either order (the room's end and its sentence).
  bool wait_lines(const std::string& a, const std::string& b) {
    const size_t from = cursor;
    if (!wait_line(a)) return false;
    const size_t after_a = cursor;
    cursor = from;
    if (!wait_line(b)) return false;
    cursor = std::max(cursor, after_a);
    return true;
  }
  bool saw(const std::string& line) const {
    for (const auto& l : lines()) {
      if (l == line) return true;
    }
    return false;
  }
  Json report() {
    send("report");
    auto r = wait_line("REPORT ");
    Json j = r ? engine::parse_json(*r).value_or(Json::object()) : Json::object();
    if (const Json* h = engine::find_key(j, "hunt"); h && h->is_object()) {
      const std::string run = engine::text_or(*h, "run_id", "");
      const double elapsed = h->value("elapsed", 0.0);
      // A member hunts under the host's run id from the first snapshot on.
      const bool settled = j.value("host", false) || h->value("remote_sequence", int64_t{-1}) > 0;
      if (!run.empty() && h->value("online", false) && settled) hunts[run] = std::max(hunts[run], elapsed);
    }
    return j;
  }
  // Kills the game where it stands (SIGKILL); the run it was in is cut short.
  void kill_now() {
    const Json r = report();
    if (const Json* h = engine::find_key(r, "hunt"); h && h->is_object()) {
      const std::string run = engine::text_or(*h, "run_id", "");
      hunts.erase(run);
      cut_short.insert(run);
    }
    process.kill_now();
  }
  std::string tail() const {
    const auto all = lines();
    std::string out;
    for (size_t i = all.size() > 30 ? all.size() - 30 : 0; i < all.size(); ++i) out += "  " + all[i] + "\n";
    std::ifstream sent(commands);
    std::string line, told;
    while (std::getline(sent, line)) {
      if (told.size() > 400) told.erase(0, told.size() - 400);
      told.append(line).append("; ");
    }
    return name + " said (" + std::to_string(all.size()) + " lines, read up to " + std::to_string(cursor) + "):\n" +
           out + name + " was told (last): " + told + "\n" + name + " errors:\n" + process.read(true).substr(0, 4000);
  }
};

struct RoomServer {
  std::string id;
  int udp = 0;
  std::string drain_file;
  tavrik_test::ChildProcess process;
  std::string endpoint() const { return "enet://127.0.0.1:" + std::to_string(udp); }
};

class CrewStack : public ::testing::Test {
 protected:
  engine::testing::TempFolder dir_;
  tavrik_test::TestCa ca_;
  tavrik_test::ChildProcess services_;
  std::vector<std::unique_ptr<RoomServer>> servers_;
  std::vector<std::unique_ptr<Player>> players_;
  std::unique_ptr<engine::HttpClient> http_;
  std::string base_;
  std::vector<std::string> services_args_;
  // When the players were ready: the stages are printed with the time since.
  Steady::time_point began_ = Steady::now();
  // Set by a scenario's constructor: more arguments for the services.
  std::vector<std::string> extra_services_args_;

  // Skips the test unless this build talks to the local services.
  void require_local_services() {
    base_ = std::string(BuildEnvironment::WEBSITE_BASE_URL);
    if (base_.rfind("https://127.0.0.1:", 0) != 0 || build_port() <= 0)
      GTEST_SKIP() << "this build's website is not the local services: " << base_;
    if (!tavrik_test::openssl_available()) GTEST_SKIP() << "the openssl tool is not installed";
  }
  // The client that approves link codes, trusting `ca_file`.
  void trust(const std::string& ca_file) {
    engine::HttpClient::Options o;
    o.ca_file = ca_file;
    http_ = std::make_unique<engine::HttpClient>(o);
  }

  void SetUp() override {
    require_local_services();
    if (IsSkipped()) return;
    ASSERT_TRUE(ca_.make(dir_.path()));
    trust(ca_.ca_file);

    services_args_ = {"--port",     std::to_string(build_port()), "--db",      dir_.file("services.db"),
                      "--tls-cert", ca_.certificate_file,         "--tls-key", ca_.key_file};
    services_args_.insert(services_args_.end(), extra_services_args_.begin(), extra_services_args_.end());
    for (const char* id : {"srv-east", "srv-west"}) {
      auto s = std::make_unique<RoomServer>();
      s->id = id;
      s->udp = relay_test::free_port(SOCK_DGRAM);
      s->drain_file = dir_.file(std::string(id) + ".drain");
      std::ofstream(dir_.file(std::string(id) + ".secret")) << random_text(56) << "\n";
      services_args_.insert(services_args_.end(),
                            {"--server", id, "--secret-file", dir_.file(std::string(id) + ".secret")});
      servers_.push_back(std::move(s));
    }
    start_services();
    if (HasFatalFailure()) return;
    for (auto& s : servers_) {
      auto env = base_env();
      env.insert({{"GAME_SERVER_ENVIRONMENT", std::string(BuildEnvironment::ENVIRONMENT)},
                  {"GAME_SERVER_PORT", std::to_string(s->udp)},
                  {"GAME_SERVER_WEB_PORT", std::to_string(relay_test::free_port(SOCK_STREAM))},
                  {"GAME_SERVER_WEBSOCKET_BIND", "127.0.0.1"},
                  {"GAME_SERVER_API_BASE_URL", base_},
                  {"GAME_REALTIME_SERVER_AUTH_SECRET_FILE", dir_.file(s->id + ".secret")},
                  {"GAME_SERVER_ID", s->id},
                  {"GAME_SERVER_PUBLIC_ENDPOINT", s->endpoint()},
                  {"GAME_SERVER_CA_BUNDLE", ca_.ca_file},
                  {"GAME_SERVER_DRAIN_FILE", s->drain_file}});
      ASSERT_TRUE(s->process.start(SERVER_BINARY, {}, env, dir_.file(s->id + ".out"), dir_.file(s->id + ".err")));
    }
    for (auto& s : servers_) {
      ASSERT_TRUE(s->process.wait_for_text(
          false, STEP_SECONDS,
          [](const std::string& o) { return o.find("ORVANE_SERVER_REGISTRY | heartbeat_ok") != std::string::npos; }))
          << s->id << " did not come online: " << s->process.read(true);
    }
    start_players(4, ca_.ca_file);
  }

  // `count` games, each its own player with its own user folder, trusting
  // `ca_file` for the website.
  void start_players(int count, const std::string& ca_file) {
    const char* names[] = {"Reef", "Kelp", "Tide", "Shoal"};
    for (int i = 0; i < count; ++i) {
      auto p = std::make_unique<Player>();
      p->name = names[i];
      p->account = 7001 + i;
      p->dir = dir_.file(std::string("player-") + names[i]);
      std::filesystem::create_directories(p->dir);
      p->commands = p->dir + ".commands";
      p->ca_file = ca_file;
      ASSERT_TRUE(p->start());
      players_.push_back(std::move(p));
    }
    for (auto& p : players_) ASSERT_TRUE(p->wait_line("READY")) << p->tail();
    began_ = Steady::now();
  }

  // Starts the services with the stack's arguments (again, after they were
  // stopped: the same database).
  void start_services() {
    // The build's website port is fixed; another run may hold it for a while.
    // (The relay load benchmark holds it for about two minutes.)
    const auto until = Steady::now() + std::chrono::seconds(150);
    for (;;) {
      ASSERT_TRUE(services_.start(SERVICES_BINARY, services_args_, base_env(), dir_.file("services.out"),
                                  dir_.file("services.err")));
      if (services_.wait_for_text(false, 20,
                                  [](const std::string& o) { return o.find("listening") != std::string::npos; }))
        break;
      services_.kill_now();
      ASSERT_LT(Steady::now(), until) << "the local services did not start (another program holds port " << build_port()
                                      << "?): " << services_.read(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }

  void TearDown() override {
    if (HasFailure()) {
      for (auto& p : players_) std::printf("%s\n", p->tail().c_str());
      for (auto& s : servers_) std::printf("%s:\n%s\n", s->id.c_str(), s->process.read(false).c_str());
    }
  }

  Player& P(int i) { return *players_[static_cast<size_t>(i)]; }

  double since(Steady::time_point t) const { return std::chrono::duration<double>(Steady::now() - t).count(); }
  // Prints a stage of the scenario with the seconds since it began.
  void mark(const std::string& what) const {
    std::printf("  %6.1f s  %s\n", since(began_), what.c_str());
    std::fflush(stdout);
  }

  // A person approves the code on the services' approval page.
  bool approve(const std::string& code, int64_t account, const std::string& name) {
    const std::string form =
        "code=" + code + "&account_id=" + std::to_string(account) + "&display_name=" + name + "&decision=approve";
    auto call = http_->send(
        {"POST", base_ + "/account/pair/decide", {{"Content-Type", "application/x-www-form-urlencoded"}}, form, 10.0});
    const auto until = Steady::now() + std::chrono::seconds(15);
    while (!call->done() && Steady::now() < until) {
      http_->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return call->done() && call->response().status == 200;
  }

  // Reports until `pred` holds for the player's report; the last report.
  template <class Pred>
  Json wait_report(Player& p, Pred pred, double seconds = STEP_SECONDS) {
    const auto until = Steady::now() + std::chrono::duration<double>(seconds);
    Json r = p.report();
    while (!pred(r) && Steady::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      r = p.report();
    }
    return r;
  }
  static bool idle(const Json& r) { return !r.value("active", true) && !r.value("busy", true); }

  // The player's lobby session is idle again (the website clean-up is done).
  void wait_idle(Player& p) {
    const Json r = wait_report(p, idle);
    ASSERT_TRUE(idle(r)) << p.tail() << engine::dump_json(r);
  }

  // Creates a lobby; its room code.
  std::string create(Player& host, const std::string& mode, const std::string& visibility) {
    wait_idle(host);
    host.send("create " + mode + " " + visibility);
    auto lobby = host.wait_line("LOBBY ");
    EXPECT_TRUE(lobby) << host.tail();
    if (!lobby) return {};
    return lobby->substr(0, lobby->find(' '));
  }
  // Waits for the room to start for the player; the STARTED record.
  Json started(Player& p) {
    auto s = p.wait_line("STARTED ");
    EXPECT_TRUE(s) << p.tail();
    return s ? engine::parse_json(*s).value_or(Json::object()) : Json::object();
  }
  Json join(Player& p, const std::string& code, const std::string& mode) {
    wait_idle(p);
    p.send("join " + code + " " + mode);
    return started(p);
  }

  // The crew plays for real: every member's hunt runs on the host's state
  // (snapshots keep arriving and hold the host's shark), and the host's hunt
  // follows every member's steering (their swim packets arrive and their
  // sharks move the way they steer).
  void expect_crew_plays(Player& host, std::vector<Player*> members, const std::string& mode) {
    const Json h = wait_report(host, [](const Json& r) { return r["hunt"].is_object() && r["active"] == true; });
    ASSERT_TRUE(h["hunt"].is_object()) << host.tail();
    ASSERT_EQ(h["host"], true);
    EXPECT_EQ(h["hunt"]["room_mode"], mode);
    const std::string host_id = h["id"];
    const std::string run = h["hunt"]["run_id"];
    ASSERT_FALSE(run.empty());
    std::map<Player*, std::string> ids;
    for (Player* m : members) {
      const Json first = wait_report(*m, [&](const Json& r) {
        return r["hunt"].is_object() && r["hunt"]["remote_sequence"].get<int64_t>() > 0 &&
               r["hunt"]["sharks"].contains(host_id);
      });
      ASSERT_TRUE(first["hunt"].is_object()) << m->tail();
      EXPECT_EQ(first["host"], false);
      EXPECT_EQ(first["hunt"]["room_mode"], mode);
      EXPECT_EQ(first["hunt"]["run_id"], run) << "a member hunts the host's run";
      const int64_t seq = first["hunt"]["remote_sequence"];
      const Json later = wait_report(*m, [&](const Json& r) {
        return r["hunt"].is_object() && r["hunt"]["remote_sequence"].get<int64_t>() >= seq + 5;
      });
      EXPECT_GE(later["hunt"]["remote_sequence"].get<int64_t>(), seq + 5) << m->name << " stopped seeing the host";
      ids[m] = first["id"];
    }
    // Members swim right, then left; the host sees each turn.
    for (int dir : {1, -1}) {
      std::map<std::string, double> x0;
      const Json before = wait_report(host, [&](const Json& rep) {
        for (Player* m : members) {
          if (!rep["hunt"].is_object() || !rep["hunt"]["sharks"].contains(ids[m])) return false;
        }
        return true;
      });
      for (Player* m : members) {
        x0[ids[m]] =
            before["hunt"]["sharks"].contains(ids[m]) ? before["hunt"]["sharks"][ids[m]][0].get<double>() : NAN;
        m->send("steer " + std::to_string(dir) + " 0");
      }
      for (Player* m : members) {
        const std::string id = ids[m];
        const Json r = wait_report(host, [&](const Json& rep) {
          const Json& c = rep["hunt"]["controls"];
          if (!c.contains(id) || c[id]["x"].get<double>() != dir || c[id]["age_ms"].get<int64_t>() > 1000) return false;
          if (!rep["hunt"]["sharks"].contains(id) || std::isnan(x0[id])) return false;
          return (rep["hunt"]["sharks"][id][0].get<double>() - x0[id]) * dir > 0.5;
        });
        const Json& c = r["hunt"]["controls"];
        ASSERT_TRUE(c.contains(id)) << "the host never heard " << m->name << ": " << engine::dump_json(r);
        EXPECT_EQ(c[id]["x"].get<double>(), dir) << m->name;
        ASSERT_TRUE(r["hunt"]["sharks"].contains(id));
        EXPECT_GT((r["hunt"]["sharks"][id][0].get<double>() - x0[id]) * dir, 0.5)
            << m->name << "'s shark does not follow its steering on the host";
      }
    }
    for (Player* m : members) m->send("steer 0 0");
  }

  // The host leaves: every member gets the host-left ending and is back on shore.
  void host_leaves(Player& host, const std::vector<Player*>& members) {
    host.report();
    for (Player* m : members) m->report();  // the last elapsed of each
    host.send("leave");
    ASSERT_TRUE(host.wait_line("ENDED")) << host.tail();
    for (Player* m : members) {
      const size_t from = m->cursor;
      ASSERT_TRUE(m->wait_line("ENDED")) << m->tail();
      const size_t after = m->cursor;
      m->cursor = from;
      // The relay's host-left ending; a member whose lobby heartbeat went out
      // in the few milliseconds between the host's leave reaching the website
      // and the relay's ending reaching the member hears the website's end of
      // the lobby instead, which is as good an ending.
      const bool relay = m->wait_line("STATUS " + std::string(HOST_LEFT), 5).has_value();
      EXPECT_TRUE(relay || m->saw("STATUS " + std::string(LOBBY_GONE))) << m->tail();
      m->cursor = std::max(m->cursor, after);
    }
    for (Player* p : members) expect_on_shore(*p);
    expect_on_shore(host);
  }
  // The room is over for the player: its hunt is gone and the shell is back
  // on the shore menu.
  void expect_on_shore(Player& p) {
    const Json r = wait_report(p, [](const Json& j) { return j["hunt"].is_null() && j.value("shore", false); });
    EXPECT_TRUE(r["hunt"].is_null()) << p.name << " is still in a hunt";
    EXPECT_TRUE(r.value("shore", false)) << p.name << " did not return to the shore menu";
  }

  // Seats the services' records still hold open: admitted to a room server
  // and never reported gone, by server id.
  std::map<std::string, int64_t> open_seats() {
    tavrik::services::ServiceDatabase db;
    std::map<std::string, int64_t> out;
    EXPECT_TRUE(db.open(dir_.file("services.db"))) << db.last_error();
    auto rows = db.query(
        "SELECT server_id, COUNT(*) FROM allocations WHERE consumed_unix IS NOT NULL AND disconnected_unix IS NULL "
        "GROUP BY server_id");
    EXPECT_TRUE(rows) << db.last_error();
    for (const auto& r : rows.value_or(std::vector<tavrik::services::SqlRow>{}))
      out[tavrik::services::ServiceDatabase::text(r[0])] = tavrik::services::ServiceDatabase::integer(r[1]);
    return out;
  }
  static std::string seats_text(const std::map<std::string, int64_t>& seats) {
    std::string out;
    for (const auto& [id, n] : seats) out += id + ": " + std::to_string(n) + " ";
    return out;
  }

  // Every player still running quits; each profile holds every crew hunt
  // it took part in, banked at least as far as it was seen to hunt, and no
  // other but those it was killed in. Each player hunted to the end of a
  // room but the `onlookers` (on the shore all along, or killed in their one
  // hunt).
  void quit_and_check_profiles(const std::set<const Player*>& onlookers = {}) {
    for (auto& p : players_) p->send("quit");
    for (auto& p : players_) {
      auto profile = p->wait_line("PROFILE ");
      ASSERT_TRUE(profile) << p->tail();
      EXPECT_EQ(p->process.wait(STEP_SECONDS), std::optional<int>(0)) << p->tail();
      const Json saved = engine::parse_json(*profile).value_or(Json::object());
      const Json crew = saved.value("crew", Json::object());
      if (onlookers.count(p.get()) == 0) {
        ASSERT_FALSE(p->hunts.empty()) << p->name;
      }
      size_t kept = 0;
      // A run cut short counts again once the game rejoined it.
      for (const auto& [key, value] : crew.items()) {
        const std::string run = key.substr(5);
        kept += p->hunts.count(run) != 0 || p->cut_short.count(run) == 0 ? 1 : 0;
      }
      EXPECT_EQ(kept, p->hunts.size()) << p->name << ": " << *profile;
      for (const auto& [run, elapsed] : p->hunts) {
        ASSERT_TRUE(crew.contains("crew:" + run)) << p->name << " lost the result of " << run << ": " << *profile;
        EXPECT_GE(crew["crew:" + run].value("elapsed", 0.0), elapsed - 1e-6)
            << p->name << "'s banked time is short of what it hunted in " << run;
        EXPECT_GT(elapsed, 0.0);
      }
    }
  }

  void link_all() {
    for (auto& p : players_) p->send("link");
    for (auto& p : players_) {
      auto code = p->wait_line("LINK_CODE ");
      ASSERT_TRUE(code) << p->tail();
      ASSERT_TRUE(approve(*code, p->account, p->name)) << "the approval page refused " << *code;
    }
    for (auto& p : players_) {
      const Json r = wait_report(*p, [](const Json& j) { return j.value("linked", false) && !j.value("busy", true); });
      ASSERT_TRUE(r.value("linked", false)) << p->tail();
    }
  }
};

}  // namespace crew_e2e
