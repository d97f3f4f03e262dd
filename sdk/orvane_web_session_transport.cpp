/*
 * Passes JSON requests to the host page over a channel and turns accepted reports into
 * response_received signals. request_json checks build, method and path, installs the page object
 * if needed, and records the id in outstanding_ before handing the request over. Reports return
 * through _on_report, which takes the id out of that set and emits; a report whose id is not
 * there, as after forget, is dropped silently.
 */
#include "sdk/orvane_web_session_transport.h"

#include <cmath>

#include "engine/data/Text.h"
#include "engine/os/OS.h"
#include "engine/os/PageRequests.h"
#include "sdk/orvane_error.h"
#include "sdk/orvane_json_text.h"

using engine::Json;

namespace {

bool in_browser() { return engine::OS::get().has_feature("web"); }

// Request ids start at 1, so the sign alone tells a caller an id from an error.
int64_t negative(OrvaneError e) { return -static_cast<int64_t>(orvane_error_number(e)); }

}  // namespace

OrvaneWebSessionTransport::OrvaneWebSessionTransport(std::string name) : Node(std::move(name)) {}

OrvaneWebSessionTransport::~OrvaneWebSessionTransport() {
  // The channel's receiver captures this, so it must not stay open past the node.
  if (channel_ > 0) {
    if (auto* page = engine::PageRequests::get()) page->close_channel(channel_);
  }
}

std::string OrvaneWebSessionTransport::filter_header_name(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (out.size() >= MAX_HEADER_NAME_CHARS) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-') out.push_back(c);
  }
  return out;
}

bool OrvaneWebSessionTransport::is_same_origin_path(const std::string& path) {
  // One "/" and then a path on this origin: "//host" and "/\host" name
  // another host in a browser's URL parser, and control characters or blanks
  // are never part of a path the package sends.
  if (path.empty() || path[0] != '/') return false;
  if (path.size() > 1 && (path[1] == '/' || path[1] == '\\')) return false;
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, pass; as negative chars they
  // would fail the 0x20 test.
  for (unsigned char c : path) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

// " post " gives "POST", while "HEAD" gives an empty string, which request_json refuses.
std::string OrvaneWebSessionTransport::normal_method(const std::string& method) {
  std::string m = engine::text::to_upper(engine::text::strip(method));
  for (const char* ok : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
    if (m == ok) return m;
  }
  return {};
}

void OrvaneWebSessionTransport::configure(const std::string& header_name, const std::string& header_value) {
  custom_header_name = filter_header_name(header_name);
  // A name with nothing left after filtering falls back to the default, so a request always has a
  // header name.
  if (custom_header_name.empty()) custom_header_name = DEFAULT_HEADER_NAME;
  std::string value;
  // A header value never carries line breaks or other control characters.
  for (unsigned char c : engine::text::strip(header_value)) {
    if (c >= 0x20 && c != 0x7f) value.push_back(static_cast<char>(c));
  }
  custom_header_value = engine::text::left(value, MAX_HEADER_VALUE_CHARS);
  if (custom_header_value.empty()) custom_header_value = "1";
  if (in_browser()) _install();
}

bool OrvaneWebSessionTransport::is_available() const { return in_browser() && installed_ && channel_ > 0; }

bool OrvaneWebSessionTransport::_install() {
  engine::PageRequests* page = engine::PageRequests::get();
  if (!page) return false;
  // The channel is opened once and kept, and max_answer_bytes is handed over only here, so the
  // owner should set it before the first configure or request.
  if (channel_ <= 0) {
    // The receiver outlives nothing: the channel closes with this node.
    channel_ = page->open_channel(
        [this](const engine::PageReport& r) { _on_report(r.id, r.status, r.count, r.body, r.body_too_large, r.error); },
        max_answer_bytes);
  }
  installed_ = page->install_object();
  return is_available();
}

int64_t OrvaneWebSessionTransport::request_json(const std::string& method, const std::string& path, const Json& body) {
  if (!in_browser()) return negative(OrvaneError::Unavailable);
  const std::string m = normal_method(method);
  if (m.empty() || !is_same_origin_path(path)) return negative(OrvaneError::InvalidParameter);
  if (!is_available() && !_install()) return negative(OrvaneError::Unconfigured);
  engine::PageRequests* page = engine::PageRequests::get();
  if (!page) return negative(OrvaneError::Unconfigured);
  engine::PageRequest r;
  r.id = next_id_;
  r.method = m;
  r.path = path;
  // A body that is not an object, such as an array or null, is sent as "{}".
  r.body_text = body.is_object() ? orvane_json_text(body) : std::string("{}");
  r.header_name = custom_header_name;
  r.header_value = custom_header_value;
  // Outstanding before the call: a page may answer at once.
  outstanding_.insert(r.id);
  if (!page->request_json(channel_, r)) {
    // A refused request leaves no trace: its id is withdrawn and next_id_ has not moved on.
    outstanding_.erase(r.id);
    return negative(OrvaneError::Unconfigured);
  }
  const int64_t id = next_id_;
  // After 1999999999 comes 1, which keeps ids inside the range _on_report accepts.
  next_id_ = next_id_ + 1 >= REQUEST_ID_LIMIT ? 1 : next_id_ + 1;
  return id;
}

void OrvaneWebSessionTransport::_on_report(double id_value, double status_value, size_t count, const std::string& body,
                                           bool too_large, const std::string& error_value) {
  // A short report is dropped before its id is read, so the request stays outstanding.
  if (count < 4) return;
  // Finite whole numbers in range before any conversion.
  if (!std::isfinite(id_value) || id_value != std::floor(id_value) || id_value < 1 ||
      id_value >= static_cast<double>(REQUEST_ID_LIMIT))
    return;
  const int64_t id = static_cast<int64_t>(id_value);
  // Each answer counts once, and only while its request is outstanding.
  if (outstanding_.erase(id) == 0) return;
  // A status such as 404.5 or 1000 becomes 0, meaning none, but the answer is still reported.
  int status = 0;
  if (std::isfinite(status_value) && status_value == std::floor(status_value) && status_value >= 0 &&
      status_value <= 999)
    status = static_cast<int>(status_value);
  std::string error = engine::text::left(engine::text::sanitize(engine::text::strip(error_value)), 300);
  Json payload = Json::object();
  // The page's own error text takes precedence; the fixed texts only fill an empty one. An empty
  // body is no error and leaves the payload as {}.
  if (too_large || body.size() > max_answer_bytes) {
    if (error.empty()) error = TOO_LARGE;
  } else if (!body.empty()) {
    auto parsed = engine::parse_json(body, nullptr, 64);
    if (parsed && parsed->is_object()) {
      payload = std::move(*parsed);
    } else if (error.empty()) {
      error = NOT_JSON;
    }
  }
  // Only a missing status gets this text: a 500 with a valid object and no page error is emitted
  // with empty error text, so receivers must check the status too.
  if (status <= 0 && error.empty()) error = BROWSER_FAILED;
  response_received.emit(id, status, payload, error);
}
