// The relay benchmark's child processes (the raw echo, the timed relay) and
// what the parent reads of a process and of the machine.
#include "bench/relay/RelayProcesses.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/relay/RelayBench.h"
#include "engine/core/Clock.h"
#include "engine/core/SceneTree.h"
#include "engine/net/EnetHost.h"
#include "engine/os/OS.h"
#include "engine/platform/HeadlessLoop.h"
#include "sdk/orvane_room_protocol.h"
#include "sdk/orvane_room_server.h"

namespace tavrik::bench_relay {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed again so that the caller can bind the number itself. Gives 0 when the bind
// fails.
int free_port(int type) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return 0;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Adds up the first number of each live thread's schedstat, its time on a CPU in nanoseconds. One
// reading means little alone; callers take the difference of two. A process that is gone gives 0.
int64_t process_cpu_ns(pid_t pid) {
  int64_t total = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(tasks.c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
    long long ns = 0;
    if (in >> ns) total += ns;
  }
  ::closedir(d);
  return total;
}

// The colon is part of the match, so a longer field name with the same start does not fit. From
// "VmRSS: 5120 kB" atoll skips the blanks and stops at the unit, giving 5120. A missing field
// gives 0.
int64_t status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
  }
  return 0;
}

// ------------------------------------------------------------ the raw echo

namespace {
// The handler only sets this flag, and the echo loop reads it between polls, which wait about 10
// ms at most.
std::atomic<bool> g_echo_stop{false};
void on_echo_signal(int) { g_echo_stop = true; }
}  // namespace

// Forwards packets unchanged between the seats of a room, the host's to its members and a member's
// to the host, without parsing them. Leaves by _exit, so nothing inherited from the parent is
// unwound or flushed here.
[[noreturn]] void run_echo(int port, double limit_seconds) {
  std::signal(SIGTERM, on_echo_signal);
  engine::EnetHost host;
  engine::EnetHost::Options o;
  o.max_packet_bytes = P::MAX_PACKET_BYTES;
  if (!host.create_server("127.0.0.1", port, 256, o)) _exit(3);
  std::map<int64_t, std::pair<int, int>> seat_of;
  std::map<std::pair<int, int>, int64_t> peer_at;
  const int64_t until = now_us() + static_cast<int64_t>(limit_seconds * 1e6);
  engine::EnetHost::Packet p;
  while (!g_echo_stop && now_us() < until) {
    host.poll(10);  // returns as soon as a packet is whole
    while (host.get_packet(p)) {
      auto it = seat_of.find(p.peer);
      if (it == seat_of.end()) {
        int room = 0, seat = 0;
        // A peer's packets are dropped until one gives its room and seat, and that one is not
        // forwarded.
        if (std::sscanf(p.data.c_str(), "J %d %d", &room, &seat) == 2) {
          seat_of[p.peer] = {room, seat};
          peer_at[{room, seat}] = p.peer;
        }
        continue;
      }
      const auto [room, seat] = it->second;
      if (seat == 0) {
        for (int s = 1; s < ROOM_SIZE; ++s) {
          auto to = peer_at.find({room, s});
          if (to != peer_at.end()) host.send(to->second, p.data);
        }
      } else if (auto to = peer_at.find({room, 0}); to != peer_at.end()) {
        host.send(to->second, p.data);
      }
    }
    // Sends out what this round queued now, so it does not wait for the next poll and add to the
    // latency measured.
    host.flush();
  }
  host.close();
  _exit(0);
}

// ------------------------------------------------------------ the relay, timed

namespace {

int64_t thread_cpu_us() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace

// Runs the room server headless and records each frame in memory. The files are written after the
// loop has ended, so that writing them does not disturb the frames being timed.
int run_relay_child(const std::string& stats_file) {
  engine::OS::get().set_dedicated_server(true);
  engine::SceneTree tree;
  auto scene = std::make_unique<OrvaneRoomServer>();
  OrvaneRoomServer* server = scene.get();
  tree.set_current_scene(std::move(scene));

  engine::HeadlessLoop::Options options;
  options.frames_per_second = OrvaneRoomServer::MAX_FRAMES_PER_SECOND;
  engine::HeadlessLoop loop(tree, options);
  engine::Clock& clock = engine::system_clock();
  // Every record is written at the start, so the pages the records fill are
  // counted in the child's memory from its first reading: a long session's
  // memory curve then shows the relay alone (a reserved buffer filled as the
  // run goes reads as ~45 kB a minute of growth that is only the counting).
  std::vector<FrameRecord> frames(static_cast<size_t>(OrvaneRoomServer::MAX_FRAMES_PER_SECOND * 4000));
  size_t recorded = 0;
  int64_t step_started = now_us();
  int64_t cpu_mark = thread_cpu_us();
  // Called between frames, so a frame's time runs from the end of the last wait to this call. The
  // CPU mark is set before the wait, so CPU used while waiting is charged to the next frame.
  loop.set_idle_handler([&](int64_t wait_us) {
    const int64_t ended = now_us();
    const int64_t cpu = thread_cpu_us();
    // Once the buffer is full further frames go unrecorded, since growing it would show up in the
    // memory readings.
    if (recorded < frames.size()) frames[recorded++] = {ended, ended - step_started, cpu - cpu_mark};
    cpu_mark = cpu;
    const int64_t deadline = clock.monotonic_us() + wait_us;
    for (;;) {
      const int64_t left = deadline - clock.monotonic_us();
      if (left <= 0) break;
      if (server->running()) {
        // Rounds up to whole milliseconds, 1500 µs to 2, because a remainder under 1 ms would
        // otherwise become a wait of 0. If the wait returns early, the loop waits again until the
        // deadline.
        server->wait_for_network(static_cast<int>((left + 999) / 1000));
      } else {
        clock.sleep_us(left);
      }
    }
    step_started = now_us();
  });
  const int code = loop.run();
  std::ofstream(stats_file + ".throttles") << server->throttled_states() << ' ' << server->throttled_actions() << '\n';
  std::ofstream out(stats_file);
  for (size_t i = 0; i < recorded; ++i)
    out << frames[i].at_us << ' ' << frames[i].step_us << ' ' << frames[i].cpu_us << '\n';
  return code;
}

// Reads up to the first incomplete record. A missing file gives an empty list, which run_load()
// reports as an error if there is none yet.
std::vector<FrameRecord> read_frames(const std::string& file) {
  std::vector<FrameRecord> frames;
  std::ifstream in(file);
  FrameRecord f;
  while (in >> f.at_us >> f.step_us >> f.cpu_us) frames.push_back(f);
  return frames;
}

}  // namespace tavrik::bench_relay
