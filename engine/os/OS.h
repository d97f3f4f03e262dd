#pragma once
// Operating-system services: feature tags, environment variables, the
// clipboard, opening a URL, the window-close request and the exit code.
//
// The clipboard and URL opening go through an OsBackend that the desktop
// back end installs (SDL); without one the clipboard lives in memory and URLs
// cannot be opened.
//
// Window close: the platform calls request_window_close(). With automatic
// quitting on (the default) that quits at once; with it off, the request is
// held (close_request_pending()) and close_requested is emitted, and the game
// decides: request_quit() to end the program, or dismiss_close_request().
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Signal.h"

namespace engine {

class OsBackend {
 public:
  virtual ~OsBackend() = default;
  virtual bool set_clipboard(const std::string& text) = 0;
  virtual std::string clipboard() = 0;
  // Opens an already checked http(s) URL in the user's browser, without a shell.
  virtual bool open_url(const std::string& url, std::string* error) = 0;
};

class OS {
 public:
  // The process-wide instance.
  static OS& get();

  // ---- feature tags
  // "dedicated_server": the build was compiled with TAVRIK_DEDICATED_SERVER,
  // or the server's entry point declared itself with set_dedicated_server(true).
  // "web": the browser build (Emscripten). "android" is false in every build
  // made here; unknown tags are false.
  bool has_feature(std::string_view tag) const;
  void set_dedicated_server(bool on) { dedicated_server_ = on; }
  // Tests only: answers has_feature(tag) with `on` until cleared (nullopt)
  // or reset(), so a native test can run a build-specific branch.
  void override_feature_for_tests(const std::string& tag, std::optional<bool> on);

  // ---- environment
  std::optional<std::string> get_environment(const std::string& name) const;
  bool has_environment(const std::string& name) const { return get_environment(name).has_value(); }
  // False for a name that is empty or holds '=' or a NUL byte.
  bool set_environment(const std::string& name, const std::string& value);
  bool unset_environment(const std::string& name);

  // ---- clipboard and URLs
  void set_backend(OsBackend* backend) { backend_ = backend; }
  OsBackend* backend() const { return backend_; }
  bool set_clipboard(const std::string& text);
  std::string clipboard() const;
  // Only http:// and https:// URLs without white space or control characters
  // are opened; false with a sentence in last_error() otherwise.
  bool open_url(const std::string& url);
  static bool is_openable_url(std::string_view url);
  const std::string& last_error() const { return last_error_; }

  // ---- window close
  void set_auto_accept_quit(bool on) { auto_accept_quit_ = on; }
  bool auto_accept_quit() const { return auto_accept_quit_; }
  void request_window_close();
  bool close_request_pending() const { return close_pending_; }
  void dismiss_close_request() { close_pending_ = false; }
  Signal<> close_requested;

  // ---- application notifications from the platform back end
  // The window lost the keyboard focus; the system sent the program to the
  // background (or is about to).
  Signal<> focus_lost;
  Signal<> application_paused;

  // ---- quitting and exit code
  // Ends the program after the current frame; a code >= 0 also sets the exit code.
  void request_quit(int exit_code = -1);
  bool quit_requested() const { return quit_requested_; }
  void set_exit_code(int code) { exit_code_ = code; }
  int exit_code() const { return exit_code_; }

  // Back to the start state (tests).
  void reset();

 private:
  OsBackend* backend_ = nullptr;
  std::string memory_clipboard_;
  std::string last_error_;
  bool dedicated_server_ = false;
  std::map<std::string, bool, std::less<>> feature_overrides_;
  bool auto_accept_quit_ = true;
  bool close_pending_ = false;
  bool quit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace engine
