#pragma once
// Sends JSON requests through the host page's own fetch (the page's global
// request object) in the browser build, so that they go to the website's own
// origin with the visitor's sign-in cookies, and reports each answer by one
// signal. Outside the browser build it is unavailable and every request is
// refused with a negative code.
//
// Nothing the page hands back is trusted: ids and statuses are checked whole
// numbers in range, bodies are bounded by `max_answer_bytes` and must be JSON
// objects, and an answer is reported only once and only for a request that is
// still outstanding (not forgotten by its owner).
#include <cstdint>
#include <set>
#include <string>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"
#include "engine/data/Json.h"

class OrvaneWebSessionTransport : public engine::Node {
 public:
  static constexpr const char* DEFAULT_HEADER_NAME = "X-ORVANE-Game-Web";
  static constexpr int64_t REQUEST_ID_LIMIT = 2000000000;
  static constexpr size_t MAX_HEADER_NAME_CHARS = 80;
  static constexpr size_t MAX_HEADER_VALUE_CHARS = 160;
  static constexpr size_t DEFAULT_MAX_ANSWER_BYTES = 262144;
  static constexpr const char* NOT_JSON = "Server response was not valid JSON.";
  static constexpr const char* BROWSER_FAILED = "Browser request failed.";
  static constexpr const char* TOO_LARGE = "Server response was too large.";

  explicit OrvaneWebSessionTransport(std::string name = "OrvaneWebSessionTransport");
  ~OrvaneWebSessionTransport() override;

  std::string custom_header_name = DEFAULT_HEADER_NAME;
  std::string custom_header_value = "1";
  // Answers whose body is larger fail with TOO_LARGE; set by the owner to its
  // own answer limit.
  size_t max_answer_bytes = DEFAULT_MAX_ANSWER_BYTES;

  // request id, HTTP status (0 when none), answer object ({} when none), error text
  engine::Signal<int64_t, int, engine::Json, std::string> response_received;

  void configure(const std::string& header_name, const std::string& header_value = "1");
  bool is_available() const;
  // The id (> 0) of a request handed to the page, or a negative error code:
  // -Unavailable outside the browser build, -InvalidParameter for a method
  // or path it does not send, -Unconfigured when the page has no request object.
  int64_t request_json(const std::string& method, const std::string& path,
                       const engine::Json& body = engine::Json::object());
  // Drops the answer of a request that its owner gave up.
  void forget(int64_t request_id) { outstanding_.erase(request_id); }
  bool outstanding(int64_t request_id) const { return outstanding_.count(request_id) > 0; }

  // The rules, for callers and tests.
  static std::string filter_header_name(const std::string& name);
  static bool is_same_origin_path(const std::string& path);
  // The method upper-cased and trimmed; empty when it is not one that is sent.
  static std::string normal_method(const std::string& method);

 private:
  bool _install();
  void _on_report(double id, double status, size_t count, const std::string& body, bool too_large,
                  const std::string& error);

  int channel_ = 0;
  bool installed_ = false;
  int64_t next_id_ = 1;
  std::set<int64_t> outstanding_;
};
