#pragma once
// Links this device to a player's account on the maker's website by device
// pairing: the website gives a short code, the player approves it on the
// website's page, and polling hands over a bearer token that the account
// link file keeps for later starts. Once configured the client binds the
// root-level cloud-save node (creating the package's plain one when none
// exists), so the cloud save follows the link.
//
// Secrets (the pair secret and the token) stay inside this object and the
// link file: they are stripped from every signal payload and never appear in
// a message.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_error.h"
#include "sdk/orvane_http_transport.h"

class OrvaneAccountClient : public engine::Node {
 public:
  static constexpr double DEFAULT_POLL_SECONDS = 2.0;
  // Failed polls back off, doubling up to this wait.
  static constexpr double MAX_POLL_SECONDS = 30.0;
  static constexpr double REQUEST_TIMEOUT_SECONDS = 12.0;
  static constexpr size_t MAX_RESPONSE_BYTES = 262144;
  static constexpr const char* SAVE_FILE = "orvane-account-link.json";

  // Transports for the package's website clients; tests install one that
  // trusts their own CA or misbehaves on purpose. Unset: the platform client.
  static std::function<std::unique_ptr<OrvaneHttpTransport>()> transport_factory;
  static std::unique_ptr<OrvaneHttpTransport> make_transport();

  explicit OrvaneAccountClient(std::string name = "OrvaneAccount");
  ~OrvaneAccountClient() override;

  std::string api_base_url;
  std::string game_key;
  std::string client_version;
  std::string device_id;
  std::string access_token;
  engine::Json account = engine::Json::object();
  std::string pair_code;
  std::string pair_secret;
  std::string approval_url;
  std::string expires_at;

  engine::Signal<std::string, engine::Json> link_state_changed;
  engine::Signal<engine::Json> account_linked;
  engine::Signal<std::string> request_failed;

  virtual void configure(const engine::Json& options);
  virtual bool is_linked() const { return !access_token.empty(); }
  virtual OrvaneError begin_pairing();
  virtual void unlink_local();
  std::vector<std::string> authorization_headers() const;
  engine::HttpHeaders authorization_header_pairs() const;
  // Opens the approval page in the system's browser, only when it is an
  // https address on the website's own host. False otherwise.
  bool open_approval_page() const;
  static bool is_own_https_url(const std::string& url, const std::string& base);

  // The browser variant answers these; natively there is no page session.
  virtual bool uses_browser_session() const { return false; }
  virtual void refresh_browser_session() {}

  bool polling() const { return polling_; }
  bool request_in_flight() const { return in_flight_; }
  // The link file's path (in the user's data folder).
  static std::string save_path();

  // Key rule shared with the cloud save: lower-case a-z, 0-9, "_" and "-".
  static std::string safe_game_key(const std::string& text);

  void process(double dt) override;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;
  // Whether this client reads and writes the account link file (the browser
  // variant keeps none in the browser build).
  virtual bool _keeps_link_file() const { return true; }
  int64_t _now_ms() const;
  static engine::Json _public_payload(const engine::Json& answer);

 private:
  void _load_link_file();
  bool _write_link_file();
  void _start_polling(bool resumed);
  void _stop_polling();
  void _poll();
  OrvaneError _send(const std::string& operation, const std::string& path, const engine::Json& body);
  void _on_answer(uint64_t serial, const std::string& operation, const std::string& sent_code,
                  const OrvaneHttpAnswer& answer);
  void _fail(const std::string& message, const engine::Json& payload);
  void _poll_failed();
  std::string _hide_secrets(std::string text) const;

  std::unique_ptr<OrvaneHttpTransport> transport_;
  bool in_flight_ = false;
  uint64_t serial_ = 0;  // rises with every request and every unlink
  bool polling_ = false;
  double poll_seconds_ = DEFAULT_POLL_SECONDS;
  int64_t next_poll_ms_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
