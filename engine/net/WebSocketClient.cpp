// Boost.Beast stays inside this file: it compiles slowly.
#include "engine/net/WebSocketClient.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <optional>

namespace engine {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct WebSocketClient::Impl : std::enable_shared_from_this<WebSocketClient::Impl> {
  WebSocketClient* self = nullptr;
  Options options;
  net::io_context io;
  std::optional<tcp::resolver> resolver;
  std::optional<websocket::stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  State state = State::Closed;
  std::string last_error;
  std::string host, port, path, subprotocol;
  std::deque<std::string> inbox, outbox;
  std::deque<bool> outbox_binary;  // per entry: a binary message
  size_t outbox_bytes = 0;
  bool reading = false, writing = false, close_started = false, detached = false;

  void fail(const std::string& why) {
    if (state == State::Closed) return;
    if (last_error.empty()) last_error = why;
    beast::error_code ignored;
    if (ws) beast::get_lowest_layer(*ws).socket().close(ignored);
    state = State::Closed;
    if (!detached) self->closed.emit();
  }

  void start() {
    auto keep = shared_from_this();
    resolver.emplace(io);
    ws.emplace(io);
    beast::get_lowest_layer(*ws).expires_after(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(options.handshake_timeout_seconds)));
    resolver->async_resolve(host, port, [keep](beast::error_code ec, tcp::resolver::results_type results) {
      if (keep->detached) return;
      if (ec) return keep->fail("The WebSocket host could not be resolved.");
      beast::get_lowest_layer(*keep->ws).async_connect(
          results, [keep](beast::error_code ec2, const tcp::endpoint&) { keep->on_connect(ec2); });
    });
  }

  void on_connect(beast::error_code ec) {
    if (detached) return;
    if (ec) return fail("The WebSocket connection failed: " + ec.message());
    beast::error_code ignored;
    beast::get_lowest_layer(*ws).socket().set_option(tcp::no_delay(true), ignored);
    const std::string proto = options.subprotocol;
    ws->set_option(websocket::stream_base::decorator([proto](websocket::request_type& req) {
      if (!proto.empty()) req.set(http::field::sec_websocket_protocol, proto);
    }));
    ws->read_message_max(options.inbound_buffer_bytes);
    auto keep = shared_from_this();
    auto res = std::make_shared<websocket::response_type>();
    ws->async_handshake(*res, host + ":" + port, path, [keep, res](beast::error_code e) {
      if (keep->detached) return;
      if (e) return keep->fail("The WebSocket handshake failed: " + e.message());
      const auto chosen = (*res)[http::field::sec_websocket_protocol];
      keep->subprotocol = std::string(chosen.data(), chosen.size());
      if (!keep->options.subprotocol.empty() && keep->subprotocol != keep->options.subprotocol)
        return keep->fail("The server did not agree on the WebSocket subprotocol.");
      beast::get_lowest_layer(*keep->ws).expires_never();
      websocket::stream_base::timeout t{};
      t.handshake_timeout = std::chrono::seconds(10);
      t.idle_timeout = websocket::stream_base::none();
      t.keep_alive_pings = false;
      keep->ws->set_option(t);
      keep->state = State::Open;
      keep->self->opened.emit();
      keep->read();
      keep->write();
    });
  }

  void read() {
    if (reading || state != State::Open || detached) return;
    if (inbox.size() >= options.max_queued_packets) return;
    reading = true;
    auto keep = shared_from_this();
    ws->async_read(buffer, [keep](beast::error_code ec, size_t) {
      keep->reading = false;
      if (keep->detached) return;
      if (ec) return keep->fail(ec == websocket::error::closed ? "" : "The WebSocket connection closed.");
      keep->inbox.push_back(beast::buffers_to_string(keep->buffer.data()));
      keep->buffer.consume(keep->buffer.size());
      keep->read();
    });
  }

