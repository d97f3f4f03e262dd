#pragma once
// The relay benchmark's other processes: the raw ENet echo that stands for
// the transport alone, the relay child (the dedicated server's scene and loop
// with a timer around each frame), and what the parent reads of a process
// (its CPU time, its memory) and of the machine (a free loopback port).
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrik::bench_relay {

int free_port(int type);

// CPU time of every thread of a process, in nanoseconds.
int64_t process_cpu_ns(pid_t pid);

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM").
int64_t status_kb(pid_t pid, const std::string& field);

// The raw ENet echo, run in a child process: the first packet of a peer
// names its room and seat; from then on the host's packets go to the other
// three seats and the others' packets to the host, as bytes.
[[noreturn]] void run_echo(int port, double limit_seconds);

// One frame period of the relay: when it ended (steady clock, shared with the
// parent), the frame's own time and the CPU of the whole period (the network
// taken in while waiting plus the frame).
struct FrameRecord {
  int64_t at_us = 0;
  int64_t step_us = 0;
  int64_t cpu_us = 0;
};

// The child process: the dedicated server's scene and loop, exactly as its
// entry point runs them, with a timer around each frame. Written to
// `stats_file` once the drain ends the loop.
int run_relay_child(const std::string& stats_file);

std::vector<FrameRecord> read_frames(const std::string& file);

}  // namespace tavrik::bench_relay
