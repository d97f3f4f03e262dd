#pragma once
// HTTP client on libcurl's multi interface. No threads: poll() runs the
// transfers a little each frame and delivers finished answers, by callback
// and through the call's handle. TLS peers are always verified (the system's
// CA store, or ca_file for a local test CA).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
  double timeout_seconds = 30.0;  // whole transfer; non-finite or <= 0 takes the default
};

struct HttpResponse {
  // True when an HTTP answer arrived (whatever its status); false with a
  // sentence in error for a refused request, a transport failure, a timeout,
  // an answer over the size limit or a cancel.
  bool ok = false;
  int status = 0;
  HttpHeaders headers;  // names in lower case, in arrival order
  std::string body;
  std::string error;
  bool cancelled = false;

  // The first header of that name (any case); empty when absent.
  std::string header(std::string_view name) const;
};

using HttpRequestId = uint64_t;

class HttpClient;

// One request in flight or finished.
class HttpCall {
 public:
  HttpRequestId id() const { return id_; }
  bool done() const { return done_; }
  // Valid once done().
  const HttpResponse& response() const { return response_; }
  // Stops the transfer; the callback is not called. No effect once done.
  void cancel();

 private:
  friend class HttpClient;
  void end_cancelled();  // done, with the cancelled answer, and off its client

  HttpRequestId id_ = 0;
  bool done_ = false;
  bool cancel_requested_ = false;
  HttpResponse response_;
  HttpClient* client_ = nullptr;
};

class HttpClient {
 public:
  struct Options {
    std::string ca_file;  // extra trust anchor file (PEM); empty: system store
    size_t max_response_bytes = size_t{16} * 1024 * 1024;
    double connect_timeout_seconds = 10.0;
  };
  using Callback = std::function<void(const HttpResponse&)>;

  HttpClient();
  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a request. A request that cannot start (bad URL scheme, a header
  // with a line break, ...) finishes at the next poll() with ok == false.
  std::shared_ptr<HttpCall> send(HttpRequest request, Callback on_done = {});
  bool cancel(HttpRequestId id);
  void cancel_all();

  // Runs the transfers without blocking and delivers what finished.
  // Callbacks may send and cancel requests.
  void poll();
  // Requests not yet delivered.
  size_t pending() const { return calls_.size(); }

  void set_ca_file(std::string path) { options_.ca_file = std::move(path); }
  const Options& options() const { return options_; }

 private:
  // A request as every back end keeps it; a back end's Transfer adds its own
  // transport state. The bookkeeping on these (HttpClientCalls.cpp) is shared.
  struct Delivery {
    std::shared_ptr<HttpCall> call;
    Callback callback;
    HttpResponse response;
    std::string start_error;  // the request could not start: it ends so at the next poll()
    virtual ~Delivery() = default;
  };
  using Batch = std::vector<std::unique_ptr<Delivery>>;
  struct Transfer;
  friend class HttpCall;
  // Shared: a new call's delivery registered under a fresh id.
  std::shared_ptr<HttpCall> enlist(std::unique_ptr<Delivery> t, Callback on_done);
  // Shared: every pending call ends cancelled (the destructor's).
  void cancel_pending();
  // Shared: moves the calls that could not start into finished.
  void take_start_errors(Batch& finished);
  // Shared: runs the callbacks of a finished batch.
  void deliver(Batch& finished);
  // The back end's: stops a pending call's transfer (cancel, destruction).
  void release(Delivery& t);
  void finish(Transfer& t, int curl_code);

  Options options_;
  void* multi_ = nullptr;  // CURLM*
  HttpRequestId next_id_ = 1;
  std::map<HttpRequestId, std::unique_ptr<Delivery>> calls_;
  std::shared_ptr<bool> alive_;
  Batch* batch_ = nullptr;  // being delivered
};

}  // namespace engine
