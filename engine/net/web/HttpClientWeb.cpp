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

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  const std::string key = lower(name);
  for (const auto& [k, v] : headers) {
    if (k == key) return v;
  }
  return {};
}

struct HttpClient::Transfer {
  std::shared_ptr<HttpCall> call;
  Callback callback;
  HttpResponse response;
};

void HttpCall::cancel() {
  if (done_) return;
  cancel_requested_ = true;
  if (client_) client_->cancel(id_);
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : options_(std::move(options)), alive_(std::make_shared<bool>(true)) {}

HttpClient::~HttpClient() {
  for (auto& [id, t] : calls_) {
    t->call->client_ = nullptr;
    t->call->done_ = true;
    t->call->response_.ok = false;
    t->call->response_.cancelled = true;
    t->call->response_.error = "The request was cancelled.";
  }
  calls_.clear();
  multi_ = nullptr;  // no transfer machinery in the browser build
}

std::shared_ptr<HttpCall> HttpClient::send(HttpRequest request, Callback on_done) {
  (void)request;
  auto t = std::make_unique<Transfer>();
  t->call = std::make_shared<HttpCall>();
  t->call->id_ = next_id_++;
  t->call->client_ = this;
  t->callback = std::move(on_done);
  t->response.ok = false;
  t->response.error = UNAVAILABLE;
  std::shared_ptr<HttpCall> call = t->call;
  calls_.emplace(call->id_, std::move(t));
  return call;
}

bool HttpClient::cancel(HttpRequestId id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) {
    if (batch_) {
      for (auto& t : *batch_) {
        if (t->call->id_ == id && !t->call->done_) {
          t->call->cancel_requested_ = true;
          return true;
        }
      }
    }
    return false;
  }
  std::unique_ptr<Transfer> t = std::move(it->second);
  calls_.erase(it);
  HttpCall& call = *t->call;
  call.client_ = nullptr;
  call.done_ = true;
  call.response_ = HttpResponse{};
  call.response_.cancelled = true;
  call.response_.error = "The request was cancelled.";
  return true;
}

void HttpClient::cancel_all() {
  while (!calls_.empty()) cancel(calls_.begin()->first);
}

void HttpClient::finish(Transfer&, int) {}

void HttpClient::poll() {
  std::vector<std::unique_ptr<Transfer>> finished;
  for (auto& [id, t] : calls_) finished.push_back(std::move(t));
  calls_.clear();
  deliver(finished);
}

void HttpClient::deliver(std::vector<std::unique_ptr<Transfer>>& finished) {
  auto* outer_batch = batch_;
  batch_ = &finished;
  std::weak_ptr<bool> alive = alive_;
  for (size_t i = 0; i < finished.size(); ++i) {
    Transfer& t = *finished[i];
    HttpCall& call = *t.call;
    call.client_ = nullptr;
    call.done_ = true;
    if (call.cancel_requested_) {
      call.response_ = HttpResponse{};
      call.response_.cancelled = true;
      call.response_.error = "The request was cancelled.";
      continue;
    }
    call.response_ = std::move(t.response);
    if (!t.callback) continue;
    Callback cb = std::move(t.callback);
    cb(call.response_);
    if (alive.expired()) {
      for (size_t k = i + 1; k < finished.size(); ++k) {
        HttpCall& rest = *finished[k]->call;
        rest.client_ = nullptr;
        rest.done_ = true;
        rest.response_ = HttpResponse{};
        rest.response_.cancelled = true;
        rest.response_.error = "The request was cancelled.";
      }
      return;
    }
  }
  batch_ = outer_batch;
}

}  // namespace engine