  void write() {
    if (writing || detached || !ws) return;
    if (state != State::Open && state != State::Closing) return;
    if (outbox.empty()) {
      if (state == State::Closing && !close_started) {
        close_started = true;
        auto keep = shared_from_this();
        ws->async_close(websocket::close_code::normal, [keep](beast::error_code) { keep->fail(""); });
      }
      return;
    }
    writing = true;
    ws->binary(outbox_binary.front());
    auto keep = shared_from_this();
    ws->async_write(net::buffer(outbox.front()), [keep](beast::error_code ec, size_t) {
      keep->writing = false;
      if (keep->detached) return;
      if (ec) return keep->fail("The WebSocket write failed.");
      keep->outbox_bytes -= keep->outbox.front().size();
      keep->outbox.pop_front();
      keep->outbox_binary.pop_front();
      keep->write();
    });
  }
};

WebSocketClient::WebSocketClient() = default;

WebSocketClient::~WebSocketClient() {
  if (impl_) {
    impl_->detached = true;
    beast::error_code ignored;
    if (impl_->ws) beast::get_lowest_layer(*impl_->ws).socket().close(ignored);
    impl_->io.restart();
    impl_->io.poll();
  }
}

bool WebSocketClient::connect(const std::string& url, const Options& options) {
  if (impl_) {
    impl_->detached = true;
    beast::error_code ignored;
    if (impl_->ws) beast::get_lowest_layer(*impl_->ws).socket().close(ignored);
    impl_->io.restart();
    impl_->io.poll();
  }
  impl_ = std::make_shared<Impl>();
  impl_->self = this;
  impl_->options = options;
  const std::string scheme = "ws://";
  if (url.rfind(scheme, 0) != 0) {
    impl_->last_error = "Only ws:// URLs are supported by this client.";
    return false;
  }
  std::string rest = url.substr(scheme.size());
  const size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  impl_->path = slash == std::string::npos ? "/" : rest.substr(slash);
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos) {
    impl_->host = authority;
    impl_->port = "80";
  } else {
    impl_->host = authority.substr(0, colon);
    impl_->port = authority.substr(colon + 1);
  }
  if (impl_->host.empty() || impl_->port.empty()) {
    impl_->last_error = "The WebSocket URL names no host.";
    return false;
  }
  impl_->state = State::Connecting;
  impl_->start();
  return true;
}

void WebSocketClient::close() {
  if (!impl_) return;
  if (impl_->state == State::Open) {
    impl_->state = State::Closing;
    impl_->write();
  } else if (impl_->state == State::Connecting) {
    impl_->fail("");
  }
}

WebSocketClient::State WebSocketClient::state() const { return impl_ ? impl_->state : State::Closed; }

const std::string& WebSocketClient::last_error() const {
  static const std::string none;
  return impl_ ? impl_->last_error : none;
}

std::string WebSocketClient::subprotocol() const { return impl_ ? impl_->subprotocol : std::string(); }

void WebSocketClient::poll(int timeout_ms) {
  if (!impl_) return;
  auto keep = impl_;
  if (keep->io.stopped()) keep->io.restart();
  if (timeout_ms > 0) keep->io.run_one_for(std::chrono::milliseconds(timeout_ms));
  keep->io.poll();
}

bool WebSocketClient::get_packet(std::string& out) {
  if (!impl_ || impl_->inbox.empty()) return false;
  out = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  impl_->read();
  return true;
}

size_t WebSocketClient::queued_packets() const { return impl_ ? impl_->inbox.size() : 0; }

bool WebSocketClient::send_binary(std::string_view data) { return send(data, true); }

bool WebSocketClient::send(std::string_view data, bool binary) {
  if (!impl_ || impl_->state != State::Open) return false;
  if (impl_->outbox.size() >= impl_->options.max_queued_packets) return false;
  if (impl_->outbox_bytes + data.size() > impl_->options.outbound_buffer_bytes) return false;
  impl_->outbox.emplace_back(data);
  impl_->outbox_binary.push_back(binary);
  impl_->outbox_bytes += data.size();
  impl_->write();
  return true;
}

}  // namespace engine
