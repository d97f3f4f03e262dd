// What the relay spends on one 16 KiB number-heavy "state" (the shape of the
// load generator's snapshots): the one-pass scan and splice it uses now,
// beside the tree it replaced (parse, limit walk, write out again).
//
// Run: cmake --build build/dev --target bench_room_packet_scan && build/dev/bench/bench_room_packet_scan
#include <benchmark/benchmark.h>

#include <string>

#include "sdk/orvane_room_packet_scan.h"
#include "sdk/orvane_room_protocol.h"

using engine::Json;
using P = OrvaneRoomProtocol;

namespace {

std::string state_packet() {
  Json payload = Json::object();
  payload["r"] = 3;
  payload["i"] = 0;
  payload["s"] = 1234;
  payload["t"] = 98765432109;
  payload["w"] = 1;
  Json numbers = Json::array();
  for (int k = 0; k < 1790; ++k) numbers.push_back(static_cast<double>((k * 131) % 9000 + 1000) + 0.567);
  payload["n"] = std::move(numbers);
  payload["f"] = std::string(40, 'x');
  return P::encode(P::state(payload));
}

void BM_ScanAndSplice(benchmark::State& state) {
  const std::string text = state_packet();
  OrvaneRoomPacketScan scan;
  std::string out;
  for (auto _ : state) {
    const auto& r = scan.scan(text);
    if (!r.valid || !r.state.within_limits) state.SkipWithError("scan refused the packet");
    P::write_state(out, r.state.text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanAndSplice);

void BM_TreeParseCheckAndWrite(benchmark::State& state) {
  const std::string text = state_packet();
  for (auto _ : state) {
    auto packet = P::parse_packet(text);
    if (!packet || !P::payload_within_limits((*packet)["state"])) state.SkipWithError("tree refused the packet");
    std::string out = P::encode_state((*packet)["state"]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TreeParseCheckAndWrite);

}  // namespace
