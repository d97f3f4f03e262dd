#pragma once
// A small single-threaded HTTP/1.1 server for the local website stand-in.
// It listens on a loopback address, reads whole requests (Content-Length
// bodies only), hands each to one handler and closes the connection after the
// answer. With a certificate and key it speaks HTTPS (TLS 1.2 or later).
// poll() does the work; it blocks at most its timeout.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrik::services {

struct HttpRequest {
  std::string method;
  std::string target;  // path with query
  std::string path;    // path without query
  std::string query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // the raw body, exactly as received

  // Header value by case-insensitive name; empty when absent.
  std::string header(std::string_view name) const;
  // A query parameter, percent-decoded; empty when absent.
  std::string query_param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  static constexpr size_t MAX_HEADER_BYTES = 16384;
  static constexpr size_t MAX_BODY_BYTES = size_t{4} * 1024 * 1024;
  static constexpr int64_t REQUEST_TIMEOUT_MS = 10000;

  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Serves TLS from now on with this certificate chain and private key (PEM
  // files). False with last_error() when they cannot be used.
  bool use_tls(const std::string& certificate_chain_file, const std::string& private_key_file);
  bool tls() const { return tls_context_ != nullptr; }

  // Listens on host:port (port 0 picks a free one). False with last_error().
  bool listen(const std::string& host, int port);
  void close();
  bool listening() const { return listen_fd_ >= 0; }
  int port() const { return port_; }
  const std::string& last_error() const { return last_error_; }

  void set_handler(Handler handler) { handler_ = std::move(handler); }

  // Accepts, reads and answers what is ready; waits up to timeout_ms for
  // something to happen. Returns the number of requests answered.
  int poll(int timeout_ms);

  // What the bytes received so far on one connection hold: not yet a whole
  // request, one request (in `out`), or one to refuse as too large (413) or
  // malformed (400).
  enum class RequestParse { Incomplete, Complete, TooLarge, Bad };
  static RequestParse parse_request_text(std::string_view in, HttpRequest& out);

 private:
  struct Client;
  enum class Flush { Done, Pending, Failed };
  void accept_ready();
  bool read_socket(Client& c);
  void parse_request(Client& c);
  void answer(Client& c, const HttpRequest& request);
  Flush flush(Client& c);

  int listen_fd_ = -1;
  int port_ = 0;
  std::string last_error_;
  Handler handler_;
  std::vector<std::unique_ptr<Client>> clients_;
  void* tls_context_ = nullptr;  // SSL_CTX*
};

}  // namespace tavrik::services
