#pragma once
// The local stand-in for the website services: a loopback HTTP service with
// SQLite storage. It serves what the room servers call (registry heartbeat and
// drain, admission consume, session disconnected), checking every signed
// request against its raw body, and lets tests (and later the lobby) create
// allocations with their ticket and token. Routes are a table so that later
// services (pairing, sessions, cloud saves, rooms) add their own.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/data/Json.h"
#include "services/LocalHttpServer.h"
#include "services/ServiceDatabase.h"
#include "services/StaticFiles.h"

namespace tavrik::services {

class RoomRoutes;

struct LocalServicesOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  std::string database_path = ":memory:";
  // Key of the loopback administration calls (creating allocations over
  // HTTP); those calls are off when it is empty.
  std::string admin_key;
  const engine::Clock* clock = nullptr;  // wall clock for timestamps; system clock when null
  // HTTPS when both are given (PEM files: the certificate chain and its key).
  std::string tls_certificate_file;
  std::string tls_private_key_file;
  // The browser build's files, served on the same origin as the API (GET of
  // any path outside "/api/"); none when empty.
  std::string web_root;
  // How long a device pairing waits for its approval.
  int64_t pairing_seconds = 600;
};

// A ticket and token issued for one player's seat on one server.
struct AllocationSpec {
  std::string lobby_id;
  int64_t account_id = 0;
  std::string display_name;
  int64_t host_account_id = 0;
  int64_t max_players = 4;
  std::string server_id;
  std::string game_key;
  std::string protocol_version;
};

struct IssuedAllocation {
  std::string allocation_id;
  std::string allocation_token;
  std::string ticket;
};

class LocalWebsiteServices {
 public:
  static constexpr int64_t SIGNATURE_WINDOW_SECONDS = 300;
  static constexpr size_t MIN_SERVER_SECRET_CHARS = 48;

  using Route = std::function<HttpResponse(const HttpRequest&)>;

  LocalWebsiteServices();
  ~LocalWebsiteServices();
  LocalWebsiteServices(const LocalWebsiteServices&) = delete;
  LocalWebsiteServices& operator=(const LocalWebsiteServices&) = delete;

  // Opens the database and starts listening. False with last_error().
  bool start(const LocalServicesOptions& options);
  // Opens the database only (the command's one-shot administration).
  bool open_store(const LocalServicesOptions& options);
  void stop();
  int port() const { return http_.port(); }
  // "http://127.0.0.1:<port>", or "https://..." with TLS
  std::string base_url() const;
  const std::string& last_error() const { return last_error_; }

  // Serves what is ready, waiting at most timeout_ms. Returns requests answered.
  int poll(int timeout_ms);

  // Adds or replaces the handler of one method and path.
  void add_route(const std::string& method, const std::string& path, Route route);
  // Answers one request (what the HTTP listener calls).
  HttpResponse handle(const HttpRequest& request);

  // ---- administration (C++ callers: tests, the command, later the lobby)
  // Registers a room server and the secret it signs with (kept in memory only).
  bool register_server(const std::string& server_id, const std::string& secret);
  std::optional<IssuedAllocation> create_allocation(const AllocationSpec& spec);

  // Pairing decisions, as a person makes them on the approval page. False
  // when no pending, unexpired pairing has that code.
  bool approve_pairing(const std::string& pair_code, int64_t account_id, const std::string& display_name);
  bool reject_pairing(const std::string& pair_code);
  // Revokes every bearer token of an account; the number revoked, -1 on error.
  int64_t revoke_account_tokens(int64_t account_id);

  static constexpr size_t MAX_BUNDLE_BYTES = 524288;

  // Revokes every bearer token of an account; see above. Issues one directly
  // (tests and local play): the token, nullopt on error.
  std::optional<std::string> issue_account_token(int64_t account_id, const std::string& display_name,
                                                 const std::string& game_key);
  // The account and display name of a bearer token; nullopt when unknown or revoked.
  struct TokenAccount {
    int64_t account_id = 0;
    std::string display_name;
  };
  std::optional<TokenAccount> token_account(const std::string& token);

