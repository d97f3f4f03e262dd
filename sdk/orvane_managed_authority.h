#pragma once
// Managed hosting for a game that runs its own authority server: checks the
// server's environment against the build, starts the game's authority on the
// assigned native and browser ports, has the website verify each joining
// player's hello, keeps the verified claims per connection, feeds the
// registry heartbeat with the number of admitted players and drains the
// process when the hosting asks for it. The authority keeps its connections
// and decides everything else; it names each connection by a peer key of its
// own, which this node never looks inside.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_dedicated_server.h"
#include "sdk/orvane_http_transport.h"
#include "sdk/orvane_server_admission_client.h"

// What the game's authority offers: it opens its native listener on the
// native port and its browser listener on the web port at the bind address,
// and reports whether both are up. Its listeners stay its own: they never
// become the transport of the reporter's remote calls.
class OrvaneManagedGameServer {
 public:
  virtual ~OrvaneManagedGameServer() = default;
  virtual bool start_server(int native_port, int web_port, const std::string& bind_address) = 0;
};

// The build that the server's environment must match.
struct ManagedAuthorityBuild {
  std::string environment;       // BuildEnvironment::ENVIRONMENT
  std::string website_base_url;  // BuildEnvironment::WEBSITE_BASE_URL
  std::string version;           // application/config/version ("" when the project sets none)
};

class OrvaneManagedAuthority : public engine::Node {
 public:
  static constexpr size_t MIN_SECRET_CHARS = 48;
  static constexpr double DRAIN_GRACE_SECONDS = 8.0;
  // After the drain ends, the last disconnect and drain reports get this
  // long to reach the website before the process ends.
  static constexpr double EXIT_REPORT_WAIT_SECONDS = 2.0;
  static constexpr int TICK_RATE = 60;
  static constexpr int SNAPSHOT_RATE = 15;
  static constexpr const char* BIND_ADDRESS = "127.0.0.1";

  static constexpr const char* FAIL_BUILD = "Managed game build/environment mismatch.";
  static constexpr const char* FAIL_IDENTITY = "Managed game identity or website credential is missing.";
  static constexpr const char* FAIL_PORTS = "Managed game ports or browser proxy bind are invalid.";

  static constexpr const char* MSG_FULL = "This lobby is full or updating. Choose another lobby.";
  static constexpr const char* MSG_UNCHECKED = "Your lobby admission could not be checked. Rejoin through Multiplayer.";
  static constexpr const char* MSG_NO_LONGER = "This admission is no longer available. Rejoin the lobby.";
  static constexpr const char* MSG_REJECTED = "Your lobby admission was rejected. Rejoin with your ORVANE account.";
  static constexpr const char* MSG_UPDATING = "The game is updating. Rejoin in a moment.";

  using EnvironmentReader = std::function<std::optional<std::string>(const std::string&)>;
  using TransportFactory = std::function<std::unique_ptr<OrvaneHttpTransport>()>;
  using Output = OrvaneDedicatedServer::Output;

  // This build's BuildEnvironment and application version.
  static ManagedAuthorityBuild this_build();

  explicit OrvaneManagedAuthority(ManagedAuthorityBuild build = this_build(), std::string name = "ManagedAuthority");

  // ---- seams (before start)
  // Reads the environment; the default reads the process environment and
  // removes the auth secret from it once read.
  void set_environment_reader(EnvironmentReader reader) { env_ = std::move(reader); }
  void set_clock(const engine::Clock* clock) { clock_ = clock; }
  void set_transport_factory(TransportFactory factory) { transport_factory_ = std::move(factory); }
  void set_output(Output output) { output_ = std::move(output); }

  // Checks the environment, starts the authority's listeners and the
  // registry reporter. False after a failed check or when the authority
  // could not start; the process keeps running (the caller decides).
  bool start(OrvaneManagedGameServer* authority, std::string_view key, std::string_view wire_protocol, int64_t maximum);
  // Has the website verify a connection's hello; the answer comes as
  // `accepted` or `rejected` (or nothing for a repeated hello).
  void verify(std::string_view peer_key, const engine::Json& hello);
  // The connection is gone: an admitted session's end is reported and any
  // check under way for it is dropped.
  void forget(std::string_view peer_key);

  // ---- state
  bool started() const { return reporter_ != nullptr; }
  bool draining() const { return draining_; }
  const std::string& game_key() const { return game_key_; }
  const std::string& protocol() const { return protocol_; }
  int64_t capacity() const { return capacity_; }
  int native_port() const { return native_port_; }
  int web_port() const { return web_port_; }
  size_t admitted_count() const { return claims_by_peer_.size(); }
  bool is_admitted(std::string_view peer_key) const { return claims_by_peer_.count(std::string(peer_key)) != 0; }
  bool is_pending(std::string_view peer_key) const;
  size_t pending_count() const { return pending_.size(); }
  const std::map<std::string, engine::Json>& claims_by_peer() const { return claims_by_peer_; }
  int64_t request_serial() const { return request_serial_; }
  double drain_clock() const { return drain_clock_; }
  int exit_code() const { return exit_code_; }
  OrvaneServerAdmissionClient* admission() const { return admission_; }
  OrvaneDedicatedServer* reporter() const { return reporter_; }

  void process(double dt) override;

  // peer key, claims, the stored copy of the hello
  engine::Signal<std::string, engine::Json, engine::Json> accepted;
  // peer key, a sentence for the player
  engine::Signal<std::string, std::string> rejected;
  // The process is to end with this code (also asked of the tree).
  engine::Signal<int> exit_asked;

 private:
  struct Pending {  // NOLINT(bugprone-exception-escape): only the JSON member's own noexcept destructor allocates
    std::string key;
    engine::Json hello;
  };

  std::optional<std::string> env(const std::string& name) const;
  void write_err(std::string_view line);
  std::unique_ptr<OrvaneHttpTransport> make_transport();
  void on_website_accepted(int64_t serial, const engine::Json& claims);
  void on_website_rejected(int64_t serial);
  void report_disconnected(const engine::Json& claims);
  void begin_drain();
  void request_exit(int code);

  ManagedAuthorityBuild build_;
  EnvironmentReader env_;
  const engine::Clock* clock_ = nullptr;
  TransportFactory transport_factory_;
  Output output_;

  OrvaneManagedGameServer* authority_ = nullptr;
  OrvaneServerAdmissionClient* admission_ = nullptr;
  OrvaneDedicatedServer* reporter_ = nullptr;
  std::map<std::string, engine::Json> claims_by_peer_;
  std::map<int64_t, Pending> pending_;
  std::string game_key_;
  std::string protocol_;
  int64_t capacity_ = 2;
  bool draining_ = false;
  int64_t request_serial_ = 0;
  double drain_clock_ = 0.0;
  std::string drain_file_;
  int native_port_ = 0;
  int web_port_ = 0;
  bool exiting_ = false;
  double exit_wait_ = 0.0;
  int exit_code_ = -1;
};
