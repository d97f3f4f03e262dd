/*
 * Runs a play session as a chain of callbacks: allocate_and_connect() asks for an allocation,
 * on_allocation() keeps its credentials and opens the transport, the connected notice sends the
 * admission request, and an accepted answer sets admitted_, which lets gameplay messages through.
 * Failures along that chain meet in interrupt(), which closes the transport and either times the
 * next try or gives up. process() must keep running, since it polls the transport, counts ticks,
 * sends pings and starts a retry when it is due.
 */
#include "sdk/orvane_multiplayer.h"

#include <cmath>
#include <vector>

#include "engine/data/Text.h"
#include "sdk/orvane_safe_token.h"

using engine::Json;
using P = OrvaneRealtimeProtocol;

namespace {

// Matched as substrings of a lower-cased message in on_allocation_failed(), so a phrase added here
// must be in lower case or it can never match.
constexpr const char* RESUME_REJECTIONS[] = {"resume proof was rejected", "can no longer be resumed",
                                             "no longer available for reconnect", "lobby/server binding changed",
                                             "allocation expired"};

std::string text_member(const Json& obj, const char* key) { return engine::text_or(obj, key, ""); }

const Json& object_member(const Json& obj, const char* key) {
  static const Json empty = Json::object();
  const Json* v = engine::find_key(obj, key);
  return (v && v->is_object()) ? *v : empty;
}

// Out-of-range numbers are pulled to the nearest bound, while a missing, unreadable or non-finite
// value keeps the current setting. With bounds 10 and 240, 500 gives 240 and 3 gives 10.
int64_t whole_in(const Json& options, const char* key, int64_t current, int64_t lo, int64_t hi) {
  const Json* v = engine::find_key(options, key);
  if (!v) return current;
  auto x = engine::as_number(*v);
  if (!x || !std::isfinite(*x)) return current;
  if (*x <= static_cast<double>(lo)) return lo;
  if (*x >= static_cast<double>(hi)) return hi;
  return engine::as_whole(*v, lo, hi).value_or(current);
}

}  // namespace

OrvaneMultiplayer::OrvaneMultiplayer(std::unique_ptr<OrvaneHttpTransport> http, std::string name)
    : engine::Node(std::move(name)), transport_(std::make_unique<OrvaneRealtimeTransport>()) {
  tickets_ = emplace_child<OrvaneRealtimeTicketClient>(std::move(http));
  tickets_->allocation_received.connect(this, [this](const Json& a) { on_allocation(a); });
  tickets_->allocation_failed.connect(this, [this](const std::string& m) { on_allocation_failed(m); });
  transport_->connected.connect(this, [this](int64_t) { on_transport_connected(); });
  transport_->disconnected.connect(this, [this](int64_t) { on_transport_disconnected(); });
  transport_->received.connect(this, [this](int64_t from, RealtimeMessage m, std::string_view text) {
    if (from == OrvaneRealtimeTransport::SERVER_PEER) on_received(m, text);
  });
}

OrvaneMultiplayer::~OrvaneMultiplayer() {
  if (transport_) transport_->close();
}

// Omitted keys do not all behave alike on a second call: environment and the two rates keep their
// current values, while the game key, protocol version, URL and account token fall back to empty
// text and reconnect_enabled goes back to true. Pass the full set even to change one setting.
void OrvaneMultiplayer::configure(const Json& options) {
  if (const Json* v = engine::find_key(options, "environment"); v && v->is_string()) {
    const std::string e = engine::text::to_lower(v->get<std::string>());
    environment_ = (e == "live" || e == "sandbox") ? e : "sandbox";
  }
  game_key_ = orvane_safe_token(text_member(options, "game_key"), 80, true);
  protocol_version_ = orvane_safe_token(text_member(options, "protocol_version"), 80);
  api_base_url_ = text_member(options, "api_base_url");
  if (!api_base_url_.empty() && api_base_url_.back() == '/') api_base_url_.pop_back();
  account_token_ = engine::text::strip(text_member(options, "account_token"));
  preferred_region_ = orvane_safe_token(engine::text_or(options, "preferred_region", "default"), 48, true);
  tick_rate_ = whole_in(options, "tick_rate", tick_rate_, 10, 240);
  snapshot_rate_ = whole_in(options, "snapshot_rate", snapshot_rate_, 1, tick_rate_);
  // Needed when snapshot_rate is omitted, because whole_in() then returns the current value
  // without applying its bounds: with the default 20 and a new tick_rate of 10, this line brings
  // it down to 10.
  if (snapshot_rate_ > tick_rate_) snapshot_rate_ = tick_rate_;
  max_packet_bytes_ = P::packet_limit(engine::find_key(options, "max_packet_bytes"), P::DEFAULT_MAX_PACKET_BYTES);
  reconnect_enabled_ = engine::bool_or(options, "reconnect_enabled", true);
  tickets_->configure(api_base_url_, account_token_, game_key_, protocol_version_, preferred_region_);
}

