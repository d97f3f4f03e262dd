/*
 * Reads, checks and builds the JSON packets of a room. Packets come in two forms: builders that
 * return a Json tree for encode(), and writers that splice already serialised payload text between
 * fixed pieces, so a payload can be passed on without being parsed again. The fixed pieces are
 * shared by the writers and state_text_of, which depends on their exact bytes.
 */
#include "sdk/orvane_room_protocol.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/data/Text.h"

using engine::Json;

std::string OrvaneRoomProtocol::protocol_string(std::string_view game_key, std::string_view protocol_setting) {
  std::string setting = engine::text::strip(protocol_setting);
  // A setting of blanks only counts as unset. With the game key blank too, the result is empty
  // rather than a bare suffix.
  if (!setting.empty()) return setting;
  const std::string key = engine::text::strip(game_key);
  if (key.empty()) return {};
  return key + std::string(PROTOCOL_SUFFIX);
}

std::optional<Json> OrvaneRoomProtocol::parse_packet(std::string_view bytes) {
  // OrvaneRoomPacketScan::scan has to accept exactly the same texts, so a change to these
  // conditions must be made there too.
  if (!engine::text::is_valid(bytes)) return std::nullopt;
  auto parsed = engine::parse_json(bytes, nullptr, PARSE_DEPTH_LIMIT);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

std::string OrvaneRoomProtocol::encode(const Json& packet) { return engine::dump_json(packet); }

bool OrvaneRoomProtocol::payload_within_limits(const Json& payload) {
  // The scanner mirrors these limits as well. In {"a":[[1]]} the payload is level 0, the outer
  // list 1, the inner list 2 and the number 3; scalars count towards the depth like containers.
  if (!payload.is_object()) return false;
  // Iterative walk: (value, level). The payload's members are level 1.
  std::vector<std::pair<const Json*, int>> stack{{&payload, 0}};
  while (!stack.empty()) {
    // Copied, not bound by reference: pop_back destroys the stack entry.
    const auto [value, level] = stack.back();
    stack.pop_back();
    if (level > MAX_PAYLOAD_LEVEL) return false;
    switch (value->type()) {
      case Json::value_t::object:
        if (value->size() > MAX_OBJECT_MEMBERS) return false;
        for (auto it = value->begin(); it != value->end(); ++it) {
          if (engine::text::length(it.key()) > MAX_MEMBER_NAME_CHARS) return false;
          stack.emplace_back(&it.value(), level + 1);
        }
        break;
      case Json::value_t::array:
        if (value->size() > MAX_LIST_ITEMS) return false;
        for (const auto& item : *value) stack.emplace_back(&item, level + 1);
        break;
      case Json::value_t::string:
        if (engine::text::length(value->get_ref<const std::string&>()) > MAX_TEXT_CHARS) return false;
        break;
      case Json::value_t::number_float:
        if (!std::isfinite(value->get<double>())) return false;
        break;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::boolean:
      case Json::value_t::null:
        break;
      default:
        return false;  // binary values and discarded values never belong in a payload
    }
  }
  return true;
}

std::string OrvaneRoomProtocol::roster_name(std::string_view display_name) {
  std::string name = engine::text::strip(display_name);
  for (char& c : name) {
    // Replaced one for one, so "Al\r\nBo" keeps its length and gets two spaces.
    if (c == '\r' || c == '\n') c = ' ';
  }
  name = engine::text::left(name, MAX_NAME_CHARS);
  if (name.empty()) return "Player";
  return name;
}

std::string OrvaneRoomProtocol::player_id_text(const Json& value) {
  // Ids start at 1, so 0 and negative numbers give an empty text.
  const auto id = engine::as_whole(value, 1, INT64_MAX);
  if (!id) return {};
  return std::to_string(*id);
}

Json OrvaneRoomProtocol::hello(std::string_view protocol_version, std::string_view ticket,
                               std::string_view allocation_id, std::string_view allocation_token) {
  Json p = Json::object();
  p["type"] = "hello";
  p["protocol_version"] = std::string(protocol_version);
  p["ticket"] = std::string(ticket);
  p["allocation_id"] = std::string(allocation_id);
  p["allocation_token"] = std::string(allocation_token);
  return p;
}

Json OrvaneRoomProtocol::roster_json(const Roster& roster) {
  Json rows = Json::array();
  for (const auto& entry : roster) {
    Json row = Json::object();
    row["id"] = entry.id;
    row["name"] = entry.name;
    rows.push_back(std::move(row));
  }
  return rows;
}

Json OrvaneRoomProtocol::joined(PlayerId player_id, bool is_host, const Roster& roster, PlayerId host_id,
                                std::string_view lobby_id) {
  Json p = Json::object();
  p["type"] = "joined";
  // is_host and host_id are written as given, with no check against each other; the caller keeps
  // them consistent.
  p["player_id"] = player_id;
  p["is_host"] = is_host;
  p["players"] = roster_json(roster);
  p["host_id"] = host_id;
  p["lobby_id"] = std::string(lobby_id);
  return p;
}

Json OrvaneRoomProtocol::roster(const Roster& roster, PlayerId host_id) {
  Json p = Json::object();
  p["type"] = "roster";
  p["players"] = roster_json(roster);
  p["host_id"] = host_id;
  return p;
}

namespace {
constexpr std::string_view STATE_HEAD = "{\"type\":\"state\",\"state\":";
constexpr std::string_view ACTION_HEAD = "{\"type\":\"action\",\"action\":";
constexpr std::string_view ACTION_SENDER = ",\"player_id\":";
}  // namespace

std::string OrvaneRoomProtocol::encode_state(const Json& state) {
  std::string out;
  write_state(out, engine::dump_json(state));
  return out;
}

void OrvaneRoomProtocol::write_state(std::string& out, std::string_view state_text) {
  // Clearing keeps the buffer's capacity for reuse, but it also means state_text must not point
  // into out. The text is inserted unchecked and must already be valid JSON.
  out.clear();
  out.reserve(STATE_HEAD.size() + state_text.size() + 1);
  out.append(STATE_HEAD).append(state_text).push_back('}');
}

void OrvaneRoomProtocol::write_forwarded_action(std::string& out, std::string_view action_text, PlayerId sender) {
  // The longest 64-bit value takes 20 characters with its sign, plus the terminator, so 24 is
  // enough. Sender 7 with action {"x":1} gives {"type":"action","action":{"x":1},"player_id":7};
  // the id stands beside the action, whose own members stay untouched.
  char id[24];
  const int n = std::snprintf(id, sizeof id, "%lld", static_cast<long long>(sender));
  out.clear();
  out.append(ACTION_HEAD).append(action_text).append(ACTION_SENDER).append(id, n > 0 ? static_cast<size_t>(n) : 0);
  out.push_back('}');
}

std::string_view OrvaneRoomProtocol::state_text_of(std::string_view state_packet) {
  // Recognises only the exact layout of write_state; an added space or another member order gives
  // an empty view. The head is 24 bytes, so for the state {} the packet has 27 and the view covers
  // 27 - 24 - 1 = 2. It points into state_packet and lives no longer than that text.
  if (state_packet.size() < STATE_HEAD.size() + 1 || state_packet.substr(0, STATE_HEAD.size()) != STATE_HEAD) return {};
  return state_packet.substr(STATE_HEAD.size(), state_packet.size() - STATE_HEAD.size() - 1);
}

Json OrvaneRoomProtocol::state(const Json& state) {
  Json p = Json::object();
  p["type"] = "state";
  p["state"] = state;
  return p;
}

Json OrvaneRoomProtocol::action(const Json& action) {
  Json p = Json::object();
  p["type"] = "action";
  p["action"] = action;
  return p;
}

Json OrvaneRoomProtocol::forwarded_action(const Json& action, PlayerId sender) {
  Json p = Json::object();
  p["type"] = "action";
  p["action"] = action;
  p["player_id"] = sender;
  return p;
}

namespace {
Json typed(const char* type) {
  Json p = Json::object();
  p["type"] = type;
  return p;
}
Json typed_text(const char* type, const char* key, std::string_view text) {
  Json p = typed(type);
  p[key] = std::string(text);
  return p;
}
}  // namespace

Json OrvaneRoomProtocol::ping() { return typed("ping"); }
Json OrvaneRoomProtocol::pong() { return typed("pong"); }
Json OrvaneRoomProtocol::leave() { return typed("leave"); }
Json OrvaneRoomProtocol::error(std::string_view message) { return typed_text("error", "message", message); }
Json OrvaneRoomProtocol::ended(std::string_view message) { return typed_text("ended", "message", message); }
// Unlike error and ended, a notice carries its words under "text", not "message".
Json OrvaneRoomProtocol::notice(std::string_view text) { return typed_text("notice", "text", text); }