  // ---- the browser's website session (the sign-in page sets its cookie)
  static constexpr const char* SESSION_COOKIE = "orvane_session";
  // Signs an account in as the sign-in page does: the cookie's value, nullopt on error.
  std::optional<std::string> create_web_session(int64_t account_id, const std::string& display_name);
  // The account of the request's session cookie; nullopt when none or expired.
  std::optional<TokenAccount> session_account(const HttpRequest& request);
  // The account of a browser game request: the rooms marker header and a
  // session cookie, without a bearer token.
  std::optional<TokenAccount> browser_game_account(const HttpRequest& request);

  // The rooms and realtime allocation service (routes installed once the store opens).
  RoomRoutes* rooms() { return rooms_.get(); }
  int64_t unix_now() const { return now_unix(); }

  // ---- inspection
  // The stored cloud save of an account: revision and bundle (nullopt when none).
  std::optional<std::pair<int64_t, engine::Json>> stored_save(int64_t account_id, const std::string& game_key);
  struct ServerRecord {  // NOLINT(bugprone-exception-escape): only the JSON member's own noexcept destructor allocates
    std::string status;  // "" before the first heartbeat, then online / draining / offline
    int64_t heartbeats = 0;
    int64_t drain_reports = 0;
    int64_t last_heartbeat_unix = 0;
    engine::Json last_heartbeat;  // the last accepted heartbeat body
  };
  std::optional<ServerRecord> server_record(const std::string& server_id);
  bool allocation_consumed(const std::string& allocation_id);
  bool allocation_disconnected(const std::string& allocation_id);
  // Records every seat still open on the server (admitted, never reported
  // gone) as disconnected now: its process ended without telling. The number
  // of seats closed, or -1 when the store failed.
  int64_t close_open_seats(const std::string& server_id);
  int64_t rejected_signatures() const { return rejected_signatures_; }

  // ---- faults for tests: the next `count` heartbeats get this answer.
  void fail_heartbeats(int count, int status = 503,
                       std::string body = R"({"ok":false,"error":"registry unavailable"})");

 private:
  struct SignedCaller {
    std::string server_id;
  };
  // Checks the four signature headers against the raw body; the caller's
  // server id, or nullopt with *failure set to the answer to give.
  std::optional<SignedCaller> verify_signed(const HttpRequest& request, HttpResponse* failure);
  int64_t now_unix() const;

  HttpResponse on_heartbeat(const HttpRequest& request);
  HttpResponse on_drain(const HttpRequest& request);
  HttpResponse on_admission_consume(const HttpRequest& request);
  HttpResponse on_session_disconnected(const HttpRequest& request);
  HttpResponse on_admin_allocation(const HttpRequest& request);

  bool create_schema();

  // Account pairing and cloud saves (LocalAccountServices.cpp).
  void add_account_routes();
  bool create_account_schema();
  HttpResponse on_pair_start(const HttpRequest& request);
  HttpResponse on_pair_status(const HttpRequest& request);
  HttpResponse on_pair_page(const HttpRequest& request);
  HttpResponse on_pair_decide(const HttpRequest& request);
  HttpResponse on_save_download(const HttpRequest& request);
  HttpResponse on_save_upload(const HttpRequest& request);
  HttpResponse on_web_session(const HttpRequest& request);
  HttpResponse on_login_page(const HttpRequest& request);
  HttpResponse on_login(const HttpRequest& request);
  HttpResponse on_logout(const HttpRequest& request);
  bool same_origin_form(const HttpRequest& request) const;
  // The account of a bearer token, or nullopt with *failure set (401/403).
  std::optional<int64_t> bearer_account(const HttpRequest& request, const engine::Json& body, HttpResponse* failure);
  std::string iso_time(int64_t unix_seconds) const;
  int64_t pairing_seconds_ = 600;

  LocalHttpServer http_;
  ServiceDatabase db_;
  const engine::Clock* clock_ = nullptr;
  std::string admin_key_;
  std::string last_error_;
  std::map<std::string, std::string> server_secrets_;
  std::map<std::pair<std::string, std::string>, Route> routes_;
  int64_t rejected_signatures_ = 0;
  int heartbeat_faults_ = 0;
  HttpResponse heartbeat_fault_;
  std::unique_ptr<RoomRoutes> rooms_;
  StaticFiles static_files_;
};

// JSON answers in the website's shape.
HttpResponse json_answer(int status, const engine::Json& body);
HttpResponse error_answer(int status, std::string_view message);

}  // namespace tavrik::services
