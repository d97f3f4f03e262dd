#include "sdk/orvane_browser_account_client.h"

#include "engine/core/Log.h"
#include "engine/core/SceneTree.h"
#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "sdk/orvane_web_session_transport.h"

using engine::Json;

OrvaneBrowserAccountClient::OrvaneBrowserAccountClient(std::string name) : OrvaneAccountClient(std::move(name)) {}

OrvaneBrowserAccountClient::~OrvaneBrowserAccountClient() = default;

bool OrvaneBrowserAccountClient::_browser() { return engine::OS::get().has_feature("web"); }

bool OrvaneBrowserAccountClient::_keeps_link_file() const { return !_browser(); }

std::string OrvaneBrowserAccountClient::session_path_for(const std::string& api_base_url) {
  std::string base = api_base_url;
  if (!base.empty() && base.back() == '/') base.pop_back();
  return engine::text::ends_with(base, SANDBOX_PREFIX) ? std::string(SANDBOX_PREFIX) + SESSION_PATH
                                                       : std::string(SESSION_PATH);
}

void OrvaneBrowserAccountClient::_enter_tree() {
  OrvaneAccountClient::_enter_tree();
  if (!_browser() || web_) return;
  web_ = emplace_child<OrvaneWebSessionTransport>("WebSession");
  web_->max_answer_bytes = MAX_RESPONSE_BYTES;
  web_->configure(MARKER_HEADER, "1");
  web_->response_received.connect(this, [this](int64_t id, int status, const Json& payload, const std::string& error) {
    _on_page_answer(id, status, payload, error);
  });
}

void OrvaneBrowserAccountClient::configure(const Json& options) {
  OrvaneAccountClient::configure(options);
  if (_browser() && tree()) tree()->call_deferred(this, [this] { refresh_browser_session(); });
}

bool OrvaneBrowserAccountClient::is_linked() const {
  return _browser() ? browser_session_linked : OrvaneAccountClient::is_linked();
}

bool OrvaneBrowserAccountClient::uses_browser_session() const { return _browser() && browser_session_linked; }

OrvaneError OrvaneBrowserAccountClient::begin_pairing() {
  if (!_browser()) return OrvaneAccountClient::begin_pairing();
  refresh_browser_session();
  return OrvaneError::Ok;
}

void OrvaneBrowserAccountClient::refresh_browser_session() {
  if (!_browser() || session_request_id_ != 0) return;
  if (!web_ || game_key.empty()) {
    request_failed.emit(NOT_READY);
    return;
  }
  Json body = Json::object();
  body["client_version"] = client_version;
  body["device_id"] = device_id;
  body["game_key"] = game_key;
  const int64_t id = web_->request_json("POST", session_path_for(api_base_url), body);
  if (id <= 0) {
    request_failed.emit(CHECK_FAILED);
    return;
  }
  session_request_id_ = id;
  session_deadline_ms_ = _now_ms() + SESSION_TIMEOUT_MS;
  link_state_changed.emit("requesting", Json::object());
}

void OrvaneBrowserAccountClient::unlink_local() {
  if (_browser()) {
    if (web_ && session_request_id_ != 0) web_->forget(session_request_id_);
    session_request_id_ = 0;
    browser_session_linked = false;
  }
  OrvaneAccountClient::unlink_local();
}

void OrvaneBrowserAccountClient::process(double dt) {
  OrvaneAccountClient::process(dt);
  if (session_request_id_ == 0 || _now_ms() < session_deadline_ms_) return;
  // Given up: its answer, should it still come, is dropped by the transport.
  if (web_) web_->forget(session_request_id_);
  session_request_id_ = 0;
  request_failed.emit(CHECK_TIMED_OUT);
}

void OrvaneBrowserAccountClient::_on_page_answer(int64_t id, int status, const Json& payload,
                                                 const std::string& error) {
  if (id <= 0 || id != session_request_id_) return;
  session_request_id_ = 0;
  const Json* acct = engine::find_key(payload, "account");
  const bool linked = error.empty() && status >= 200 && status <= 299 && engine::bool_or(payload, "ok", false) &&
                      acct && acct->is_object() && !acct->empty();
  browser_session_linked = linked;
  account = linked ? *acct : Json::object();
  if (linked) {
    // The page's console (and a test driving it) can see which account the
    // game now plays as; the session itself never appears in the log.
    const Json* id = engine::find_key(account, "id");
    engine::Log::info("Account: website session linked: account " + (id ? engine::dump_json(*id) : std::string("?")));
    account_linked.emit(account);
    link_state_changed.emit("linked", _public_payload(payload));
    return;
  }
  if (status == 401 || status == 403 || (status >= 200 && status <= 299 && error.empty())) {
    link_state_changed.emit("session_required", Json::object());
    return;
  }
  request_failed.emit(CHECK_FAILED);
}
