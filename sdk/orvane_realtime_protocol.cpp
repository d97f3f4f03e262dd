/*
 * Defines the wire form of the realtime messages and builds or reads their payloads. One table
 * ties each message to its name, direction, delivery and channel, and its index is the byte that
 * starts a packet. A sender goes from payload to JSON text to framed packet; a receiver calls
 * decode() for the byte and channel, then parse_payload() for the text, so size can be judged
 * between the two. The two small classes at the end keep per-connection state: the newest state
 * sequence and the send times of recent pings.
 */
#include "sdk/orvane_realtime_protocol.h"

#include <array>
#include <cmath>

#include "engine/data/Text.h"
#include "sdk/orvane_safe_token.h"

using engine::Json;

namespace {

using M = RealtimeMessage;
constexpr int R = OrvaneRealtimeProtocol::CHANNEL_RELIABLE;
constexpr int S = OrvaneRealtimeProtocol::CHANNEL_STATE;
constexpr int D = OrvaneRealtimeProtocol::CHANNEL_DIAGNOSTICS;

// The rows must stand in the order of the enum's values, since spec() and decode() use the value
// as an index. A row out of place would give a message another's channel and delivery. Changing
// the order also changes the bytes on the wire, so both ends must agree on it.
constexpr std::array<RealtimeMessageSpec, OrvaneRealtimeProtocol::MESSAGE_COUNT> MESSAGES{{
    {M::server_admission, "server_admission", true, true, R},
    {M::server_input, "server_input", true, false, S},
    {M::server_reliable_event, "server_reliable_event", true, true, R},
    {M::server_ping, "server_ping", true, false, D},
    {M::client_admission_result, "client_admission_result", false, true, R},
    {M::client_snapshot, "client_snapshot", false, true, S},
    {M::client_delta, "client_delta", false, false, S},
    {M::client_reliable_event, "client_reliable_event", false, true, R},
    {M::client_pong, "client_pong", false, false, D},
}};

// Largest integer a JSON reader hands on as a whole number: beyond 2^53 a
// real no longer names one integer.
constexpr int64_t MAX_EXACT = 9007199254740992LL;

// A missing key or a value of another type gives an empty string, so the caller need not test the
// claims first.
std::string member_text(const Json& obj, const char* key) {
  const Json* v = engine::find_key(obj, key);
  return (v && v->is_string()) ? v->get<std::string>() : std::string();
}

}  // namespace

const RealtimeMessageSpec& OrvaneRealtimeProtocol::spec(RealtimeMessage message) {
  return MESSAGES[static_cast<size_t>(message)];
}

std::optional<RealtimeMessage> OrvaneRealtimeProtocol::message_named(std::string_view name) {
  for (const auto& m : MESSAGES)
    if (name == m.name) return m.message;
  return std::nullopt;
}

// Values outside the range are clamped before wholeness is looked at: 1000 gives 4096 and 1000000
// gives 262144. Only a number strictly between the limits must also be whole.
int64_t OrvaneRealtimeProtocol::packet_limit(const Json* value, int64_t current) {
  if (!value) return current;
  auto x = engine::as_number(*value);
  if (!x || !std::isfinite(*x)) return current;
  if (*x <= static_cast<double>(MIN_PACKET_BYTES)) return MIN_PACKET_BYTES;
  if (*x >= static_cast<double>(MAX_PACKET_BYTES)) return MAX_PACKET_BYTES;
  auto n = engine::as_whole(*value, MIN_PACKET_BYTES, MAX_PACKET_BYTES);
  return n ? *n : current;
}

// Serializes the whole payload to measure it. Where the text is needed anyway, dump it once, take
// its size and hand it to encode_text().
size_t OrvaneRealtimeProtocol::payload_bytes(const Json& payload) { return engine::dump_json(payload).size(); }

// The text is appended as given, without a check that it is JSON. A server_ping with "{}" becomes
// 3 bytes: the value 3, then the two braces.
std::string OrvaneRealtimeProtocol::encode_text(RealtimeMessage message, std::string_view payload_json) {
  std::string out;
  out.reserve(payload_json.size() + 1);
  out.push_back(static_cast<char>(message));
  out.append(payload_json);
  return out;
}

std::string OrvaneRealtimeProtocol::encode(RealtimeMessage message, const Json& payload) {
  return encode_text(message, engine::dump_json(payload));
}

