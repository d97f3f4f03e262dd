#pragma once
// The engine's log: info, warnings and errors go to stderr, one line each.
// Tests capture lines with LogCapture instead.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  static void info(std::string_view message);
  static void warn(std::string_view message);
  static void error(std::string_view message);
  static void write(LogLevel level, std::string_view message);

  // Replaces where lines go; returns the previous sink. An empty sink restores stderr.
  static Sink set_sink(Sink sink);
  // The line as written to stderr: "WARNING: " and "ERROR: " prefixes; info as is.
  static std::string format(LogLevel level, std::string_view message);
};

// Collects log lines while it lives (and keeps them off stderr).
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string message;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Line>& lines() const { return lines_; }
  // True when some line of that level contains `text`.
  bool contains(std::string_view text, LogLevel level) const;
  bool contains(std::string_view text) const;
  size_t count(LogLevel level) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<Line> lines_;
  Log::Sink previous_;
};

}  // namespace engine
