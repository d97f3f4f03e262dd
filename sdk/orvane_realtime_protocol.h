#pragma once
// The realtime remote-call protocol between a realtime client, a game's
// authority server and the browser gateway: nine named messages, each with
// one dictionary argument, their delivery and channel, the packet limit, the
// reserved payload keys and the tests each end applies when one arrives.
//
// On ENet a message is one packet: a byte naming the message (its index in
// the message table) followed by the payload's compact JSON text, so the
// payload's size is the packet's size less one.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/Json.h"

enum class RealtimeMessage : uint8_t {
  server_admission = 0,
  server_input,
  server_reliable_event,
  server_ping,
  client_admission_result,
  client_snapshot,
  client_delta,
  client_reliable_event,
  client_pong,
};

struct RealtimeMessageSpec {
  RealtimeMessage message;
  const char* name;
  bool to_server;  // a server_ message: run only by the server
  bool reliable;   // else unreliable ordered
  int channel;
};

class OrvaneRealtimeProtocol {
 public:
  OrvaneRealtimeProtocol() = delete;

  static constexpr int CHANNEL_RELIABLE = 0;
  static constexpr int CHANNEL_STATE = 1;
  static constexpr int CHANNEL_DIAGNOSTICS = 2;
  static constexpr int CHANNEL_COUNT = 3;

  static constexpr int64_t DEFAULT_MAX_PACKET_BYTES = 65536;
  static constexpr int64_t MIN_PACKET_BYTES = 4096;
  static constexpr int64_t MAX_PACKET_BYTES = 262144;
  static constexpr size_t MESSAGE_COUNT = 9;
  static constexpr size_t MAX_REASON_CHARS = 160;
  static constexpr size_t MAX_NOTICE_REASON_CHARS = 120;
  static constexpr int64_t ADMISSION_TIMEOUT_MS = 15000;
  static constexpr size_t REMEMBERED_PINGS = 20;
  // Nesting that a received payload may have before it is refused unparsed.
  static constexpr int MAX_PAYLOAD_DEPTH = 64;

  static const RealtimeMessageSpec& spec(RealtimeMessage message);
  static std::optional<RealtimeMessage> message_named(std::string_view name);

  // A packet limit option: a finite whole number held to 4096..262144; a
  // missing or unusable value keeps `current`.
  static int64_t packet_limit(const engine::Json* value, int64_t current);

  // Byte length of the payload's compact JSON text in UTF-8.
  static size_t payload_bytes(const engine::Json& payload);
  static bool within_limit(const engine::Json& payload, int64_t limit) {
    return static_cast<int64_t>(payload_bytes(payload)) <= limit;
  }

  // ENet framing.
  static std::string encode(RealtimeMessage message, const engine::Json& payload);
  static std::string encode_text(RealtimeMessage message, std::string_view payload_json);
  struct Frame {
    RealtimeMessage message;
    std::string_view payload_text;  // a view into the packet
  };
  // The message and its payload text; nullopt for an unknown message byte or
  // a message that arrived on another channel than it is declared on.
  static std::optional<Frame> decode(std::string_view packet, int channel);
  // The payload as a dictionary; nullopt when it is not one (or too deep).
  static std::optional<engine::Json> parse_payload(std::string_view text);

  // ---- payloads
  static engine::Json admission_request(std::string_view ticket, std::string_view allocation_id,
                                        std::string_view allocation_token, std::string_view game_key,
                                        std::string_view protocol, std::string_view environment);
  static engine::Json admission_accepted(const engine::Json& claims, std::string_view server_id,
                                         std::string_view protocol);
  static engine::Json admission_refused(std::string_view reason);
  static engine::Json disconnect_notice(std::string_view reason);

  // A reserved integer key read as the Part of the protocol reads it: a
  // finite whole number in the 64-bit range, else `fallback`.
  static int64_t sequence_of(const engine::Json& payload, std::string_view key, int64_t fallback = -1);
};

// The client's freshness mark over snapshots and deltas of one connection.
class RealtimeFreshness {
 public:
  // True when the payload is fresh (and raises the mark); false when stale.
  bool accept(const engine::Json& payload);
  void reset() { held_ = -1; }
  int64_t held() const { return held_; }

 private:
  int64_t held_ = -1;  // -1: none held
};

// The send times of a client's most recent pings.
class RealtimePingMemory {
 public:
  void remember(int64_t sequence, int64_t sent_ms);
  // The send time of a remembered ping, forgotten now; nullopt otherwise.
  std::optional<int64_t> answer(int64_t sequence);
  size_t size() const { return sent_.size(); }
  void clear() { sent_.clear(); }

 private:
  std::map<int64_t, int64_t> sent_;
};