void OrvaneMultiplayer::update_account_token(std::string_view token) {
  account_token_ = engine::text::strip(token);
  tickets_->configure(api_base_url_, account_token_, game_key_, protocol_version_, preferred_region_);
}

bool OrvaneMultiplayer::is_ready_for_gameplay() const {
  return admitted_ && transport_connected_ && transport_ && transport_->is_open();
}

OrvaneError OrvaneMultiplayer::allocate_and_connect(std::string_view lobby_id) {
  const std::string lobby = orvane_safe_token(lobby_id.empty() ? std::string_view(last_lobby_id_) : lobby_id, 96);
  last_lobby_id_ = lobby;
  if (lobby.empty()) return OrvaneError::InvalidParameter;
  reconnect_enabled_ = true;
  announce("allocating", preferred_region_);
  // After an interruption the stored id and token go along, offering the earlier allocation for
  // resuming; after forget_allocation() both are empty.
  return tickets_->allocate(lobby, text_member(allocation_, "allocation_id"),
                            text_member(allocation_, "allocation_token"));
}

void OrvaneMultiplayer::forget_allocation() {
  allocation_ = Json::object();
  session_resume_token_.clear();
  pending_ticket_.clear();
  pending_allocation_id_.clear();
}

// The order matters. Reconnecting is switched off first, so a disconnect notice raised while
// closing cannot schedule a retry, and the release reads its id and token before
// forget_allocation() empties them. last_lobby_id_ stays, so allocate_and_connect() without an
// argument can return to the same lobby.
void OrvaneMultiplayer::disconnect_from_server(bool release_allocation) {
  reconnect_enabled_ = false;
  close_transport();
  if (release_allocation && !allocation_.empty())
    tickets_->release(text_member(allocation_, "allocation_id"), text_member(allocation_, "allocation_token"));
  forget_allocation();
  reconnect_attempt_ = 0;
  reconnect_next_at_ms_ = 0;
  announce("disconnected", "client_request");
}

int64_t OrvaneMultiplayer::send_input(const Json& input) {
  if (!is_ready_for_gameplay()) return -1;
  ++input_sequence_;
  metrics_.record_sent();
  // The resume token proves the seat at admission; inputs travel without it,
  // so a captured input reveals nothing that could take the seat over.
  Json packet = Json::object();
  packet["sequence"] = input_sequence_;
  packet["tick"] = local_tick_;
  packet["input"] = input.is_object() ? input : Json::object();
  const std::string text = engine::dump_json(packet);
  if (static_cast<int64_t>(text.size()) <= max_packet_bytes_)
    transport_->send_text(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_input, text);
  return input_sequence_;
}

bool OrvaneMultiplayer::send_reliable_event(const Json& event) {
  if (!is_ready_for_gameplay() || !event.is_object()) return false;
  const std::string text = engine::dump_json(event);
  if (static_cast<int64_t>(text.size()) > max_packet_bytes_) return false;
  transport_->send_text(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_reliable_event, text);
  return true;
}

void OrvaneMultiplayer::record_reconciliation(double error_distance) {
  metrics_.record_reconciliation(error_distance);
  emit_metrics();
}

