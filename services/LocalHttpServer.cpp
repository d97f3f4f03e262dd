/*
 * Runs an HTTP/1.1 server on non-blocking sockets from a single thread, driven by repeated poll()
 * calls after listen() has succeeded. Each round accepts connections, reads bytes into a client's
 * `in`, parses once a whole request is there, lets the handler fill `out`, and flushes what the
 * socket will take. TLS connections follow the same path, with memory BIOs between the socket and
 * the engine. A connection carries one request and ends after its answer. The handler runs inside
 * poll(), so a slow one holds up the other connections.
 */
#include "services/LocalHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace tavrik::services {

namespace {

// The steady clock keeps timeouts right when the wall clock is set. A value means something only
// as a difference from another one.
int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Changes ASCII letters only, so the result does not depend on the locale. Header names pass
// through here both when stored and when looked up, and the two must stay alike.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A trailing '\r' goes too, but a leading one stays. Text made only of blanks gives an empty
// string, because the first loop stops at b.
std::string trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return std::string(s.substr(a, b - a));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads '+' as a space, as form encoding does, and leaves a '%' without two hex digits as it is:
// "a%2Bb+c" becomes "a+b c", while "%4" stays "%4".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      // For "%2F" this is 2 * 16 + 15 = 47, the '/' character. The step of 2 below plus the loop's
      // own ++i skip all three characters.
      out.push_back(static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 409:
      return "Conflict";
    case 413:
      return "Payload Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    // A handler may use a status that is not listed. The status line still gets a phrase, and
    // clients go by the number.
    default:
      return "Status";
  }
}

}  // namespace

// An absent header and one sent with an empty value look the same to the caller.
std::string HttpRequest::header(std::string_view name) const {
  auto it = headers.find(lower(name));
  return it == headers.end() ? std::string() : it->second;
}

