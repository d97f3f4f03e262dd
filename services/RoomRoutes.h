#pragma once
// The stand-in website's rooms service for players: the public list of a
// game's lobbies, creating and joining a lobby by its room code, keeping a
// membership alive by heartbeats and leaving it; and, through the realtime
// allocation routes, a room-server seat for a member of a lobby. Lobbies live
// in memory: a member whose heartbeats stop is dropped, and a lobby ends when
// its host leaves or is dropped (a room has no host migration).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/LocalWebsiteServices.h"
#include "services/RealtimeRoutes.h"

namespace tavrik::services {

class RoomRoutes {
 public:
  // A membership without a heartbeat for this long is dropped.
  static constexpr int64_t MEMBER_TIMEOUT_SECONDS = 90;
  static constexpr int64_t MIN_PLAYERS = 2;
  static constexpr int64_t MAX_PLAYERS = 32;
  static constexpr size_t ROOM_CODE_CHARS = 6;

  RoomRoutes(LocalWebsiteServices& services, const engine::Clock* clock = nullptr);

  // Registers the five rooms routes and the two allocation routes.
  void install();
  RealtimeRoutes& realtime() { return realtime_; }

  struct Member {
    int64_t account_id = 0;
    std::string name;
    std::string device_id;
    int64_t seen_unix = 0;
  };
  struct Lobby {
    std::string lobby_id;
    std::string room_code;
    std::string game_key;
    std::string protocol_version;
    std::string mode = "pve";
    std::string visibility = "public";
    int64_t max_players = 4;
    int64_t host_account_id = 0;
    std::vector<Member> members;  // joining order, host first
  };
  // ---- inspection (tests)
  const Lobby* lobby(const std::string& lobby_id) const;
  size_t lobby_count() const { return lobbies_.size(); }
  // Lobbies that the account is a member of.
  std::vector<std::string> lobbies_of(int64_t account_id) const;

 private:
  HttpResponse on_list(const HttpRequest& request);
  HttpResponse on_create(const HttpRequest& request);
  HttpResponse on_join(const HttpRequest& request);
  HttpResponse on_heartbeat(const HttpRequest& request);
  HttpResponse on_leave(const HttpRequest& request);

  std::optional<RealtimePlayer> caller(const HttpRequest& request, HttpResponse* failure) const;
  void prune();
  void remove_member(Lobby& lobby, int64_t account_id);
  engine::Json record(const Lobby& lobby, int64_t viewer) const;
  std::optional<std::string> fresh_room_code() const;
  int64_t now_unix() const;

  LocalWebsiteServices& services_;
  const engine::Clock* clock_;
  RealtimeRoutes realtime_;
  std::map<std::string, Lobby> lobbies_;
};

}  // namespace tavrik::services
