// The browser build's page requests: each call goes to the host page's global
// `OrvaneWebSessionTransport.requestJson`, and each answer comes back through a
// per-channel JavaScript callback that copies the page's values into a
// buffer owned by this side. Compiled to nothing outside the browser build.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "engine/os/PageRequests.h"

namespace {

// The page's request object when the page has none: one same-origin fetch
// per call, the answer delivered once. Kept in step with
// web/orvane_page_requests.js, which the page may load first.
// clang-format off
EM_JS(int, orvane_page_install_object, (), {
  var g = (typeof globalThis !== "undefined") ? globalThis : window;
  if (!g["OrvaneWebSessionTransport"] || typeof g["OrvaneWebSessionTransport"]["requestJson"] !== "function") {
    g["OrvaneWebSessionTransport"] = {
      "requestJson": function(id, method, path, bodyText, headerName, headerValue, callback) {
        // A callback that throws is swallowed inside answer(), so its exception does not reach the
        // promise's catch and cannot be mistaken for a failed request. The flag makes any second
        // call to answer() do nothing.
        var done = false;
        function answer(status, text, error) {
          if (done) return;
          done = true;
          try { callback(id, status, text, error); } catch (e) {}
        }
        try {
          var p = String(path);
          // The path must start with exactly one slash: "/api/x" passes, while "//host/x" is
          // refused because URL resolution would read host as another server. The throw lands in
          // the outer catch, so a refused path is answered before requestJson returns.
          if (p.charAt(0) !== "/" || p.charAt(1) === "/") throw new Error("request path refused");
          for (var i = 0; i < p.length; i++) {
            var c = p.charCodeAt(i);
            // Refuses spaces, control characters, DEL and the backslash, which the URL parser
            // treats as a slash in http addresses, so "/\host" would also leave the origin.
            if (c <= 32 || c === 127 || c === 92) throw new Error("request path refused");
          }
          var url = new URL(p, g["location"]["origin"]);
          if (url["origin"] !== g["location"]["origin"]) throw new Error("request path refused");
          var m = String(method).toUpperCase();
          var headers = { "Accept": "application/json", "Content-Type": "application/json", "Cache-Control": "no-store" };
          // A header name without a value is sent with "1"; an empty name adds no header.
          if (headerName) headers[String(headerName)] = headerValue ? String(headerValue) : "1";
          var init = { "method": m, "headers": headers, "credentials": "same-origin", "mode": "same-origin", "cache": "no-store", "redirect": "follow" };
          // fetch rejects a GET or HEAD that carries a body, so only other methods get one, with
          // "{}" standing for empty text.
          if (m !== "GET" && m !== "HEAD") init["body"] = bodyText ? String(bodyText) : "{}";
          g["fetch"](url["href"], init).then(function(r) {
            if (r["url"] && new URL(r["url"])["origin"] !== g["location"]["origin"]) throw new Error("request redirected to another origin");
            return r["text"]().then(function(t) { answer(r["status"], t, ""); });
          }).catch(function(e) {
            // Network failures and the throw above arrive as status 0 with body "{}". An HTTP
            // error such as 404 does not come here, since fetch resolves for it and its own status
            // is passed on.
            answer(0, "{}", (e && e.message) ? String(e.message) : (e ? String(e) : "request failed"));
          });
        } catch (e) {
          answer(0, "{}", (e && e.message) ? String(e.message) : (e ? String(e) : "request failed"));
        }
      }
    };
  }
  return (g["OrvaneWebSessionTransport"] && typeof g["OrvaneWebSessionTransport"]["requestJson"] === "function") ? 1 : 0;
});

// Builds the callback that hands an answer over in two phases: orvane_page_report_begin allocates
// a buffer for the measured sizes, the text is written into it, and orvane_page_report_end
// delivers it.
EM_JS(void, orvane_page_make_channel, (int channel, double max_body_bytes), {
  if (!Module.orvanePageChannels) Module.orvanePageChannels = {};
  Module.orvanePageChannels[channel] = function() {
    var n = arguments.length;
    // Numbers are not coerced: a status given as the string "200" or left out becomes NaN.
    function num(v) { return (typeof v === "number") ? v : NaN; }
    function text(v) { return (v === null || v === undefined) ? "" : (typeof v === "string" ? v : String(v)); }
    var id = num(arguments[0]);
    var status = num(arguments[1]);
    var body = "";
    var error = "";
    // String() on an object runs the page's own toString, which may throw; the answer is then
    // still delivered, as a failure.
    try { body = text(arguments[2]); error = text(arguments[3]); } catch (e) { body = ""; error = "request failed"; }
    var tooLarge = 0;
    // Sizes are UTF-8 bytes without the NUL, not string length: "é" has length 1 but takes 2
    // bytes.
    var bodyBytes = lengthBytesUTF8(body);
    // A body over the limit is dropped whole and flagged, not cut. Its size becomes 0 so that the
    // range check in orvane_page_report_begin still accepts the report.
    if (bodyBytes > max_body_bytes) { tooLarge = 1; body = ""; bodyBytes = 0; }
    // 4096 UTF-16 units take about 12288 bytes at most in UTF-8, which stays below the 16384 that
    // orvane_page_report_begin accepts.
    if (error.length > 4096) error = error.substring(0, 4096);
    var errorBytes = lengthBytesUTF8(error);
    var ptr = _orvane_page_report_begin(channel, n, id, status, bodyBytes, tooLarge, errorBytes);
    if (!ptr) return;
    // The size limit of stringToUTF8 includes the NUL, hence the + 1. A 2-byte body has its NUL at
    // offset 2, and the error text starts at offset 3.
    stringToUTF8(body, ptr, bodyBytes + 1);
    stringToUTF8(error, ptr + bodyBytes + 1, errorBytes + 1);
    _orvane_page_report_end(channel);
  };
});

// The page may still hold the callback of a request under way; a late call then finds no Channel
// and ends at the null pointer.
EM_JS(void, orvane_page_drop_channel, (int channel), {
  if (Module.orvanePageChannels) delete Module.orvanePageChannels[channel];
});

// Returns 1 when the page's function ran without throwing, which says nothing about the request's
// outcome. The answer may already have been delivered by then, as happens for a refused path.
EM_JS(int, orvane_page_request, (int channel, double id, const char* method, const char* path, const char* body,
                                 const char* header_name, const char* header_value), {
  var g = (typeof globalThis !== "undefined") ? globalThis : window;
  var cb = Module.orvanePageChannels ? Module.orvanePageChannels[channel] : null;
  var page = g["OrvaneWebSessionTransport"];
  if (!cb || !page || typeof page["requestJson"] !== "function") return 0;
  try {
    page["requestJson"](id, UTF8ToString(method), UTF8ToString(path), UTF8ToString(body), UTF8ToString(header_name),
                     UTF8ToString(header_value), cb);
  } catch (e) {
    return 0;
  }
  return 1;
});
// clang-format on

class WebPageRequests final : public engine::PageRequests {
 public:
  // The receiver and limit last as long as the channel; pending, body_bytes and buffer carry one
  // report from begin to end.
  struct Channel {
    Receiver receiver;
    size_t max_body_bytes = 0;
    engine::PageReport pending;
    size_t body_bytes = 0;
    std::string buffer;
  };

