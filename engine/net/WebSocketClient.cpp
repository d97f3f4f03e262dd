// Boost.Beast stays inside this file: it compiles slowly.
#include "engine/net/WebSocketClient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <deque>
#include <optional>

namespace engine {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Connection state and handlers behind one connect() call. Control runs start(), on_connect(),
// upgrade(), on_upgrade(), after which read() and write() each keep at most one operation in
// flight. Every handler holds a shared pointer to this object, so it outlives a client that has
// dropped it, and failures during and after the handshake end in fail(). Handlers run only while
// io is being polled, so no locks are needed.
struct WebSocketClient::Impl : WebSocketClient::Core, std::enable_shared_from_this<WebSocketClient::Impl> {
  WebSocketClient* self = nullptr;
  Options options;
  // Declared before the resolver and the streams, so it is destroyed after them; they need a
  // living io_context.
  net::io_context io;
  std::optional<tcp::resolver> resolver;
  // One of the two streams: plain for "ws://", TLS for "wss://".
  std::optional<PlainStream> ws;
  std::optional<ssl::context> tls;
  std::optional<SecureStream> wss;
  bool secure = false;
  beast::flat_buffer buffer;
  std::string host, port, path;
  std::deque<std::string> outbox;
  std::deque<bool> outbox_binary;  // per entry: a binary message
  size_t outbox_bytes = 0;
  // Beast allows one read and one write at a time, which reading and writing guard. Once detached
  // is set, self may dangle and no signal may be emitted.
  bool reading = false, writing = false, close_started = false, detached = false;

  bool has_stream() const { return ws.has_value() || wss.has_value(); }
  // Needs a stream: with both optionals empty this would dereference nothing, hence the
  // has_stream() test in close_socket().
  beast::tcp_stream& lowest() { return wss ? beast::get_lowest_layer(*wss) : beast::get_lowest_layer(*ws); }
  // f is compiled for both stream types, so callers pass a generic lambda.
  template <class F>
  void with_stream(F&& f) {
    if (wss) f(*wss);
    else f(*ws);
  }
  void close_socket() {
    beast::error_code ignored;
    if (has_stream()) lowest().socket().close(ignored);
  }

  // The TLS settings of a "wss://" connection: the system's trust store plus
  // ca_file, the peer's certificate always checked against the host.
  bool make_tls() {
    tls.emplace(ssl::context::tls_client);
    beast::error_code ec;
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    // Failing to load the system store is not an error here, as ca_file may supply the trust
    // anchor; a ca_file that cannot be loaded does refuse the connection.
    tls->set_default_verify_paths(ec);
    ec.clear();
    if (!options.ca_file.empty()) tls->load_verify_file(options.ca_file, ec);
    // OpenSSL keeps errors in a per-thread queue, and a leftover entry could be taken for the
    // failure of a later TLS call.
    ERR_clear_error();
    if (ec) {
      last_error = "The WebSocket CA file could not be used.";
      return false;
    }
    tls->set_verify_mode(ssl::verify_peer, ec);
    return !ec;
  }

  // Ends the connection once: closing the socket makes pending operations fail too, and their
  // handlers come back here and return at the first test. The first reason is kept, and an empty
  // one marks an orderly end. The state changes before the signal, so its listeners see Closed.
  void fail(const std::string& why) {
    if (state == State::Closed) return;
    if (last_error.empty()) last_error = why;
    close_socket();
    state = State::Closed;
    if (!detached) self->closed.emit();
  }

