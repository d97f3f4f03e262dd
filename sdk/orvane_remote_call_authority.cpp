/*
 * Takes each client from connection to admitted session and on to its close, with the state held
 * in containers keyed by peer id. A new connection gets a deadline; its admission message goes to
 * the website check or, through admission_requested, to the game, and accept_admission or
 * reject_admission settles it. Only peers in admitted_ have their inputs, events and pings
 * handled. Closes are queued, and process() carries them out, polls the owned transport and
 * expires deadlines, so it has to be called regularly.
 */
#include "sdk/orvane_remote_call_authority.h"

#include "engine/data/Text.h"

using engine::Json;
using P = OrvaneRealtimeProtocol;

OrvaneRemoteCallAuthority::OrvaneRemoteCallAuthority(std::unique_ptr<OrvaneHttpTransport> transport, std::string name)
    : OrvaneDedicatedServer(std::move(transport), std::move(name)) {
  if (auto* a = admission()) {
    a->admission_accepted.connect(this,
                                  [this](int64_t peer, const Json& claims) { on_website_accepted(peer, claims); });
    a->admission_rejected.connect(
        this, [this](int64_t peer, const std::string& reason) { on_website_rejected(peer, reason); });
  }
}

OrvaneRemoteCallAuthority::~OrvaneRemoteCallAuthority() {
  // The links go first, so a signal raised by close() cannot call into this object while it is
  // being destroyed.
  transport_links_.clear();
  if (owned_) owned_->close();
}

void OrvaneRemoteCallAuthority::wire(OrvaneRealtimeTransport* transport) {
  transport_links_.clear();
  transport_ = transport;
  if (!transport_) return;
  transport_links_.emplace_back(transport_->connected.connect(this, [this](int64_t p) { on_connected(p); }));
  transport_links_.emplace_back(transport_->disconnected.connect(this, [this](int64_t p) { on_disconnected(p); }));
  transport_links_.emplace_back(transport_->received.connect(
      this, [this](int64_t p, RealtimeMessage m, std::string_view text) { on_received(p, m, text); }));
}

void OrvaneRemoteCallAuthority::use_transport(OrvaneRealtimeTransport* transport) {
  owned_.reset();
  wire(transport);
}

OrvaneError OrvaneRemoteCallAuthority::start(int port, const std::string& bind_address) {
  if (server_id().empty() || game_key().empty() || protocol_version().empty()) return OrvaneError::Unconfigured;
  if (!admission() || !admission()->ready_for_admission()) return OrvaneError::Unauthorized;
  // The new transport stays in a local until create_server succeeds, so a failed start leaves the
  // transport in use untouched.
  auto transport = std::make_unique<OrvaneRealtimeTransport>();
  if (!transport->create_server(bind_address, port, capacity())) return OrvaneError::CantConnect;
  owned_ = std::move(transport);
  wire(owned_.get());
  server_started.emit(owned_->port());
  if (heartbeat_enabled()) send_heartbeat();
  return OrvaneError::Ok;
}

std::vector<int64_t> OrvaneRemoteCallAuthority::admitted_peers() const {
  std::vector<int64_t> peers;
  peers.reserve(admitted_.size());
  for (const auto& [peer, claims] : admitted_) peers.push_back(peer);
  return peers;
}

void OrvaneRemoteCallAuthority::on_connected(int64_t peer) {
  deadlines_[peer] = clock().monotonic_ms() + ADMISSION_TIMEOUT_MS;
}

void OrvaneRemoteCallAuthority::on_disconnected(int64_t peer) {
  deadlines_.erase(peer);
  checking_.erase(peer);
  // erase returns the number of entries removed: 0 means disconnect_peer left no mark, and the end
  // is reported. The mark is used up here even if the peer was never admitted.
  const bool report = no_report_.erase(peer) == 0;
  auto it = admitted_.find(peer);
  if (it == admitted_.end()) return;
  // The entry is gone before the signal is emitted, so a listener already finds is_admitted false,
  // and a second call for the same peer stops at the lookup.
  Json claims = std::move(it->second);
  admitted_.erase(it);
  const std::string allocation = engine::text_or(claims, "allocation_id", "");
  if (report && !allocation.empty() && admission()) admission()->notify_disconnected(allocation);
  peer_session_disconnected.emit(peer, claims);
}

