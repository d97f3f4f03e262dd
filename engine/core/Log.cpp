/*
 * Sends each log line either to an installed sink or, when there is none, to stderr with its level
 * prefix. The convenience calls all go through one write function, so swapping the sink redirects
 * everything at once. A capture swaps in its own sink for its lifetime and puts the earlier one
 * back, so nested captures must end in reverse order.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "engine/core/Task.h"

namespace engine {
namespace {

Log::Sink& sink() {
  // Never deleted, so code running in static destructors can still log.
  static Log::Sink* s = new Log::Sink();
  return *s;
}

}  // namespace

std::string Log::format(LogLevel level, std::string_view message) {
  std::string line;
  switch (level) {
    case LogLevel::Info:
      break;
    case LogLevel::Warning:
      line = "WARNING: ";
      break;
    case LogLevel::Error:
      line = "ERROR: ";
      break;
  }
  line.append(message);
  return line;
}

void Log::write(LogLevel level, std::string_view message) {
  if (sink()) {
    // The sink gets the bare message and its level; prefix and newline are added only for stderr.
    sink()(level, message);
    return;
  }
  std::string line = format(level, message);
  line.push_back('\n');
  // Text and newline go out in a single call, then are flushed so the line survives a crash soon
  // after.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void Log::info(std::string_view message) { write(LogLevel::Info, message); }
void Log::warn(std::string_view message) { write(LogLevel::Warning, message); }
void Log::error(std::string_view message) { write(LogLevel::Error, message); }

Log::Sink Log::set_sink(Sink s) {
  Sink previous = std::move(sink());
  sink() = std::move(s);
  return previous;
}

LogCapture::LogCapture() {
  // The sink holds `this`, so the capture must stay at one address. The text is copied because the
  // view may not outlast the call.
  previous_ = Log::set_sink([this](LogLevel level, std::string_view message) {
    lines_.push_back({level, std::string(message)});
  });
}

LogCapture::~LogCapture() { Log::set_sink(std::move(previous_)); }

bool LogCapture::contains(std::string_view text, LogLevel level) const {
  for (const auto& l : lines_)
    if (l.level == level && l.message.find(text) != std::string::npos) return true;
  return false;
}

bool LogCapture::contains(std::string_view text) const {
  for (const auto& l : lines_)
    if (l.message.find(text) != std::string::npos) return true;
  return false;
}

size_t LogCapture::count(LogLevel level) const {
  size_t n = 0;
  for (const auto& l : lines_) n += l.level == level ? 1 : 0;
  return n;
}

namespace detail {
// An exception_ptr can be inspected only by rethrowing it. The pointer must not be null; anything
// not derived from std::exception gets the generic line.
void log_task_failure(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    Log::error(std::string("task failed: ") + e.what());
  } catch (...) {
    Log::error("task failed with an unknown exception");
  }
}
}  // namespace detail

}  // namespace engine
