/*
 * Runs any number of HTTP requests side by side on one curl multi handle; they advance only while
 * poll() runs. send() checks a request, sets up an easy handle for it in a Transfer and adds that
 * to the multi handle. A request that cannot start gets a start_error instead and still goes
 * through enlist(), so its failure is reported from poll() like the others. poll() lets curl work,
 * has finish() turn each ended transfer into a response, and passes them on together. curl keeps
 * raw pointers into the Transfer, which must therefore stay in place until its handle is released.
 */
#include "engine/net/HttpClient.h"

#include <curl/curl.h>

#include <cmath>
#include <mutex>

#include "engine/data/Text.h"

namespace engine {

namespace {

// The end also loses CR and LF, because curl hands over header lines with their line ending.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The characters HTTP allows in method and header names; spaces, colons, control characters and
// the empty string are refused.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// NUL counts as well: curl takes these texts as C strings and would silently drop what follows it.
bool has_line_break(std::string_view s) {
  for (char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return true;
  }
  return false;
}

bool is_web_url(std::string_view url) {
  const std::string head = text::to_lower(url.substr(0, 8));
  return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// One request with the curl objects it owns. The request is kept here because curl reads the body
// from it during the transfer.
struct HttpClient::Transfer : Delivery {
  HttpRequest request;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  size_t limit = 0;
  bool too_large = false;
  char error_buffer[CURL_ERROR_SIZE] = {};

  ~Transfer() override { release(nullptr); }
  // May be called again, since the pointers are nulled. `multi` is null when the handle is not in
  // a multi handle; otherwise it has to be taken out before it is cleaned up. The header list goes
  // last, as the easy handle refers to it.
  void release(CURLM* multi) {
    if (easy) {
      if (multi) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (header_list) {
      curl_slist_free_all(header_list);
      header_list = nullptr;
    }
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never grows past the limit: with a limit of 1000 and
    // 900 bytes held, a piece of 200 ends the transfer. curl reports this only as a write error,
    // so too_large keeps the reason for finish().
    if (t->response.body.size() + n > t->limit) {
      t->too_large = true;
      return 0;  // aborts the transfer
    }
    t->response.body.append(data, n);
    return n;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new status line (after a 100 Continue, say): only the last answer's headers count.
      t->response.headers.clear();
      return n;
    }
    // Split at the first colon, so "Host: a:80" gives "host" and "a:80". The blank line that ends
    // the headers has no colon and is skipped. Repeated names stay separate entries, in order.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      t->response.headers.emplace_back(text::to_lower(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
    }
    return n;
  }
};

HttpClient::HttpClient(Options options) : options_(std::move(options)), alive_(std::make_shared<bool>(true)) {
  global_init();
  multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
  // curl wants the easy handles out of the multi handle before that is cleaned up, so cancelling
  // comes first.
  cancel_pending();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

std::shared_ptr<HttpCall> HttpClient::send(HttpRequest request, Callback on_done) {
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->limit = options_.max_response_bytes;
  const HttpRequest& r = t->request;

  if (!is_web_url(r.url) || has_line_break(r.url)) {
    t->start_error = "Only http and https addresses can be requested.";
  } else if (!is_token(r.method)) {
    t->start_error = "The request method is not valid.";
  } else {
    for (const auto& [name, value] : r.headers) {
      if (!is_token(name) || has_line_break(value)) {
        // A name with a line break is left out, to keep the message on one line.
        t->start_error = "The request header " + std::string(has_line_break(name) ? "" : name) + " is not valid.";
        break;
      }
    }
  }
  if (t->start_error.empty() && !multi_) t->start_error = "The HTTP client could not start.";

  if (t->start_error.empty()) {
    CURL* easy = curl_easy_init();
    if (!easy) {
      t->start_error = "The HTTP client could not start.";
    } else {
      t->easy = easy;
      // Zero, negative, infinite and NaN timeouts fall back to the default.
      const double timeout = std::isfinite(r.timeout_seconds) && r.timeout_seconds > 0 ? r.timeout_seconds : 30.0;
      const double connect = std::isfinite(options_.connect_timeout_seconds) && options_.connect_timeout_seconds > 0
                                 ? options_.connect_timeout_seconds
                                 : 10.0;
      curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
      // poll() gets the Transfer back from the finished handle through this pointer.
      curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      // Redirects are not followed; the caller receives the 3xx answer itself.
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
      // Keeps curl from using signals for its timeouts, which would affect the whole process.
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
      if (!options_.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.ca_file.c_str());
      // The cap of one day gives 86,400,000 ms, which still fits a 32-bit long.
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::fmin(timeout, 86400.0) * 1000.0));
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::fmin(connect, 86400.0) * 1000.0));
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->error_buffer);

