#pragma once
// The account client that the package creates. Outside the browser build it
// is exactly the pairing client it extends. In the browser build the player
// signs in on the website itself: this client asks the website, through the
// host page, whether the page's visitor is signed in (a same-origin request
// that carries the website's cookies), keeps no link file and holds no token.
#include <cstdint>
#include <string>

#include "sdk/orvane_account_client.h"

class OrvaneWebSessionTransport;

class OrvaneBrowserAccountClient : public OrvaneAccountClient {
 public:
  static constexpr const char* SESSION_PATH = "/api/games/account/session";
  static constexpr const char* SANDBOX_PREFIX = "/SandBox";
  static constexpr const char* MARKER_HEADER = "X-ORVANE-Engine-Web";
  static constexpr int64_t SESSION_TIMEOUT_MS = 15000;
  static constexpr const char* NOT_READY = "Your account connection is not ready. Please try again.";
  static constexpr const char* CHECK_FAILED = "Could not check your ORVANE sign-in. Please try again.";
  static constexpr const char* CHECK_TIMED_OUT = "Your account check timed out. Please try again.";

  explicit OrvaneBrowserAccountClient(std::string name = "OrvaneAccount");
  ~OrvaneBrowserAccountClient() override;

  bool browser_session_linked = false;

  void configure(const engine::Json& options) override;
  bool is_linked() const override;
  bool uses_browser_session() const override;
  OrvaneError begin_pairing() override;
  void refresh_browser_session() override;
  void unlink_local() override;

  bool session_check_in_flight() const { return session_request_id_ != 0; }
  // The page transport (browser build only; null elsewhere).
  OrvaneWebSessionTransport* page_transport() const { return web_; }
  // The session path for a website base: "/SandBox" in front on a sandbox site.
  static std::string session_path_for(const std::string& api_base_url);

  void process(double dt) override;

 protected:
  void _enter_tree() override;
  bool _keeps_link_file() const override;

 private:
  static bool _browser();
  void _on_page_answer(int64_t id, int status, const engine::Json& payload, const std::string& error);

  OrvaneWebSessionTransport* web_ = nullptr;
  int64_t session_request_id_ = 0;
  int64_t session_deadline_ms_ = 0;
};
