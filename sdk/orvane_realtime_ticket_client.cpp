/*
 * Sends allocate and release requests to the website and turns each answer into one of three
 * signals. configure() must come before allocate(), which refuses to start while a needed setting
 * is empty. Both requests go through post(), and pending_action_ serves as the lock that keeps a
 * second one out until on_answer() clears it. process() polls the transport, so the node has to
 * keep being processed while a request is open.
 */
#include "sdk/orvane_realtime_ticket_client.h"

#include "engine/data/Text.h"
#include "sdk/orvane_safe_token.h"

using engine::Json;

OrvaneRealtimeTicketClient::OrvaneRealtimeTicketClient(std::unique_ptr<OrvaneHttpTransport> transport, std::string name)
    : engine::Node(std::move(name)), transport_(std::move(transport)) {
  if (!transport_) transport_ = orvane_make_http_transport();
  set_process_mode(engine::ProcessMode::Always);
}

void OrvaneRealtimeTicketClient::configure(std::string_view base_url, std::string_view token,
                                           std::string_view requested_game_key, std::string_view requested_protocol,
                                           std::string_view region) {
  api_base_url_ = std::string(base_url);
  // The request paths begin with a slash, so one at the end of the base is removed to avoid
  // doubling it.
  if (!api_base_url_.empty() && api_base_url_.back() == '/') api_base_url_.pop_back();
  bearer_token_ = engine::text::strip(token);
  game_key_ = orvane_safe_token(requested_game_key, 80, true);
  protocol_version_ = orvane_safe_token(requested_protocol, 80);
  preferred_region_ = orvane_safe_token(region, 48, true);
  // A region that is empty after orvane_safe_token() falls back to the default name.
  if (preferred_region_.empty()) preferred_region_ = "default";
}

OrvaneError OrvaneRealtimeTicketClient::post(const char* path, const char* action, const Json& body) {
  engine::HttpHeaders headers = {{"Accept", "application/json"},
                                 {"Content-Type", "application/json"},
                                 {"Authorization", "Bearer " + bearer_token_},
                                 {"Cache-Control", "no-store"}};
  // Set before the transport is called, so that even an answer delivered during the call would
  // find the action pending and clear it.
  pending_action_ = action;
  // The node may be destroyed before its answer comes. The callback asks the tracker first and
  // touches this only if the node is still alive.
  engine::Tracker self = engine::Tracker::of(this);
  // The callback holds its own copy of the name, because on_answer() empties pending_action_
  // before it looks at the action.
  const std::string a = action;
  const OrvaneError err = transport_->post(api_base_url_ + path, headers, engine::dump_json(body), TIMEOUT_SECONDS,
                                           MAX_ANSWER_BYTES, [this, self, a](const OrvaneHttpAnswer& answer) {
                                             if (self.alive()) on_answer(a, answer);
                                           });
  // A request that did not start must not hold the lock, or later calls would return Busy.
  if (err != OrvaneError::Ok) pending_action_.clear();
  return err;
}

OrvaneError OrvaneRealtimeTicketClient::allocate(std::string_view lobby_id, std::string_view resume_allocation_id,
                                                 std::string_view resume_allocation_token) {
  // Busy is tested before the settings, so a call during an open request reports Busy even when
  // unconfigured.
  if (!transport_ || !pending_action_.empty()) return OrvaneError::Busy;
  if (api_base_url_.empty() || bearer_token_.empty() || game_key_.empty() || protocol_version_.empty())
    return OrvaneError::Unconfigured;
  Json body = Json::object();
  body["game_key"] = game_key_;
  body["protocol_version"] = protocol_version_;
  body["preferred_region"] = preferred_region_;
  body["lobby_id"] = orvane_safe_token(lobby_id, 96);
  body["resume_allocation_id"] = orvane_safe_token(resume_allocation_id, 64);
  body["resume_allocation_token"] = engine::text::strip(resume_allocation_token);
  return post(ALLOCATE_PATH, "allocate", body);
}

OrvaneError OrvaneRealtimeTicketClient::release(std::string_view allocation_id, std::string_view allocation_token) {
  if (!transport_ || !pending_action_.empty()) return OrvaneError::Busy;
  Json body = Json::object();
  body["allocation_id"] = orvane_safe_token(allocation_id, 64);
  body["allocation_token"] = engine::text::strip(allocation_token);
  return post(RELEASE_PATH, "release", body);
}

void OrvaneRealtimeTicketClient::on_answer(const std::string& action, const OrvaneHttpAnswer& answer) {
  // Cleared before any signal goes out, so a handler can start the next request at once.
  pending_action_.clear();
  // Stays an empty object when the body is too large or is not a JSON object. The "ok" key is then
  // missing, and the answer is reported as a failure with the fixed sentence.
  Json parsed = Json::object();
  if (!answer.too_large) {
    if (auto p = engine::parse_json(answer.body, nullptr, 64); p && p->is_object()) parsed = std::move(*p);
  }
  // A failed transfer counts as status 0, whatever status it carries. Success needs both a 2xx
  // status and a true "ok" in the body, so a 200 with "ok" false still emits allocation_failed.
  const int status = answer.transfer_ok ? answer.status : 0;
  if (status < 200 || status > 299 || !engine::bool_or(parsed, "ok", false)) {
    std::string error = engine::text::left(engine::text::strip(engine::text_or(parsed, "error", "")), MAX_ERROR_CHARS);
    allocation_failed.emit(error.empty() ? std::string(FAILED_SENTENCE) : error);
    return;
  }
  if (action == "release") {
    allocation_released.emit(engine::text_or(parsed, "allocation_id", ""));
  } else {
    allocation_received.emit(parsed);
  }
}

void OrvaneRealtimeTicketClient::process(double) {
  if (transport_) transport_->poll();
}
