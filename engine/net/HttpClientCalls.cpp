// The HTTP client's bookkeeping of calls, the same whatever moves the bytes
// (libcurl on the desktop, nothing in the browser build): ids, cancels, and
// the delivery of a finished batch to its callbacks.
#include "engine/data/Text.h"
#include "engine/net/HttpClient.h"

namespace engine {

std::string HttpResponse::header(std::string_view name) const {
  const std::string key = text::to_lower(name);
  for (const auto& [k, v] : headers) {
    if (k == key) return v;
  }
  return {};
}

void HttpCall::cancel() {
  if (done_) return;
  cancel_requested_ = true;
  if (client_) client_->cancel(id_);
}

void HttpCall::end_cancelled() {
  client_ = nullptr;
  done_ = true;
  response_ = HttpResponse{};
  response_.cancelled = true;
  response_.error = "The request was cancelled.";
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

std::shared_ptr<HttpCall> HttpClient::enlist(std::unique_ptr<Delivery> t, Callback on_done) {
  t->call = std::make_shared<HttpCall>();
  t->call->id_ = next_id_++;
  t->call->client_ = this;
  t->callback = std::move(on_done);
  std::shared_ptr<HttpCall> call = t->call;
  calls_.emplace(call->id_, std::move(t));
  return call;
}

bool HttpClient::cancel(HttpRequestId id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) {
    // Finished in the batch being delivered, its callback not yet run.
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
  std::unique_ptr<Delivery> t = std::move(it->second);
  calls_.erase(it);
  release(*t);
  t->call->end_cancelled();
  return true;
}

void HttpClient::cancel_all() {
  while (!calls_.empty()) cancel(calls_.begin()->first);
}

void HttpClient::cancel_pending() {
  for (auto& [id, t] : calls_) {
    release(*t);
    t->call->end_cancelled();
  }
  calls_.clear();
}

void HttpClient::take_start_errors(Batch& finished) {
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (!it->second->start_error.empty()) {
      it->second->response.ok = false;
      it->second->response.error = it->second->start_error;
      finished.push_back(std::move(it->second));
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpClient::deliver(Batch& finished) {
  auto* outer_batch = batch_;  // a callback may poll again
  batch_ = &finished;
  std::weak_ptr<bool> alive = alive_;
  for (size_t i = 0; i < finished.size(); ++i) {
    Delivery& t = *finished[i];
    HttpCall& call = *t.call;
    if (call.cancel_requested_) {
      // Cancelled by an earlier callback of this same batch.
      call.end_cancelled();
      continue;
    }
    call.client_ = nullptr;
    call.done_ = true;
    call.response_ = std::move(t.response);
    if (!t.callback) continue;
    Callback cb = std::move(t.callback);
    cb(call.response_);
    if (alive.expired()) {
      // A callback destroyed this client: the rest of the batch ends cancelled.
      for (size_t k = i + 1; k < finished.size(); ++k) finished[k]->call->end_cancelled();
      return;
    }
  }
  batch_ = outer_batch;
}

}  // namespace engine
