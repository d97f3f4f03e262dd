// A page for the browser check (tests/web/run.sh): the engine's WebSocket client of the browser
// build, alone. It connects to the address in the page's "ws" query value,
// offering the subprotocol "tavrik-probe", sends one text and one binary
// message, waits for both to come back, closes, and leaves what happened on
// Module.probeResult for the check to read.
#include <emscripten.h>

#include <string>
#include <vector>

#include "engine/net/WebSocketClient.h"

// clang-format off
EM_JS(char*, probe_address, (), {
  var address = new URLSearchParams(location.search).get("ws") || "";
  var n = lengthBytesUTF8(address) + 1;
  var p = _malloc(n);
  stringToUTF8(address, p, n);
  return p;
});
EM_JS(void, probe_report, (int opened, const char* subprotocol, const char* first, int second_size,
                           int closed, const char* error), {
  Module.probeResult = { opened: !!opened, subprotocol: UTF8ToString(subprotocol), first: UTF8ToString(first),
                         second_size: second_size, closed: !!closed, error: UTF8ToString(error), done: true };
});
// clang-format on

namespace {

struct Probe {
  engine::WebSocketClient client;
  bool opened = false, sent = false, closed = false, reported = false;
  std::vector<std::string> received;
  int frames = 0;
};

Probe* g_probe = nullptr;

void report(Probe& p) {
  if (p.reported) return;
  p.reported = true;
  const std::string first = p.received.empty() ? "" : p.received[0];
  const int second = p.received.size() > 1 ? int(p.received[1].size()) : -1;
  probe_report(p.opened, p.client.subprotocol().c_str(), first.c_str(), second, p.closed,
               p.client.last_error().c_str());
}

void frame() {
  Probe& p = *g_probe;
  p.client.poll();
  std::string packet;
  while (p.client.get_packet(packet)) p.received.push_back(packet);
  if (p.opened && !p.sent) {
    p.sent = true;
    p.client.send("hello from the browser build");
    p.client.send_binary(std::string("\x00\x01\x02\xff", 4));
  }
  if (p.received.size() >= 2 && p.client.state() == engine::WebSocketClient::State::Open) p.client.close();
  if (p.closed || ++p.frames > 600) report(p);
}

}  // namespace

int main() {
  static Probe probe;
  g_probe = &probe;
  probe.client.opened.connect([] { g_probe->opened = true; });
  probe.client.closed.connect([] { g_probe->closed = true; });
  char* address = probe_address();
  engine::WebSocketClient::Options options;
  options.subprotocol = "tavrik-probe";
  const bool started = probe.client.connect(address, options);
  free(address);
  if (!started) {
    report(probe);
    return 0;
  }
  emscripten_set_main_loop(&frame, 0, 0);
  return 0;
}
