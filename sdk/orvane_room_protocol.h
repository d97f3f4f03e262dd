#pragma once
// The room wire protocol: one JSON object per transport packet between the
// room session clients and the relay server. This module holds the protocol
// string rule, the size and value limits, the packet builders and the text
// form of player ids; it knows nothing of transports.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/Json.h"

// A player's id: the relay's serial number of a transport connection.
using PlayerId = int64_t;

struct RosterEntry {
  PlayerId id = 0;
  std::string name;
};
using Roster = std::vector<RosterEntry>;

class OrvaneRoomProtocol {
 public:
  OrvaneRoomProtocol() = delete;

  static constexpr std::string_view PROTOCOL_SUFFIX = "-rooms-v3";

  // Sizes are bytes of the compact UTF-8 JSON text.
  static constexpr size_t MAX_PACKET_BYTES = 262144;
  static constexpr size_t MAX_UNADMITTED_PACKET_BYTES = 16384;
  static constexpr size_t MAX_ACTION_BYTES = 4096;

  // Value limits on `state` and `action` payloads (the payload is level 0).
  static constexpr int MAX_PAYLOAD_LEVEL = 12;
  static constexpr size_t MAX_OBJECT_MEMBERS = 2048;
  static constexpr size_t MAX_MEMBER_NAME_CHARS = 128;
  static constexpr size_t MAX_LIST_ITEMS = 4096;
  static constexpr size_t MAX_TEXT_CHARS = 8192;
  // Nesting bound of the packet parse itself. Well above what the payload
  // limit allows, so a payload that is merely too deep is still parsed and
  // then ignored; only absurd nesting is refused outright.
  static constexpr int PARSE_DEPTH_LIMIT = 64;

  static constexpr size_t MAX_NAME_CHARS = 40;
  static constexpr size_t MAX_LOBBY_ID_CHARS = 96;

  // Timing contract (milliseconds).
  static constexpr int64_t ADMISSION_TIMEOUT_MS = 15000;
  static constexpr int64_t SESSION_TIMEOUT_MS = 45000;
  static constexpr int64_t STATE_INTERVAL_MS = 66;
  static constexpr int64_t ACTION_INTERVAL_MS = 25;
  static constexpr int64_t RATE_WINDOW_MS = 1000;
  static constexpr int RATE_MAX_PACKETS = 90;
  static constexpr size_t RATE_MAX_BYTES = MAX_PACKET_BYTES * 20;
  static constexpr int64_t DROP_DELAY_MS = 250;

  // The protocol string: the `orvane/online/protocol` setting when given,
  // else the game key followed by "-rooms-v3".
  static std::string protocol_string(std::string_view game_key, std::string_view protocol_setting);

  // Parses one packet: a JSON object, or nullopt for anything else (bad JSON,
  // another kind of value, invalid UTF-8, absurd nesting).
  static std::optional<engine::Json> parse_packet(std::string_view bytes);
  // Compact UTF-8 text of a packet.
  static std::string encode(const engine::Json& packet);

  // True when `payload` is an object within the value limits.
  static bool payload_within_limits(const engine::Json& payload);

  // A display name as rosters carry it: trimmed, line breaks turned into
  // spaces, cut to 40 characters; "Player" when that leaves nothing.
  static std::string roster_name(std::string_view display_name);

  // The text form of a player id on clients: plain decimal digits (3, never
  // 3.0). Empty when the value is not a positive whole number.
  static std::string player_id_text(const engine::Json& value);

  // Packet builders.
  static engine::Json hello(std::string_view protocol_version, std::string_view ticket, std::string_view allocation_id,
                            std::string_view allocation_token);
  static engine::Json roster_json(const Roster& roster);
  static engine::Json joined(PlayerId player_id, bool is_host, const Roster& roster, PlayerId host_id,
                             std::string_view lobby_id);
  static engine::Json roster(const Roster& roster, PlayerId host_id);
  static engine::Json state(const engine::Json& state);
  // The text of state(state), written without copying the payload.
  static std::string encode_state(const engine::Json& state);
  // The relay's packets around a payload's own JSON text (as a client sent
  // it), written into `out` (its storage reused): the same text as
  // encode(state(..)) and encode(forwarded_action(..)) of the parsed payload
  // up to the payload's own spelling.
  static void write_state(std::string& out, std::string_view state_text);
  static void write_forwarded_action(std::string& out, std::string_view action_text, PlayerId sender);
  // The payload text inside a packet written by write_state.
  static std::string_view state_text_of(std::string_view state_packet);
  static engine::Json action(const engine::Json& action);
  static engine::Json forwarded_action(const engine::Json& action, PlayerId sender);
  static engine::Json ping();
  static engine::Json pong();
  static engine::Json leave();
  static engine::Json error(std::string_view message);
  static engine::Json ended(std::string_view message);
  static engine::Json notice(std::string_view text);
};