  int open_channel(Receiver receiver, size_t max_body_bytes) override {
    // Ids count up and are not reused, so a late answer for a closed channel cannot reach a newer
    // one.
    const int id = next_channel_++;
    auto c = std::make_unique<Channel>();
    c->receiver = std::move(receiver);
    c->max_body_bytes = max_body_bytes;
    channels_[id] = std::move(c);
    orvane_page_make_channel(id, static_cast<double>(max_body_bytes));
    return id;
  }
  void close_channel(int channel) override {
    channels_.erase(channel);
    orvane_page_drop_channel(channel);
  }
  bool install_object() override { return orvane_page_install_object() == 1; }
  bool request_json(int channel, const engine::PageRequest& r) override {
    if (!channels_.count(channel)) return false;
    return orvane_page_request(channel, static_cast<double>(r.id), r.method.c_str(), r.path.c_str(),
                               r.body_text.c_str(), r.header_name.c_str(), r.header_value.c_str()) == 1;
  }

  // Null for an unknown or closed id. The pointer is valid only until close_channel erases the
  // entry.
  Channel* channel(int id) {
    auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : it->second.get();
  }

 private:
  int next_channel_ = 1;
  std::map<int, std::unique_ptr<Channel>> channels_;
};

// The exported C functions and web_page_requests() must share this one instance, because the
// JavaScript callbacks know a channel only by its number.
WebPageRequests& web_page() {
  static WebPageRequests page;
  return page;
}

}  // namespace

extern "C" {

// Called by a channel's callback: room for the body and the error text, each
// followed by a NUL byte, or null when the channel is gone or the sizes are
// not what the channel allows.
EMSCRIPTEN_KEEPALIVE char* orvane_page_report_begin(int channel, int count, double id, double status, double body_bytes,
                                                    int too_large, double error_bytes) {
  auto* c = web_page().channel(channel);
  if (!c) return nullptr;
  // The sizes come as doubles, so NaN, infinite, negative and oversized values are refused before
  // the casts to size_t, which would be undefined for them.
  if (!std::isfinite(body_bytes) || !std::isfinite(error_bytes) || body_bytes < 0 || error_bytes < 0 ||
      body_bytes > static_cast<double>(c->max_body_bytes) || error_bytes > 16384)
    return nullptr;
  c->pending = engine::PageReport{};
  c->pending.count = count < 0 ? 0 : static_cast<size_t>(count);
  c->pending.id = id;
  c->pending.status = status;
  c->pending.body_too_large = too_large != 0;
  c->body_bytes = static_cast<size_t>(body_bytes);
  // The 2 extra bytes hold the two NULs: a 10-byte body and a 4-byte error need 16. The buffer is
  // therefore never empty after a successful begin, which orvane_page_report_end relies on.
  c->buffer.assign(c->body_bytes + static_cast<size_t>(error_bytes) + 2, '\0');
  return c->buffer.data();
}

EMSCRIPTEN_KEEPALIVE void orvane_page_report_end(int channel) {
  auto* c = web_page().channel(channel);
  if (!c || c->buffer.empty()) return;
  // The body is copied by length, so NUL bytes inside it survive; the error text ends at its first
  // NUL.
  c->pending.body.assign(c->buffer.data(), c->body_bytes);
  c->pending.error.assign(c->buffer.data() + c->body_bytes + 1);
  c->buffer.clear();
  // The report moves into a local because c dangles once the receiver closes the channel; c must
  // not be used after the call below.
  const engine::PageReport report = std::move(c->pending);
  // The receiver may close its own channel while it handles the answer.
  engine::PageRequests::Receiver receiver = c->receiver;
  receiver(report);
}

}  // extern "C"

namespace engine {
PageRequests* web_page_requests() { return &web_page(); }
}  // namespace engine

#endif  // __EMSCRIPTEN__
