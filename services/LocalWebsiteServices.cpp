/*
 * Answers the website calls that game servers make, and keeps servers, used nonces and seat
 * allocations in a database. start() opens the store, the static files, TLS and the socket; after
 * that poll() has to be called again and again, and handle() sends each request to its route by
 * method and path. The server routes first pass verify_signed() and then act for the server it
 * names. An allocation is created with a token and a ticket, consumed once by its server, and
 * marked disconnected by a report or when a heartbeat shows that another process has taken over.
 */
#include "services/LocalWebsiteServices.h"

#include <cmath>
#include <cstdio>

#include "engine/data/Text.h"
#include "engine/net/Crypto.h"
#include "services/RoomRoutes.h"

namespace tavrik::services {

using engine::Json;

namespace {

constexpr const char* HEARTBEAT_PATH = "/api/games/realtime/server/heartbeat";
constexpr const char* DRAIN_PATH = "/api/games/realtime/server/drain";
constexpr const char* CONSUME_PATH = "/api/games/realtime/server/admission/consume";
constexpr const char* DISCONNECTED_PATH = "/api/games/realtime/server/session/disconnected";
constexpr const char* ADMIN_ALLOCATION_PATH = "/api/local/admin/allocations";

// One text for an unknown allocation, a wrong credential and a used ticket, so the answer does not
// tell them apart.
constexpr const char* TICKET_REFUSED = "The admission ticket is not valid for this server.";

// Tokens and tickets are stored only as their SHA-256 digests.
std::string digest_hex(std::string_view text) { return engine::crypto::sha256_hex(text); }

// `bytes` counts random bytes, not characters: 12 give 16 characters and 24 give 32. The result is
// empty when no random bytes could be had, and the caller must then give up.
std::optional<std::string> random_token(size_t bytes) {
  auto raw = engine::crypto::random_bytes(bytes);
  if (!raw) return std::nullopt;
  return engine::crypto::base64url_encode(*raw);
}

// Padding with '=' is refused. Empty text passes, so the caller has to check the length itself.
bool is_base64url(std::string_view s) {
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Digits only, with no sign or blanks. Twelve digits at most keep the sum far below the int64_t
// limit, so it cannot overflow.
std::optional<int64_t> parse_unix_seconds(std::string_view s) {
  if (s.empty() || s.size() > 12) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Valid JSON of another kind, such as [1], is turned down like broken text, so callers have one
// case to handle and can look up keys at once.
std::optional<Json> parse_object(std::string_view body) {
  auto parsed = engine::parse_json(body, nullptr, 32);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

HttpResponse json_answer(int status, const Json& body) {
  HttpResponse r;
  r.status = status;
  r.body = engine::dump_json(body);
  return r;
}

// Errors share one shape, {"ok":false,"error":"..."}, which is also what the HTTP server sends
// when it has no handler.
HttpResponse error_answer(int status, std::string_view message) {
  Json body = Json::object();
  body["ok"] = false;
  body["error"] = std::string(message);
  return json_answer(status, body);
}

// The route functions hold `this`, so the object must stay where it is for as long as they can be
// called.
LocalWebsiteServices::LocalWebsiteServices() {
  add_route("POST", HEARTBEAT_PATH, [this](const HttpRequest& r) { return on_heartbeat(r); });
  add_route("POST", DRAIN_PATH, [this](const HttpRequest& r) { return on_drain(r); });
  add_route("POST", CONSUME_PATH, [this](const HttpRequest& r) { return on_admission_consume(r); });
  add_route("POST", DISCONNECTED_PATH, [this](const HttpRequest& r) { return on_session_disconnected(r); });
  add_route("POST", ADMIN_ALLOCATION_PATH, [this](const HttpRequest& r) { return on_admin_allocation(r); });
  add_account_routes();
}

LocalWebsiteServices::~LocalWebsiteServices() { stop(); }

// Makes the object usable without a socket; start() builds on it. A clock passed in is kept as a
// pointer and must outlive its use here.
bool LocalWebsiteServices::open_store(const LocalServicesOptions& options) {
  clock_ = options.clock ? options.clock : &engine::system_clock();
  admin_key_ = options.admin_key;
  // Zero or a negative value means the default of 600 seconds.
  pairing_seconds_ = options.pairing_seconds > 0 ? options.pairing_seconds : 600;
  // Stops at the first step that fails. The order matters, since tables can only be made in an
  // open database.
  if (!db_.open(options.database_path) || !create_schema() || !create_account_schema()) {
    last_error_ = "The services database could not open: " + db_.last_error();
    return false;
  }
  // Made once. Opening the store again keeps the same object and does not install its routes a
  // second time.
  if (!rooms_) {
    rooms_ = std::make_unique<RoomRoutes>(*this, clock_);
    rooms_->install();
  }
  return true;
}

// The socket opens last, when the store, files and certificate are ready. A failure part way
// leaves the earlier steps done, and stop() closes what they opened.
bool LocalWebsiteServices::start(const LocalServicesOptions& options) {
  if (!open_store(options)) return false;
  if (!options.web_root.empty() && !static_files_.set_root(options.web_root, &last_error_)) return false;
  // True when just one of the two is given. Both empty means plain HTTP.
  if (options.tls_certificate_file.empty() != options.tls_private_key_file.empty()) {
    last_error_ = "HTTPS needs both a certificate file and its private key file.";
    return false;
  }
  if (!options.tls_certificate_file.empty() &&
      !http_.use_tls(options.tls_certificate_file, options.tls_private_key_file)) {
    last_error_ = "The services could not set up HTTPS: " + http_.last_error();
    return false;
  }
  if (!http_.listen(options.host, options.port)) {
    last_error_ = "The services could not listen: " + http_.last_error();
    return false;
  }
  // Setting this after listen() loses no request, because connections are accepted and read only
  // inside poll().
  http_.set_handler([this](const HttpRequest& r) { return handle(r); });
  return true;
}

// The connections go first, so none is left that could lead to a query on the closed database.
void LocalWebsiteServices::stop() {
  http_.close();
  db_.close();
}

// Uses the port that was really bound, which matters when port 0 was asked for. Before start() and
// after stop() it reads 0.
std::string LocalWebsiteServices::base_url() const {
  return (http_.tls() ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(http_.port());
}

int LocalWebsiteServices::poll(int timeout_ms) { return http_.poll(timeout_ms); }

// Whole seconds, rounded down: 1700.9 gives 1700. Falls back to the system clock while no clock
// has been set by open_store().
int64_t LocalWebsiteServices::now_unix() const {
  const double w = (clock_ ? clock_ : &engine::system_clock())->wall_clock();
  return static_cast<int64_t>(std::floor(w));
}

// Existing tables keep their rows and also their columns, so a column added here does not reach a
// database made earlier. In allocations a NULL consumed_unix means the ticket is unused, and a
// NULL disconnected_unix means no end was recorded. The key over server_id and nonce is what
// verify_signed() relies on to spot a repeat.
bool LocalWebsiteServices::create_schema() {
  return db_.exec_script(R"SQL(
    CREATE TABLE IF NOT EXISTS servers (
      server_id TEXT PRIMARY KEY,
      status TEXT NOT NULL DEFAULT '',
      heartbeats INTEGER NOT NULL DEFAULT 0,
      drain_reports INTEGER NOT NULL DEFAULT 0,
      last_heartbeat_unix INTEGER NOT NULL DEFAULT 0,
      last_heartbeat TEXT NOT NULL DEFAULT '{}'
    );
    CREATE TABLE IF NOT EXISTS nonces (
      server_id TEXT NOT NULL,
      nonce TEXT NOT NULL,
      seen_unix INTEGER NOT NULL,
      PRIMARY KEY (server_id, nonce)
    );
    CREATE TABLE IF NOT EXISTS allocations (
      allocation_id TEXT PRIMARY KEY,
      token_digest TEXT NOT NULL,
      ticket_digest TEXT NOT NULL,
      server_id TEXT NOT NULL,
      lobby_id TEXT NOT NULL,
      account_id INTEGER NOT NULL,
      display_name TEXT NOT NULL,
      host_account_id INTEGER NOT NULL,
      max_players INTEGER NOT NULL,
      game_key TEXT NOT NULL,
      protocol_version TEXT NOT NULL,
      created_unix INTEGER NOT NULL,
      consumed_unix INTEGER,
      disconnected_unix INTEGER
    );
  )SQL");
}

// Adding the same method and path again replaces the earlier route.
void LocalWebsiteServices::add_route(const std::string& method, const std::string& path, Route route) {
  routes_[{method, path}] = std::move(route);
}

// Looks for a route first, then for the path under another method, and turns to static files last,
// so a file cannot hide a route.
HttpResponse LocalWebsiteServices::handle(const HttpRequest& request) {
  // A sandbox website serves the same browser API under "/SandBox".
  constexpr std::string_view SANDBOX = "/SandBox/api/games/";
  if (engine::text::starts_with(request.path, SANDBOX)) {
    // Works on a copy whose path is cut, so "/SandBox/api/games/x" runs the route for
    // "/api/games/x". Only `path` changes; `target` keeps the prefix.
    HttpRequest inner = request;
    inner.path = request.path.substr(std::string_view("/SandBox").size());
    auto route = routes_.find({inner.method, inner.path});
    if (route != routes_.end()) return route->second(inner);
    return error_answer(404, "Not found.");
  }
  auto it = routes_.find({request.method, request.path});
  if (it != routes_.end()) return it->second(request);
  // The exact pair was not found above, so a match on the path alone means the method was wrong:
  // 405 instead of 404.
  for (const auto& [key, route] : routes_) {
    if (key.second == request.path) return error_answer(405, "This method is not allowed here.");
  }
  // Paths under "/api/" are kept away from the files, so a mistyped API call gets the JSON 404.
  if (request.method == "GET" && static_files_.enabled() && !engine::text::starts_with(request.path, "/api/"))
    return static_files_.serve(request);
  return error_answer(404, "Not found.");
}

// The secret is kept in memory and only the id goes into the database, so a server has to be
// registered again after the services restart. Registering it again with another secret replaces
// the old one.
bool LocalWebsiteServices::register_server(const std::string& server_id, const std::string& secret) {
  if (server_id.empty() || engine::text::length(secret) < MIN_SERVER_SECRET_CHARS) return false;
  server_secrets_[server_id] = secret;
  // OR IGNORE keeps the row and counters of a server seen before. That changes 0 rows and still
  // counts as success, hence >= 0 and not == 1.
  return db_.execute("INSERT OR IGNORE INTO servers (server_id) VALUES (?)", {server_id}) >= 0;
}

// Proves which registered server sent the request. The cheap checks come first, then the
// signature, and the nonce is used up last. When the result is empty *failure holds the 401 to
// send back, so `failure` must point to a response.
std::optional<LocalWebsiteServices::SignedCaller> LocalWebsiteServices::verify_signed(const HttpRequest& request,
                                                                                      HttpResponse* failure) {
  auto refuse = [&](std::string_view why) {
    // Counts each refusal made here, also those for an unknown server, a bad timestamp or a
    // repeated nonce.
    ++rejected_signatures_;
    *failure = error_answer(401, why);
    return std::nullopt;
  };
  const std::string server_id = request.header("X-OV-Realtime-Server");
  const std::string timestamp = request.header("X-OV-Realtime-Timestamp");
  const std::string nonce = request.header("X-OV-Realtime-Nonce");
  const std::string signature = request.header("X-OV-Realtime-Signature");
  auto secret = server_secrets_.find(server_id);
  if (server_id.empty() || secret == server_secrets_.end()) return refuse("The server is not registered.");
  const auto ts = parse_unix_seconds(timestamp);
  const int64_t now = now_unix();
  // Both ends belong to the window: a stamp exactly SIGNATURE_WINDOW_SECONDS early or late still
  // passes.
  if (!ts || *ts < now - SIGNATURE_WINDOW_SECONDS || *ts > now + SIGNATURE_WINDOW_SECONDS)
    return refuse("The request timestamp is outside the accepted window.");
  // 32 characters are what 24 random bytes give in base64url.
  if (nonce.size() != 32 || !is_base64url(nonce)) return refuse("The request nonce is malformed.");
  // The signed text is the id, the timestamp and the nonce, each followed by a newline, and then
  // the body. The timestamp goes in as the text received, not as the parsed number, and the body
  // as raw bytes. Parsing and writing the JSON anew could change its spacing and break the match.
  std::string canonical = server_id + "\n" + timestamp + "\n" + nonce + "\n";
  canonical += request.body;
  const auto mac = engine::crypto::hmac_sha256(secret->second, canonical);
  const std::string expected = engine::crypto::base64url_encode(mac);
  // Compared in constant time, so the time taken does not show how much of a guess was right.
  if (!engine::crypto::constant_time_equal(expected, signature)) return refuse("The request signature is not valid.");
  // The nonce is remembered only once the signature holds, so strangers
  // cannot fill the table; old ones are forgotten after twice the window.
  db_.execute("DELETE FROM nonces WHERE seen_unix < ?", {now - 2 * SIGNATURE_WINDOW_SECONDS});
  // The insert is itself the test: the table's key lets a nonce in once, and a repeat changes 0
  // rows. A database error is refused in the same way. Twice the window is needed above because a
  // stamp may lie a full window ahead, and such a request stays acceptable until two windows after
  // it was first seen.
  if (db_.execute("INSERT OR IGNORE INTO nonces (server_id, nonce, seen_unix) VALUES (?, ?, ?)",
                  {server_id, nonce, now}) != 1)
    return refuse("The request nonce was already used.");
  return SignedCaller{server_id};
}

// Checks the report completely before it changes anything, then compares it with the heartbeat
// stored before and replaces that one.
HttpResponse LocalWebsiteServices::on_heartbeat(const HttpRequest& request) {
  HttpResponse failure;
  auto caller = verify_signed(request, &failure);
  if (!caller) return failure;
  // Comes after the signature check, so a refused request does not use up one of the planned
  // failures. The stored record stays untouched.
  if (heartbeat_faults_ > 0) {
    --heartbeat_faults_;
    return heartbeat_fault_;
  }
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The heartbeat is not a JSON object.");
  // The signature proves only who is calling. Without this check the stored heartbeat could carry
  // another server's id.
  if (engine::text_or(*body, "server_id", "") != caller->server_id)
    return error_answer(403, "The heartbeat names another server.");
  const std::string status = engine::text_or(*body, "status", "");
  if (status != "online" && status != "draining") return error_answer(400, "The heartbeat status is not known.");
  // An idle server may well have 0 sessions, but its capacity has to be at least 1.
  if (!engine::as_whole(body->value("capacity", Json()), 1, 1000) ||
      !engine::as_whole(body->value("current_sessions", Json()), 0, 1000))
    return error_answer(400, "The heartbeat counts are not valid.");
  const int64_t now = now_unix();
  // Another process under the same server id (restarted after a crash, say):
  // the seats of the one before are gone with it.
  const auto runtime = [](const Json& heartbeat) {
    // A heartbeat without metadata, or with metadata that is not an object, gives an empty id
    // instead of an error.
    const Json* m = engine::find_key(heartbeat, "metadata");
    return m && m->is_object() ? engine::text_or(*m, "runtime_instance_id", "") : std::string();
  };
  // Has to be read before the UPDATE below, which overwrites the heartbeat to compare with.
  if (auto before = server_record(caller->server_id)) {
    const std::string was = runtime(before->last_heartbeat);
    // An empty earlier id proves nothing, as with the first heartbeat. Going from "a" to "b"
    // closes the seats, from "" to "b" does not, and from "a" to no id at all does.
    if (!was.empty() && was != runtime(*body)) close_open_seats(caller->server_id);
  }
  // The whole heartbeat is kept as text, because on_admin_allocation() later takes the endpoint
  // and the region from it.
  db_.execute(
      "UPDATE servers SET status = ?, heartbeats = heartbeats + 1, last_heartbeat_unix = ?, last_heartbeat = ? "
      "WHERE server_id = ?",
      {status, now, engine::dump_json(*body), caller->server_id});
  Json answer = Json::object();
  answer["ok"] = true;
  answer["server_time"] = now;
  return json_answer(200, answer);
}

// Changes only the status and its own counter; the last heartbeat and its time stay. A later valid
// heartbeat sets the status again.
HttpResponse LocalWebsiteServices::on_drain(const HttpRequest& request) {
  HttpResponse failure;
  auto caller = verify_signed(request, &failure);
  if (!caller) return failure;
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The drain report is not a JSON object.");
  if (engine::text_or(*body, "server_id", "") != caller->server_id)
    return error_answer(403, "The drain report names another server.");
  // Without the field the report means that the server is draining, not that it is gone.
  const bool offline = engine::bool_or(*body, "offline", false);
  db_.execute("UPDATE servers SET status = ?, drain_reports = drain_reports + 1 WHERE server_id = ?",
              {std::string(offline ? "offline" : "draining"), caller->server_id});
  Json answer = Json::object();
  answer["ok"] = true;
  return json_answer(200, answer);
}

// Turns a ticket into the player's claims, once. The ticket, the allocation id and its token must
// all fit, and the allocation must belong to the calling server.
HttpResponse LocalWebsiteServices::on_admission_consume(const HttpRequest& request) {
  HttpResponse failure;
  auto caller = verify_signed(request, &failure);
  if (!caller) return failure;
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The admission request is not a JSON object.");
  const std::string ticket = engine::text_or(*body, "ticket", "");
  const std::string allocation_id = engine::text_or(*body, "allocation_id", "");
  const std::string token = engine::text_or(*body, "allocation_token", "");
  if (ticket.empty() || allocation_id.empty() || token.empty())
    return error_answer(400, "The admission credentials are incomplete.");
  auto rows = db_.query(
      "SELECT token_digest, ticket_digest, server_id, lobby_id, account_id, display_name, host_account_id, "
      "max_players, game_key, protocol_version, consumed_unix FROM allocations WHERE allocation_id = ?",
      {allocation_id});
  // An empty optional means that the query failed, which is no verdict on the ticket, so it gets a
  // 500. No row at all is a refusal.
  if (!rows) return error_answer(500, "The admission store is unavailable.");
  if (rows->empty()) return error_answer(403, TICKET_REFUSED);
  // Columns are read by position, 0 for token_digest up to 10 for consumed_unix, so a change to
  // the SELECT list must be carried through here. The reference points into `rows`, which has to
  // stay alive.
  const SqlRow& row = rows->front();
  // Every check runs before the verdict so the answer says nothing about
  // which credential was wrong.
  bool good = engine::crypto::constant_time_equal(ServiceDatabase::text(row[0]), digest_hex(token));
  // `good` stands last on purpose: put first, a false value would skip the comparison on this
  // line.
  good = engine::crypto::constant_time_equal(ServiceDatabase::text(row[1]), digest_hex(ticket)) && good;
  good = ServiceDatabase::text(row[2]) == caller->server_id && good;
  // monostate stands for SQL NULL, an allocation not yet consumed. This gives an early refusal,
  // but the UPDATE below is what decides between two uses.
  good = std::holds_alternative<std::monostate>(row[10]) && good;
  if (!good) return error_answer(403, TICKET_REFUSED);
  // Single use: only the request that flips consumed_unix wins.
  if (db_.execute("UPDATE allocations SET consumed_unix = ? WHERE allocation_id = ? AND consumed_unix IS NULL",
                  {now_unix(), allocation_id}) != 1)
    return error_answer(403, TICKET_REFUSED);
  // The claims come from the stored row and not from the caller's body. Only allocation_id is
  // taken from the request, and it has already matched that row.
  Json claims = Json::object();
  claims["ok"] = true;
  claims["lobby_id"] = ServiceDatabase::text(row[3]);
  claims["account_id"] = ServiceDatabase::integer(row[4]);
  claims["display_name"] = ServiceDatabase::text(row[5]);
  claims["game_key"] = ServiceDatabase::text(row[8]);
  claims["protocol_version"] = ServiceDatabase::text(row[9]);
  claims["allocation_id"] = allocation_id;
  Json context = Json::object();
  context["host_account_id"] = ServiceDatabase::integer(row[6]);
  context["max_players"] = ServiceDatabase::integer(row[7]);
  claims["context"] = context;
  return json_answer(200, claims);
}

// Records that a seat has ended. The stored times serve as the seat's state, and the row itself is
// kept.
HttpResponse LocalWebsiteServices::on_session_disconnected(const HttpRequest& request) {
  HttpResponse failure;
  auto caller = verify_signed(request, &failure);
  if (!caller) return failure;
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The disconnect report is not a JSON object.");
  const std::string allocation_id = engine::text_or(*body, "allocation_id", "");
  if (allocation_id.empty()) return error_answer(400, "The disconnect report names no allocation.");
  auto rows = db_.query("SELECT server_id FROM allocations WHERE allocation_id = ?", {allocation_id});
  if (!rows) return error_answer(500, "The admission store is unavailable.");
  // An unknown allocation and one of another server get the same 404, so the caller does not learn
  // that the other exists.
  if (rows->empty() || ServiceDatabase::text(rows->front()[0]) != caller->server_id)
    return error_answer(404, "The allocation is not known on this server.");
  // COALESCE keeps the first time, so a report sent twice succeeds and changes nothing the second
  // time.
  db_.execute("UPDATE allocations SET disconnected_unix = COALESCE(disconnected_unix, ?) WHERE allocation_id = ?",
              {now_unix(), allocation_id});
  Json answer = Json::object();
  answer["ok"] = true;
  return json_answer(200, answer);
}

// The returned value is the only place with the token and the ticket in plain text. The database
// gets their digests, so lost ones cannot be looked up again and a new allocation is needed.
std::optional<IssuedAllocation> LocalWebsiteServices::create_allocation(const AllocationSpec& spec) {
  // Ids start at 1. The 0 that on_admin_allocation() uses for a missing id is turned down here.
  if (spec.lobby_id.empty() || engine::text::length(spec.lobby_id) > 96 || spec.account_id <= 0 ||
      spec.host_account_id <= 0 || spec.server_id.empty())
    return std::nullopt;
  auto id = random_token(12);
  auto token = random_token(24);
  auto ticket = random_token(24);
  if (!id || !token || !ticket) return std::nullopt;
  // The id is "alloc_" and 16 random characters, 22 in all. Unlike the other two it is stored as
  // it is, since rows are looked up by it.
  IssuedAllocation issued{"alloc_" + *id, *token, *ticket};
  // Anything but one inserted row, a clash of ids included, returns nothing, so no credentials go
  // out that the store does not know.
  if (db_.execute("INSERT INTO allocations (allocation_id, token_digest, ticket_digest, server_id, lobby_id, "
                  "account_id, display_name, host_account_id, max_players, game_key, protocol_version, created_unix) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  {issued.allocation_id, digest_hex(issued.allocation_token), digest_hex(issued.ticket), spec.server_id,
                   spec.lobby_id, spec.account_id, spec.display_name, spec.host_account_id, spec.max_players,
                   spec.game_key, spec.protocol_version, now_unix()}) != 1)
    return std::nullopt;
  return issued;
}

HttpResponse LocalWebsiteServices::on_admin_allocation(const HttpRequest& request) {
  // Without a configured key the route is off and looks like an unknown path. This must come
  // before the comparison, because a missing header also reads as an empty string.
  if (admin_key_.empty()) return error_answer(404, "Not found.");
  if (!engine::crypto::constant_time_equal(admin_key_, request.header("X-Local-Admin-Key")))
    return error_answer(401, "The administration key is not valid.");
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The allocation request is not a JSON object.");
  AllocationSpec spec;
  spec.lobby_id = engine::text_or(*body, "lobby_id", "");
  spec.account_id = engine::whole_or(*body, "account_id", 0, 1, INT64_MAX);
  spec.display_name = engine::text_or(*body, "display_name", "");
  spec.host_account_id = engine::whole_or(*body, "host_account_id", 0, 1, INT64_MAX);
  // A request that names no number of players gets 4.
  spec.max_players = engine::whole_or(*body, "max_players", 4, 1, 64);
  spec.server_id = engine::text_or(*body, "server_id", "");
  spec.game_key = engine::text_or(*body, "game_key", "");
  spec.protocol_version = engine::text_or(*body, "protocol_version", "");
  auto issued = create_allocation(spec);
  // Covers bad fields as well as a failed insert, since create_allocation() does not tell them
  // apart.
  if (!issued) return error_answer(400, "The allocation could not be created.");
  Json answer = Json::object();
  answer["ok"] = true;
  answer["allocation_id"] = issued->allocation_id;
  answer["allocation_token"] = issued->allocation_token;
  answer["lobby_id"] = spec.lobby_id;
  Json server = Json::object();
  server["protocol_version"] = spec.protocol_version;
  // The allocation is made even when the server has no record; the answer then has no endpoint or
  // region. A server registered but not yet heard from gives empty texts, as its stored heartbeat
  // is '{}'.
  if (auto rec = server_record(spec.server_id)) {
    server["endpoint"] = engine::text_or(rec->last_heartbeat, "endpoint", "");
    server["region_id"] = engine::text_or(rec->last_heartbeat, "region_id", "");
  }
  answer["server"] = server;
  Json ticket = Json::object();
  ticket["ticket"] = issued->ticket;
  answer["ticket"] = ticket;
  return json_answer(200, answer);
}

// Empty for an unknown server and also when the query fails, so a caller cannot tell the two
// apart.
std::optional<LocalWebsiteServices::ServerRecord> LocalWebsiteServices::server_record(const std::string& server_id) {
  auto rows = db_.query(
      "SELECT status, heartbeats, drain_reports, last_heartbeat_unix, last_heartbeat FROM servers WHERE server_id = ?",
      {server_id});
  if (!rows || rows->empty()) return std::nullopt;
  const SqlRow& r = rows->front();
  ServerRecord rec;
  rec.status = ServiceDatabase::text(r[0]);
  rec.heartbeats = ServiceDatabase::integer(r[1]);
  rec.drain_reports = ServiceDatabase::integer(r[2]);
  rec.last_heartbeat_unix = ServiceDatabase::integer(r[3]);
  // Stored text that does not parse as an object becomes an empty one, so callers can look up keys
  // without a check.
  rec.last_heartbeat = parse_object(ServiceDatabase::text(r[4])).value_or(Json::object());
  return rec;
}

// False also covers an unknown id and a failed query, so it does not prove that the ticket can
// still be used.
bool LocalWebsiteServices::allocation_consumed(const std::string& allocation_id) {
  auto rows = db_.query("SELECT consumed_unix IS NOT NULL FROM allocations WHERE allocation_id = ?", {allocation_id});
  return rows && !rows->empty() && ServiceDatabase::integer(rows->front()[0]) == 1;
}

// Reads like allocation_consumed(): true only when the row exists and has an end time.
bool LocalWebsiteServices::allocation_disconnected(const std::string& allocation_id) {
  auto rows =
      db_.query("SELECT disconnected_unix IS NOT NULL FROM allocations WHERE allocation_id = ?", {allocation_id});
  return rows && !rows->empty() && ServiceDatabase::integer(rows->front()[0]) == 1;
}

// Ends the seats that were taken and have no end time yet. Tickets not yet consumed are left alone
// and still work with the server's new process, and seats already ended keep their time.
int64_t LocalWebsiteServices::close_open_seats(const std::string& server_id) {
  return db_.execute(
      "UPDATE allocations SET disconnected_unix = ? WHERE server_id = ? AND consumed_unix IS NOT NULL AND "
      "disconnected_unix IS NULL",
      {now_unix(), server_id});
}

// The next `count` heartbeats that pass the signature check get this answer instead of being
// stored. With 2, the third is handled normally again; 0 turns it off at once.
void LocalWebsiteServices::fail_heartbeats(int count, int status, std::string body) {
  heartbeat_faults_ = count;
  heartbeat_fault_ = HttpResponse{status, "application/json", std::move(body), {}};
}

}  // namespace tavrik::services