std::string OrvaneMultiplayer::allocation_lobby_id() const { return text_member(allocation_, "lobby_id"); }

// The last colon separates host from port, so after the scheme "arena:7777" gives host "arena" and
// port 7777. A missing host, a missing port or port 0 yields nullopt.
std::optional<OrvaneMultiplayer::Endpoint> OrvaneMultiplayer::parse_endpoint(std::string_view endpoint) {
  const std::string e = engine::text::strip(endpoint);
  if (!engine::text::starts_with(e, "enet://") && !engine::text::starts_with(e, "udp://")) return std::nullopt;
  const std::string rest = e.substr(e.find("//") + 2);
  const size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string port_text = rest.substr(colon + 1);
  // Five digits are enough for 65535 and keep the sum below from overflowing: it reaches 99999 at
  // most, which the range check refuses.
  if (port_text.empty() || port_text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : port_text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return Endpoint{rest.substr(0, colon), port};
}

// Credentials are stored before create_client(), because on_transport_connected() goes straight to
// send_admission(), which reads them. An unusable endpoint or a failed client start counts as an
// interruption and so takes its turn in the backoff.
void OrvaneMultiplayer::on_allocation(const Json& answer) {
  allocation_ = answer;
  allocation_received.emit(allocation_);
  if (const Json* l = engine::find_key(answer, "lobby_id"); l && l->is_string())
    last_lobby_id_ = orvane_safe_token(l->get<std::string>(), 96);
  session_resume_token_ = text_member(answer, "allocation_token");
  pending_allocation_id_ = text_member(answer, "allocation_id");
  pending_ticket_ = text_member(object_member(answer, "ticket"), "ticket");
  const Json& server = object_member(answer, "server");
  const auto endpoint = parse_endpoint(text_member(server, "endpoint"));
  if (!endpoint) return interrupt("invalid_server_endpoint");
  close_transport();
  if (!transport_->create_client(endpoint->host, endpoint->port))
    return interrupt("enet_create_client_" + std::to_string(orvane_error_number(OrvaneError::CantConnect)));
  announce("connecting", engine::text_or(server, "region_id", "default"));
}

// Only the listed phrases drop the stored allocation, so that the next try asks for a new one;
// after other failures the id and token are kept for resuming. Forgetting comes before
// interrupt(), which would otherwise release the refused allocation once the tries run out.
void OrvaneMultiplayer::on_allocation_failed(const std::string& message) {
  const std::string lower = engine::text::to_lower(message);
  for (const char* phrase : RESUME_REJECTIONS) {
    if (lower.find(phrase) != std::string::npos) {
      forget_allocation();
      break;
    }
  }
  interrupt(message);
}

void OrvaneMultiplayer::on_transport_connected() {
  transport_connected_ = true;
  announce("transport_connected", allocation_lobby_id());
  send_admission();
}

void OrvaneMultiplayer::on_transport_disconnected() {
  interrupt(transport_connected_ ? "server_disconnected" : "connection_failed");
}

void OrvaneMultiplayer::send_admission() {
  if (pending_ticket_.empty() || pending_allocation_id_.empty() || session_resume_token_.empty())
    return interrupt("admission_missing_credentials");
  admission_state_changed.emit("verifying", pending_allocation_id_);
  transport_->send(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_admission,
                   P::admission_request(pending_ticket_, pending_allocation_id_, session_resume_token_, game_key_,
                                        protocol_version_, environment_));
}

void OrvaneMultiplayer::on_received(RealtimeMessage message, std::string_view text) {
  if (P::spec(message).to_server) return;  // the server's own messages do nothing here
  // The admission result must pass while admitted_ is still false, since it is what sets it. Other
  // messages are dropped until then, and oversized ones are dropped before the cost of parsing.
  if (message != RealtimeMessage::client_admission_result) {
    if (!admitted_ || static_cast<int64_t>(text.size()) > max_packet_bytes_) return;
  }
  auto payload = P::parse_payload(text);
  if (!payload) return;
  handle(message, *payload);
}

void OrvaneMultiplayer::receive_for_test(RealtimeMessage message, const Json& payload) {
  on_received(message, engine::dump_json(payload));
}

void OrvaneMultiplayer::handle(RealtimeMessage message, const Json& payload) {
  switch (message) {
    case RealtimeMessage::client_admission_result: {
      if (!engine::bool_or(payload, "ok", false)) {
        const std::string reason = engine::text_or(payload, "reason", "");
        return interrupt("admission_rejected:" + (reason.empty() ? std::string("unknown") : reason));
      }
      admitted_ = true;
      reconnect_attempt_ = 0;
      reconnect_next_at_ms_ = 0;
      // The reconnect count has to outlive reset(), so it is saved first and recorded again one by
      // one; three earlier interruptions still show as three.
      const int64_t reconnects = metrics_.reconnects();
      metrics_.reset();
      for (int64_t i = 0; i < reconnects; ++i) metrics_.record_reconnect();
      pending_ticket_.clear();
      const std::string id = text_member(payload, "allocation_id");
      admission_state_changed.emit("accepted", id.empty() ? pending_allocation_id_ : id);
      announce("ready", allocation_lobby_id());
      return;
    }
    case RealtimeMessage::client_snapshot: {
      if (!freshness_.accept(payload)) return;
      snapshots_.push_back(payload);
      while (snapshots_.size() > MAX_SNAPSHOTS) snapshots_.pop_front();
      authoritative_snapshot_received.emit(payload);
      const int64_t ack = P::sequence_of(payload, "ack_input_sequence", -1);
      if (ack >= 0) reconciliation_requested.emit(payload, ack);
      return;
    }
    case RealtimeMessage::client_delta:
      if (!freshness_.accept(payload)) return;
      metrics_.record_state_packet(P::sequence_of(payload, "packet_sequence", -1));
      emit_metrics();
      authoritative_delta_received.emit(payload);
      return;
    case RealtimeMessage::client_reliable_event:
      reliable_event_received.emit(payload);
      return;
    case RealtimeMessage::client_pong: {
      const int64_t seq = P::sequence_of(payload, "sequence", -1);
      // A pong that matches no remembered ping is ignored. Both times come from the local clock,
      // so the server's clock plays no part: sent at 5000 and answered at 5042 records 42 ms.
      auto sent = pings_.answer(seq);
      if (!sent) return;
      metrics_.record_pong(static_cast<double>(now_ms() - *sent), seq);
      emit_metrics();
      return;
    }
    default:
      return;
  }
}

void OrvaneMultiplayer::send_ping() {
  ++ping_sequence_;
  const int64_t now = now_ms();
  pings_.remember(ping_sequence_, now);
  metrics_.record_ping_sent();
  Json ping = Json::object();
  ping["sequence"] = ping_sequence_;
  ping["client_time_ms"] = now;
  transport_->send(OrvaneRealtimeTransport::SERVER_PEER, RealtimeMessage::server_ping, ping);
}

// Resets what belongs to one connection but leaves allocation_ and the credentials alone, which is
// what lets a retry resume. The flags are cleared before close(), so code run from the closing
// already sees gameplay as not ready.
void OrvaneMultiplayer::close_transport() {
  transport_connected_ = false;
  admitted_ = false;
  snapshots_.clear();
  freshness_.reset();
  // Closed, not destroyed: this may run inside the transport's own notice.
  if (transport_) transport_->close();
}

// Successive waits are 500, 1000, 2000, 4000 and 8000 ms, then 15000 ms for tries six to eight.
// With the default limit of 8, the ninth interruption without an accepted admission in between
// gives up.
void OrvaneMultiplayer::interrupt(std::string_view reason_view) {
  const std::string reason(reason_view);
  metrics_.record_reconnect();
  emit_metrics();
  close_transport();
  // The prefix picks the state, so the wording of a reason matters: admission_missing_credentials
  // reports rejected, server_disconnected reports interrupted.
  admission_state_changed.emit(engine::text::starts_with(reason, "admission") ? "rejected" : "interrupted", reason);
  if (!reconnect_enabled_) {
    announce("disconnected", reason);
    return;
  }
  ++reconnect_attempt_;
  if (reconnect_attempt_ > reconnect_max_attempts_) {
    // Copied before the member is emptied, because release() still needs the id and token. The
    // attempt count stays above the limit, which keeps process() from trying again.
    const Json copy = allocation_;
    allocation_ = Json::object();
    session_resume_token_.clear();
    if (!copy.empty()) tickets_->release(text_member(copy, "allocation_id"), text_member(copy, "allocation_token"));
    announce("failed", reason);
    return;
  }
  int64_t delay = 500;
  for (int i = 1; i < reconnect_attempt_ && delay < 15000; ++i) delay *= 2;
  if (delay > 15000) delay = 15000;
  reconnect_next_at_ms_ = now_ms() + delay;
  announce("reconnecting", reason + " // attempt " + std::to_string(reconnect_attempt_));
}

// Finds the two buffered snapshots around render_time_ms - delay_ms and how far the target lies
// between them. With snapshots at 1000, 1050 and 1100, a render time of 1170 and a delay of 100,
// the target is 1070, so the pair is 1050 and 1100 and alpha is 0.4. A target outside the buffer
// gives the nearest snapshot twice with alpha 0. The scan stops at the first later snapshot, so it
// relies on the buffer being in time order.
InterpolationPair OrvaneMultiplayer::interpolation_pair(int64_t render_time_ms, int64_t delay_ms) const {
  InterpolationPair pair;
  if (snapshots_.empty()) return pair;
  const int64_t target = render_time_ms - delay_ms;
  auto time_of = [](const Json& s) { return engine::whole_or(s, "server_time_ms", 0, INT64_MIN / 4, INT64_MAX / 4); };
  const Json* older = nullptr;
  const Json* newer = nullptr;
  for (const Json& s : snapshots_) {
    if (time_of(s) <= target) {
      older = &s;
    } else {
      newer = &s;
      break;
    }
  }
  if (!older) older = &snapshots_.front();
  if (!newer) newer = &snapshots_.back();
  const int64_t older_time = engine::whole_or(*older, "server_time_ms", target, INT64_MIN / 4, INT64_MAX / 4);
  const int64_t newer_time = engine::whole_or(*newer, "server_time_ms", older_time, INT64_MIN / 4, INT64_MAX / 4);
  pair.older = *older;
  pair.newer = *newer;
  if (newer_time > older_time) {
    double a = static_cast<double>(target - older_time) / static_cast<double>(newer_time - older_time);
    pair.alpha = a < 0.0 ? 0.0 : (a > 1.0 ? 1.0 : a);
  }
  return pair;
}

void OrvaneMultiplayer::process(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  if (dt > 10.0) dt = 10.0;  // a stalled frame does not spin through hours of ticks
  tick_accumulator_ += dt;
  const double tick = 1.0 / static_cast<double>(tick_rate_);
  // The remainder carries over to the next frame: at 60 ticks a second, a 0.04 s frame counts two
  // ticks and leaves about 0.007 s.
  while (tick_accumulator_ >= tick) {
    tick_accumulator_ -= tick;
    ++local_tick_;
  }
  if (transport_ && transport_->is_open()) transport_->poll();
  if (is_ready_for_gameplay()) {
    ping_accumulator_ += dt;
    if (ping_accumulator_ >= 1.0) {
      ping_accumulator_ = 0.0;
      send_ping();
    }
    return;
  }
  if (reconnect_enabled_ && reconnect_attempt_ >= 1 && reconnect_attempt_ <= reconnect_max_attempts_ &&
      now_ms() >= reconnect_next_at_ms_) {
    // Parked before the request starts, so later frames do not start a second one while the first
    // is pending. interrupt() replaces the parked time with a real one, and an accepted admission
    // clears it.
    reconnect_next_at_ms_ = RECONNECT_PARKED_AT;
    const OrvaneError err = allocate_and_connect(last_lobby_id_);
    if (err != OrvaneError::Ok) interrupt("allocation_start_" + std::to_string(orvane_error_number(err)));
  }
}
