#pragma once
// One POST an OrvaneHttpTransport test double took, kept so the test can
// inspect what was sent and answer it by hand.
#include <string>

#include "engine/data/Json.h"
#include "sdk/orvane_http_transport.h"

namespace sdk_test {

struct Post {
  std::string url;
  engine::HttpHeaders headers;
  std::string body;
  double timeout = 0;
  size_t max_bytes = 0;
  OrvaneHttpTransport::Done done;

  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return {};
  }
  engine::Json json() const { return engine::parse_json(body).value_or(engine::Json()); }
};

}  // namespace sdk_test