  void start() {
    auto keep = shared_from_this();
    resolver.emplace(io);
    if (secure) wss.emplace(io, *tls);
    else ws.emplace(io);
    // One deadline spans TCP connect, TLS and the upgrade. Lookup time counts against it, but it
    // cannot interrupt the lookup, which does not run on this stream.
    lowest().expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(options.handshake_timeout_seconds)));
    resolver->async_resolve(host, port, [keep](beast::error_code ec, const tcp::resolver::results_type& results) {
      if (keep->detached) return;
      if (ec) return keep->fail("The WebSocket host could not be resolved.");
      keep->lowest().async_connect(results,
                                   [keep](beast::error_code ec2, const tcp::endpoint&) { keep->on_connect(ec2); });
    });
  }

  void on_connect(beast::error_code ec) {
    if (detached) return;
    if (ec) return fail("The WebSocket connection failed: " + ec.message());
    beast::error_code ignored;
    lowest().socket().set_option(tcp::no_delay(true), ignored);
    if (!secure) return upgrade();
    // Server name indication carries names only, never an address.
    net::ip::make_address(host, ignored);
    const bool is_address = !ignored;
    ignored.clear();
    if (!is_address) SSL_set_tlsext_host_name(wss->next_layer().native_handle(), host.c_str());
    // Chain verification alone would accept a valid certificate issued for another host; this
    // callback also matches the name. It must be set before the handshake starts.
    wss->next_layer().set_verify_callback(ssl::host_name_verification(host), ignored);
    auto keep = shared_from_this();
    wss->next_layer().async_handshake(ssl::stream_base::client, [keep](beast::error_code e) {
      if (keep->detached) return;
      ERR_clear_error();
      if (e) return keep->fail("The secure WebSocket connection could not be verified: " + e.message());
      keep->upgrade();
    });
  }

  void upgrade() {
    const std::string proto = options.subprotocol;
    auto keep = shared_from_this();
    // The handshake fills in the response after this method has returned, so its handler shares
    // ownership of it.
    auto res = std::make_shared<websocket::response_type>();
    with_stream([&](auto& s) {
      s.set_option(websocket::stream_base::decorator([proto](websocket::request_type& req) {
        if (!proto.empty()) req.set(http::field::sec_websocket_protocol, proto);
      }));
      s.read_message_max(options.inbound_buffer_bytes);
      s.async_handshake(*res, host + ":" + port, path, [keep, res](beast::error_code e) { keep->on_upgrade(e, *res); });
    });
  }

  // Checks the server's choice and opens the connection. If a listener of opened closes or
  // destroys the client, read() and write() notice from state and detached and do not carry on as
  // if open.
  void on_upgrade(beast::error_code e, const websocket::response_type& res) {
    auto keep = shared_from_this();
    {
      if (keep->detached) return;
      if (e) return keep->fail("The WebSocket handshake failed: " + e.message());
      const auto chosen = res[http::field::sec_websocket_protocol];
      keep->subprotocol = std::string(chosen.data(), chosen.size());
      if (!keep->options.subprotocol.empty() && keep->subprotocol != keep->options.subprotocol)
        return keep->fail("The server did not agree on the WebSocket subprotocol.");
      // Without this the connect deadline would still be running and would cut off the open
      // connection. Beast's own timeouts take over: 10 seconds for the closing handshake, none for
      // a silent peer.
      keep->lowest().expires_never();
      websocket::stream_base::timeout t{};
      t.handshake_timeout = std::chrono::seconds(10);
      t.idle_timeout = websocket::stream_base::none();
      t.keep_alive_pings = false;
      keep->with_stream([&](auto& s) { s.set_option(t); });
      keep->state = State::Open;
      keep->self->opened.emit();
      keep->read();
      keep->write();
    }
  }

  // Starts the next read unless the inbox is full. With the default limit of 64, the 64th waiting
  // packet stops reading, so the sender is held back by TCP; get_packet() starts it again at 63.
  void read() {
    if (reading || state != State::Open || detached) return;
    if (inbox.size() >= options.max_queued_packets) return;
    reading = true;
    auto keep = shared_from_this();
    with_stream([&](auto& s) { s.async_read(buffer, [keep](beast::error_code ec, size_t) { keep->on_read(ec); }); });
  }

  void on_read(beast::error_code ec) {
    auto keep = shared_from_this();
    {
      keep->reading = false;
      if (keep->detached) return;
      if (ec) return keep->fail(ec == websocket::error::closed ? "" : "The WebSocket connection closed.");
      keep->inbox.push_back(beast::buffers_to_string(keep->buffer.data()));
      // async_read appends to the buffer, so a message left in it would become the start of the
      // next one.
      keep->buffer.consume(keep->buffer.size());
      keep->read();
    }
  }

  // Sends the oldest queued message, and its handler calls back here for the next. While Closing
  // it first drains the outbox and only then sends the close frame, once.
  void write() {
    if (writing || detached || !has_stream()) return;
    if (state != State::Open && state != State::Closing) return;
    if (outbox.empty()) {
      if (state == State::Closing && !close_started) {
        close_started = true;
        auto keep = shared_from_this();
        with_stream([&](auto& s) {
          s.async_close(websocket::close_code::normal, [keep](beast::error_code) { keep->fail(""); });
        });
      }
      return;
    }
    writing = true;
    auto keep = shared_from_this();
    with_stream([&](auto& s) {
      s.binary(outbox_binary.front());
      // The entry stays at the front until the write completes, because the operation reads its
      // bytes in place. Adding to the back of a deque does not move it.
      s.async_write(net::buffer(outbox.front()), [keep](beast::error_code ec, size_t) {
        keep->writing = false;
        if (keep->detached) return;
        if (ec) return keep->fail("The WebSocket write failed.");
        keep->outbox_bytes -= keep->outbox.front().size();
        keep->outbox.pop_front();
        keep->outbox_binary.pop_front();
        keep->write();
      });
    });
  }
};