// Splits the raw text first and decodes each piece afterwards, so an encoded "%26" or "%3D" inside
// a value does not split it. The first match wins: "a=1&a=2" gives "1" for "a".
std::string HttpRequest::query_param(std::string_view name) const {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string_view part(query.data() + pos, end - pos);
    const size_t eq = part.find('=');
    // Without '=' eq is npos and substr takes the whole part, so "flag" is a key with an empty
    // value.
    const std::string key = percent_decode(part.substr(0, eq));
    if (key == name) return eq == std::string_view::npos ? std::string() : percent_decode(part.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

// One accepted connection. With TLS the socket carries cipher text: what
// arrives goes into a memory BIO that the TLS engine reads, and what the
// engine writes is sent from `wire` with send(MSG_NOSIGNAL), so a peer that
// hangs up never raises SIGPIPE.
struct LocalHttpServer::Client {
  int fd = -1;
  // Set at accept and not moved later. The limit of 10000 ms for the request and of 20000 ms for a
  // client being answered both count from here.
  int64_t started_ms = 0;
  size_t received = 0;  // bytes read from the socket
  std::string in;       // plain request bytes
  std::string out;      // plain answer bytes
  size_t out_sent = 0;  // of `out`, handed to the socket or the TLS engine
  // Goes from false to true once. From then on poll() stops reading this client and waits for room
  // to write.
  bool answered = false;
  // The end of input, from the socket or from a TLS close notify. A whole request that came before
  // it is still answered.
  bool peer_closed = false;
  SSL* ssl = nullptr;
  BIO* cipher_in = nullptr;   // owned by ssl
  BIO* cipher_out = nullptr;  // owned by ssl
  std::string wire;           // cipher text waiting for the socket
  size_t wire_sent = 0;
  // Set when the answer has gone fully into the TLS engine and the close notify was asked for.
  // flush() reports Done only after this, once `wire` is empty.
  bool shutdown_sent = false;

  // SSL_free also frees the two BIOs. As the socket closes here, dropping the unique_ptr is all it
  // takes to end a connection.
  ~Client() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
};

LocalHttpServer::LocalHttpServer() = default;

LocalHttpServer::~LocalHttpServer() {
  close();
  if (tls_context_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

// Builds the new context completely before touching the old one, so a failure leaves the present
// TLS setup in place.
bool LocalHttpServer::use_tls(const std::string& certificate_chain_file, const std::string& private_key_file) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  const bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
                  SSL_CTX_use_certificate_chain_file(ctx, certificate_chain_file.c_str()) == 1 &&
                  SSL_CTX_use_PrivateKey_file(ctx, private_key_file.c_str(), SSL_FILETYPE_PEM) == 1 &&
                  SSL_CTX_check_private_key(ctx) == 1;
  // OpenSSL queues errors per thread, and SSL_get_error looks at that queue. An entry left over
  // from here would make a later call on some connection look failed.
  ERR_clear_error();
  if (!ok) {
    if (ctx) SSL_CTX_free(ctx);
    last_error_ = "The TLS certificate or its private key could not be used.";
    return false;
  }
  // Open connections are not cut off by this, since each SSL object holds its own reference to the
  // context it was made from.
  if (tls_context_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
  tls_context_ = ctx;
  return true;
}

// Closes the old socket and its clients first, so after a failure the server is not listening and
// port() is 0.
bool LocalHttpServer::listen(const std::string& host, int port) {
  close();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // The range is checked on the int, because the cast above would turn 65536 into 0, which asks
  // for any free port. inet_pton takes numeric addresses only, so "localhost" is refused.
  if (port < 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    last_error_ = "The listen address is not a valid IPv4 address and port.";
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    last_error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // SO_REUSEADDR has to be set before bind. It lets a restarted server take its port again while
  // old connections are still in TIME_WAIT.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    // The text is made before ::close, which may change errno.
    last_error_ = std::string("bind/listen: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // With port 0 the kernel picks the port, so the bound address is read back to learn it.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  listen_fd_ = fd;
  port_ = ntohs(addr.sin_port);
  return true;
}

// Drops the clients with any answers not yet sent. The handler and the TLS context stay, so
// listen() can be called again.
void LocalHttpServer::close() {
  clients_.clear();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  port_ = 0;
}

// Takes connections until accept4 fails, normally because none is waiting. Any other error ends
// the round too, and the next poll() tries again.
void LocalHttpServer::accept_ready() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // TCP_NODELAY sends small writes at once instead of holding them back to be joined with later
    // ones.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Client>();
    c->fd = fd;
    c->started_ms = now_ms();
    if (tls_context_) {
      c->ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
      c->cipher_in = BIO_new(BIO_s_mem());
      c->cipher_out = BIO_new(BIO_s_mem());
      if (!c->ssl || !c->cipher_in || !c->cipher_out) {
        // Nothing was handed to the engine yet: free what was made.
        if (c->cipher_in) BIO_free(c->cipher_in);
        if (c->cipher_out) BIO_free(c->cipher_out);
        ERR_clear_error();
        continue;  // the connection closes with c
      }
      // From here on the engine owns both BIOs, and they must not be freed separately.
      SSL_set_bio(c->ssl, c->cipher_in, c->cipher_out);
      // Only picks the server role. The handshake itself is carried on by SSL_read in
      // read_socket().
      SSL_set_accept_state(c->ssl);
    }
    clients_.push_back(std::move(c));
  }
}

// Reads what the socket holds and appends the plain bytes to c.in (through
// the TLS engine when on). False when the connection is unusable.
bool LocalHttpServer::read_socket(Client& c) {
  // 16384 + 4194304 + 65536 = 4276224 bytes. It counts bytes from the socket, so the extra 65536
  // leaves room for the TLS handshake and record overhead.
  constexpr size_t READ_LIMIT = MAX_HEADER_BYTES + MAX_BODY_BYTES + 65536;
  char buf[16384];
  for (;;) {
    // Checked before each recv, so the count can pass the limit by up to one buffer. What was read
    // by then is still parsed.
    if (c.received > READ_LIMIT) break;
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n > 0) {
      c.received += static_cast<size_t>(n);
      if (c.ssl) {
        if (BIO_write(c.cipher_in, buf, static_cast<int>(n)) != static_cast<int>(n)) return false;
      } else {
        c.in.append(buf, static_cast<size_t>(n));
      }
      continue;
    }
    if (n == 0) {
      // Not a failure: the peer may have sent a whole request and closed only its sending side.
      c.peer_closed = true;
      break;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    if (errno == EINTR) continue;
    return false;
  }
  if (!c.ssl) return true;
  // SSL_read drives the handshake as well as decrypting. What it wants to send lands in
  // cipher_out, and flush() takes it from there.
  for (;;) {
    const int n = SSL_read(c.ssl, buf, sizeof buf);
    if (n > 0) {
      c.in.append(buf, static_cast<size_t>(n));
      continue;
    }
    // Has to come before ERR_clear_error, because SSL_get_error reads the error queue to tell the
    // cases apart.
    const int e = SSL_get_error(c.ssl, n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) break;
    ERR_clear_error();
    if (e == SSL_ERROR_ZERO_RETURN) {
      c.peer_closed = true;
      break;
    }
    return false;  // a failed handshake or a broken record
  }
  return true;
}

// Starts from the first byte each time and keeps no state between calls. `req` may be half filled
// unless the result is Complete, and bytes after the body are left out of it.
LocalHttpServer::RequestParse LocalHttpServer::parse_request_text(std::string_view in, HttpRequest& req) {
  const size_t head_end = in.find("\r\n\r\n");
  // The limit holds for the whole header block, blank line included, however
  // many writes it came in.
  if (head_end == std::string_view::npos) {
    return in.size() > MAX_HEADER_BYTES ? RequestParse::TooLarge : RequestParse::Incomplete;
  }
  // A blank line found at 16380 makes a block of exactly 16384 bytes and passes; at 16381 it is
  // refused.
  if (head_end + 4 > MAX_HEADER_BYTES) return RequestParse::TooLarge;
  req = HttpRequest();
  std::string_view head(in.data(), head_end);
  size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  const size_t sp1 = request_line.find(' ');
  // In "GET /a?b=1 HTTP/1.1" sp1 is 3 and sp2 is 10, so the target is the 10 - 3 - 1 = 6
  // characters between them.
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : request_line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return RequestParse::Bad;
  req.method = std::string(request_line.substr(0, sp1));
  req.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
  const size_t q = req.target.find('?');
  // Without '?' q is npos and the path is the whole target. It stays percent-encoded, as sent.
  req.path = req.target.substr(0, q);
  if (q != std::string::npos) req.query = req.target.substr(q + 1);
  size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
  // Every Content-Length value, from repeated fields and from lists alike:
  // values that disagree leave the message's end unknown.
  std::optional<std::string> length_seen;
  while (pos < head.size()) {
    size_t e = head.find("\r\n", pos);
    if (e == std::string_view::npos) e = head.size();
    std::string_view line = head.substr(pos, e - pos);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name = lower(trim(line.substr(0, colon)));
      std::string value = trim(line.substr(colon + 1));
      if (name == "content-length") {
        // Takes the list apart at its commas: "5, 5" agrees and counts as 5, while "5, 6" is Bad.
        std::string_view rest(value);
        for (;;) {
          const size_t comma = rest.find(',');
          const std::string one = trim(rest.substr(0, comma));
          if (!length_seen) length_seen = one;
          else if (one != *length_seen) return RequestParse::Bad;
          if (comma == std::string_view::npos) break;
          rest.remove_prefix(comma + 1);
        }
        // Puts the single agreed number in place of a list, so the strtoull below does not stop at
        // a comma.
        value = *length_seen;
      }
      req.headers[std::move(name)] = std::move(value);
    }
    pos = e + 2;
  }
  size_t content_length = 0;
  const std::string cl = req.header("content-length");
  if (!cl.empty()) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(cl.c_str(), &end, 10);
    // A value with other characters after the digits, such as "12x", gets the same result as one
    // above 4194304. An overflowing number comes back as the largest value and is refused too. The
    // sum with body_start below therefore cannot overflow.
    if (end == cl.c_str() || *end != '\0' || v > MAX_BODY_BYTES) return RequestParse::TooLarge;
    content_length = static_cast<size_t>(v);
  }
  // Bodies are measured by Content-Length alone, so the end of one sent in another transfer coding
  // could not be found.
  if (!req.header("transfer-encoding").empty()) return RequestParse::Bad;
  const size_t body_start = head_end + 4;
  if (in.size() < body_start + content_length) return RequestParse::Incomplete;  // wait for the rest
  req.body = std::string(in.substr(body_start, content_length));
  return RequestParse::Complete;
}

// Answers once a whole request is in c.in.
void LocalHttpServer::parse_request(Client& c) {
  auto refuse = [&](const char* status_line) {
    c.answered = true;
    c.out = std::string("HTTP/1.1 ") + status_line + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  };
  HttpRequest req;
  switch (parse_request_text(c.in, req)) {
    // Leaves the client as it is; the next bytes to arrive bring another try over the whole of
    // c.in.
    case RequestParse::Incomplete:
      return;
    case RequestParse::TooLarge:
      return refuse("413 Payload Too Large");
    case RequestParse::Bad:
      return refuse("400 Bad Request");
    case RequestParse::Complete:
      return answer(c, req);
  }
}

// The handler's own headers go between Content-Type and the closing lines. Content-Length is
// counted from the body here, and "Connection: close" matches the one request per connection.
void LocalHttpServer::answer(Client& c, const HttpRequest& request) {
  HttpResponse r;
  if (handler_) {
    r = handler_(request);
  } else {
    r.status = 404;
    r.body = R"({"ok":false,"error":"Not found."})";
  }
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
  head += "Content-Type: " + r.content_type + "\r\n";
  for (const auto& [k, v] : r.headers) {
    head += k;
    head += ": ";
    head += v;
    head += "\r\n";
  }
  head += "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
  c.out = head + r.body;
  c.answered = true;
}

namespace {

// Sends data[sent..]; false when the socket failed.
bool send_some(int fd, const std::string& data, size_t& sent) {
  // `sent` belongs to the caller and keeps its place between calls, so a later round goes on where
  // this one stopped.
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    // A full socket buffer is no failure. The caller sees from `sent` that bytes are left.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

}  // namespace

// Moves what waits towards the peer: the answer, and with TLS the engine's
// own records (handshake, close notify). Done once an answer is fully out.
LocalHttpServer::Flush LocalHttpServer::flush(Client& c) {
  if (!c.ssl) {
    if (!c.answered) return Flush::Pending;
    if (!send_some(c.fd, c.out, c.out_sent)) return Flush::Failed;
    return c.out_sent == c.out.size() ? Flush::Done : Flush::Pending;
  }
  // Without an answer the code below still runs, because handshake records must go out before any
  // request can come in.
  if (c.answered) {
    while (c.out_sent < c.out.size()) {
      const size_t left = c.out.size() - c.out_sent;
      // Keeps the length within an int: an answer of 100000 bytes goes in as 65536 and then 34464.
      const int chunk = static_cast<int>(left < 65536 ? left : 65536);
      const int n = SSL_write(c.ssl, c.out.data() + c.out_sent, chunk);
      if (n <= 0) {
        const int e = SSL_get_error(c.ssl, n);
        ERR_clear_error();
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) break;
        return Flush::Failed;
      }
      c.out_sent += static_cast<size_t>(n);
    }
    // The close notify is asked for once, after the last answer byte. It is written to cipher_out,
    // so this must come before the BIO is emptied below.
    if (c.out_sent == c.out.size() && !c.shutdown_sent) {
      SSL_shutdown(c.ssl);
      ERR_clear_error();
      c.shutdown_sent = true;
    }
  }
  char buf[16384];
  int n = 0;
  while ((n = BIO_read(c.cipher_out, buf, sizeof buf)) > 0) c.wire.append(buf, static_cast<size_t>(n));
  if (!send_some(c.fd, c.wire, c.wire_sent)) return Flush::Failed;
  // An empty `wire` alone is not the end, as it is also empty after each handshake step. Only with
  // shutdown_sent is the client done.
  if (c.wire_sent == c.wire.size()) {
    c.wire.clear();
    c.wire_sent = 0;
    if (c.shutdown_sent) return Flush::Done;
  }
  return Flush::Pending;
}

int LocalHttpServer::poll(int timeout_ms) {
  if (listen_fd_ < 0) return 0;
  std::vector<pollfd> fds;
  // Entry 0 is the listening socket, so clients_[i] belongs to fds[i + 1]. The loop below depends
  // on that order.
  fds.push_back({listen_fd_, POLLIN, 0});
  for (auto& c : clients_) {
    short events = c->answered ? POLLOUT : POLLIN;
    if (c->wire_sent < c->wire.size()) events |= POLLOUT;
    fds.push_back({c->fd, events, 0});
  }
  // A negative timeout becomes 0, where ::poll itself would wait without end. When nothing is
  // ready the loop below still runs, so that timeouts are applied.
  const int ready = ::poll(fds.data(), fds.size(), timeout_ms < 0 ? 0 : timeout_ms);
  (void)ready;
  int answered = 0;
  if (fds[0].revents & POLLIN) accept_ready();
  const int64_t now = now_ms();
  std::vector<std::unique_ptr<Client>> keep;
  for (size_t i = 0; i < clients_.size(); ++i) {
    auto& c = clients_[i];
    bool alive = true;
    // Clients accepted just above have no entry in fds. With two older clients fds holds 3
    // entries, so a new one at i = 2 gets 0 and is first read in the next round.
    const short revents = (i + 1 < fds.size()) ? fds[i + 1].revents : short(0);
    if (!c->answered && (revents & (POLLIN | POLLHUP | POLLERR))) {
      alive = read_socket(*c);
      if (alive) {
        parse_request(*c);
        // Refusals with 400 or 413 are counted here as well.
        if (c->answered) ++answered;
      }
    }
    if (alive) {
      // Tried without waiting for POLLOUT, so a request parsed just above can be answered in the
      // same round.
      const Flush f = flush(*c);
      if (f == Flush::Failed || (f == Flush::Done && c->answered)) alive = false;
    }
    // A peer that hung up before its request was whole gets no answer.
    if (alive && !c->answered && c->peer_closed) alive = false;
    // The request must be in within the timeout; the answer gets as long again.
    if (alive && now - c->started_ms > (c->answered ? 2 : 1) * REQUEST_TIMEOUT_MS) alive = false;
    if (alive) keep.push_back(std::move(c));
  }
  // The clients not moved to `keep` are destroyed here, which closes their sockets.
  clients_ = std::move(keep);
  return answered;
}

}  // namespace tavrik::services
