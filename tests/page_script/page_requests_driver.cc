// Built by web_page_requests_check.sh with the browser toolchain: drives the
// browser build's page requests against a fake page under Node and prints
// every report, which the script compares.
#include <emscripten.h>

#include <cstdio>

#include "engine/os/PageRequests.h"

int main() {
  auto* page = engine::PageRequests::get();
  const int channel = page->open_channel(
      [](const engine::PageReport& r) {
        std::printf("report id=%g status=%g count=%zu large=%d body=%s error=%s\n", r.id, r.status, r.count,
                    r.body_too_large ? 1 : 0, r.body.c_str(), r.error.c_str());
        std::fflush(stdout);
      },
      64);
  std::printf("installed=%d\n", page->install_object() ? 1 : 0);
  engine::PageRequest r{1, "POST", "/api/games/account/session", "{\"a\":1}", "X-ORVANE-Engine-Web", "1"};
  std::printf("handed=%d\n", page->request_json(channel, r) ? 1 : 0);
  r.id = 2;
  r.path = "//evil.example/api";
  page->request_json(channel, r);
  r.id = 3;
  r.path = "/big";
  page->request_json(channel, r);
  std::fflush(stdout);
  emscripten_exit_with_live_runtime();
}