WebSocketClient::WebSocketClient() = default;

WebSocketClient::~WebSocketClient() {
  if (!impl_) return;
  // A destructor that throws ends the program: the socket is closed already,
  // and what the last handlers had to report has no one left to hear it.
  try {
    impl_->detached = true;
    impl_->close_socket();
    // The cancelled operations' handlers sit in io and hold the Impl that owns io. Running them
    // releases those references; detached keeps them from touching this client.
    impl_->io.restart();
    impl_->io.poll();
  } catch (...) {
  }
}

bool WebSocketClient::connect(const std::string& url, const Options& options) {
  if (impl_) {
    impl_->detached = true;
    impl_->close_socket();
    impl_->io.restart();
    impl_->io.poll();
  }
  // Created before the URL is checked, so that a refused URL leaves a Closed connection whose
  // last_error can be read. The previous connection ends without emitting closed.
  impl_ = std::make_shared<Impl>();
  impl_->self = this;
  impl_->options = options;
  const bool secure = url.rfind("wss://", 0) == 0;
  if (!secure && url.rfind("ws://", 0) != 0) {
    impl_->last_error = "Only ws:// and wss:// URLs are supported by this client.";
    return false;
  }
  impl_->secure = secure;
  // For "host:8443/chat" the slash is at 9 and the last colon at 4, giving host "host", port
  // "8443" and path "/chat". Without a slash the path is "/", without a colon the port follows the
  // scheme.
  std::string rest = url.substr(secure ? 6 : 5);
  const size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  impl_->path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos) {
    impl_->host = authority;
    impl_->port = secure ? "443" : "80";
  } else {
    impl_->host = authority.substr(0, colon);
    impl_->port = authority.substr(colon + 1);
  }
  if (impl_->host.empty() || impl_->port.empty()) {
    impl_->last_error = "The WebSocket URL names no host.";
    return false;
  }
  if (secure && !impl_->make_tls()) return false;
  impl_->state = State::Connecting;
  impl_->start();
  return true;
}

// An open connection still sends what is queued before it closes, and closed is emitted later,
// from poll(). One still connecting is dropped at once, with the signal emitted inside this call.
void WebSocketClient::close() {
  if (!impl_) return;
  if (impl_->state == State::Open) {
    impl_->state = State::Closing;
    impl_->write();
  } else if (impl_->state == State::Connecting) {
    impl_->fail("");
  }
}

const WebSocketClient::Core* WebSocketClient::core() const { return impl_.get(); }

void WebSocketClient::poll(int timeout_ms) {
  if (!impl_) return;
  // A signal listener may call connect() and replace impl_ while its handlers are running; this
  // copy keeps the old one alive until poll() ends.
  auto keep = impl_;
  // An io_context that runs out of work stops, and would run nothing more until restarted.
  if (keep->io.stopped()) keep->io.restart();
  if (timeout_ms > 0) keep->io.run_one_for(std::chrono::milliseconds(timeout_ms));
  keep->io.poll();
}

// Packets received before the connection closed can still be taken; out is left alone when there
// are none.
bool WebSocketClient::get_packet(std::string& out) {
  if (!impl_ || impl_->inbox.empty()) return false;
  out = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  impl_->read();
  return true;
}

bool WebSocketClient::send(std::string_view data, bool binary) {
  if (!impl_ || impl_->state != State::Open) return false;
  if (impl_->outbox.size() >= impl_->options.max_queued_packets) return false;
  // The message being written still counts. With the default 1048576 bytes and 1000000 queued,
  // another 50000 are refused, while 48576 just fit.
  if (impl_->outbox_bytes + data.size() > impl_->options.outbound_buffer_bytes) return false;
  impl_->outbox.emplace_back(data);
  impl_->outbox_binary.push_back(binary);
  impl_->outbox_bytes += data.size();
  impl_->write();
  return true;
}

}  // namespace engine
