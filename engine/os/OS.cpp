/*
 * Keeps the process-wide state behind feature tags, the clipboard, web addresses and quitting, and
 * reads and writes the real process environment. Clipboard and address calls go to the installed
 * backend, and only the clipboard has a substitute without one. Quitting is recorded in flags for
 * other code to read; nothing here ends the program.
 */
#include "engine/os/OS.h"

#include <cstdlib>

namespace engine {

namespace {

// The system ends a name at '=' and a C string at NUL, so either would make the call act on a
// different name.
bool valid_env_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c == '=' || c == '\0') return false;
  }
  return true;
}

// Only `s` is lowered, so the prefix must be given in lower case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

OS& OS::get() {
  static OS os;
  return os;
}

bool OS::has_feature(std::string_view tag) const {
  // An override comes before the build's own answer and can also turn a tag off.
  if (auto it = feature_overrides_.find(tag); it != feature_overrides_.end()) return it->second;
  if (tag == "dedicated_server") {
#ifdef TAVRIK_DEDICATED_SERVER
    return true;
#else
    return dedicated_server_;
#endif
  }
  if (tag == "web") {
#ifdef __EMSCRIPTEN__
    return true;
#else
    return false;
#endif
  }
  return false;
}

void OS::override_feature_for_tests(const std::string& tag, std::optional<bool> on) {
  if (on) feature_overrides_[tag] = *on;
  else feature_overrides_.erase(tag);
}

std::optional<std::string> OS::get_environment(const std::string& name) const {
  if (!valid_env_name(name)) return std::nullopt;
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool OS::set_environment(const std::string& name, const std::string& value) {
  if (!valid_env_name(name) || value.find('\0') != std::string::npos) return false;
  // The 1 replaces a value that is already set.
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool OS::unset_environment(const std::string& name) {
  if (!valid_env_name(name)) return false;
  return ::unsetenv(name.c_str()) == 0;
}

bool OS::set_clipboard(const std::string& text) {
  if (backend_) return backend_->set_clipboard(text);
  memory_clipboard_ = text;
  return true;
}

std::string OS::clipboard() const { return backend_ ? backend_->clipboard() : memory_clipboard_; }

bool OS::is_openable_url(std::string_view url) {
  size_t rest;
  if (starts_with_ci(url, "https://")) rest = 8;
  else if (starts_with_ci(url, "http://")) rest = 7;
  else return false;
  if (url.size() <= rest) return false;  // a host is needed
  for (char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return false;
  }
  return true;
}

bool OS::open_url(const std::string& url) {
  if (!is_openable_url(url)) {
    last_error_ = "Only http and https addresses can be opened.";
    return false;
  }
  if (!backend_) {
    last_error_ = "Opening a web address is not available here.";
    return false;
  }
  std::string error;
  if (!backend_->open_url(url, &error)) {
    last_error_ = error.empty() ? "The web address could not be opened." : error;
    return false;
  }
  last_error_.clear();
  return true;
}

void OS::request_window_close() {
  if (auto_accept_quit_) {
    request_quit();
    return;
  }
  // Set before the signal, so a handler that quits or dismisses the request has the last word.
  close_pending_ = true;
  close_requested.emit();
}

void OS::request_quit(int exit_code) {
  // The default of -1 keeps an exit code set earlier.
  if (exit_code >= 0) exit_code_ = exit_code;
  quit_requested_ = true;
  close_pending_ = false;
}

void OS::reset() {
  // The backend is not owned, so it is only forgotten, not deleted.
  backend_ = nullptr;
  memory_clipboard_.clear();
  last_error_.clear();
  dedicated_server_ = false;
  feature_overrides_.clear();
  auto_accept_quit_ = true;
  close_pending_ = false;
  quit_requested_ = false;
  exit_code_ = 0;
  close_requested.disconnect_all();
  focus_lost.disconnect_all();
  application_paused.disconnect_all();
}

}  // namespace engine
