#pragma once
// A game server's client of the website's admission API: has the website
// consume a player's ticket and allocation (verify) and reports ended
// sessions (notify_disconnected). Every request is signed. The client decides
// nothing about rooms: it passes on the website's verdict.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Clock.h"
#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"
#include "sdk/orvane_error.h"
#include "sdk/orvane_http_transport.h"

class OrvaneServerAdmissionClient : public engine::Node {
 public:
  static constexpr const char* CONSUME_PATH = "/api/games/realtime/server/admission/consume";
  static constexpr const char* DISCONNECTED_PATH = "/api/games/realtime/server/session/disconnected";
  static constexpr size_t MAX_RESPONSE_BYTES = 262144;
  static constexpr size_t MAX_REASON_CHARS = 160;
  static constexpr size_t MAX_ALLOCATION_ID_CHARS = 64;

  // transport: null uses the platform's HTTP client.
  explicit OrvaneServerAdmissionClient(std::unique_ptr<OrvaneHttpTransport> transport = nullptr,
                                       std::string name = "RoomAdmission");

  void configure(const engine::Json& options);
  void set_clock(const engine::Clock* clock) { clock_ = clock; }
  bool ready_for_admission() const;

  OrvaneError verify(int64_t peer_id, const engine::Json& payload);
  OrvaneError notify_disconnected(std::string_view allocation_id);

  const std::string& api_base_url() const { return api_base_url_; }
  const std::string& server_id() const { return server_id_; }
  double request_timeout_seconds() const { return request_timeout_seconds_; }
  size_t requests_in_flight() const { return transport_ ? transport_->in_flight() : 0; }

  void process(double dt) override;

  engine::Signal<int64_t, engine::Json> admission_accepted;
  engine::Signal<int64_t, std::string> admission_rejected;
  engine::Signal<std::string> disconnect_recorded;

 private:
  void reject(int64_t peer_id, std::string_view reason);
  void on_consume_answer(int64_t peer_id, const OrvaneHttpAnswer& answer);
  OrvaneError post_signed(const char* path, const engine::Json& body, OrvaneHttpTransport::Done done);

  std::unique_ptr<OrvaneHttpTransport> transport_;
  const engine::Clock* clock_ = nullptr;
  std::string api_base_url_;
  std::string server_id_;
  std::string server_auth_secret_;
  double request_timeout_seconds_ = 10.0;
};
