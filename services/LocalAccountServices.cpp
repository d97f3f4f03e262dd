// The website's account pairing and cloud-save services of the local
// stand-in. Pair secrets and bearer tokens are stored only as SHA-256
// digests; a token is made at the one status poll that hands it over.
#include <cmath>
#include <ctime>

#include "engine/data/Text.h"
#include "engine/net/Crypto.h"
#include "services/LocalWebsiteServices.h"

namespace tavrik::services {

using engine::Json;

namespace {

// Registers and answers the HTTP routes by which a game device or browser page is tied to an
// account and then reads or writes that account's cloud save. A device starts a pairing, a person
// approves it on the pair page, and the device's next status poll turns the approval into a bearer
// token. A browser instead signs in through the login form and carries a session cookie. Both ways
// meet in bearer_account, which the two save handlers call before they touch a save. The handlers
// share state through the database tables alone, so guarded UPDATE and INSERT statements, judged
// by their changed-row count, decide who wins when requests overlap.
constexpr const char* PAIR_START_PATH = "/api/games/account/pair/start";
constexpr const char* PAIR_STATUS_PATH = "/api/games/account/pair/status";
constexpr const char* PAIR_PAGE_PATH = "/account/pair";
constexpr const char* PAIR_DECIDE_PATH = "/account/pair/decide";
constexpr const char* SAVE_DOWNLOAD_PATH = "/api/games/save/download";
constexpr const char* SAVE_UPLOAD_PATH = "/api/games/save/upload";
constexpr const char* SESSION_PATH = "/api/games/account/session";
constexpr const char* LOGIN_PATH = "/login";
constexpr const char* LOGOUT_PATH = "/logout";
// A request with this header and no Authorization header may use the session cookie for cloud
// saves; on_web_session refuses calls that lack it.
constexpr const char* ENGINE_MARKER = "X-ORVANE-Engine-Web";
constexpr const char* GAME_MARKER = "X-ORVANE-Game-Web";
// 7 * 24 * 3600 = 604800 seconds. The same number sets the expiry of the stored session row and
// the cookie's Max-Age, so browser and server drop the session at about the same time.
constexpr int64_t WEB_SESSION_SECONDS = int64_t{7} * 24 * 3600;
constexpr const char* BUNDLE_FORMAT = "orvane-file-bundle-v1";
constexpr size_t MAX_KEY_CHARS = 256;

// Pair codes avoid letters and digits that read alike.
constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Stored digests and lookup digests both come from here. A change to the hash or its text form
// would orphan the pair secrets, tokens and sessions already in the database.
std::string digest_hex(std::string_view text) { return engine::crypto::sha256_hex(text); }

// Returns base64url text, so the result is longer than the byte count: 24 bytes give 32
// characters. Its alphabet has no semicolon, space or comma, which lets create_web_session's token
// sit in a cookie unescaped. Empty when no random bytes could be had; callers must then stop
// rather than go on without a secret.
std::optional<std::string> random_token(size_t bytes) {
  auto raw = engine::crypto::random_bytes(bytes);
  if (!raw) return std::nullopt;
  return engine::crypto::base64url_encode(*raw);
}

// Makes codes shaped like ABCD-EFGH: eight random characters with a dash before the fifth. The
// dash is part of the stored key, so a lookup needs it too.
std::optional<std::string> random_pair_code() {
  auto raw = engine::crypto::random_bytes(8);
  if (!raw) return std::nullopt;
  std::string code;
  for (size_t i = 0; i < raw->size(); ++i) {
    if (i == 4) code.push_back('-');
    // The alphabet has 32 characters and 256 is a multiple of 32, so the remainder favours no
    // character; byte 0 gives A and byte 255 gives 9 (255 % 32 = 31). An alphabet whose length
    // does not divide 256 would skew the codes. The cast matters because a plain char may be
    // negative.
    code.push_back(CODE_ALPHABET[static_cast<unsigned char>((*raw)[i]) % CODE_ALPHABET.size()]);
  }
  return code;
}

// Malformed JSON and valid JSON that is not an object, such as a list or a number, both come back
// empty, so handlers can read keys from the result without a further type check.
std::optional<Json> parse_object(std::string_view body) {
  auto parsed = engine::parse_json(body, nullptr, 64);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// Game keys as the clients send them: a-z, 0-9, "_" and "-", 1 to 80 characters.
bool valid_game_key(const std::string& key) {
  if (key.empty() || key.size() > 80) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Accepts 8 to 96 letters, digits, dashes and underscores. Unlike game keys, device ids may hold
// capitals.
bool valid_device_id(const std::string& id) {
  if (id.size() < 8 || id.size() > 96) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Escapes both kinds of quote as well as the angle brackets, because on_pair_page puts the result
// inside a double-quoted attribute as well as in plain text. Going character by character means an
// ampersand added by one replacement is not escaped again.
std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; form_field tests for the -1 before it
// does arithmetic with the result.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One field of an application/x-www-form-urlencoded body.
std::string form_field(std::string_view body, std::string_view name) {
  size_t pos = 0;
  // For the last part, end is body.size(), so pos becomes one more than the size and the loop
  // ends. An empty body gets one pass, which finds no "=" and so matches nothing.
  while (pos <= body.size()) {
    size_t end = body.find('&', pos);
    if (end == std::string_view::npos) end = body.size();
    std::string_view part = body.substr(pos, end - pos);
    const size_t eq = part.find('=');
    if (part.substr(0, eq) == name && eq != std::string_view::npos) {
      std::string out;
      std::string_view v = part.substr(eq + 1);
      for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '+') out.push_back(' ');
        else if (v[i] == '%' && i + 2 < v.size() && hex_value(v[i + 1]) >= 0 && hex_value(v[i + 2]) >= 0) {
          // For "%41" this is 4 * 16 + 1 = 65, the letter A, and the index then skips the two
          // digits. A percent sign without two hex digits after it falls to the last branch and
          // stays as written, so "100%" comes through unchanged.
          out.push_back(static_cast<char>(hex_value(v[i + 1]) * 16 + hex_value(v[i + 2])));
          i += 2;
        } else out.push_back(v[i]);
      }
      return out;
    }
    pos = end + 1;
  }
  return {};
}

// The title is escaped here, but inner goes into the page as it stands, since it carries markup.
// Callers must run html_escape over request or database text they put into inner.
HttpResponse html_answer(int status, const std::string& title, const std::string& inner) {
  HttpResponse r;
  r.status = status;
  r.content_type = "text/html; charset=utf-8";
  // The policy blocks scripts and outside resources and lets forms post to this site alone. Inline
  // styles have to stay allowed because the body tag below uses a style attribute.
  r.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  // Keeps the page out of frames, so another page cannot lay its own content over the approve or
  // sign-in buttons.
  r.headers.emplace_back("X-Frame-Options", "DENY");
  r.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
           "</title></head><body style=\"font-family:sans-serif;max-width:36em;margin:3em auto\"><h1>" +
           html_escape(title) + "</h1>" + inner + "</body></html>";
  return r;
}

// A bundle the store accepts: the file-bundle format for this game, file
// texts as strings of at most MAX_BUNDLE_BYTES each and in all, plain keys.
std::optional<std::string> bundle_problem(const Json& save, const std::string& game_key) {
  if (!save.is_object()) return "The save is not a file bundle.";
  if (engine::text_or(save, "format", "") != BUNDLE_FORMAT) return "The save is not a file bundle.";
  // A missing version, a non-number or a number outside the range yields no value, and an empty
  // optional is unequal to 1, so those cases are refused by the same comparison.
  if (engine::as_whole(save.value("schema_version", Json()), 1, 1) != 1) return "The save's schema is not supported.";
  if (engine::text_or(save, "game_key", "") != game_key) return "The save belongs to another game.";
  const Json* files = engine::find_key(save, "files");
  if (!files || !files->is_object()) return "The save holds no file list.";
  for (const auto& [key, text] : files->items()) {
    // The test refuses two dots anywhere in the key, so "a..b" is turned down as well as "../b".
    // Forward slashes pass, which lets a key name a file in a folder.
    if (key.empty() || key.size() > MAX_KEY_CHARS || key.find("..") != std::string::npos ||
        key.find('\\') != std::string::npos)
      return "The save names a file that cannot be stored.";
    if (!text.is_string()) return "A saved file is not text.";
    if (text.get_ref<const std::string&>().size() > LocalWebsiteServices::MAX_BUNDLE_BYTES)
      return "A saved file is larger than 524288 bytes.";
  }
  // Measures the bundle as it will be stored, with keys, quotes and escapes counted. Two files of
  // 300000 bytes each pass the check in the loop and fail here.
  if (engine::dump_json(save).size() > LocalWebsiteServices::MAX_BUNDLE_BYTES)
    return "The save is larger than 524288 bytes.";
  return std::nullopt;
}

}  // namespace

// The handlers capture this object by pointer, so it must outlive the routes. The login path is
// registered twice, since GET shows the form and POST takes it.
void LocalWebsiteServices::add_account_routes() {
  add_route("POST", SESSION_PATH, [this](const HttpRequest& r) { return on_web_session(r); });
  add_route("GET", LOGIN_PATH, [this](const HttpRequest& r) { return on_login_page(r); });
  add_route("POST", LOGIN_PATH, [this](const HttpRequest& r) { return on_login(r); });
  add_route("POST", LOGOUT_PATH, [this](const HttpRequest& r) { return on_logout(r); });
  add_route("POST", PAIR_START_PATH, [this](const HttpRequest& r) { return on_pair_start(r); });
  add_route("POST", PAIR_STATUS_PATH, [this](const HttpRequest& r) { return on_pair_status(r); });
  add_route("GET", PAIR_PAGE_PATH, [this](const HttpRequest& r) { return on_pair_page(r); });
  add_route("POST", PAIR_DECIDE_PATH, [this](const HttpRequest& r) { return on_pair_decide(r); });
  add_route("POST", SAVE_DOWNLOAD_PATH, [this](const HttpRequest& r) { return on_save_download(r); });
  add_route("POST", SAVE_UPLOAD_PATH, [this](const HttpRequest& r) { return on_save_upload(r); });
}

// Each table is made only if absent, so running this again keeps existing rows, but a column added
// here does not reach a table that already exists. A pairing starts as pending and moves to
// approved, rejected, expired or revoked; delivered records that its token was claimed. A token
// counts as live while revoked_unix is NULL. The primary key of saves allows one row per account
// and game, which on_save_upload relies on for the first upload.
bool LocalWebsiteServices::create_account_schema() {
  return db_.exec_script(R"SQL(
    CREATE TABLE IF NOT EXISTS accounts (
      account_id INTEGER PRIMARY KEY,
      display_name TEXT NOT NULL DEFAULT ''
    );
    CREATE TABLE IF NOT EXISTS pairings (
      pair_code TEXT PRIMARY KEY,
      secret_digest TEXT NOT NULL,
      device_id TEXT NOT NULL,
      game_key TEXT NOT NULL,
      client_version TEXT NOT NULL,
      created_unix INTEGER NOT NULL,
      expires_unix INTEGER NOT NULL,
      state TEXT NOT NULL DEFAULT 'pending',
      account_id INTEGER,
      delivered INTEGER NOT NULL DEFAULT 0
    );
    CREATE TABLE IF NOT EXISTS tokens (
      token_digest TEXT PRIMARY KEY,
      account_id INTEGER NOT NULL,
      device_id TEXT NOT NULL,
      game_key TEXT NOT NULL,
      created_unix INTEGER NOT NULL,
      revoked_unix INTEGER
    );
    CREATE TABLE IF NOT EXISTS web_sessions (
      session_digest TEXT PRIMARY KEY,
      account_id INTEGER NOT NULL,
      created_unix INTEGER NOT NULL,
      expires_unix INTEGER NOT NULL
    );
    CREATE TABLE IF NOT EXISTS saves (
      account_id INTEGER NOT NULL,
      game_key TEXT NOT NULL,
      revision INTEGER NOT NULL,
      bundle TEXT NOT NULL,
      device_id TEXT NOT NULL DEFAULT '',
      updated_unix INTEGER NOT NULL,
      PRIMARY KEY (account_id, game_key)
    );
  )SQL");
}

// Uses gmtime_r rather than local time, because the format ends in a literal Z that marks UTC.
// Zero gives 1970-01-01T00:00:00Z.
std::string LocalWebsiteServices::iso_time(int64_t unix_seconds) const {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Hands the device a code to show and a secret to poll with. The plain secret appears in this
// answer alone, because the table keeps its digest; a device that loses it has to start again. An
// overlong client version is cut to 40 characters rather than refused.
HttpResponse LocalWebsiteServices::on_pair_start(const HttpRequest& request) {
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The pairing request is not a JSON object.");
  const std::string game_key = engine::text_or(*body, "game_key", "");
  const std::string device_id = engine::text_or(*body, "device_id", "");
  const std::string version = engine::text::left(engine::text_or(*body, "client_version", ""), 40);
  if (!valid_game_key(game_key)) return error_answer(400, "The game key is not valid.");
  if (!valid_device_id(device_id)) return error_answer(400, "The device id is not valid.");
  auto secret = random_token(24);
  if (!secret) return error_answer(500, "The pairing could not be made.");
  const int64_t now = now_unix();
  // Rows stay for a day (86400 seconds) past their expiry, so a device that polls late is told
  // "expired" instead of "not known".
  db_.execute("DELETE FROM pairings WHERE expires_unix < ?", {now - 86400});
  // A code that is already taken makes INSERT OR IGNORE change no row, and the loop tries a new
  // one. A failed statement also does not count as 1, so a broken store ends in the 500 below
  // after eight tries. The secret is made once and kept through the tries.
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto code = random_pair_code();
    if (!code) break;
    if (db_.execute("INSERT OR IGNORE INTO pairings (pair_code, secret_digest, device_id, game_key, client_version, "
                    "created_unix, expires_unix) VALUES (?, ?, ?, ?, ?, ?, ?)",
                    {*code, digest_hex(*secret), device_id, game_key, version, now, now + pairing_seconds_}) != 1)
      continue;
    Json answer = Json::object();
    answer["ok"] = true;
    answer["pair_code"] = *code;
    answer["pair_secret"] = *secret;
    // The code goes into the URL without encoding, which works because it holds just capitals,
    // digits and a dash.
    answer["approval_url"] = base_url() + PAIR_PAGE_PATH + "?code=" + *code;
    answer["expires_at"] = iso_time(now + pairing_seconds_);
    answer["expires_in"] = pairing_seconds_;
    return json_answer(200, answer);
  }
  return error_answer(500, "The pairing could not be made.");
}

// The device polls this until the state is final. A pending, rejected, expired or revoked pairing
// is reported by name; an approved one is answered once with state "linked" and the token.
HttpResponse LocalWebsiteServices::on_pair_status(const HttpRequest& request) {
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The pairing status request is not a JSON object.");
  const std::string code = engine::text_or(*body, "pair_code", "");
  const std::string secret = engine::text_or(*body, "pair_secret", "");
  auto rows = db_.query(
      "SELECT secret_digest, state, expires_unix, account_id, delivered, device_id, game_key FROM pairings "
      "WHERE pair_code = ?",
      {code});
  // A failed query is split off first, so that a database fault is reported as 500 and does not
  // tell the device its pairing is unknown. In the next test, the check for empty rows must stay
  // ahead of the front() call. The digests are compared in constant time so that the answer's
  // timing does not show how much of one matched.
  if (!rows) return error_answer(500, "The pairing store is unavailable.");
  // An unknown code and a wrong secret get the same answer.
  if (code.empty() || secret.empty() || rows->empty() ||
      !engine::crypto::constant_time_equal(ServiceDatabase::text(rows->front()[0]), digest_hex(secret)))
    return error_answer(404, "This pairing is not known.");
  const SqlRow& row = rows->front();
  std::string state = ServiceDatabase::text(row[1]);
  const int64_t now = now_unix();
  const bool delivered = ServiceDatabase::integer(row[4]) != 0;
  // Only a pending pairing expires here. One approved in time still hands over its token when the
  // device polls after the deadline. The state condition in the UPDATE keeps it from overwriting a
  // decision stored since the row was read.
  if (state == "pending" && now > ServiceDatabase::integer(row[2])) {
    state = "expired";
    db_.execute("UPDATE pairings SET state = 'expired' WHERE pair_code = ? AND state = 'pending'", {code});
  }
  Json answer = Json::object();
  answer["ok"] = true;
  answer["pair_code"] = code;
  if (state == "approved" && delivered) {
    // The token went out once; a pairing never hands over a second one.
    answer["state"] = "expired";
    return json_answer(200, answer);
  }
  if (state == "approved") {
    // The token is made before the pairing is claimed, so if random bytes run short the pairing
    // stays undelivered and a later poll can try again.
    auto token = random_token(32);
    if (!token) return error_answer(500, "The account link could not be made.");
    const int64_t account_id = ServiceDatabase::integer(row[3]);
    // This statement is the claim. When two polls both read delivered as 0, the first changes one
    // row and goes on, while the second changes none and gets 409. Inserting the token before the
    // claim would let both polls create one.
    if (db_.execute("UPDATE pairings SET delivered = 1 WHERE pair_code = ? AND delivered = 0", {code}) != 1)
      return error_answer(409, "This pairing was already completed.");
    if (db_.execute(
            "INSERT INTO tokens (token_digest, account_id, device_id, game_key, created_unix) "
            "VALUES (?, ?, ?, ?, ?)",
            {digest_hex(*token), account_id, ServiceDatabase::text(row[5]), ServiceDatabase::text(row[6]), now}) != 1)
      return error_answer(500, "The account link could not be made.");
    // The token is already stored and the pairing spent at this point, so a failed name lookup
    // yields an empty name rather than an error that would cost the device its token.
    auto name = db_.query("SELECT display_name FROM accounts WHERE account_id = ?", {account_id});
    Json account = Json::object();
    account["id"] = account_id;
    account["display_name"] = (name && !name->empty()) ? ServiceDatabase::text(name->front()[0]) : std::string();
    answer["state"] = "linked";
    answer["access_token"] = *token;
    answer["account"] = account;
    return json_answer(200, answer);
  }
  answer["state"] = state;
  return json_answer(200, answer);
}

// True only when this call moved the pairing from pending to approved; an unknown, expired or
// already decided code gives false. The account row is created on first use, and an empty display
// name leaves a stored one as it was.
bool LocalWebsiteServices::approve_pairing(const std::string& pair_code, int64_t account_id,
                                           const std::string& display_name) {
  if (account_id <= 0 || pair_code.empty()) return false;
  if (db_.execute("INSERT INTO accounts (account_id, display_name) VALUES (?, ?) "
                  "ON CONFLICT(account_id) DO UPDATE SET display_name = CASE WHEN excluded.display_name = '' "
                  "THEN display_name ELSE excluded.display_name END",
                  {account_id, engine::text::left(display_name, 60)}) < 0)
    return false;
  // The deadline counts as open, matching the "now > expires" tests elsewhere: with expires_unix
  // 1600, approval works at 1600 and fails at 1601.
  return db_.execute(
             "UPDATE pairings SET state = 'approved', account_id = ? WHERE pair_code = ? AND "
             "state = 'pending' AND expires_unix >= ?",
             {account_id, pair_code, now_unix()}) == 1;
}

// Works on pending pairings alone, so an approved one cannot be rejected afterwards;
// revoke_account_tokens is the way to withdraw it.
bool LocalWebsiteServices::reject_pairing(const std::string& pair_code) {
  return db_.execute(
             "UPDATE pairings SET state = 'rejected' WHERE pair_code = ? AND state = 'pending' AND "
             "expires_unix >= ?",
             {pair_code, now_unix()}) == 1;
}

// Returns how many live tokens were revoked, or a negative number when the statement failed.
// Tokens revoked earlier keep their first revocation time and are not counted again.
int64_t LocalWebsiteServices::revoke_account_tokens(int64_t account_id) {
  const int64_t n = db_.execute("UPDATE tokens SET revoked_unix = ? WHERE account_id = ? AND revoked_unix IS NULL",
                                {now_unix(), account_id});
  if (n >= 0) {
    // An approved pairing whose token has not been fetched holds no row in tokens, so the first
    // UPDATE misses it. Without this step the device's next poll would still receive a fresh,
    // working token.
    db_.execute("UPDATE pairings SET state = 'revoked' WHERE account_id = ? AND state = 'approved' AND delivered = 0",
                {account_id});
  }
  return n;
}

// Shows the form without changing the pairing; the decision is made by the POST to on_pair_decide.
// The code travels on in a hidden field, and approve_pairing checks state and deadline again,
// since the page may stay open past the expiry.
HttpResponse LocalWebsiteServices::on_pair_page(const HttpRequest& request) {
  const std::string code = request.query_param("code");
  auto rows = db_.query("SELECT state, expires_unix FROM pairings WHERE pair_code = ?", {code});
  if (!rows || rows->empty()) return html_answer(404, "Unknown code", "<p>This pairing code is not known.</p>");
  const std::string state = ServiceDatabase::text(rows->front()[0]);
  if (state != "pending" || now_unix() > ServiceDatabase::integer(rows->front()[1]))
    return html_answer(410, "Code no longer open", "<p>This pairing code can no longer be approved.</p>");
  const std::string c = html_escape(code);
  return html_answer(
      200, "Link a device",
      "<p>A game asks to link to your account with the code <strong>" + c +
          "</strong>. Approve only if this is the code your game shows.</p>"
          "<form method=\"post\" action=\"" +
          std::string(PAIR_DECIDE_PATH) + "\"><input type=\"hidden\" name=\"code\" value=\"" + c +
          "\"><p><label>Account number <input name=\"account_id\" inputmode=\"numeric\" required></label></p>"
          "<p><label>Display name <input name=\"display_name\" maxlength=\"60\"></label></p>"
          "<p><button name=\"decision\" value=\"approve\">Approve</button> "
          "<button name=\"decision\" value=\"reject\">Reject</button></p></form>");
}

HttpResponse LocalWebsiteServices::on_pair_decide(const HttpRequest& request) {
  // Another site's page must not approve a code for its own device.
  if (!same_origin_form(request)) return html_answer(403, "Not decided", "<p>Decide from this site's own page.</p>");
  const std::string code = form_field(request.body, "code");
  const std::string decision = form_field(request.body, "decision");
  // A rejection is handled before the account number is read, so it works whatever that field
  // holds.
  if (decision == "reject") {
    if (!reject_pairing(code))
      return html_answer(409, "Code no longer open", "<p>This pairing code can no longer be changed.</p>");
    return html_answer(200, "Pairing rejected", "<p>The device was not linked.</p>");
  }
  if (decision != "approve") return html_answer(400, "Choose an answer", "<p>Approve or reject the code.</p>");
  const std::string id_text = form_field(request.body, "account_id");
  int64_t account_id = 0;
  // At most 15 digits are taken, and 999999999999999 fits easily in an int64_t, so the loop below
  // cannot overflow. Zero stands for an invalid number: "12a" reaches 12, falls back to 0 at the
  // letter and is refused below.
  if (id_text.empty() || id_text.size() > 15) account_id = 0;
  else {
    for (char ch : id_text) {
      if (ch < '0' || ch > '9') {
        account_id = 0;
        break;
      }
      account_id = account_id * 10 + (ch - '0');
    }
  }
  if (account_id <= 0) return html_answer(400, "Account number needed", "<p>Enter a positive account number.</p>");
  if (!approve_pairing(code, account_id, form_field(request.body, "display_name")))
    return html_answer(409, "Code no longer open", "<p>This pairing code can no longer be approved.</p>");
  return html_answer(200, "Device linked", "<p>Return to the game; it links within a few seconds.</p>");
}

// Finds the account a save request acts for, by session cookie or by bearer token. When it returns
// nothing, *failure holds the answer to send; on success *failure is left untouched. The pointer
// must not be null.
std::optional<int64_t> LocalWebsiteServices::bearer_account(const HttpRequest& request, const Json& body,
                                                            HttpResponse* failure) {
  const std::string header = request.header("Authorization");
  constexpr std::string_view PREFIX = "Bearer ";
  int64_t account_id = 0;
  // An Authorization header takes precedence: if one is sent, the cookie is not consulted, even
  // when the token turns out to be invalid.
  if (header.empty() && !request.header(ENGINE_MARKER).empty()) {
    // The browser build: the website's own session cookie names the player.
    auto session = session_account(request);
    if (!session) {
      *failure = error_answer(401, "Sign in on the website to use the cloud save.");
      return std::nullopt;
    }
    account_id = session->account_id;
  } else {
    // The length test demands at least one character after the prefix, and the comparison is
    // case-sensitive. The token is hashed before the lookup because the table holds digests.
    if (header.size() <= PREFIX.size() || header.compare(0, PREFIX.size(), PREFIX) != 0) {
      *failure = error_answer(401, "Sign in to use the cloud save.");
      return std::nullopt;
    }
    auto rows = db_.query("SELECT account_id FROM tokens WHERE token_digest = ? AND revoked_unix IS NULL",
                          {digest_hex(header.substr(PREFIX.size()))});
    if (!rows) {
      *failure = error_answer(500, "The account store is unavailable.");
      return std::nullopt;
    }
    if (rows->empty()) {
      *failure = error_answer(401, "The account link is no longer valid.");
      return std::nullopt;
    }
    account_id = ServiceDatabase::integer(rows->front()[0]);
  }
  // The caller names the account it means; a token of another account is refused.
  const auto expected = engine::as_whole(body.value("expected_account_id", Json()), 1, INT64_MAX);
  if (!expected || *expected != account_id) {
    *failure = error_answer(403, "This request is for another account.");
    return std::nullopt;
  }
  return account_id;
}

HttpResponse LocalWebsiteServices::on_save_download(const HttpRequest& request) {
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The save request is not a JSON object.");
  HttpResponse failure;
  auto account = bearer_account(request, *body, &failure);
  if (!account) return failure;
  const std::string game_key = engine::text_or(*body, "game_key", "");
  if (!valid_game_key(game_key)) return error_answer(400, "The game key is not valid.");
  Json answer = Json::object();
  answer["ok"] = true;
  if (auto stored = stored_save(*account, game_key)) {
    answer["has_save"] = true;
    answer["revision"] = stored->first;
    answer["save"] = stored->second;
  } else {
    // Revision 0 stands for "no save yet", and it is the known_revision a client must send with
    // its first upload.
    answer["has_save"] = false;
    answer["revision"] = 0;
  }
  return json_answer(200, answer);
}

// Stores a save only if the client built it on the newest revision. With the cloud at 5, two
// devices may both upload with known_revision 5; the first makes it 6, and the second gets a 409
// that carries revision 6 and its bundle.
HttpResponse LocalWebsiteServices::on_save_upload(const HttpRequest& request) {
  auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The save request is not a JSON object.");
  HttpResponse failure;
  auto account = bearer_account(request, *body, &failure);
  if (!account) return failure;
  const std::string game_key = engine::text_or(*body, "game_key", "");
  if (!valid_game_key(game_key)) return error_answer(400, "The game key is not valid.");
  // Zero is a valid value, for the first upload; a missing or negative one is refused, so a client
  // cannot overwrite a save by leaving the field out.
  const auto known = engine::as_whole(body->value("known_revision", Json()), 0, INT64_MAX);
  if (!known) return error_answer(400, "The upload names no known revision.");
  const Json save = body->value("save", Json());
  if (auto problem = bundle_problem(save, game_key)) {
    const bool too_large = problem->find("larger") != std::string::npos;
    return error_answer(too_large ? 413 : 400, *problem);
  }
  auto stored = stored_save(*account, game_key);
  const int64_t current = stored ? stored->first : 0;
  if (*known != current) {
    Json answer = Json::object();
    answer["ok"] = false;
    answer["conflict"] = true;
    answer["error"] = "The cloud save changed on another device.";
    answer["has_save"] = stored.has_value();
    answer["revision"] = current;
    if (stored) answer["save"] = stored->second;
    return json_answer(409, answer);
  }
  const int64_t next = current + 1;
  const std::string text = engine::dump_json(save);
  const std::string device = engine::text::left(engine::text_or(*body, "device_id", ""), 96);
  // The revision moves only from the one the upload built on.
  const int64_t changed = stored
                              ? db_.execute(
                                    "UPDATE saves SET revision = ?, bundle = ?, device_id = ?, updated_unix = ? "
                                    "WHERE account_id = ? AND game_key = ? AND revision = ?",
                                    {next, text, device, now_unix(), *account, game_key, current})
                              : db_.execute(
                                    "INSERT OR IGNORE INTO saves (account_id, game_key, revision, bundle, device_id, "
                                    "updated_unix) VALUES (?, ?, ?, ?, ?, ?)",
                                    {*account, game_key, next, text, device, now_unix()});
  if (changed < 0) return error_answer(500, "The save store is unavailable.");
  if (changed != 1) return error_answer(409, "The cloud save changed on another device.");
  Json answer = Json::object();
  answer["ok"] = true;
  answer["revision"] = next;
  answer["recovery_merged"] = false;
  return json_answer(200, answer);
}

std::optional<std::pair<int64_t, Json>> LocalWebsiteServices::stored_save(int64_t account_id,
                                                                          const std::string& game_key) {
  auto rows =
      db_.query("SELECT revision, bundle FROM saves WHERE account_id = ? AND game_key = ?", {account_id, game_key});
  if (!rows || rows->empty()) return std::nullopt;
  auto bundle = parse_object(ServiceDatabase::text(rows->front()[1]));
  if (!bundle) return std::nullopt;
  return std::make_pair(ServiceDatabase::integer(rows->front()[0]), *bundle);
}

// ---- the browser's website session: a sign-in page that sets an HttpOnly
// cookie, and the session answer that the game asks for through its page

namespace {

// The value of one cookie in a Cookie header; empty when absent.
std::string cookie_value(const std::string& header, std::string_view name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    const std::string part = engine::text::strip(std::string_view(header).substr(pos, end - pos));
    const size_t eq = part.find('=');
    if (eq != std::string::npos && std::string_view(part).substr(0, eq) == name) return part.substr(eq + 1);
    pos = end + 1;
  }
  return {};
}

// Sign-in and sign-out share this function so that name and path agree; a browser replaces a
// cookie only when they do. An empty value with a max_age of 0 makes the browser drop it.
std::string session_cookie(const std::string& value, int64_t max_age) {
  // Scripts never read it, other sites never send it, and it travels only over HTTPS.
  return std::string(LocalWebsiteServices::SESSION_COOKIE) + "=" + value +
         "; Path=/; Max-Age=" + std::to_string(max_age) + "; HttpOnly; SameSite=Lax; Secure";
}

}  // namespace

// Returns the plain token for the cookie, while the table gets its digest. The account row is
// written first, under the same rule as in approve_pairing: an empty name keeps the stored one.
// Earlier sessions of the account stay valid, so several browsers can be signed in at once.
std::optional<std::string> LocalWebsiteServices::create_web_session(int64_t account_id,
                                                                    const std::string& display_name) {
  if (account_id <= 0) return std::nullopt;
  auto token = random_token(32);
  if (!token) return std::nullopt;
  if (db_.execute("INSERT INTO accounts (account_id, display_name) VALUES (?, ?) "
                  "ON CONFLICT(account_id) DO UPDATE SET display_name = CASE WHEN excluded.display_name = '' "
                  "THEN display_name ELSE excluded.display_name END",
                  {account_id, engine::text::left(display_name, 60)}) < 0)
    return std::nullopt;
  const int64_t now = now_unix();
  if (db_.execute(
          "INSERT INTO web_sessions (session_digest, account_id, created_unix, expires_unix) VALUES (?, ?, ?, ?)",
          {digest_hex(*token), account_id, now, now + WEB_SESSION_SECONDS}) != 1)
    return std::nullopt;
  return token;
}

std::optional<LocalWebsiteServices::TokenAccount> LocalWebsiteServices::session_account(const HttpRequest& request) {
  const std::string value = cookie_value(request.header("Cookie"), SESSION_COOKIE);
  // A session token is about 43 characters long, so the limit of 128 turns away oversized cookies
  // before they are hashed and looked up.
  if (value.empty() || value.size() > 128) return std::nullopt;
  // The expiry is checked here as well as by the cookie's Max-Age, because a client may go on
  // sending an old cookie. The left join keeps a session usable without an account row; its
  // display name is then empty. A failed query looks the same to the caller as no session.
  auto rows = db_.query(
      "SELECT s.account_id, COALESCE(a.display_name, '') FROM web_sessions s LEFT JOIN accounts a "
      "ON a.account_id = s.account_id WHERE s.session_digest = ? AND s.expires_unix >= ?",
      {digest_hex(value), now_unix()});
  if (!rows || rows->empty()) return std::nullopt;
  TokenAccount out;
  out.account_id = ServiceDatabase::integer(rows->front()[0]);
  out.display_name = ServiceDatabase::text(rows->front()[1]);
  return out;
}

// Accepts the cookie only when the game marker is present and no Authorization header is, so a
// request that brings its own credentials is not quietly answered as the signed-in browser
// account.
std::optional<LocalWebsiteServices::TokenAccount> LocalWebsiteServices::browser_game_account(
    const HttpRequest& request) {
  if (request.header(GAME_MARKER).empty() || !request.header("Authorization").empty()) return std::nullopt;
  return session_account(request);
}

bool LocalWebsiteServices::same_origin_form(const HttpRequest& request) const {
  // A form posted from another site's page carries that site's origin.
  const std::string origin = request.header("Origin");
  return origin.empty() || origin == (http_.tls() ? "https://" : "http://") + request.header("Host");
}

HttpResponse LocalWebsiteServices::on_web_session(const HttpRequest& request) {
  // The marker header cannot be sent by another site's page without this
  // site's permission, which it never gives: no cross-origin answers.
  if (request.header(ENGINE_MARKER).empty()) return error_answer(403, "This call is for the game's own page.");
  // An empty body counts as an empty object, so the page may post without one; a body that is sent
  // must still be a JSON object.
  auto body = parse_object(request.body.empty() ? std::string_view("{}") : std::string_view(request.body));
  if (!body) return error_answer(400, "The session request is not a JSON object.");
  auto account = session_account(request);
  if (!account) return error_answer(401, "Sign in on the website first.");
  Json summary = Json::object();
  summary["id"] = account->account_id;
  summary["account_id"] = account->account_id;
  summary["display_name"] = account->display_name;
  Json answer = Json::object();
  answer["ok"] = true;
  answer["account"] = summary;
  HttpResponse r = json_answer(200, answer);
  // A cached answer could name the previous account after the player signs out or changes
  // accounts.
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// The form is shown even when a session exists, so the player can change accounts without signing
// out first. The stored display name came from a form and is therefore escaped before it goes into
// the note.
HttpResponse LocalWebsiteServices::on_login_page(const HttpRequest& request) {
  std::string note;
  if (auto account = session_account(request)) {
    note = "<p>Signed in as account " + std::to_string(account->account_id) +
           (account->display_name.empty() ? std::string() : " (" + html_escape(account->display_name) + ")") +
           ". <a href=\"/\">Play the game</a>.</p>";
  }
  return html_answer(
      200, "Sign in",
      note +
          "<p>Sign in with a local test account. The game in this browser then plays as that account.</p>"
          "<form method=\"post\" action=\"" +
          std::string(LOGIN_PATH) +
          "\"><p><label>Account number <input name=\"account_id\" inputmode=\"numeric\" required></label></p>"
          "<p><label>Display name <input name=\"display_name\" maxlength=\"60\"></label></p>"
          "<p><button>Sign in</button></p></form>"
          "<form method=\"post\" action=\"" +
          std::string(LOGOUT_PATH) + "\"><p><button>Sign out</button></p></form>");
}

HttpResponse LocalWebsiteServices::on_login(const HttpRequest& request) {
  if (!same_origin_form(request)) return html_answer(403, "Not signed in", "<p>Sign in from this site's own page.</p>");
  // Blanks around the number are stripped before the digits are checked, so " 42 " is read as 42.
  // The length limit and the use of zero for invalid input work as in on_pair_decide.
  const std::string id_text = engine::text::strip(form_field(request.body, "account_id"));
  int64_t account_id = 0;
  if (!id_text.empty() && id_text.size() <= 15) {
    for (char ch : id_text) {
      if (ch < '0' || ch > '9') {
        account_id = 0;
        break;
      }
      account_id = account_id * 10 + (ch - '0');
    }
  }
  if (account_id <= 0) return html_answer(400, "Account number needed", "<p>Enter a positive account number.</p>");
  auto token = create_web_session(account_id, engine::text::strip(form_field(request.body, "display_name")));
  if (!token) return html_answer(500, "Not signed in", "<p>The account store is unavailable.</p>");
  HttpResponse r = html_answer(200, "Signed in", "<p>You are signed in. <a href=\"/\">Play the game</a>.</p>");
  r.headers.emplace_back("Set-Cookie", session_cookie(*token, WEB_SESSION_SECONDS));
  // The response carries the session token in its cookie header, so it must not be kept in a
  // cache.
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

HttpResponse LocalWebsiteServices::on_logout(const HttpRequest& request) {
  if (!same_origin_form(request))
    return html_answer(403, "Not signed out", "<p>Sign out from this site's own page.</p>");
  const std::string value = cookie_value(request.header("Cookie"), SESSION_COOKIE);
  // Deleting the row ends the session on the server, so a copy of the cookie value stops working
  // too; clearing the browser's cookie alone would not do that. Without a cookie there is nothing
  // to delete and the answer is still 200.
  if (!value.empty()) db_.execute("DELETE FROM web_sessions WHERE session_digest = ?", {digest_hex(value)});
  HttpResponse r = html_answer(200, "Signed out", "<p>You are signed out.</p>");
  r.headers.emplace_back("Set-Cookie", session_cookie("", 0));
  return r;
}

}  // namespace tavrik::services
