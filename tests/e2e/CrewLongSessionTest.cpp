// A long crew session through the real room session, run by hand through
// scripts/long_session.sh (disabled in the suite): a crew of four hunts in
// one room for TAVRIK_LONG_SESSION_MINUTES minutes (10 when unset), its
// members steering all the while. Every few seconds every member must still
// be in the hunt and receiving the host's snapshots; each minute the relay's
// and the services' memory (RSS) and open files are printed. At the end the
// host leaves and every profile holds the hunt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/CrewStack.h"

namespace {

using namespace crew_e2e;

struct Figures {
  int64_t rss_kb = -1;
  int64_t open_files = -1;
};

Figures figures_of(pid_t pid) {
  Figures f;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) f.rss_kb = std::atoll(line.c_str() + 6);
  }
  std::error_code ec;
  f.open_files = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec))
    ++f.open_files;
  return f;
}

std::string text_of(const Figures& f) {
  return std::to_string(f.rss_kb) + " kB, " + std::to_string(f.open_files) + " open files";
}

using CrewLongSession = CrewStack;

TEST_F(CrewLongSession, DISABLED_CrewOfFourHuntsForTheGivenMinutes) {
  const char* asked = std::getenv("TAVRIK_LONG_SESSION_MINUTES");
  const int minutes = std::clamp(asked ? std::atoi(asked) : 10, 1, 60);
  link_all();
  if (HasFatalFailure()) return;
  const std::string code = create(P(0), "pve", "code");
  ASSERT_FALSE(code.empty());
  const std::string endpoint = started(P(0))["endpoint"];
  for (int i = 1; i < 4; ++i) join(P(i), code, "pve");
  expect_crew_plays(P(0), {&P(1), &P(2), &P(3)}, "pve");
  if (HasFatalFailure()) return;
  RoomServer* relay = nullptr;
  for (auto& s : servers_) {
    if (s->endpoint() == endpoint) relay = s.get();
  }
  ASSERT_TRUE(relay) << endpoint;

  const auto began = Steady::now();
  std::map<Player*, int64_t> last_sequence;
  int turn = 0;
  for (int minute = 1; minute <= minutes; ++minute) {
    const auto minute_ends = began + std::chrono::minutes(minute);
    while (Steady::now() < minute_ends) {
      std::this_thread::sleep_for(std::chrono::seconds(5));
      ++turn;
      for (int i = 1; i < 4; ++i) {
        Player& m = P(i);
        // Each member swims one way, then the other, a little apart.
        m.send("steer " + std::to_string(((turn + i) % 2) * 2 - 1) + " " + std::to_string((turn + i) % 3 - 1));
        const Json r = m.report();
        ASSERT_TRUE(r.value("active", false) && r["hunt"].is_object()) << m.name << " was dropped: " << m.tail();
        const int64_t seq = r["hunt"]["remote_sequence"];
        ASSERT_GT(seq, last_sequence[&m]) << m.name << " stopped receiving the host's snapshots";
        last_sequence[&m] = seq;
      }
      const Json h = P(0).report();
      ASSERT_EQ(h["players"].size(), 4u) << "the room lost a member: " << engine::dump_json(h);
    }
    std::printf("  minute %2d  relay %s   services %s\n", minute, text_of(figures_of(relay->process.pid())).c_str(),
                text_of(figures_of(services_.pid())).c_str());
    std::fflush(stdout);
  }
  for (int i = 1; i < 4; ++i) P(i).send("steer 0 0");
  host_leaves(P(0), {&P(1), &P(2), &P(3)});
  if (HasFatalFailure()) return;
  quit_and_check_profiles();
  const auto seats = open_seats();
  EXPECT_TRUE(seats.empty()) << "seats left open: " << seats_text(seats);
}

}  // namespace
