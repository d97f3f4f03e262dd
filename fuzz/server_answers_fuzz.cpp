// The website's answers as the room server's two clients read them: the
// admission client's consume and disconnect answers and the registry
// reporter's heartbeat and drain answers. The first byte picks the request
// and whether the transfer completed, the next two the HTTP status, the rest
// is the body. Every consume answer must end in exactly one outcome (accepted
// only for a 2xx object with "ok": true, a reason of at most 160 characters
// otherwise); every heartbeat answer in exactly one success or failure.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/data/Json.h"
#include "engine/data/Text.h"
#include "sdk/orvane_dedicated_server.h"
#include "sdk/orvane_server_admission_client.h"

using engine::Json;

namespace {

// Keeps the last POST's callback so the harness can answer it.
class HeldTransport final : public OrvaneHttpTransport {
 public:
  explicit HeldTransport(std::vector<Done>& held) : held_(held) {}
  OrvaneError post(const std::string&, const engine::HttpHeaders&, const std::string&, double, size_t,
                   Done done) override {
    held_.push_back(std::move(done));
    return OrvaneError::Ok;
  }
  void poll() override {}
  size_t in_flight() const override { return held_.size(); }

 private:
  std::vector<Done>& held_;
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

Json options() {
  Json o = Json::object();
  o["server_id"] = "srv-fuzz";
  o["environment"] = "sandbox";
  o["game_key"] = "tavrikon";
  o["protocol_version"] = "tavrikon-rooms-v3";
  o["endpoint"] = "enet://127.0.0.1:7777";
  o["registry_api_base_url"] = "https://website.test";
  o["server_auth_secret"] = std::string(56, 'k');
  o["heartbeat_enabled"] = true;
  o["heartbeat_fail_closed"] = true;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static engine::ManualClock clock;
  const uint8_t pick = data[0];
  OrvaneHttpAnswer answer;
  answer.transfer_ok = (pick & 0x10) == 0;
  answer.result = answer.transfer_ok ? 0 : 28;
  answer.too_large = (pick & 0x20) != 0;
  answer.status = (data[1] | (data[2] << 8)) % 700;
  answer.body.assign(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::vector<OrvaneHttpTransport::Done> held;
  switch (pick & 3) {
    case 0:
    case 1: {
      OrvaneServerAdmissionClient client(std::make_unique<HeldTransport>(held));
      client.set_clock(&clock);
      client.configure(options());
      int outcomes = 0;
      bool accepted = false;
      client.admission_accepted.connect([&](int64_t peer, Json claims) {
        ++outcomes;
        accepted = true;
        if (peer != 7 || !claims.is_object()) fail("accepted with the wrong peer or claims");
      });
      client.admission_rejected.connect([&](int64_t peer, std::string reason) {
        ++outcomes;
        if (peer != 7 || reason.empty() || engine::text::length(reason) > 160) fail("a bad rejection reason");
      });
      int recorded = 0;
      client.disconnect_recorded.connect([&](std::string id) {
        ++recorded;
        if (id != "alloc_1") fail("disconnect recorded for another allocation");
      });
      if ((pick & 3) == 0) {
        Json hello = Json::object();
        hello["ticket"] = "t";
        hello["allocation_id"] = "alloc_1";
        hello["allocation_token"] = "a";
        if (client.verify(7, hello) != OrvaneError::Ok || held.size() != 1) fail("verify did not post");
        held.front()(answer);
        if (outcomes != 1) fail("a consume answer did not give exactly one outcome");
        if (accepted && (!answer.transfer_ok || answer.too_large || answer.status < 200 || answer.status > 299))
          fail("accepted on a failed answer");
      } else {
        if (client.notify_disconnected("alloc_1") != OrvaneError::Ok || held.size() != 1) fail("no disconnect post");
        held.front()(answer);
        if (recorded > 1) fail("one answer recorded twice");
      }
      break;
    }
    default: {
      OrvaneDedicatedServer registry(std::make_unique<HeldTransport>(held));
      registry.set_clock(&clock);
      registry.set_output([](bool, std::string_view) {});
      registry.configure(options());
      int results = 0;
      registry.registry_heartbeat_succeeded.connect([&](Json a) {
        ++results;
        if (!a.is_object()) fail("success with no object");
      });
      registry.registry_heartbeat_failed.connect([&](std::string reason, int) {
        ++results;
        if (reason.empty()) fail("a failure without a reason");
      });
      const bool heartbeat = (pick & 3) == 2;
      if (heartbeat ? registry.send_heartbeat() != OrvaneError::Ok : registry.begin_drain() != OrvaneError::Ok)
        fail("the registry did not post");
      if (held.size() != 1) fail("the registry posted more than once");
      held.front()(answer);
      if (heartbeat && results != 1) fail("a heartbeat answer did not give exactly one result");
      if (registry.request_in_flight()) fail("the request stays in flight after its answer");
      break;
    }
  }
  return 0;
}
