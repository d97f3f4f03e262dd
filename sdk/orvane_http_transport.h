#pragma once
// The seam between the package's website clients and the platform's HTTP
// client: a POST that answers later, from poll(), on the main thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "sdk/orvane_error.h"
#include "sdk/orvane_signed_request.h"

struct OrvaneHttpAnswer {
  bool transfer_ok = false;  // the transfer completed (any HTTP status)
  int result = 0;            // the HTTP client's result number (0 when it completed)
  int status = 0;            // HTTP status, 0 without an HTTP answer
  std::string body;
  bool too_large = false;  // the answer went over the size limit
};

class OrvaneHttpTransport {
 public:
  using Done = std::function<void(const OrvaneHttpAnswer&)>;
  virtual ~OrvaneHttpTransport() = default;
  // Starts a POST; OK when it is on its way (`done` runs later, from poll()).
  virtual OrvaneError post(const std::string& url, const engine::HttpHeaders& headers, const std::string& body,
                           double timeout_seconds, size_t max_response_bytes, Done done) = 0;
  virtual void poll() = 0;
  virtual size_t in_flight() const = 0;
};

// The platform HTTP client behind the seam. TLS peers are always verified:
// against the system's CA store, or against the PEM bundle at ca_file.
std::unique_ptr<OrvaneHttpTransport> orvane_make_http_transport(std::string ca_file = {});