// The channel must match the table, so a server_ping (byte 3) arriving on the state channel is
// dropped. Direction is not judged here; spec().to_server tells it. The returned text points into
// packet, which must outlive the frame.
std::optional<OrvaneRealtimeProtocol::Frame> OrvaneRealtimeProtocol::decode(std::string_view packet, int channel) {
  if (packet.empty()) return std::nullopt;
  const auto index = static_cast<unsigned char>(packet[0]);
  if (index >= MESSAGE_COUNT) return std::nullopt;
  const auto& m = MESSAGES[index];
  if (m.channel != channel) return std::nullopt;
  return Frame{m.message, packet.substr(1)};
}

std::optional<Json> OrvaneRealtimeProtocol::parse_payload(std::string_view text) {
  auto parsed = engine::parse_json(text, nullptr, MAX_PAYLOAD_DEPTH);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

Json OrvaneRealtimeProtocol::admission_request(std::string_view ticket, std::string_view allocation_id,
                                               std::string_view allocation_token, std::string_view game_key,
                                               std::string_view protocol, std::string_view environment) {
  Json p = Json::object();
  p["ticket"] = std::string(ticket);
  p["allocation_id"] = std::string(allocation_id);
  p["allocation_token"] = std::string(allocation_token);
  p["resume_token"] = std::string(allocation_token);
  p["game"] = orvane_safe_token(game_key, 80, true);
  p["protocol"] = orvane_safe_token(protocol, 80);
  // Only the exact text "live" selects live; an empty or differently written name becomes
  // "sandbox".
  p["environment"] = environment == "live" ? "live" : "sandbox";
  return p;
}

Json OrvaneRealtimeProtocol::admission_accepted(const Json& claims, std::string_view server_id,
                                                std::string_view protocol) {
  Json p = Json::object();
  p["ok"] = true;
  p["allocation_id"] = member_text(claims, "allocation_id");
  // 0 stands for an account id that is missing, not whole or out of range.
  p["account_id"] = engine::whole_or(claims, "account_id", 0, 0, MAX_EXACT);
  p["lobby_id"] = member_text(claims, "lobby_id");
  p["server_id"] = std::string(server_id);
  p["protocol_version"] = std::string(protocol);
  return p;
}

Json OrvaneRealtimeProtocol::admission_refused(std::string_view reason) {
  Json p = Json::object();
  p["ok"] = false;
  p["reason"] = engine::text::left(reason, MAX_REASON_CHARS);
  return p;
}

Json OrvaneRealtimeProtocol::disconnect_notice(std::string_view reason) {
  Json p = Json::object();
  p["type"] = "disconnect_notice";
  p["reason"] = engine::text::left(reason.empty() ? "server_disconnect" : reason, MAX_NOTICE_REASON_CHARS);
  return p;
}

// The accepted range is plus or minus 2^53, where a number held as a double still names one
// integer; anything beyond it gives the fallback.
int64_t OrvaneRealtimeProtocol::sequence_of(const Json& payload, std::string_view key, int64_t fallback) {
  return engine::whole_or(payload, key, fallback, -MAX_EXACT, MAX_EXACT);
}

// A payload without a usable state_sequence, or with a negative one, is accepted and leaves the
// mark alone. An equal sequence is accepted too: with 7 held, 6 is refused, 7 passes and 9 raises
// the mark to 9.
bool RealtimeFreshness::accept(const Json& payload) {
  const int64_t seq = OrvaneRealtimeProtocol::sequence_of(payload, "state_sequence", -1);
  if (seq < 0) return true;
  if (held_ >= 0 && seq < held_) return false;
  if (seq > held_) held_ = seq;
  return true;
}

// The map is ordered by sequence, so the lowest number is dropped first, which is the oldest ping
// as long as sequences rise. After pings 1 to 21, ping 1 is gone.
void RealtimePingMemory::remember(int64_t sequence, int64_t sent_ms) {
  sent_[sequence] = sent_ms;
  while (sent_.size() > OrvaneRealtimeProtocol::REMEMBERED_PINGS) sent_.erase(sent_.begin());
}

// Erasing the entry means that a second pong for the same ping finds nothing and cannot be timed
// twice.
std::optional<int64_t> RealtimePingMemory::answer(int64_t sequence) {
  auto it = sent_.find(sequence);
  if (it == sent_.end()) return std::nullopt;
  const int64_t t = it->second;
  sent_.erase(it);
  return t;
}
