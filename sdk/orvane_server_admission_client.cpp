/*
 * Turns admission and disconnect calls into signed POSTs, and the website's answers into signals.
 * verify and notify_disconnected each build a JSON body and hand it to post_signed, and process
 * polls the transport that carries them. configure has to supply a base URL, a server id and a
 * long enough secret first, since ready_for_admission gates both calls. A failed verify emits
 * admission_rejected even when nothing was sent, while a failed notify_disconnected emits no
 * signal.
 */
#include "sdk/orvane_server_admission_client.h"

#include <cmath>

#include "engine/data/Text.h"
#include "sdk/orvane_safe_token.h"
#include "sdk/orvane_signed_request.h"

using engine::Json;

namespace {

// The request paths start with "/", so a base that kept its own would put "//" at the join.
std::string without_trailing_slash(std::string s) {
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// A missing member and one of another type both read as empty, so a numeric ticket counts as no
// ticket in verify.
std::string member_text(const Json& payload, const char* key) {
  const Json* v = engine::find_key(payload, key);
  return (v && v->is_string()) ? v->get<std::string>() : std::string();
}

}  // namespace

OrvaneServerAdmissionClient::OrvaneServerAdmissionClient(std::unique_ptr<OrvaneHttpTransport> transport,
                                                         std::string name)
    : engine::Node(std::move(name)), transport_(std::move(transport)) {
  if (!transport_) transport_ = orvane_make_http_transport();
  set_process_mode(engine::ProcessMode::Always);
}

// A key that is absent or of the wrong type leaves its earlier value in place, so a later call may
// pass only what changes.
void OrvaneServerAdmissionClient::configure(const Json& options) {
  // The registry key is read only when api_base_url is absent or not a string; an empty
  // api_base_url still wins and leaves the client not ready.
  if (const Json* v = engine::find_key(options, "api_base_url"); v && v->is_string()) {
    api_base_url_ = without_trailing_slash(v->get<std::string>());
  } else if (const Json* r = engine::find_key(options, "registry_api_base_url"); r && r->is_string()) {
    api_base_url_ = without_trailing_slash(r->get<std::string>());
  }
  if (const Json* v = engine::find_key(options, "server_id"); v && v->is_string())
    server_id_ = orvane_safe_token(v->get<std::string>(), 96);
  if (const Json* v = engine::find_key(options, "server_auth_secret"); v && v->is_string())
    server_auth_secret_ = engine::text::strip(v->get<std::string>());
  if (const Json* v = engine::find_key(options, "request_timeout_seconds")) {
    if (auto t = engine::as_number(*v)) {
      double s = *t;
      // Held to 2 to 30 seconds: 1 becomes 2 and 45 becomes 30.
      if (s < 2) s = 2;
      else if (s > 30) s = 30;
      request_timeout_seconds_ = s;
    }
  }
}

bool OrvaneServerAdmissionClient::ready_for_admission() const {
  return !api_base_url_.empty() && !server_id_.empty() &&
         engine::text::length(server_auth_secret_) >= OrvaneSignedRequest::MIN_SECRET_CHARS;
}

void OrvaneServerAdmissionClient::reject(int64_t peer_id, std::string_view reason) {
  // The reason can be text from the website's answer, so its length is bounded here for every
  // rejection.
  admission_rejected.emit(peer_id, engine::text::left(reason, MAX_REASON_CHARS));
}

OrvaneError OrvaneServerAdmissionClient::post_signed(const char* path, const Json& body,
                                                     OrvaneHttpTransport::Done done) {
  if (!transport_) return OrvaneError::Unconfigured;
  const engine::Clock& clock = clock_ ? *clock_ : engine::system_clock();
  // The signed timestamp is in whole seconds: 1000.9 is sent as 1000.
  const auto unix_seconds = static_cast<int64_t>(std::floor(clock.wall_clock()));
  // The body is written once; the signature covers exactly that text.
  auto signed_request =
      OrvaneSignedRequest::sign(server_id_, server_auth_secret_, engine::dump_json(body), unix_seconds);
  if (!signed_request) return OrvaneError::Failed;
  return transport_->post(api_base_url_ + path, signed_request->headers, signed_request->body, request_timeout_seconds_,
                          MAX_RESPONSE_BYTES, std::move(done));
}

OrvaneError OrvaneServerAdmissionClient::verify(int64_t peer_id, const Json& payload) {
  if (!ready_for_admission()) {
    reject(peer_id, "admission_service_unconfigured");
    return OrvaneError::Unconfigured;
  }
  Json body = Json::object();
  body["ticket"] = member_text(payload, "ticket");
  body["allocation_id"] = member_text(payload, "allocation_id");
  // Only a missing allocation_token falls back to the resume token; an empty
  // one stays empty.
  body["allocation_token"] = engine::find_key(payload, "allocation_token") ? member_text(payload, "allocation_token")
                                                                           : member_text(payload, "resume_token");
  body["peer_id"] = peer_id;
  // get_ref needs a real string inside the Json; member_text guarantees that for all three, with
  // empty standing for missing.
  if (body["ticket"].get_ref<const std::string&>().empty() ||
      body["allocation_id"].get_ref<const std::string&>().empty() ||
      body["allocation_token"].get_ref<const std::string&>().empty()) {
    reject(peer_id, "admission_credentials_incomplete");
    return OrvaneError::InvalidParameter;
  }
  // The callback holds a bare this, so it asks the tracker whether the node still lives before
  // touching it.
  engine::Tracker self = engine::Tracker::of(this);
  const OrvaneError err = post_signed(CONSUME_PATH, body, [this, self, peer_id](const OrvaneHttpAnswer& answer) {
    if (self.alive()) on_consume_answer(peer_id, answer);
  });
  if (err != OrvaneError::Ok) {
    reject(peer_id, "admission_request_" + std::to_string(orvane_error_number(err)));
    return err;
  }
  return OrvaneError::Ok;
}

// Checks run from the outside in: size before parsing, then transfer and status, then the verdict
// in the body. Parsing comes before the status check because an error answer may carry a better
// reason: status 503 with error "full" rejects as "full", without it as "admission_http_503", and
// a failed transfer as "admission_http_0".
void OrvaneServerAdmissionClient::on_consume_answer(int64_t peer_id, const OrvaneHttpAnswer& answer) {
  if (answer.too_large || answer.body.size() > MAX_RESPONSE_BYTES) {
    reject(peer_id, "admission_response_too_large");
    return;
  }
  auto parsed = engine::parse_json(answer.body, nullptr, 64);
  const bool is_object = parsed && parsed->is_object();
  if (!answer.transfer_ok || answer.status < 200 || answer.status > 299 || !is_object) {
    std::string reason = "admission_http_" + std::to_string(answer.transfer_ok ? answer.status : 0);
    if (is_object) {
      // An empty error text says nothing: the status stays the reason.
      const Json* e = engine::find_key(*parsed, "error");
      if (e && e->is_string() && !e->get_ref<const std::string&>().empty()) reason = e->get<std::string>();
    }
    reject(peer_id, reason);
    return;
  }
  const Json* ok = engine::find_key(*parsed, "ok");
  // A 2xx status alone admits nobody: ok must be the boolean true, so 1 or "true" is a rejection.
  if (!ok || !ok->is_boolean() || !ok->get<bool>()) {
    const std::string error = engine::text_or(*parsed, "error", "");
    reject(peer_id, error.empty() ? "admission_rejected" : error);
    return;
  }
  admission_accepted.emit(peer_id, *parsed);
}

OrvaneError OrvaneServerAdmissionClient::notify_disconnected(std::string_view allocation_id) {
  const std::string id = orvane_safe_token(allocation_id, MAX_ALLOCATION_ID_CHARS);
  // An unready client gives InvalidParameter here, not the Unconfigured that verify returns.
  if (id.empty() || !ready_for_admission()) return OrvaneError::InvalidParameter;
  Json body = Json::object();
  body["allocation_id"] = id;
  engine::Tracker self = engine::Tracker::of(this);
  // The lambda owns a copy of the filtered id, since the caller's view may be gone when the answer
  // comes; the signal carries that filtered form.
  return post_signed(DISCONNECTED_PATH, body, [this, self, id](const OrvaneHttpAnswer& answer) {
    if (!self.alive()) return;
    if (!answer.transfer_ok || answer.status < 200 || answer.status > 299) return;
    auto parsed = engine::parse_json(answer.body, nullptr, 64);
    if (!parsed || !parsed->is_object() || !engine::bool_or(*parsed, "ok", false)) return;
    disconnect_recorded.emit(id);
  });
}

void OrvaneServerAdmissionClient::process(double) {
  if (transport_) transport_->poll();
}