void OrvaneRemoteCallAuthority::on_received(int64_t peer, RealtimeMessage message, std::string_view text) {
  const auto limit = static_cast<size_t>(max_packet_bytes());
  switch (message) {
    case RealtimeMessage::server_admission:
      on_admission(peer, text);
      return;
    case RealtimeMessage::server_input:
    case RealtimeMessage::server_reliable_event: {
      if (!is_admitted(peer) || text.size() > limit) return;
      auto payload = P::parse_payload(text);
      if (!payload) return;
      if (message == RealtimeMessage::server_input) {
        input_received.emit(peer, *payload);
      } else {
        reliable_event_received.emit(peer, *payload);
      }
      return;
    }
    case RealtimeMessage::server_ping:
      // The size is checked before the echo: a pong as large as the limit
      // allows is all a client can draw from the server.
      if (!is_admitted(peer) || text.size() > limit || !P::parse_payload(text)) return;
      if (transport_) transport_->send_text(peer, RealtimeMessage::client_pong, text);
      return;
    default:
      return;  // client_ messages do nothing at the server
  }
}

void OrvaneRemoteCallAuthority::on_admission(int64_t peer, std::string_view text) {
  if (draining()) return reject_admission(peer, "server_draining");
  if (is_admitted(peer)) return reject_admission(peer, "duplicate_admission");
  if (checking_.count(peer)) return;
  if (text.size() > static_cast<size_t>(max_packet_bytes()))
    return reject_admission(peer, "admission_payload_too_large");
  // A payload that is not a dictionary carries no credentials.
  Json payload = P::parse_payload(text).value_or(Json::object());
  auto* a = admission();
  if (a && a->ready_for_admission()) {
    // Marked before verify() so that an answer arriving during the call can clear the mark. Set
    // afterwards, it would stay behind and the peer's next admission message would be ignored.
    checking_.insert(peer);
    a->verify(peer, payload);
    return;
  }
  admission_requested.emit(peer, payload);
}

void OrvaneRemoteCallAuthority::on_website_accepted(int64_t peer, const Json& claims) {
  checking_.erase(peer);
  if (defer_admission_acceptance()) {
    // The deadline set at connection still runs here: the game must call accept_admission before
    // it expires, or process() refuses the peer with admission_timeout.
    if (transport_ && transport_->has_peer(peer)) admission_verified.emit(peer, claims);
    return;
  }
  accept_admission(peer, claims);
}

void OrvaneRemoteCallAuthority::on_website_rejected(int64_t peer, const std::string& reason) {
  checking_.erase(peer);
  if (transport_ && transport_->has_peer(peer)) reject_admission(peer, reason);
}

void OrvaneRemoteCallAuthority::accept_admission(int64_t peer, const Json& claims) {
  deadlines_.erase(peer);
  checking_.erase(peer);
  if (draining()) return reject_admission(peer, "server_draining");
  // The peer may have left while the decision was pending. Storing it then would leave an entry in
  // admitted_ with no connection behind it.
  if (!transport_ || !transport_->has_peer(peer)) return;
  admitted_[peer] = claims.is_object() ? claims : Json::object();
  transport_->send(peer, RealtimeMessage::client_admission_result,
                   P::admission_accepted(admitted_[peer], server_id(), protocol_version()));
  admission_accepted.emit(peer, admitted_[peer]);
}

void OrvaneRemoteCallAuthority::reject_admission(int64_t peer, std::string_view reason) {
  deadlines_.erase(peer);
  checking_.erase(peer);
  admitted_.erase(peer);
  const Json result = P::admission_refused(reason);
  if (transport_) transport_->send(peer, RealtimeMessage::client_admission_result, result);
  admission_rejected.emit(peer, result["reason"].get<std::string>());
  close_later(peer, REFUSAL_CLOSE_MS);
}

