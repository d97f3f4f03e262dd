// The HTTP client of the browser build. Every request the browser game makes
// to the website (account session, cloud save, lobby) goes through the page's
// own request transport, with the page's cookies and origin; this client has
// no transport of its own there. A request therefore finishes, at the next
// poll() as on the desktop, with ok == false and a sentence saying so, and the
// callers' usual failure paths take over.
#include <string>
#include <utility>

#include "engine/net/HttpClient.h"

namespace engine {

namespace {

constexpr const char* UNAVAILABLE =
    "HTTP requests are not available in the browser build; the website is reached through the page.";

}  // namespace

struct HttpClient::Transfer : Delivery {};

HttpClient::HttpClient(Options options) : options_(std::move(options)), alive_(std::make_shared<bool>(true)) {}

HttpClient::~HttpClient() {
  cancel_pending();
  multi_ = nullptr;  // no transfer machinery in the browser build
}

std::shared_ptr<HttpCall> HttpClient::send(HttpRequest request, Callback on_done) {
  (void)request;
  auto t = std::make_unique<Transfer>();
  t->start_error = UNAVAILABLE;
  return enlist(std::move(t), std::move(on_done));
}

void HttpClient::release(Delivery&) {}

void HttpClient::finish(Transfer&, int) {}

void HttpClient::poll() {
  Batch finished;
  take_start_errors(finished);
  deliver(finished);
}

}  // namespace engine
