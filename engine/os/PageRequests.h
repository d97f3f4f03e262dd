#pragma once
// The seam through which the program reaches the host page's request object
// (the global `OrvaneWebSessionTransport` with its `requestJson` method) in
// the browser build, and through which the page's answers come back on the
// main thread between frames.
//
// The browser build installs the page's implementation
// (engine/os/web/PageRequestsWeb.cpp). Natively there is no page: get()
// answers null unless a test installs a stand-in page.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

// One request handed to the page.
struct PageRequest {
  int64_t id = 0;
  std::string method;
  std::string path;
  std::string body_text;
  std::string header_name;
  std::string header_value;
};

// One report of the page, as the page gave it: nothing in it is trusted.
// Numbers that were not numbers are NaN; texts that were not texts are their
// text form ("" for null or undefined).
struct PageReport {
  size_t count = 0;  // how many values the page passed to the callback
  double id = 0.0;
  double status = 0.0;
  std::string body;
  bool body_too_large = false;  // the body exceeded the channel's limit and was dropped
  std::string error;
};

class PageRequests {
 public:
  using Receiver = std::function<void(const PageReport&)>;

  virtual ~PageRequests() = default;

  // Makes the callback through which one owner receives its answers; bodies
  // longer than max_body_bytes are dropped and flagged. The channel (> 0),
  // or 0 when none could be made.
  virtual int open_channel(Receiver receiver, size_t max_body_bytes) = 0;
  virtual void close_channel(int channel) = 0;
  // Asks the page to define its request object when it has none. True when
  // the page now holds a usable object.
  virtual bool install_object() = 0;
  // Hands one request to the page with the channel's callback. False when the
  // page refused it on the spot (no object, or it threw).
  virtual bool request_json(int channel, const PageRequest& request) = 0;

  // The page of this program: the browser build's, a test's stand-in, or
  // null (natively).
  static PageRequests* get();
  // Tests only: a stand-in page (null removes it).
  static void install_for_tests(PageRequests* page);
};

}  // namespace engine
