/*
 * Gives signed-in players a seat on a realtime server for a lobby and takes it back again. An
 * allocate call goes from the caller lookup through the resume proof, the server choice and the
 * seat check to create_allocation, which issues the ticket and token. A digest of that token is
 * kept in allocations_ beside the lobby and server, and later calls use the record to prove a
 * resume, to hold a lobby on one server and to release the seat. A server has to be offered before
 * it can get a web port or a player.
 */
#include "services/RealtimeRoutes.h"

#include <algorithm>
#include <cmath>

#include "engine/data/Text.h"
#include "engine/net/Crypto.h"

namespace tavrik::services {

using engine::Json;

namespace {

constexpr const char* ALLOCATE_PATH = "/api/games/realtime/allocate";
constexpr const char* RELEASE_PATH = "/api/games/realtime/allocation/release";

// Later code reads fields by key, so an array, a bare value or broken JSON is turned away here and
// answered with 400.
std::optional<Json> parse_object(std::string_view body) {
  auto parsed = engine::parse_json(body, nullptr, 32);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

RealtimeRoutes::RealtimeRoutes(LocalWebsiteServices& services, const engine::Clock* clock)
    : services_(services), clock_(clock) {}

void RealtimeRoutes::install() {
  // Both handlers hold this object's address, so it must not be moved or destroyed while the
  // services can still call the routes.
  services_.add_route("POST", ALLOCATE_PATH, [this](const HttpRequest& r) { return on_allocate(r); });
  services_.add_route("POST", RELEASE_PATH, [this](const HttpRequest& r) { return on_release(r); });
}

// The order of offers matters: on_allocate keeps the first of equally good servers. An id offered
// twice changes nothing there, since its second look scores the same.
void RealtimeRoutes::offer_server(const std::string& server_id) { servers_.push_back(server_id); }

// Depends on an earlier offer_server for the same id. A second call replaces the port.
bool RealtimeRoutes::set_web_port(const std::string& server_id, int port) {
  if (port < 1 || port > 65535 || std::find(servers_.begin(), servers_.end(), server_id) == servers_.end())
    return false;
  web_ports_[server_id] = port;
  return true;
}

// The port comes from configuration and the protocol from the heartbeat, so both must be known.
// The heartbeat's age and status are not looked at here, unlike in on_allocate.
std::optional<RealtimeRoutes::WebTarget> RealtimeRoutes::web_target(const std::string& server_id) const {
  auto it = web_ports_.find(server_id);
  if (it == web_ports_.end()) return std::nullopt;
  auto record = services_.server_record(server_id);
  if (!record) return std::nullopt;
  const std::string protocol = engine::text_or(record->last_heartbeat, "protocol_version", "");
  if (protocol.empty()) return std::nullopt;
  return WebTarget{it->second, protocol};
}

// The digest is the key, so a received token has to be hashed before it is looked up. Adding the
// same token again replaces its player.
void RealtimeRoutes::add_player_token(const std::string& token, RealtimePlayer player) {
  tokens_[engine::crypto::sha256_hex(token)] = std::move(player);
}

// An id that was never issued also gives false, so false does not prove a live seat.
bool RealtimeRoutes::released(const std::string& allocation_id) const {
  auto it = allocations_.find(allocation_id);
  return it != allocations_.end() && it->second.released;
}

int64_t RealtimeRoutes::now_unix() const {
  return static_cast<int64_t>(std::floor((clock_ ? clock_ : &engine::system_clock())->wall_clock()));
}

// The session counts only when the Authorization header is empty: a header of another scheme is
// refused even if a session came with it. Without a session resolver, an empty header fails the
// Bearer test below.
std::optional<RealtimePlayer> RealtimeRoutes::caller(const HttpRequest& request) const {
  const std::string auth = request.header("Authorization");
  if (auth.empty() && session_resolver_) return session_resolver_(request);
  if (!engine::text::starts_with(auth, "Bearer ")) return std::nullopt;
  const std::string token = engine::text::strip(auth.substr(7));
  if (token.empty()) return std::nullopt;
  if (resolver_) {
    // A token the resolver does not know may still be one from add_player_token, so its nullopt
    // does not end the search.
    if (auto p = resolver_(token)) return p;
  }
  auto it = tokens_.find(engine::crypto::sha256_hex(token));
  if (it == tokens_.end()) return std::nullopt;
  return it->second;
}

HttpResponse RealtimeRoutes::on_allocate(const HttpRequest& request) {
  const auto player = caller(request);
  if (!player) return error_answer(401, "Sign in with your account to play online.");
  const auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The request is not valid.");
  const std::string game_key = engine::text_or(*body, "game_key", "");
  const std::string protocol = engine::text_or(*body, "protocol_version", "");
  const std::string lobby_id = engine::text_or(*body, "lobby_id", "");
  const std::string region = engine::text_or(*body, "preferred_region", "default");
  const std::string resume_id = engine::text_or(*body, "resume_allocation_id", "");
  const std::string resume_token = engine::text_or(*body, "resume_allocation_token", "");
  if (game_key.empty() || protocol.empty() || lobby_id.empty())
    return error_answer(400, "The game, protocol and lobby are required.");

  std::string resumed_server;
  // A resume needs the old id, its owner's account and its token, and one answer covers a failure
  // of any of them. A token sent without an id is ignored, and the call is then a plain
  // allocation.
  if (!resume_id.empty()) {
    auto it = allocations_.find(resume_id);
    if (it == allocations_.end() || it->second.account_id != player->account_id ||
        !engine::crypto::constant_time_equal(it->second.token_digest, engine::crypto::sha256_hex(resume_token)))
      return error_answer(409, "The resume proof was rejected.");
    // Released records stay in the map, so a late resume gets its own answer instead of a rejected
    // proof.
    if (it->second.released) return error_answer(409, "This allocation can no longer be resumed.");
    if (it->second.lobby_id != lobby_id || it->second.game_key != game_key || it->second.protocol_version != protocol)
      return error_answer(409, "The lobby/server binding changed.");
    resumed_server = it->second.server_id;
  }

  // A lobby's room lives on one server: once a member holds a live seat,
  // every later seat of that lobby is on the same server, or on none.
  std::string room_server;
  // The allocation being resumed is left out because it is about to be replaced. The caller's
  // other live seats do count, so asking again without a resume stays on the same server.
  for (const auto& [id, a] : allocations_) {
    if (!a.released && id != resume_id && a.lobby_id == lobby_id && a.game_key == game_key &&
        a.protocol_version == protocol) {
      room_server = a.server_id;
      break;
    }
  }

  // A fresh, online server of this game and protocol with a free seat; the
  // resumed one when it still qualifies, else one in the asked region first.
  const int64_t now = now_unix();
  std::string chosen;
  Json chosen_heartbeat;
  // Scores run from 0 to 3, so -1 lets the first server that qualifies win even when nothing
  // matches.
  int best = -1;
  for (const std::string& id : servers_) {
    if (!room_server.empty() && id != room_server) continue;
    auto record = services_.server_record(id);
    if (!record) continue;
    // A server silent for longer than that has ended (a server that cannot
    // reach the registry ends itself): its seats are gone with it.
    if (record->heartbeats > 0 && now - record->last_heartbeat_unix > fresh_seconds_) {
      // With the default 45 s, a heartbeat 45 s old still passes and one 46 s old lands here. The
      // heartbeats test keeps out a server not heard from yet; its empty status drops it just
      // below.
      services_.close_open_seats(id);
      continue;
    }
    if (record->status != "online") continue;
    const Json& hb = record->last_heartbeat;
    if (engine::text_or(hb, "game_key", "") != game_key || engine::text_or(hb, "protocol_version", "") != protocol)
      continue;
    // A heartbeat without a capacity reads as 0, and 0 sessions against 0 seats counts as full.
    const int64_t capacity = engine::whole_or(hb, "capacity", 0, 0, 1000000);
    const int64_t sessions = engine::whole_or(hb, "current_sessions", 0, 0, 1000000);
    if (sessions >= capacity) continue;
    // Resuming outweighs the region: the resumed server scores 2 even elsewhere, another server in
    // the asked region 1. Only a higher score replaces the choice.
    const int score = (id == resumed_server ? 2 : 0) + (engine::text_or(hb, "region_id", "") == region ? 1 : 0);
    if (score > best) {
      best = score;
      chosen = id;
      chosen_heartbeat = hb;
    }
  }
  // A resume does not fall back to another server. The old allocation is still unreleased at this
  // point, so the same proof can be tried again.
  if (!resumed_server.empty() && chosen != resumed_server)
    return error_answer(409, "This allocation is no longer available for reconnect.");
  if (chosen.empty() && !room_server.empty())
    return error_answer(503, "This room's server is not available right now. Create or join another lobby.");
  if (chosen.empty()) return error_answer(503, "No realtime server is available right now. Try again shortly.");

  int64_t host = 0;
  // This size holds only when no seat resolver is set; otherwise the seat's max_players replaces
  // it.
  int64_t room_size = engine::whole_or(chosen_heartbeat, "capacity", 4, 1, 1000);
  if (seat_resolver_) {
    const auto seat = seat_resolver_(lobby_id, player->account_id, game_key, protocol);
    if (!seat) return error_answer(403, "You are not a member of this room. Join it again.");
    host = seat->host_account_id;
    room_size = seat->max_players;
  } else {
    // emplace leaves an existing entry alone: if account 7 allocates first and account 9 second,
    // both get 7 as host.
    host = lobby_hosts_.emplace(lobby_id, player->account_id).first->second;
  }
  AllocationSpec spec;
  spec.lobby_id = lobby_id;
  spec.account_id = player->account_id;
  spec.display_name = player->display_name;
  spec.host_account_id = host;
  spec.max_players = room_size;
  spec.server_id = chosen;
  spec.game_key = game_key;
  spec.protocol_version = protocol;
  auto issued = services_.create_allocation(spec);
  if (!issued) return error_answer(500, "The allocation could not be made.");
  // Comes after create_allocation succeeded, so a failure above leaves the old seat resumable. The
  // proof check has already found this entry, so the lookup does not add one.
  if (!resume_id.empty()) allocations_[resume_id].released = true;  // the resumed seat moves to the new one
  Allocation a;
  // The plain token leaves in the answer and is not kept in this record; resume and release hash
  // what they are sent and compare digests.
  a.token_digest = engine::crypto::sha256_hex(issued->allocation_token);
  a.account_id = player->account_id;
  a.lobby_id = lobby_id;
  a.server_id = chosen;
  a.game_key = game_key;
  a.protocol_version = protocol;
  allocations_[issued->allocation_id] = a;

  Json server = Json::object();
  server["protocol_version"] = protocol;
  server["endpoint"] = engine::text_or(chosen_heartbeat, "endpoint", "");
  // A browser reaches the room through the front, and only when the room
  // server's web port is known; otherwise no browser address is named.
  const bool browser_reachable = browser_front_ && web_ports_.count(chosen) != 0;
  // The two browser fields are sent even without an address, as empty strings.
  const std::string browser_address = browser_reachable ? browser_front_(chosen) : std::string();
  server["websocket_endpoint"] = browser_address;
  server["web_endpoint"] = browser_address;
  server["region_id"] = engine::text_or(chosen_heartbeat, "region_id", "default");
  Json answer = Json::object();
  answer["ok"] = true;
  answer["allocation_id"] = issued->allocation_id;
  answer["allocation_token"] = issued->allocation_token;
  answer["lobby_id"] = lobby_id;
  answer["server"] = server;
  answer["ticket"] = Json{{"ticket", issued->ticket}};
  return json_answer(200, answer);
}

// Only flags change: the records stay, and no room server is told from here. A released seat no
// longer ties its lobby to a server in on_allocate.
void RealtimeRoutes::release_lobby(const std::string& lobby_id, int64_t account_id) {
  for (auto& [id, a] : allocations_) {
    if (a.lobby_id == lobby_id && (account_id == 0 || a.account_id == account_id)) a.released = true;
  }
}

HttpResponse RealtimeRoutes::on_release(const HttpRequest& request) {
  const auto player = caller(request);
  if (!player) return error_answer(401, "Sign in with your account to play online.");
  const auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The request is not valid.");
  const std::string id = engine::text_or(*body, "allocation_id", "");
  const std::string token = engine::text_or(*body, "allocation_token", "");
  auto it = allocations_.find(id);
  if (it == allocations_.end() || it->second.account_id != player->account_id ||
      !engine::crypto::constant_time_equal(it->second.token_digest, engine::crypto::sha256_hex(token)))
    return error_answer(404, "The allocation was not found.");
  // Releasing twice succeeds both times, so a client can repeat a call whose answer it lost.
  it->second.released = true;
  Json answer = Json::object();
  answer["ok"] = true;
  answer["allocation_id"] = id;
  return json_answer(200, answer);
}

}  // namespace tavrik::services
