#pragma once
// The dedicated-server node's registry half: a heartbeat to the website's
// server registry every 15 s (3 s after a failure), the drain report, signed
// requests, and the fail-closed exit with code 78 when the registry cannot be
// reached often enough.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_error.h"
#include "sdk/orvane_http_transport.h"
#include "sdk/orvane_server_admission_client.h"

class OrvaneDedicatedServer : public engine::Node {
 public:
  static constexpr double HEARTBEAT_INTERVAL_SECONDS = 15.0;
  static constexpr double HEARTBEAT_RETRY_SECONDS = 3.0;
  static constexpr const char* HEARTBEAT_PATH = "/api/games/realtime/server/heartbeat";
  static constexpr const char* DRAIN_PATH = "/api/games/realtime/server/drain";
  static constexpr size_t MAX_RESPONSE_BYTES = 65536;
  static constexpr double REQUEST_TIMEOUT_SECONDS = 10.0;
  static constexpr int REGISTRY_EXIT_CODE = 78;
  // Result paths of other games that a server may post signed; none of this game.
  static const std::vector<std::string>& SIGNED_GAME_POST_PATHS();

  // Where log lines go: standard output, or the error output when is_error.
  using Output = std::function<void(bool is_error, std::string_view line)>;

  explicit OrvaneDedicatedServer(std::unique_ptr<OrvaneHttpTransport> transport = nullptr,
                                 std::string name = "ServerRegistry");

  void configure(const engine::Json& options);
  void set_clock(const engine::Clock* clock);
  void set_output(Output output) { output_ = std::move(output); }

  OrvaneError send_heartbeat();
  void set_external_session_count(int64_t count);
  OrvaneError begin_drain(bool offline = false);
  OrvaneError post_signed(std::string_view path, const engine::Json& body, const engine::Json& context = {});

  // The heartbeat body as it would be sent now.
  engine::Json heartbeat_body() const;

  // ---- state
  const std::string& server_id() const { return server_id_; }
  const std::string& runtime_instance_id() const { return runtime_instance_id_; }
  int64_t process_started_unix() const { return process_started_unix_; }
  bool draining() const { return draining_; }
  const std::string& environment() const { return environment_; }
  int capacity() const { return capacity_; }
  int max_packet_bytes() const { return max_packet_bytes_; }
  int startup_failure_limit() const { return startup_failure_limit_; }
  int runtime_failure_limit() const { return runtime_failure_limit_; }
  int consecutive_failures() const { return consecutive_failures_; }
  int attempts() const { return attempts_; }
  bool any_success() const { return any_success_; }
  bool exit_scheduled() const { return exit_scheduled_; }
  double interval() const { return interval_; }
  bool request_in_flight() const { return !in_flight_path_.empty(); }
  OrvaneServerAdmissionClient* admission() const { return admission_; }
  const std::string& game_key() const { return game_key_; }
  const std::string& protocol_version() const { return protocol_version_; }
  bool defer_admission_acceptance() const { return defer_admission_acceptance_; }
  bool heartbeat_enabled() const { return heartbeat_enabled_; }

  void process(double dt) override;

  engine::Signal<> drain_started;
  engine::Signal<engine::Json> registry_heartbeat_succeeded;
  engine::Signal<std::string, int> registry_heartbeat_failed;
  engine::Signal<std::string, bool, engine::Json> signed_request_completed;

 protected:
  // What a remote-call half adds to the heartbeat: its admitted clients and
  // the admissions it still waits for. None here.
  virtual int64_t remote_admitted_count() const { return 0; }
  virtual int64_t remote_pending_count() const { return 0; }
  const engine::Clock& clock() const { return clock_ ? *clock_ : engine::system_clock(); }

 private:
  OrvaneError post_shared(const char* path, const engine::Json& body);
  void on_shared_answer(const OrvaneHttpAnswer& answer);
  void heartbeat_succeeded(const engine::Json& answer);
  void heartbeat_failed(std::string_view reason);
  void write_out(std::string_view line);
  void write_err(std::string_view line);
  bool credentials_usable() const;

  std::unique_ptr<OrvaneHttpTransport> transport_;
  const engine::Clock* clock_ = nullptr;
  Output output_;
  OrvaneServerAdmissionClient* admission_ = nullptr;

  std::string server_id_;
  std::string environment_ = "sandbox";
  std::string game_key_;
  std::string protocol_version_;
  std::string region_id_ = "default";
  std::string endpoint_;
  std::string registry_api_base_url_;
  std::string server_auth_secret_;
  int capacity_ = 32;
  int tick_rate_ = 60;
  int snapshot_rate_ = 20;
  std::string build_version_;
  int max_packet_bytes_ = 65536;
  bool defer_admission_acceptance_ = false;
  bool heartbeat_enabled_ = true;
  bool heartbeat_fail_closed_ = false;
  int startup_failure_limit_ = 4;
  int runtime_failure_limit_ = 12;

  std::string runtime_instance_id_;
  int64_t process_started_unix_ = 0;

  bool draining_ = false;
  int64_t external_session_count_ = 0;
  double interval_ = HEARTBEAT_INTERVAL_SECONDS;
  double timer_ = 0.0;
  int attempts_ = 0;
  int consecutive_failures_ = 0;
  bool any_success_ = false;
  bool exit_scheduled_ = false;
  bool exit_armed_ = false;  // the frame after the limit was reached: quit with 78
  std::string in_flight_path_;
};
