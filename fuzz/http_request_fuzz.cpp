// The local services' HTTP request reader on any bytes received so far. It
// must not read past what it was given; a whole request has exactly the body
// its Content-Length names; and since the listener reads again as more bytes
// come, a request judged whole from a prefix must be judged the same from
// the whole input (a slow sender gets the answer a fast one gets).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/LocalHttpServer.h"

using tavrik::services::HttpRequest;
using tavrik::services::LocalHttpServer;
using Parse = LocalHttpServer::RequestParse;

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

bool same(const HttpRequest& a, const HttpRequest& b) {
  return a.method == b.method && a.target == b.target && a.path == b.path && a.query == b.query &&
         a.headers == b.headers && a.body == b.body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  HttpRequest whole;
  const Parse verdict = LocalHttpServer::parse_request_text(in, whole);
  if (verdict == Parse::Complete) {
    if (whole.body.size() > LocalHttpServer::MAX_BODY_BYTES) fail("a body over the limit was taken");
    const std::string cl = whole.header("Content-Length");
    if (cl.empty() ? !whole.body.empty() : whole.body.size() != std::strtoull(cl.c_str(), nullptr, 10))
      fail("the body is not what Content-Length names");
    if (whole.path.find('?') != std::string::npos) fail("the path keeps its query");
    for (const char* name : {"", "a", "key", "id", "x y"}) (void)whole.query_param(name);
    (void)whole.header("X-OV-Realtime-Signature");
  }
  // Every prefix the listener may have seen before the rest came.
  for (size_t cut = 0; cut < size; cut += 1 + cut / 4) {
    HttpRequest early;
    const Parse e = LocalHttpServer::parse_request_text(in.substr(0, cut), early);
    if (e == Parse::Complete && (verdict != Parse::Complete || !same(early, whole)))
      fail("a prefix was answered as another request than the whole");
    if ((e == Parse::Bad || e == Parse::TooLarge) && e != verdict)
      fail("a prefix was refused but the whole was judged otherwise");
  }
  return 0;
}
