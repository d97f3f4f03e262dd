#include "sdk/orvane_http_transport.h"

#include <map>
#include <string_view>

#include "engine/net/HttpClient.h"

namespace {

constexpr std::string_view TOO_LARGE_ERROR = "The answer is larger than";

bool has_prefix_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool has_control_or_space(std::string_view s) {
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7f) return true;
  return false;
}

// What the platform client would refuse at its first poll, found now so that
// the caller learns at once that the request did not start.
bool can_start(const std::string& url, const engine::HttpHeaders& headers) {
  if (!has_prefix_ignoring_case(url, "http://") && !has_prefix_ignoring_case(url, "https://")) return false;
  if (has_control_or_space(url)) return false;
  for (const auto& [name, value] : headers) {
    if (name.empty() || has_control_or_space(name) || name.find(':') != std::string::npos) return false;
    if (value.find_first_of("\r\n") != std::string::npos) return false;
  }
  return true;
}

// The platform client behind the seam. Answers may be limited differently per
// request, so one client object is kept per limit; each reads up to twice its
// limit so that an answer over the limit is recognised as such.
class PlatformHttpTransport final : public OrvaneHttpTransport {
 public:
  explicit PlatformHttpTransport(std::string ca_file) : ca_file_(std::move(ca_file)) {}

  OrvaneError post(const std::string& url, const engine::HttpHeaders& headers, const std::string& body,
                   double timeout_seconds, size_t max_response_bytes, Done done) override {
    if (!can_start(url, headers)) return OrvaneError::InvalidParameter;
    auto& client = clients_[max_response_bytes];
    if (!client) {
      engine::HttpClient::Options options;
      options.max_response_bytes = max_response_bytes * 2;
      options.ca_file = ca_file_;
      client = std::make_unique<engine::HttpClient>(options);
    }
    engine::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = headers;
    request.body = body;
    request.timeout_seconds = timeout_seconds;
    ++in_flight_;
    client->send(std::move(request), [this, max_response_bytes, done = std::move(done)](const engine::HttpResponse& r) {
      --in_flight_;
      OrvaneHttpAnswer answer;
      answer.transfer_ok = r.ok;
      answer.result = r.ok ? 0 : 1;
      answer.status = r.ok ? r.status : 0;
      answer.body = r.body;
      answer.too_large = r.body.size() > max_response_bytes ||
                         (!r.ok && std::string_view(r.error).substr(0, TOO_LARGE_ERROR.size()) == TOO_LARGE_ERROR);
      if (done) done(answer);
    });
    return OrvaneError::Ok;
  }

  void poll() override {
    for (auto& [limit, client] : clients_) client->poll();
  }

  size_t in_flight() const override { return in_flight_; }

 private:
  std::string ca_file_;
  std::map<size_t, std::unique_ptr<engine::HttpClient>> clients_;
  size_t in_flight_ = 0;
};

}  // namespace

std::unique_ptr<OrvaneHttpTransport> orvane_make_http_transport(std::string ca_file) {
  return std::make_unique<PlatformHttpTransport>(std::move(ca_file));
}