void OrvaneRemoteCallAuthority::disconnect_peer(int64_t peer, std::string_view reason, bool notify_registry) {
  // The mark waits for on_disconnected, which runs once the connection ends. Until then an
  // admitted peer stays admitted. A peer that is not admitted is closed as well, but gets no
  // notice.
  if (!notify_registry) no_report_.insert(peer);
  if (is_admitted(peer) && transport_)
    transport_->send(peer, RealtimeMessage::client_reliable_event, P::disconnect_notice(reason));
  close_later(peer, NOTICE_CLOSE_MS);
}

void OrvaneRemoteCallAuthority::close_later(int64_t peer, int64_t delay_ms) {
  // Keyed by due time, so the earliest close comes first, and a multimap because several peers can
  // be due in the same millisecond. A refusal at clock 5000 is due at 5150: process() leaves it
  // alone at 5149 and closes it at 5150. The delay keeps the connection open for the message sent
  // just before.
  closes_.emplace(clock().monotonic_ms() + delay_ms, peer);
}

bool OrvaneRemoteCallAuthority::send_to(int64_t peer, RealtimeMessage message, const Json& payload) {
  if (!transport_ || !is_admitted(peer)) return false;
  const std::string text = engine::dump_json(payload);
  if (text.size() > static_cast<size_t>(max_packet_bytes())) return false;
  // The result of the send is not looked at: true means handed to the transport, not delivered.
  transport_->send_text(peer, message, text);
  return true;
}

bool OrvaneRemoteCallAuthority::broadcast(RealtimeMessage message, const Json& payload, std::string_view lobby_id) {
  // Serialised once for all peers. A true result says only that the text fits the limit; it is
  // also returned with no transport or no matching peer.
  const std::string text = engine::dump_json(payload);
  if (text.size() > static_cast<size_t>(max_packet_bytes())) return false;
  if (!transport_) return true;
  for (const auto& [peer, claims] : admitted_) {
    // An empty lobby_id reaches every admitted peer. Claims without a lobby_id read as empty and
    // so never match a named lobby.
    if (!lobby_id.empty() && engine::text_or(claims, "lobby_id", "") != lobby_id) continue;
    transport_->send_text(peer, message, text);
  }
  return true;
}

bool OrvaneRemoteCallAuthority::send_snapshot(int64_t peer, const Json& s) {
  return send_to(peer, RealtimeMessage::client_snapshot, s);
}
bool OrvaneRemoteCallAuthority::broadcast_snapshot(const Json& s) {
  return broadcast(RealtimeMessage::client_snapshot, s, "");
}
bool OrvaneRemoteCallAuthority::send_delta(int64_t peer, const Json& d) {
  return send_to(peer, RealtimeMessage::client_delta, d);
}
bool OrvaneRemoteCallAuthority::broadcast_delta(const Json& d) {
  return broadcast(RealtimeMessage::client_delta, d, "");
}
bool OrvaneRemoteCallAuthority::send_reliable_event(int64_t peer, const Json& e) {
  return send_to(peer, RealtimeMessage::client_reliable_event, e);
}
bool OrvaneRemoteCallAuthority::broadcast_reliable_event(const Json& e, std::string_view lobby_id) {
  return broadcast(RealtimeMessage::client_reliable_event, e, lobby_id);
}

void OrvaneRemoteCallAuthority::process(double dt) {
  OrvaneDedicatedServer::process(dt);
  if (owned_) owned_->poll();
  const int64_t now = clock().monotonic_ms();
  // Collected first because reject_admission erases from deadlines_, which would invalidate the
  // iterator of the loop over it.
  std::vector<int64_t> late;
  for (const auto& [peer, deadline] : deadlines_)
    if (deadline <= now && !is_admitted(peer)) late.push_back(peer);
  for (int64_t peer : late) reject_admission(peer, "admission_timeout");
  while (!closes_.empty() && closes_.begin()->first <= now) {
    const int64_t peer = closes_.begin()->second;
    // Removed before the close is carried out, since listeners reached through on_disconnected may
    // queue further closes.
    closes_.erase(closes_.begin());
    if (transport_ && transport_->has_peer(peer)) {
      transport_->disconnect_peer(peer);
      on_disconnected(peer);  // a close from this side draws no transport notice
    }
  }
}
