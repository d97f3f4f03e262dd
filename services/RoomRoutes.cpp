/*
 * Keeps the game lobbies and answers the calls that list, create, join, keep alive and leave them.
 * A handler first finds the caller's account, then works on lobbies_, and silent members are
 * pruned along the way because no timer does it. The realtime allocator held here asks back for
 * the account behind a request and for its seat in a lobby, so membership decides who gets a
 * server. In return, removing a member or ending a lobby releases the matching allocations. The
 * bearer tokens behind all this are stored and looked up by digest.
 */
#include "services/RoomRoutes.h"

#include <algorithm>
#include <cmath>

#include "engine/data/Text.h"
#include "engine/net/Crypto.h"
#include "sdk/orvane_safe_token.h"

namespace tavrik::services {

using engine::Json;

namespace {

constexpr const char* LIST_PATH = "/api/games/rooms/list";
constexpr const char* CREATE_PATH = "/api/games/rooms/create";
constexpr const char* JOIN_PATH = "/api/games/rooms/join";
constexpr const char* HEARTBEAT_PATH = "/api/games/rooms/heartbeat";
constexpr const char* LEAVE_PATH = "/api/games/rooms/leave";
// No letters or digits that read alike (0/O, 1/I/L).
constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

std::optional<Json> parse_object(std::string_view body) {
  auto parsed = engine::parse_json(body, nullptr, 32);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

// A key, protocol, id or code as the service stores it; empty when the text
// carries anything beyond the token characters or runs too long.
std::string clean(const Json& body, std::string_view key, size_t limit) {
  const std::string raw = engine::text_or(body, key, "");
  const std::string kept = orvane_safe_token(raw, limit + 1);
  // Text that the filter changed is refused rather than stored altered, so two different inputs
  // cannot end up as the same key. Asking the filter for one character more than the limit lets
  // the size test see a text that is one too long.
  return (kept == raw && kept.size() <= limit) ? kept : std::string();
}

std::string upper(std::string text) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// ---- accounts behind bearer tokens (the account tables live with the pairing service)

std::optional<std::string> LocalWebsiteServices::issue_account_token(int64_t account_id,
                                                                     const std::string& display_name,
                                                                     const std::string& game_key) {
  // Account ids start at 1 here. That also keeps 0 free for release_lobby, where it means every
  // account.
  if (account_id <= 0) return std::nullopt;
  auto raw = engine::crypto::random_bytes(32);
  if (!raw) return std::nullopt;
  const std::string token = engine::crypto::base64url_encode(*raw);
  // The account row is written before the token that refers to it. For an account already known,
  // this only updates the display name.
  if (db_.execute("INSERT INTO accounts (account_id, display_name) VALUES (?, ?) "
                  "ON CONFLICT(account_id) DO UPDATE SET display_name = excluded.display_name",
                  {account_id, engine::text::left(display_name, 60)}) < 0)
    return std::nullopt;
  // Only the digest is stored, so the token returned below cannot be read back from the database
  // later.
  if (db_.execute("INSERT INTO tokens (token_digest, account_id, device_id, game_key, created_unix) "
                  "VALUES (?, ?, ?, ?, ?)",
                  {engine::crypto::sha256_hex(token), account_id, std::string("issued"), game_key, now_unix()}) != 1)
    return std::nullopt;
  return token;
}

std::optional<LocalWebsiteServices::TokenAccount> LocalWebsiteServices::token_account(const std::string& token) {
  if (token.empty()) return std::nullopt;
  // The left join keeps a token usable when its account has no row: the name is then empty. A
  // revoked token finds no row and looks the same as an unknown one.
  auto rows = db_.query(
      "SELECT t.account_id, COALESCE(a.display_name, '') FROM tokens t LEFT JOIN accounts a "
      "ON a.account_id = t.account_id WHERE t.token_digest = ? AND t.revoked_unix IS NULL",
      {engine::crypto::sha256_hex(token)});
  if (!rows || rows->empty()) return std::nullopt;
  TokenAccount out;
  out.account_id = ServiceDatabase::integer(rows->front()[0]);
  out.display_name = ServiceDatabase::text(rows->front()[1]);
  return out;
}

// ---- the rooms service

RoomRoutes::RoomRoutes(LocalWebsiteServices& services, const engine::Clock* clock)
    : services_(services), clock_(clock), realtime_(services, clock) {
  // The callbacks capture this object, so it has to stay at one address for as long as realtime_
  // can call them.
  realtime_.set_account_resolver([this](const std::string& token) -> std::optional<RealtimePlayer> {
    auto a = services_.token_account(token);
    if (!a) return std::nullopt;
    return RealtimePlayer{a->account_id, a->display_name};
  });
  realtime_.set_session_resolver([this](const HttpRequest& request) -> std::optional<RealtimePlayer> {
    auto a = services_.browser_game_account(request);
    if (!a) return std::nullopt;
    return RealtimePlayer{a->account_id, a->display_name};
  });
  realtime_.set_seat_resolver([this](const std::string& lobby_id, int64_t account, const std::string& game_key,
                                     const std::string& protocol) -> std::optional<RealtimeSeat> {
    // Pruning first means that a member who has timed out gets no seat. This runs in the middle of
    // an allocate call and may release allocations there, but release_lobby only sets flags and
    // removes no record that call is using.
    prune();
    const Lobby* l = lobby(lobby_id);
    if (!l || l->game_key != game_key || l->protocol_version != protocol) return std::nullopt;
    const bool member =
        std::any_of(l->members.begin(), l->members.end(), [&](const Member& m) { return m.account_id == account; });
    if (!member) return std::nullopt;
    // The lobby's own host and size go into the allocation, in place of the first caller and the
    // server's capacity.
    return RealtimeSeat{l->host_account_id, l->max_players};
  });
}

void RoomRoutes::install() {
  services_.add_route("GET", LIST_PATH, [this](const HttpRequest& r) { return on_list(r); });
  services_.add_route("POST", CREATE_PATH, [this](const HttpRequest& r) { return on_create(r); });
  services_.add_route("POST", JOIN_PATH, [this](const HttpRequest& r) { return on_join(r); });
  services_.add_route("POST", HEARTBEAT_PATH, [this](const HttpRequest& r) { return on_heartbeat(r); });
  services_.add_route("POST", LEAVE_PATH, [this](const HttpRequest& r) { return on_leave(r); });
  // The allocate and release routes come with the room routes, so one install call sets up both.
  realtime_.install();
}

int64_t RoomRoutes::now_unix() const {
  return static_cast<int64_t>(std::floor((clock_ ? clock_ : &engine::system_clock())->wall_clock()));
}

// The pointer is good only until its lobby is erased, and prune can erase any lobby. Prune before
// the lookup, not while holding the result.
const RoomRoutes::Lobby* RoomRoutes::lobby(const std::string& lobby_id) const {
  auto it = lobbies_.find(lobby_id);
  return it == lobbies_.end() ? nullptr : &it->second;
}

// An account can sit in several lobbies, since creating or joining one does not leave the others.
// Joining keeps one membership per account in a lobby, so an id appears once.
std::vector<std::string> RoomRoutes::lobbies_of(int64_t account_id) const {
  std::vector<std::string> out;
  for (const auto& [id, l] : lobbies_) {
    for (const Member& m : l.members) {
      if (m.account_id == account_id) out.push_back(id);
    }
  }
  return out;
}

// Sets *failure only when it returns nullopt; handlers return that answer unchanged.
std::optional<RealtimePlayer> RoomRoutes::caller(const HttpRequest& request, HttpResponse* failure) const {
  const std::string auth = request.header("Authorization");
  const std::string token = engine::text::starts_with(auth, "Bearer ") ? engine::text::strip(auth.substr(7)) : "";
  // Without a usable bearer token, the browser's session is tried. A bearer token that turns out
  // unknown does not fall back to it.
  auto a = token.empty() ? services_.browser_game_account(request) : services_.token_account(token);
  if (!a) {
    *failure = error_answer(401, "Sign in with your account to play online.");
    return std::nullopt;
  }
  return RealtimePlayer{a->account_id, a->display_name};
}

// Leaves the lobby in place even if it is now empty or without its host. The callers decide on
// that, because they hold the iterator needed to erase it.
void RoomRoutes::remove_member(Lobby& l, int64_t account_id) {
  l.members.erase(
      std::remove_if(l.members.begin(), l.members.end(), [&](const Member& m) { return m.account_id == account_id; }),
      l.members.end());
  realtime_.release_lobby(l.lobby_id, account_id);
}

void RoomRoutes::prune() {
  const int64_t now = now_unix();
  for (auto it = lobbies_.begin(); it != lobbies_.end();) {
    Lobby& l = it->second;
    // Stale accounts are collected first because remove_member erases from l.members, which would
    // break the loop over it.
    std::vector<int64_t> stale;
    for (const Member& m : l.members) {
      // A member last seen exactly MEMBER_TIMEOUT_SECONDS ago still stays; one second more makes
      // it stale.
      if (now - m.seen_unix > MEMBER_TIMEOUT_SECONDS) stale.push_back(m.account_id);
    }
    bool host_gone = false;
    for (int64_t a : stale) {
      host_gone = host_gone || a == l.host_account_id;
      remove_member(l, a);
    }
    // No new host is chosen: when the host times out, the room ends for members who are still
    // active, and their allocations are released too.
    if (host_gone || l.members.empty()) {
      realtime_.release_lobby(l.lobby_id, 0);
      // erase returns the next entry, so the loop advances here without touching the removed one.
      it = lobbies_.erase(it);
    } else {
      ++it;
    }
  }
}

Json RoomRoutes::record(const Lobby& l, int64_t viewer) const {
  Json players = Json::array();
  // This stands only if no member is the host. A host with an empty name gives "Hunter’s hunt".
  std::string host_name = "Coastal hunt";
  std::string device;
  for (const Member& m : l.members) {
    const bool host = m.account_id == l.host_account_id;
    const std::string name = m.name.empty() ? "Hunter" : m.name;
    if (host) host_name = name;
    if (m.account_id == viewer) device = m.device_id;
    // The account id goes out as text, which keeps a large 64-bit id exact for readers that hold
    // numbers as doubles.
    players.push_back(Json{{"id", std::to_string(m.account_id)}, {"name", name}, {"role", host ? "host" : "member"}});
  }
  Json out = Json::object();
  out["lobby_id"] = l.lobby_id;
  out["room_code"] = l.room_code;
  out["name"] = host_name + "’s hunt";
  out["settings"] = Json{{"mode", l.mode}};
  out["visibility"] = l.visibility;
  out["players"] = players;
  out["player_count"] = static_cast<int64_t>(l.members.size());
  out["max_players"] = l.max_players;
  out["host_name"] = host_name;
  out["is_host"] = viewer == l.host_account_id;
  // The device that the viewer's own membership came from (only for the viewer).
  if (!device.empty()) out["device_id"] = device;
  return out;
}

std::optional<std::string> RoomRoutes::fresh_room_code() const {
  // Gives up after 16 clashes or when no random bytes are to be had, and on_create then answers
  // 500.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto raw = engine::crypto::random_bytes(ROOM_CODE_CHARS);
    if (!raw) return std::nullopt;
    std::string code;
    // Each byte picks one character by its remainder: with 31 characters, byte 40 gives index 9,
    // which is K.
    for (unsigned char c : *raw) code += CODE_ALPHABET[c % CODE_ALPHABET.size()];
    // Only lobbies still held are compared, so the code of an ended room can be used again.
    const bool taken = std::any_of(lobbies_.begin(), lobbies_.end(),
                                   [&](const auto& entry) { return entry.second.room_code == code; });
    if (!taken) return code;
  }
  return std::nullopt;
}

// Listing does not count as a sign of life: it prunes others and the caller alike, but refreshes
// no seen time.
HttpResponse RoomRoutes::on_list(const HttpRequest& request) {
  HttpResponse failure;
  const auto player = caller(request, &failure);
  if (!player) return failure;
  prune();
  const std::string game_key = request.query_param("game_key");
  const std::string protocol = request.query_param("protocol_version");
  Json lobbies = Json::array();
  for (const auto& [id, l] : lobbies_) {
    // An empty filter matches everything, so a call without parameters lists rooms of all games
    // and protocols.
    if (!game_key.empty() && l.game_key != game_key) continue;
    if (!protocol.empty() && l.protocol_version != protocol) continue;
    const bool mine = std::any_of(l.members.begin(), l.members.end(),
                                  [&](const Member& m) { return m.account_id == player->account_id; });
    // A room with visibility "code" is shown to its own members only; others have to know its
    // code.
    if (l.visibility != "public" && !mine) continue;
    lobbies.push_back(record(l, player->account_id));
  }
  Json answer = Json::object();
  answer["ok"] = true;
  answer["lobbies"] = lobbies;
  return json_answer(200, answer);
}

HttpResponse RoomRoutes::on_create(const HttpRequest& request) {
  HttpResponse failure;
  const auto player = caller(request, &failure);
  if (!player) return failure;
  const auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The room request is not valid.");
  prune();
  Lobby l;
  l.game_key = clean(*body, "game_key", 64);
  l.protocol_version = clean(*body, "protocol_version", 96);
  if (l.game_key.empty() || l.protocol_version.empty())
    return error_answer(400, "The game and its multiplayer protocol are required.");
  // There is no default size: a missing max_players is read as null and refused like a number out
  // of range.
  const auto size = engine::as_whole(body->value("max_players", Json()), MIN_PLAYERS, MAX_PLAYERS);
  if (!size) return error_answer(400, "A room holds 2 to 32 players.");
  l.max_players = *size;
  // An unknown mode becomes "pve" and an unknown visibility "public" instead of failing, so
  // records hold only the known values.
  l.mode = engine::text_or(*body, "mode", "pve") == "pvp" ? "pvp" : "pve";
  l.visibility = engine::text_or(*body, "visibility", "public") == "code" ? "code" : "public";
  auto raw = engine::crypto::random_bytes(12);
  auto code = fresh_room_code();
  if (!raw || !code) return error_answer(500, "The room could not be made.");
  // 12 random bytes make 24 hex digits, so an id is 28 characters with its prefix.
  l.lobby_id = "lob_" + engine::crypto::hex_encode(*raw);
  l.room_code = *code;
  l.host_account_id = player->account_id;
  // The creator is both host and first member, so a new lobby is not empty when the next prune
  // looks at it. A device id that clean refuses is stored as empty and does not fail the call.
  l.members.push_back(Member{player->account_id, player->display_name, clean(*body, "device_id", 96), now_unix()});
  // The id is copied first because l is moved from on the next line and its strings cannot be
  // relied on after that.
  const std::string id = l.lobby_id;
  lobbies_[id] = std::move(l);
  Json answer = Json::object();
  answer["ok"] = true;
  answer["lobby"] = record(lobbies_[id], player->account_id);
  return json_answer(200, answer);
}

HttpResponse RoomRoutes::on_join(const HttpRequest& request) {
  HttpResponse failure;
  const auto player = caller(request, &failure);
  if (!player) return failure;
  const auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The room request is not valid.");
  prune();
  const std::string game_key = clean(*body, "game_key", 64);
  const std::string protocol = clean(*body, "protocol_version", 96);
  // Codes are stored in capitals, so a typed " ab2c " is compared as "AB2C".
  const std::string code = upper(engine::text::strip(engine::text_or(*body, "room_code", "")));
  if (code.empty()) return error_answer(400, "Enter your friend's room code.");
  Lobby* found = nullptr;
  // fresh_room_code keeps codes unique among the held lobbies, so at most one matches. The
  // protocol is checked afterwards, which lets a player with another build learn why the join
  // failed.
  for (auto& [id, l] : lobbies_) {
    if (l.room_code == code && l.game_key == game_key) found = &l;
  }
  if (!found) return error_answer(404, "No open room has that code. Check it with your friend.");
  if (found->protocol_version != protocol)
    return error_answer(409,
                        "This room uses a different multiplayer protocol. Choose a compatible room or game build.");
  const std::string mode = engine::text_or(*body, "mode", "pve") == "pvp" ? "pvp" : "pve";
  if (mode != found->mode)
    return error_answer(409, "That room hunts in a different mode. Choose " + upper(found->mode) + " to join it.");
  const std::string device = clean(*body, "device_id", 96);
  auto me = std::find_if(found->members.begin(), found->members.end(),
                         [&](const Member& m) { return m.account_id == player->account_id; });
  // Joining again refreshes the membership instead of adding a second one. It also skips the size
  // check, so a member can come back to a full room.
  if (me != found->members.end()) {
    me->seen_unix = now_unix();
    me->device_id = device;
  } else {
    // With max_players 4, the fourth member still gets in at size 3 and a fifth is refused at size
    // 4.
    if (static_cast<int64_t>(found->members.size()) >= found->max_players)
      return error_answer(409, "This room is full. Choose another room or create one.");
    found->members.push_back(Member{player->account_id, player->display_name, device, now_unix()});
  }
  Json answer = Json::object();
  answer["ok"] = true;
  answer["lobby"] = record(*found, player->account_id);
  return json_answer(200, answer);
}

HttpResponse RoomRoutes::on_heartbeat(const HttpRequest& request) {
  HttpResponse failure;
  const auto player = caller(request, &failure);
  if (!player) return failure;
  const auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The room request is not valid.");
  // Runs before the caller is looked up, so a heartbeat that comes after the timeout does not
  // revive the membership: it gets the 404 below.
  prune();
  auto it = lobbies_.find(engine::text_or(*body, "lobby_id", ""));
  Member* me = nullptr;
  if (it != lobbies_.end() && it->second.game_key == engine::text_or(*body, "game_key", "")) {
    for (Member& m : it->second.members) {
      if (m.account_id == player->account_id) me = &m;
    }
  }
  if (!me) return error_answer(404, "This room has ended. Open Rooms to play again.");
  // Only the caller's own time is renewed. A room therefore lasts only while its host keeps
  // calling, however active the others are.
  me->seen_unix = now_unix();
  Json answer = Json::object();
  answer["ok"] = true;
  answer["lobby"] = record(it->second, player->account_id);
  return json_answer(200, answer);
}

HttpResponse RoomRoutes::on_leave(const HttpRequest& request) {
  HttpResponse failure;
  const auto player = caller(request, &failure);
  if (!player) return failure;
  const auto body = parse_object(request.body);
  if (!body) return error_answer(400, "The room request is not valid.");
  auto it = lobbies_.find(engine::text_or(*body, "lobby_id", ""));
  // An unknown lobby, or one the caller is not in, still gets the ok answer, so a leave can be
  // repeated.
  if (it != lobbies_.end()) {
    Lobby& l = it->second;
    remove_member(l, player->account_id);
    // Without its host the room is over for everyone.
    if (player->account_id == l.host_account_id || l.members.empty()) {
      // The release has to come before the erase, because l refers into the entry that the erase
      // destroys.
      realtime_.release_lobby(l.lobby_id, 0);
      lobbies_.erase(it);
    }
  }
  // Comes last because it may erase any lobby, which would leave the iterator and reference above
  // dangling.
  prune();
  Json answer = Json::object();
  answer["ok"] = true;
  return json_answer(200, answer);
}

}  // namespace tavrik::services
