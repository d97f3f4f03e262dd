#pragma once
// The client of the website's rooms API: lists this game's public lobbies,
// creates or joins one, keeps it alive with heartbeats, asks for a
// room-server allocation and hands it to the room session once it is usable.
// When the player gives up or something fails, what is held (the allocation,
// then the lobby) is released and left in the background, with a few retries,
// and lobbies whose answers came too late are swept up. One website request
// is in flight at a time; an answer that belongs to an earlier request (one
// that timed out or was given up) is recognised by its generation and used
// only for that sweeping.
//
// The lobbies that this device holds are noted in a small file in the user's
// data folder, so that after a crash or a forced quit the next start leaves
// exactly those, never another device's lobbies of the same account.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "engine/net/HttpClient.h"

class OrvaneAccountClient;
class OrvaneWebSessionTransport;

class OrvaneLobbySession : public engine::Node {
 public:
  static constexpr double HTTP_TIMEOUT_SECONDS = 15.0;
  static constexpr size_t MAX_ANSWER_BYTES = 524288;
  static constexpr double REQUEST_LIMIT_SECONDS = 20.0;
  static constexpr double HEARTBEAT_SECONDS = 30.0;
  static constexpr int MAX_CLEANUP_RETRIES = 2;
  static constexpr size_t MAX_STATUS_CHARS = 300;
  static constexpr const char* CLAIMS_FILE = "orvane-room-claims.json";

  static constexpr const char* BUSY = "Leave the current room or finish the current request first.";
  static constexpr const char* UNREACHABLE = "The room could not be reached. Please try again.";
  static constexpr const char* TOO_LONG = "The website took too long. This request was cancelled; please try again.";
  static constexpr const char* NOT_STARTED = "The room request could not start. Please try again.";
  static constexpr const char* LISTED = "Choose a public room, create one, or enter a friend's code.";
  static constexpr const char* CONNECTING = "Connecting to your room…";
  static constexpr const char* INCOMPLETE = "The website returned an incomplete room. Please try again.";
  static constexpr const char* OTHER_PROTOCOL =
      "This room uses a different multiplayer protocol. Choose a compatible room or game build.";
  static constexpr const char* NO_TICKET =
      "The room did not provide a connection ticket. Please leave and rejoin the room.";
  static constexpr const char* LINK_NOT_STARTED = "Account linking could not start. Please try again.";
  static constexpr const char* LINKED = "Account linked. Create or join a room.";
  static constexpr const char* CODE_COPIED = "Link code copied. Approve it on ORVANE, then return here.";
  static constexpr const char* SIGN_IN_ON_WEBSITE = "Sign in on the website, then return to the game and open Rooms.";
  static constexpr const char* WEB_SESSION_UNAVAILABLE =
      "Your website session is unavailable. Sign in and reload the game.";
  static constexpr const char* WEB_HEADER_NAME = "X-ORVANE-Game-Web";
  static constexpr int64_t LATE_REQUEST_MS = 600000;

  explicit OrvaneLobbySession(std::string name = "OrvaneLobbySession");
  ~OrvaneLobbySession() override;

  // The website base (the build's by default; tests use the local services)
  // and an extra trust anchor for it.
  std::string website_base_url;
  std::string ca_file;
  std::string client_version = "0.1.0";
  // A sandbox website: browser request paths go under "/SandBox".
  bool sandbox = false;

  std::string game_key;
  std::string protocol;
  int64_t max_players = 4;
  engine::Json current_lobby = engine::Json::object();
  engine::Json allocation = engine::Json::object();
  OrvaneAccountClient* account = nullptr;
  // The page transport of the browser build (null elsewhere).
  OrvaneWebSessionTransport* web = nullptr;

  engine::Signal<std::string> status_changed;
  engine::Signal<engine::Json> admission_ready;
  engine::Signal<engine::Json> lobbies_received;
  engine::Signal<engine::Json> lobby_changed;
  engine::Signal<> activity_changed;

  void configure(const std::string& game_key, const std::string& protocol, int64_t capacity = 4);
  virtual bool active() const;
  void list_lobbies();
  void join_online() { list_lobbies(); }
  virtual void create_lobby(const std::string& visibility = "public");
  virtual void join_lobby(const std::string& room_code);
  virtual void link_account();
  void open_approval();
  void copy_pair_code();
  virtual void cancel();
  // Puts a failure on the status line: listeners see is_failure_report()
  // true during its emission. The room session reports its failures here too.
  void report_failure(const std::string& text);
  bool is_failure_report() const { return _failure_report; }
  bool request_in_flight() const { return !_operation.empty(); }
  const std::string& operation() const { return _operation; }
  size_t late_web_requests() const { return _late_web_requests.size(); }
  size_t cleanup_pending() const { return _cleanup_queue.size() + (_cleanup_task.empty() ? 0 : 1); }

  void process(double dt) override;

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

  virtual std::string _blank_code_sentence() const { return "Enter the room code from your friend."; }
  virtual void _add_mode(engine::Json& body) const { (void)body; }
  bool _package_active() const;

  // Account handlers, which the game's class extends.
  virtual void _linked(const engine::Json& account_summary);
  virtual void _link_state(const std::string& state);
  virtual void _account_failed(const std::string& message);

  void _user_action(const std::string& action, const engine::Json& body);
  void _send(const std::string& action, const engine::Json& body);
  void _complete(int status, const engine::Json& answer, const std::string& error_text);
  void _sweep_late(const std::string& action, const engine::Json& answer);
  void _on_web_answer(int64_t id, int status, const engine::Json& answer, const std::string& error);
  static bool _browser();
  void _queue(const std::string& action, const engine::Json& body);
  void _resume_cleanup();
  void _emit(const std::string& text);
  void _emit_failure(const std::string& text);
  // Sends one request over the platform's HTTP client; a harness that answers
  // by itself replaces it (the callback runs later, on this thread).
  virtual std::shared_ptr<engine::HttpCall> _http_send(engine::HttpRequest r, engine::HttpClient::Callback done);
  void _write_claims();
  void _recover_claims();

  std::unique_ptr<engine::HttpClient> request;  // NOLINT(readability-identifier-naming): the design names it
  int64_t _web_id = 0;
  // browser request id -> {action, started (monotonic ms)} of requests that timed out
  engine::Json _late_web_requests = engine::Json::object();
  std::shared_ptr<engine::HttpCall> _call;
  std::string _operation;
  engine::Json _operation_body = engine::Json::object();
  uint64_t _generation = 0;  // rises with every request sent
  engine::Json _cleanup_queue = engine::Json::array();
  engine::Json _cleanup_task = engine::Json::object();
  bool _wanted = false;
  bool _cancelled = false;
  engine::Json _deferred = engine::Json::object();
  double _heartbeat_clock = 0.0;
  double _request_clock = 0.0;
  bool _timeout_reported = false;
  bool _failure_report = false;
  std::vector<engine::Connection> links_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