      if (r.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      } else if (r.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      } else {
        // CUSTOMREQUEST only changes the method's name; setting POSTFIELDS is what makes curl send
        // a body. That is why POST sets it even when the body is empty, while a DELETE without a
        // body skips it.
        if (r.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        if (r.method == "POST" || !r.body.empty()) {
          // The explicit size lets the body contain zero bytes; curl would otherwise measure it
          // with strlen(). curl does not copy the body.
          curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
          curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        }
      }
      // No "Expect: 100-continue" round trip for bodies.
      t->header_list = curl_slist_append(t->header_list, "Expect:");
      for (const auto& [name, value] : r.headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        std::string line = name;
        line += value.empty() ? ";" : ": ";
        line += value;
        if (curl_slist* next = curl_slist_append(t->header_list, line.c_str())) t->header_list = next;
      }
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->header_list);

      if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
        // The handle never joined the multi handle, so there is nothing to remove it from.
        t->release(nullptr);
        t->start_error = "The HTTP client could not start the request.";
      }
    }
  }
  return enlist(std::move(t), std::move(on_done));
}

void HttpClient::release(Delivery& t) { static_cast<Transfer&>(t).release(static_cast<CURLM*>(multi_)); }

// Any complete HTTP answer counts as ok, so a 404 gives ok = true with status 404. If the transfer
// failed, the headers and body received so far are thrown away, and the caller sees only status 0
// and an error.
void HttpClient::finish(Transfer& t, int code) {
  HttpResponse& r = t.response;
  const auto result = static_cast<CURLcode>(code);
  if (result == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    r.ok = true;
    r.status = static_cast<int>(status);
  } else {
    r.ok = false;
    r.status = 0;
    r.headers.clear();
    r.body.clear();
    // Comes first because the curl code alone would give only the general message.
    if (t.too_large) {
      r.error = "The answer is larger than " + std::to_string(t.limit) + " bytes.";
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      r.error = "The request timed out.";
    } else if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE ||
               result == CURLE_SSL_CONNECT_ERROR) {
      // curl's buffer has the more exact text but may be empty; the standard text for the code
      // then takes its place.
      r.error = std::string("The secure connection could not be verified: ") +
                (t.error_buffer[0] ? t.error_buffer : curl_easy_strerror(result));
    } else if (result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST) {
      r.error = std::string("Could not connect: ") + (t.error_buffer[0] ? t.error_buffer : curl_easy_strerror(result));
    } else {
      r.error = std::string("The request failed: ") + (t.error_buffer[0] ? t.error_buffer : curl_easy_strerror(result));
    }
  }
  // Last, because the status and the error text above are read from the handle and its buffer.
  t.release(static_cast<CURLM*>(multi_));
}

void HttpClient::poll() {
  // Finished calls are taken out of calls_ and collected here, then delivered after the loop, so
  // nothing done during delivery can disturb the reading of curl's messages.
  Batch finished;
  take_start_errors(finished);
  if (multi_) {
    int running = 0;
    curl_multi_perform(static_cast<CURLM*>(multi_), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      if (!t) continue;
      const int code = msg->data.result;
      auto it = calls_.find(t->call->id_);
      if (it == calls_.end()) continue;
      finish(*t, code);  // msg is invalid after the handle is removed
      finished.push_back(std::move(it->second));
      calls_.erase(it);
    }
  }
  deliver(finished);
}

}  // namespace engine
