#pragma once
// A child process with exactly the given environment, its standard output
// and error written to files, stopped (SIGKILL) when the object goes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrik_test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { kill_now(); }

  // out_file and err_file receive the child's standard output and error.
  bool start(const std::string& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::string& out_file, const std::string& err_file) {
    out_file_ = out_file;
    err_file_ = err_file;
    std::vector<std::string> strings;
    strings.reserve(env.size());
    for (const auto& [k, v] : env) strings.push_back(std::string(k).append("=").append(v));
    std::vector<char*> envp;
    envp.reserve(strings.size() + 1);
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_strings.size() + 1);
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (!std::freopen(out_file.c_str(), "w", stdout) || !std::freopen(err_file.c_str(), "w", stderr)) _exit(126);
      ::execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    exit_code_.reset();
    return true;
  }

  pid_t pid() const { return pid_; }

  // True while the child runs; once it has ended, exit_code() holds its code
  // (-1 when a signal ended it).
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    exit_code_ = (r == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  std::optional<int> exit_code() const { return exit_code_; }

  // Waits up to `seconds` for the child to end; its exit code, or nullopt.
  std::optional<int> wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exit_code_;
  }

  // Waits until `pred(output)` holds for the standard output or the error
  // file (whichever is named), or the child ends, or `seconds` pass.
  template <class Pred>
  bool wait_for_text(bool error_output, double seconds, Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (pred(read(error_output))) return true;
      if (!running() || std::chrono::steady_clock::now() >= until) return pred(read(error_output));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string read(bool error_output) const {
    std::ifstream in(error_output ? err_file_ : out_file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }

  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exit_code_ = -1;
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::string out_file_, err_file_;
};

}  // namespace tavrik_test
