// What the browsers' secure WebSocket front adds to a room message: a
// round trip (browser → front → room listener → front → browser) of a
// 1024-byte room packet through the front, beside the same round trip
// straight to the plain listener. Everything runs in this one thread on
// loopback, serviced by polling as the local services' loop does.
//
// Run:
//   cmake --build --preset dev --target bench_browser_room_front
//   build/dev/bench/bench_browser_room_front
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/net/WebSocketClient.h"
#include "engine/net/WebSocketServer.h"
#include "services/BrowserRoomFront.h"
#include "tests/support/TestCa.h"

namespace {

constexpr const char* PROTOCOL = "bench-rooms-v3";

struct Stack {
  std::string dir;
  tavrik_test::TestCa ca;
  engine::WebSocketServer room;
  tavrik::services::BrowserRoomFront front;
  engine::WebSocketClient client;
  bool ready = false;

  explicit Stack(bool through_front) {
    char pattern[] = "/tmp/tavrik-bench-front-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    dir = pattern;
    engine::WebSocketServer::Options so;
    so.subprotocols = {PROTOCOL};
    if (!room.listen("127.0.0.1", 0, so)) return;
    engine::WebSocketClient::Options co;
    co.subprotocol = PROTOCOL;
    std::string url = "ws://127.0.0.1:" + std::to_string(room.port()) + "/";
    if (through_front) {
      if (!ca.make(dir) || !front.listen("127.0.0.1", 0, ca.certificate_file, ca.key_file)) return;
      const int port = room.port();
      front.set_resolver([port](const std::string&) {
        return std::optional<tavrik::services::BrowserRoomFront::Target>({port, PROTOCOL});
      });
      co.ca_file = ca.ca_file;
      url = front.endpoint_for("srv-bench");
    }
    if (!client.connect(url, co)) return;
    for (int i = 0; i < 20000 && client.state() != engine::WebSocketClient::State::Open; ++i) poll();
    ready = client.state() == engine::WebSocketClient::State::Open;
  }
  ~Stack() {
    client.close();
    front.close();
    room.close();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  void poll() {
    front.poll(0);
    room.poll(0);
    client.poll(0);
    engine::WebSocketServer::Packet p;
    while (room.get_packet(p)) room.send(p.peer, p.data);  // the listener echoes
  }
};

void round_trips(benchmark::State& state, bool through_front) {
  Stack stack(through_front);
  if (!stack.ready) {
    state.SkipWithError("the loopback stack could not start");
    return;
  }
  const std::string packet = R"({"type":"action","action":{"pad":")" + std::string(990, 'x') + R"("}})";
  std::string back;
  for (auto _ : state) {
    stack.client.send(packet);
    while (!stack.client.get_packet(back)) stack.poll();
    benchmark::DoNotOptimize(back);
  }
  state.SetLabel(through_front ? "wss through the front" : "plain ws to the listener");
}

void BM_RoundTripThroughFront(benchmark::State& state) { round_trips(state, true); }
void BM_RoundTripToListener(benchmark::State& state) { round_trips(state, false); }

BENCHMARK(BM_RoundTripThroughFront)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoundTripToListener)->Unit(benchmark::kMicrosecond);

}  // namespace
