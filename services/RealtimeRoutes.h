#pragma once
// The stand-in website's realtime allocation service for players: a seat on
// a realtime server for a lobby, with a single-use connection ticket and an
// allocation token (which also proves a later resume), and its release.
// Installed beside the other routes of LocalWebsiteServices; the servers it
// hands out are those offered to it whose registry heartbeat is fresh, online,
// of the same game and protocol and not full.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/LocalWebsiteServices.h"

namespace tavrik::services {

struct RealtimePlayer {
  int64_t account_id = 0;
  std::string display_name;
};

// What the rooms service says of a player's seat in a lobby.
struct RealtimeSeat {
  int64_t host_account_id = 0;
  int64_t max_players = 4;
};

class RealtimeRoutes {
 public:
  static constexpr int64_t HEARTBEAT_FRESH_SECONDS = 45;
  // Servers heartbeat every 15 s: a shorter window would drop live ones.
  static constexpr int64_t MIN_FRESH_SECONDS = 16;

  // Who a bearer token belongs to; nullopt refuses the call.
  using AccountResolver = std::function<std::optional<RealtimePlayer>(const std::string& token)>;

  explicit RealtimeRoutes(LocalWebsiteServices& services, const engine::Clock* clock = nullptr);

  // Registers the two routes on the services.
  void install();
  // A server that may be handed out (it still needs a fresh heartbeat).
  void offer_server(const std::string& server_id);
  // The loopback port of an offered server's plain WebSocket listener, as
  // its operator configured it (the heartbeat does not carry it). False for
  // a server not offered or a port outside 1..65535.
  bool set_web_port(const std::string& server_id, int port);
  // The secure WebSocket front that browsers reach those listeners through:
  // `endpoint_for` makes a server's "wss://" address. Unset, allocations
  // name no browser address.
  void set_browser_front(std::function<std::string(const std::string& server_id)> endpoint_for) {
    browser_front_ = std::move(endpoint_for);
  }
  // Where the front forwards a server id: its web port and the protocol of
  // its last heartbeat; nullopt for a server with no known web port or no
  // heartbeat yet.
  struct WebTarget {
    int port = 0;
    std::string subprotocol;
  };
  std::optional<WebTarget> web_target(const std::string& server_id) const;
  // Tokens known without an account service (tests, local play); a resolver,
  // when set, is asked first.
  void add_player_token(const std::string& token, RealtimePlayer player);
  void set_account_resolver(AccountResolver resolver) { resolver_ = std::move(resolver); }
  // The seat of an account in a lobby of that game and protocol; nullopt
  // refuses the allocation. Unset: any lobby id is taken, and its first
  // allocating player counts as its host.
  using SeatResolver = std::function<std::optional<RealtimeSeat>(
      const std::string& lobby_id, int64_t account_id, const std::string& game_key, const std::string& protocol)>;
  void set_seat_resolver(SeatResolver resolver) { seat_resolver_ = std::move(resolver); }
  // The player of a browser request without a bearer token (the website's
  // session cookie); unset, such requests are refused.
  using SessionResolver = std::function<std::optional<RealtimePlayer>(const HttpRequest&)>;
  void set_session_resolver(SessionResolver resolver) { session_resolver_ = std::move(resolver); }
  // How long a server's last heartbeat keeps it allocatable (clamped to at
  // least MIN_FRESH_SECONDS): a server that died stops getting rooms then.
  void set_heartbeat_fresh_seconds(int64_t seconds) { fresh_seconds_ = std::max(seconds, MIN_FRESH_SECONDS); }
  // Releases the allocations held in a lobby: one account's, or every one (0).
  void release_lobby(const std::string& lobby_id, int64_t account_id);

  size_t issued() const { return allocations_.size(); }
  bool released(const std::string& allocation_id) const;

 private:
  struct Allocation {
    std::string token_digest;
    int64_t account_id = 0;
    std::string lobby_id;
    std::string server_id;
    std::string game_key;
    std::string protocol_version;
    bool released = false;
  };

  HttpResponse on_allocate(const HttpRequest& request);
  HttpResponse on_release(const HttpRequest& request);
  std::optional<RealtimePlayer> caller(const HttpRequest& request) const;
  int64_t now_unix() const;

  LocalWebsiteServices& services_;
  const engine::Clock* clock_;
  std::vector<std::string> servers_;
  std::map<std::string, int> web_ports_;
  std::function<std::string(const std::string&)> browser_front_;
  std::map<std::string, RealtimePlayer> tokens_;
  AccountResolver resolver_;
  SeatResolver seat_resolver_;
  SessionResolver session_resolver_;
  std::map<std::string, Allocation> allocations_;
  std::map<std::string, int64_t> lobby_hosts_;
  int64_t fresh_seconds_ = HEARTBEAT_FRESH_SECONDS;
};

}  // namespace tavrik::services
