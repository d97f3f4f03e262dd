#pragma once
// The realtime client's link to the website's allocation service: asks for a
// seat on a realtime server for a lobby (optionally resuming an earlier
// allocation) and releases one. One request at a time, with the player's
// account bearer token; each answer is reported by a signal.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_error.h"
#include "sdk/orvane_http_transport.h"

class OrvaneRealtimeTicketClient : public engine::Node {
 public:
  static constexpr const char* ALLOCATE_PATH = "/api/games/realtime/allocate";
  static constexpr const char* RELEASE_PATH = "/api/games/realtime/allocation/release";
  static constexpr double TIMEOUT_SECONDS = 15.0;
  static constexpr size_t MAX_ANSWER_BYTES = 1048576;
  static constexpr size_t MAX_ERROR_CHARS = 300;
  static constexpr const char* FAILED_SENTENCE = "Multiplayer allocation request failed.";

  // transport: null uses the platform's HTTP client.
  explicit OrvaneRealtimeTicketClient(std::unique_ptr<OrvaneHttpTransport> transport = nullptr,
                                      std::string name = "RealtimeTicketClient");

  void configure(std::string_view base_url, std::string_view token, std::string_view requested_game_key,
                 std::string_view requested_protocol, std::string_view region = "default");
  OrvaneError allocate(std::string_view lobby_id = "", std::string_view resume_allocation_id = "",
                       std::string_view resume_allocation_token = "");
  OrvaneError release(std::string_view allocation_id, std::string_view allocation_token);

  const std::string& api_base_url() const { return api_base_url_; }
  const std::string& game_key() const { return game_key_; }
  const std::string& protocol_version() const { return protocol_version_; }
  const std::string& preferred_region() const { return preferred_region_; }
  const std::string& pending_action() const { return pending_action_; }

  void process(double dt) override;

  engine::Signal<engine::Json> allocation_received;
  engine::Signal<std::string> allocation_released;
  engine::Signal<std::string> allocation_failed;

 private:
  OrvaneError post(const char* path, const char* action, const engine::Json& body);
  void on_answer(const std::string& action, const OrvaneHttpAnswer& answer);

  std::unique_ptr<OrvaneHttpTransport> transport_;
  std::string api_base_url_;
  std::string bearer_token_;
  std::string game_key_;
  std::string protocol_version_;
  std::string preferred_region_ = "default";
  std::string pending_action_;
};
