// Every route of the local website services with a body from the fuzzer.
// The first byte picks the route (and now and then an unknown path or
// method), the second how the request is signed: rightly, by a stranger,
// out of the time window, with a broken nonce, with a used nonce, or with
// the administration key right or wrong. "$ALLOC", "$TICKET" and "$TOKEN" in
// the body stand for a fresh allocation's real values, so that the success
// paths are reached too. Every answer must be a JSON object with a boolean
// "ok" and a status the services give.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/core/Clock.h"
#include "engine/data/Json.h"
#include "sdk/orvane_signed_request.h"
#include "services/LocalWebsiteServices.h"

using engine::Json;
using namespace tavrik::services;

namespace {

constexpr const char* SERVER_ID = "srv-fuzz";
constexpr const char* ADMIN_KEY = "local-admin-key-for-fuzzing";
const std::string SECRET(56, 's');

const char* const PATHS[] = {
    "/api/games/realtime/server/heartbeat",
    "/api/games/realtime/server/drain",
    "/api/games/realtime/server/admission/consume",
    "/api/games/realtime/server/session/disconnected",
    "/api/local/admin/allocations",
    "/api/games/realtime/server/unknown",
};

[[noreturn]] void fail(const char* what, const HttpResponse& r) {
  std::fprintf(stderr, "%s: %d %s\n", what, r.status, r.body.c_str());
  std::abort();
}

void replace_all(std::string& s, std::string_view from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static engine::ManualClock clock(0, 1700000000.0);
  static LocalWebsiteServices* services = [] {
    auto* s = new LocalWebsiteServices();
    LocalServicesOptions o;
    o.clock = &clock;
    o.admin_key = ADMIN_KEY;
    if (!s->start(o) || !s->register_server(SERVER_ID, SECRET)) std::abort();
    return s;
  }();
  if (size < 2) return 0;
  // Old nonces are forgotten as time goes on, so the table stays small.
  clock.advance_seconds(1.0);

  const uint8_t route = data[0];
  const uint8_t signing = data[1] % 8;
  std::string body(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (body.find('$') != std::string::npos) {
    AllocationSpec spec;
    spec.lobby_id = "lobby-fuzz";
    spec.account_id = 5;
    spec.host_account_id = 5;
    spec.server_id = SERVER_ID;
    spec.game_key = "tavrikon";
    spec.protocol_version = "tavrikon-rooms-v3";
    if (auto a = services->create_allocation(spec)) {
      replace_all(body, "$ALLOC", a->allocation_id);
      replace_all(body, "$TICKET", a->ticket);
      replace_all(body, "$TOKEN", a->allocation_token);
    }
  }

  HttpRequest request;
  request.method = (route & 0x80) ? "GET" : "POST";
  request.path = PATHS[(route & 0x7F) % (sizeof PATHS / sizeof PATHS[0])];
  request.target = request.path;
  request.body = body;
  const auto now = static_cast<int64_t>(clock.wall_clock());
  const std::string server = signing == 1 ? "srv-stranger" : SERVER_ID;
  const int64_t stamp = signing == 2 ? now - 301 : now;
  SignedRequest signed_request = *OrvaneSignedRequest::sign(server, SECRET, body, stamp);
  for (const auto& [name, value] : signed_request.headers) {
    std::string lower;
    for (char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    request.headers[lower] = value;
  }
  if (signing == 3) request.headers["x-ov-realtime-nonce"] = "short";
  if (signing == 6) request.headers["x-local-admin-key"] = ADMIN_KEY;
  if (signing == 7) request.headers["x-local-admin-key"] = "wrong";

  HttpResponse r = services->handle(request);
  if (signing == 4) r = services->handle(request);  // the same nonce again
  const auto answer = engine::parse_json(r.body);
  if (!answer || !answer->is_object() || !engine::find_key(*answer, "ok") || !(*answer)["ok"].is_boolean())
    fail("an answer that is not the website's JSON shape", r);
  const bool ok = (*answer)["ok"].get<bool>();
  if (ok != (r.status == 200)) fail("ok and the status disagree", r);
  switch (r.status) {
    case 200:
    case 400:
    case 401:
    case 403:
    case 404:
    case 405:
    case 500:
    case 503:
      break;
    default:
      fail("a status the services do not give", r);
  }
  if (signing == 4 && (route & 0x7F) % 6 < 4 && r.status != 401 && !(route & 0x80))
    fail("a used nonce was taken again", r);
  return 0;
}
