#pragma once
// A stand-in host page for native tests: it records every request that the
// program hands to the page and lets the test answer each one (or not) with
// any values, as a misbehaving page could. Installing it also turns on the
// browser-build branch ("web") for the test's lifetime.
#include <map>
#include <string>
#include <vector>

#include "engine/os/OS.h"
#include "engine/os/PageRequests.h"

namespace browser_test {

struct StandInPage final : engine::PageRequests {
  struct Sent {
    int channel = 0;
    engine::PageRequest request;
  };
  std::map<int, std::pair<Receiver, size_t>> channels;
  std::vector<Sent> sent;
  bool has_object = true;  // the page defines its request object
  bool throws = false;     // requestJson throws on the spot
  int next_channel = 1;

  StandInPage() {
    engine::PageRequests::install_for_tests(this);
    engine::OS::get().override_feature_for_tests("web", true);
  }
  ~StandInPage() override {
    engine::PageRequests::install_for_tests(nullptr);
    engine::OS::get().override_feature_for_tests("web", std::nullopt);
  }

  int open_channel(Receiver receiver, size_t max_body_bytes) override {
    channels[next_channel] = {std::move(receiver), max_body_bytes};
    return next_channel++;
  }
  void close_channel(int channel) override { channels.erase(channel); }
  bool install_object() override { return has_object; }
  bool request_json(int channel, const engine::PageRequest& r) override {
    if (!has_object || throws || !channels.count(channel)) return false;
    sent.push_back({channel, r});
    return true;
  }

  // Calls the request's callback with raw values, as the page's script does.
  void report(const Sent& s, engine::PageReport r) {
    auto it = channels.find(s.channel);
    if (it == channels.end()) return;
    if (r.body.size() > it->second.second) {
      r.body.clear();
      r.body_too_large = true;
    }
    auto receiver = it->second.first;
    receiver(r);
  }
  void answer(const Sent& s, double status, const std::string& body, const std::string& error = "") {
    engine::PageReport r;
    r.count = 4;
    r.id = static_cast<double>(s.request.id);
    r.status = status;
    r.body = body;
    r.error = error;
    report(s, r);
  }
  Sent take() {
    Sent s = sent.front();
    sent.erase(sent.begin());
    return s;
  }
};

}  // namespace browser_test
