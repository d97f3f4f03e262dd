#include "sdk/orvane_account_client.h"

#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Text.h"
#include "engine/data/UserData.h"
#include "engine/net/Crypto.h"
#include "engine/os/OS.h"
#include "sdk/orvane_cloud_save_binder.h"
#include "sdk/orvane_json_text.h"
#include "sdk/orvane_private_file.h"

using engine::Json;

std::function<std::unique_ptr<OrvaneHttpTransport>()> OrvaneAccountClient::transport_factory;

namespace {

constexpr const char* PAIR_START_PATH = "/api/games/account/pair/start";
constexpr const char* PAIR_STATUS_PATH = "/api/games/account/pair/status";
constexpr const char* NOT_CONFIGURED = "Account link is not configured.";
constexpr const char* REQUEST_FAILED = "Account service request failed.";
constexpr const char* REQUEST_REJECTED = "Account service rejected the request.";
constexpr size_t MESSAGE_LIMIT = 300;
constexpr size_t LINK_FILE_LIMIT = 262144;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// scheme://authority of an absolute URL, lower-cased; empty when the text has
// no plain authority (user info, back slashes or nothing after the scheme).
std::string authority_of(const std::string& url, const std::string& scheme) {
  const std::string l = lower(url);
  const std::string prefix = scheme + "://";
  if (l.rfind(prefix, 0) != 0) return {};
  const size_t start = prefix.size();
  size_t end = l.find_first_of("/?#", start);
  if (end == std::string::npos) end = l.size();
  std::string authority = l.substr(start, end - start);
  if (authority.empty() || authority.find_first_of("@\\ \t\r\n") != std::string::npos) return {};
  return authority;
}

std::string text_member(const Json& obj, const char* key) {
  const Json* v = engine::find_key(obj, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

std::unique_ptr<OrvaneHttpTransport> OrvaneAccountClient::make_transport() {
  if (transport_factory) {
    if (auto t = transport_factory()) return t;
  }
  return orvane_make_http_transport();
}

OrvaneAccountClient::OrvaneAccountClient(std::string name) : Node(std::move(name)) {}

OrvaneAccountClient::~OrvaneAccountClient() { *alive_ = false; }

std::string OrvaneAccountClient::save_path() { return engine::UserData::path(SAVE_FILE); }

std::string OrvaneAccountClient::safe_game_key(const std::string& text) {
  std::string out;
  for (char c : lower(engine::text::strip(text))) {
    if (out.size() >= 80) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') out.push_back(c);
  }
  return out;
}

int64_t OrvaneAccountClient::_now_ms() const {
  return tree() ? tree()->monotonic_ms() : engine::system_clock().monotonic_ms();
}

void OrvaneAccountClient::_enter_tree() {
  set_process_mode(engine::ProcessMode::Always);
  if (!transport_) transport_ = make_transport();
  _load_link_file();
  if (!pair_code.empty() && !pair_secret.empty() && access_token.empty()) {
    tree()->call_deferred(this, [this] { _start_polling(true); });
  }
}

void OrvaneAccountClient::_exit_tree() { _stop_polling(); }

void OrvaneAccountClient::configure(const Json& options) {
  if (options.is_object()) {
    if (const Json* v = engine::find_key(options, "api_base_url"); v && v->is_string()) {
      std::string base = v->get<std::string>();
      if (!base.empty() && base.back() == '/') base.pop_back();
      api_base_url = base;
    }
    if (const Json* v = engine::find_key(options, "game_key"); v && v->is_string()) game_key = v->get<std::string>();
    if (const Json* v = engine::find_key(options, "client_version"); v && v->is_string())
      client_version = v->get<std::string>();
  }
  game_key = safe_game_key(game_key);
  client_version = engine::text::left(client_version, 40);
  if (device_id.empty()) {
    _load_link_file();
    if (device_id.empty()) {
      if (auto raw = engine::crypto::random_bytes(24)) device_id = "device_" + engine::crypto::base64url_encode(*raw);
      _write_link_file();
    }
  }
  if (tree()) tree()->call_deferred(this, [this] { orvane_bind_cloud_save(*this); });
}

OrvaneError OrvaneAccountClient::begin_pairing() {
  if (api_base_url.empty() || game_key.empty()) {
    request_failed.emit(NOT_CONFIGURED);
    return OrvaneError::Unconfigured;
  }
  if (in_flight_) return OrvaneError::Busy;
  _stop_polling();
  pair_code.clear();
  pair_secret.clear();
  approval_url.clear();
  expires_at.clear();
  link_state_changed.emit("requesting", Json::object());
  Json body = Json::object();
  body["client_version"] = client_version;
  body["device_id"] = device_id;
  body["game_key"] = game_key;
  const OrvaneError e = _send("pair_start", PAIR_START_PATH, body);
  if (e != OrvaneError::Ok) {
    request_failed.emit("Account service request could not start (" + std::to_string(orvane_error_number(e)) + ").");
  }
  return e;
}

void OrvaneAccountClient::unlink_local() {
  access_token.clear();
  account = Json::object();
  pair_code.clear();
  pair_secret.clear();
  approval_url.clear();
  expires_at.clear();
  // An answer still on its way belongs to what was just forgotten.
  ++serial_;
  in_flight_ = false;
  _stop_polling();
  _write_link_file();
  link_state_changed.emit("unlinked", Json::object());
}

std::vector<std::string> OrvaneAccountClient::authorization_headers() const {
  std::vector<std::string> out{"Accept: application/json", "Content-Type: application/json"};
  if (!access_token.empty()) out.push_back("Authorization: Bearer " + access_token);
  return out;
}

engine::HttpHeaders OrvaneAccountClient::authorization_header_pairs() const {
  engine::HttpHeaders out{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  if (!access_token.empty()) out.emplace_back("Authorization", "Bearer " + access_token);
  return out;
}

bool OrvaneAccountClient::is_own_https_url(const std::string& url, const std::string& base) {
  const std::string own = authority_of(base, "https");
  if (own.empty() || !engine::OS::is_openable_url(url)) return false;
  return authority_of(url, "https") == own;
}

bool OrvaneAccountClient::open_approval_page() const {
  if (!is_own_https_url(approval_url, api_base_url)) return false;
  // The OS layer hands the address to the desktop's opener directly, with no shell.
  return engine::OS::get().open_url(approval_url);
}

void OrvaneAccountClient::process(double) {
  if (transport_) transport_->poll();
  if (!polling_) return;
  const int64_t now = _now_ms();
  if (now >= next_poll_ms_) _poll();
}

void OrvaneAccountClient::_start_polling(bool resumed) {
  if (pair_code.empty() || pair_secret.empty()) return;
  polling_ = true;
  poll_seconds_ = DEFAULT_POLL_SECONDS;
  const int64_t now = _now_ms();
  next_poll_ms_ = now + (resumed ? 0 : int64_t(DEFAULT_POLL_SECONDS * 1000));
}

void OrvaneAccountClient::_stop_polling() { polling_ = false; }

void OrvaneAccountClient::_poll() {
  if (pair_code.empty() || pair_secret.empty()) {
    _stop_polling();
    return;
  }
  next_poll_ms_ = _now_ms() + int64_t(poll_seconds_ * 1000);
  if (in_flight_) return;
  Json body = Json::object();
  body["pair_code"] = pair_code;
  body["pair_secret"] = pair_secret;
  if (_send("pair_status", PAIR_STATUS_PATH, body) != OrvaneError::Ok) _poll_failed();
}

void OrvaneAccountClient::_poll_failed() {
  poll_seconds_ = poll_seconds_ * 2 > MAX_POLL_SECONDS ? MAX_POLL_SECONDS : poll_seconds_ * 2;
  next_poll_ms_ = _now_ms() + int64_t(poll_seconds_ * 1000);
}

OrvaneError OrvaneAccountClient::_send(const std::string& operation, const std::string& path, const Json& body) {
  if (!transport_) transport_ = make_transport();
  const uint64_t serial = ++serial_;
  const std::string code = pair_code;
  engine::HttpHeaders headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  std::weak_ptr<bool> alive = alive_;
  in_flight_ = true;
  const OrvaneError e =
      transport_->post(api_base_url + path, headers, orvane_json_text(body), REQUEST_TIMEOUT_SECONDS,
                       MAX_RESPONSE_BYTES, [this, alive, serial, operation, code](const OrvaneHttpAnswer& a) {
                         if (alive.expired()) return;
                         _on_answer(serial, operation, code, a);
                       });
  if (e != OrvaneError::Ok) in_flight_ = false;
  return e;
}

std::string OrvaneAccountClient::_hide_secrets(std::string text) const {
  for (const std::string* secret : {&pair_secret, &access_token}) {
    if (secret->size() < 4) continue;
    for (size_t at = text.find(*secret); at != std::string::npos; at = text.find(*secret, at))
      text.replace(at, secret->size(), "[hidden]");
  }
  return engine::text::left(text, MESSAGE_LIMIT);
}

Json OrvaneAccountClient::_public_payload(const Json& answer) {
  if (!answer.is_object()) return Json::object();
  Json out = answer;
  for (const char* key : {"pair_secret", "access_token", "refresh_token", "token", "secret"}) out.erase(key);
  return out;
}

void OrvaneAccountClient::_fail(const std::string& message, const Json& payload) {
  request_failed.emit(message);
  link_state_changed.emit("error", payload);
}

void OrvaneAccountClient::_on_answer(uint64_t serial, const std::string& operation, const std::string& sent_code,
                                     const OrvaneHttpAnswer& a) {
  // Only the answer to the latest request counts; an unlink in between
  // raised the serial.
  if (serial != serial_) return;
  in_flight_ = false;
  auto parsed = engine::parse_json(a.body);
  const bool is_object = parsed && parsed->is_object();
  if (!a.transfer_ok || a.too_large || a.status < 200 || a.status > 299 || !is_object) {
    std::string message = REQUEST_FAILED;
    if (is_object) {
      const std::string e = text_member(*parsed, "error");
      if (!e.empty()) message = _hide_secrets(e);
    }
    Json payload = Json::object();
    payload["error"] = message;
    payload["response_code"] = a.transfer_ok ? a.status : 0;
    _fail(message, payload);
    if (operation == "pair_status" && polling_) _poll_failed();
    return;
  }
  const Json& answer = *parsed;
  if (!engine::bool_or(answer, "ok", false)) {
    const std::string e = text_member(answer, "error");
    Json payload = _public_payload(answer);
    if (payload.contains("error")) payload["error"] = _hide_secrets(e);
    _fail(e.empty() ? std::string(REQUEST_REJECTED) : _hide_secrets(e), payload);
    if (operation == "pair_status" && polling_) _poll_failed();
    return;
  }
  if (operation == "pair_start") {
    pair_code = engine::text::left(text_member(answer, "pair_code"), 64);
    pair_secret = text_member(answer, "pair_secret");
    approval_url = text_member(answer, "approval_url");
    expires_at = engine::text::left(text_member(answer, "expires_at"), 64);
    _write_link_file();
    link_state_changed.emit("pending", _public_payload(answer));
    _start_polling(false);
    return;
  }
  if (operation != "pair_status") return;
  // A pairing that was cancelled or replaced while this poll travelled
  // never links the device.
  const std::string answered_code = text_member(answer, "pair_code");
  if (sent_code.empty() || sent_code != pair_code || (!answered_code.empty() && answered_code != sent_code)) return;
  poll_seconds_ = DEFAULT_POLL_SECONDS;
  std::string state = text_member(answer, "state");
  if (state.empty()) state = "pending";
  if (state == "linked") {
    const std::string token = text_member(answer, "access_token");
    const Json* acct = engine::find_key(answer, "account");
    if (token.empty()) {
      Json payload = Json::object();
      payload["error"] = REQUEST_FAILED;
      payload["response_code"] = a.status;
      _fail(REQUEST_FAILED, payload);
      _poll_failed();
      return;
    }
    access_token = token;
    account = acct && acct->is_object() ? *acct : Json::object();
    pair_code.clear();
    pair_secret.clear();
    approval_url.clear();
    expires_at.clear();
    _stop_polling();
    _write_link_file();
    account_linked.emit(account);
    link_state_changed.emit("linked", _public_payload(answer));
    return;
  }
  if (state == "expired" || state == "revoked" || state == "rejected") {
    _stop_polling();
    link_state_changed.emit(state, _public_payload(answer));
    return;
  }
  link_state_changed.emit("pending", _public_payload(answer));
}

void OrvaneAccountClient::_load_link_file() {
  if (!_keeps_link_file()) return;
  auto text = orvane_read_private_file(save_path(), LINK_FILE_LIMIT);
  if (!text) return;
  auto parsed = engine::parse_json(*text, nullptr, 32);
  if (!parsed || !parsed->is_object()) return;
  const Json& j = *parsed;
  device_id = text_member(j, "device_id");
  access_token = text_member(j, "access_token");
  const Json* acct = engine::find_key(j, "account");
  account = acct && acct->is_object() ? *acct : Json::object();
  pair_code = text_member(j, "pair_code");
  pair_secret = text_member(j, "pair_secret");
  approval_url = text_member(j, "approval_url");
  expires_at = text_member(j, "expires_at");
}

bool OrvaneAccountClient::_write_link_file() {
  if (!_keeps_link_file()) return true;
  Json j = Json::object();
  j["access_token"] = access_token;
  j["account"] = account.is_object() ? account : Json::object();
  j["approval_url"] = approval_url;
  j["device_id"] = device_id;
  j["expires_at"] = expires_at;
  j["pair_code"] = pair_code;
  j["pair_secret"] = pair_secret;
  j["schema_version"] = 1;
  if (!engine::UserData::ensure_folder()) return false;
  std::string error;
  if (!orvane_write_private_file(save_path(), orvane_json_text(j), &error)) {
    engine::Log::warn("The account link file was not written: " + error);
    return false;
  }
  return true;
}
