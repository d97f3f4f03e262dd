#pragma once
// A website that answers as the test tells it: each POST waits until the test
// answers it (or never does), so stale, failed, oversized and malformed
// answers can be delivered at any moment.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "sdk/orvane_http_transport.h"

namespace cloud_test {

struct ScriptedTransport final : OrvaneHttpTransport {
  struct Pending {
    std::string url, body;
    engine::HttpHeaders headers;
    Done done;
  };
  std::shared_ptr<std::deque<Pending>> queue = std::make_shared<std::deque<Pending>>();
  std::shared_ptr<int> posts = std::make_shared<int>(0);

  OrvaneError post(const std::string& url, const engine::HttpHeaders& headers, const std::string& body, double, size_t,
                   Done done) override {
    ++*posts;
    queue->push_back({url, body, headers, std::move(done)});
    return OrvaneError::Ok;
  }
  void poll() override {}
  size_t in_flight() const override { return queue->size(); }
};

// Shares one scripted website between the transports that clients make.
struct ScriptedSite {
  std::shared_ptr<std::deque<ScriptedTransport::Pending>> queue =
      std::make_shared<std::deque<ScriptedTransport::Pending>>();
  std::shared_ptr<int> posts = std::make_shared<int>(0);
  std::function<std::unique_ptr<OrvaneHttpTransport>()> factory() {
    return [q = queue, p = posts] {
      auto t = std::make_unique<ScriptedTransport>();
      t->queue = q;
      t->posts = p;
      return t;
    };
  }
  bool waiting() const { return !queue->empty(); }
  ScriptedTransport::Pending take() {
    auto p = std::move(queue->front());
    queue->pop_front();
    return p;
  }
  static void answer(ScriptedTransport::Pending& p, int status, const std::string& body, bool ok = true) {
    OrvaneHttpAnswer a;
    a.transfer_ok = ok;
    a.status = ok ? status : 0;
    a.body = body;
    if (p.done) p.done(a);
  }
};

}  // namespace cloud_test
