// Boost.Beast stays inside this file: it compiles slowly.
#include "engine/net/WebSocketServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>

#include "engine/net/HeaderTokens.h"
#include "engine/net/TcpAcceptor.h"

namespace engine {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// The negated test also catches NaN, so zero, negative and NaN values all become one millisecond.
std::chrono::steady_clock::duration seconds_of(double s) {
  if (!(s > 0)) s = 0.001;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// Server state behind the public class. accept() wraps each new socket in a Session, which reports
// back through opened() and closed(); received packets of all peers share one inbox, in arrival
// order. Everything runs inside poll() or a direct call, so nothing is locked.
struct WebSocketServer::Impl {
  // One connection, from the HTTP request to the closed socket. Its pending handlers keep it
  // alive, so it can outlast both the sessions map and the server; owner is null once the server
  // has closed, and handlers test it before use.
  struct Session : std::enable_shared_from_this<Session> {
    Impl* owner;
    int64_t id = 0;
    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::empty_body>> parser;
    std::string subprotocol;
    std::deque<std::shared_ptr<const std::string>> outbox;
    std::deque<bool> outbox_binary;  // per entry: a binary message
    size_t outbox_bytes = 0;
    // This peer's packets still in the shared inbox, so that one busy peer pauses its own reading
    // and not that of the others.
    size_t pending_in = 0;
    bool open = false;
    bool writing = false;
    bool reading = false;
    bool closing = false;
    bool close_started = false;
    bool gone = false;
    std::chrono::steady_clock::time_point deadline;

    Session(Impl* o, tcp::socket socket) : owner(o), ws(std::move(socket)) {}

    void start() {
      // An absolute time, so the request and the upgrade that follows share one allowance.
      deadline = std::chrono::steady_clock::now() + seconds_of(owner->options.handshake_timeout_seconds);
      parser.emplace();
      parser->header_limit(8192);
      beast::get_lowest_layer(ws).expires_at(deadline);
      http::async_read(beast::get_lowest_layer(ws), buffer, *parser,
                       [self = shared_from_this()](beast::error_code ec, size_t) { self->on_request(ec); });
    }

    // Decides on the upgrade. A failed read or a plain HTTP request is closed without an answer; a
    // missing subprotocol gets a 400 reply first.
    void on_request(beast::error_code ec) {
      if (ec || owner == nullptr) return finish();
      auto req = parser->release();
      if (!websocket::is_upgrade(req)) return finish();
      const auto header = req[http::field::sec_websocket_protocol];
      const auto offered = split_header_tokens(std::string_view(header.data(), header.size()));
      // The server's order decides: with a, b configured and b, a offered, a is chosen, since the
      // first match is kept. With none configured, the upgrade goes ahead without one.
      for (const auto& want : owner->options.subprotocols) {
        for (const auto& o : offered) {
          if (o == want && subprotocol.empty()) subprotocol = want;
        }
      }
      if (subprotocol.empty() && !owner->options.subprotocols.empty()) {
        // No common subprotocol: refuse the upgrade.
        auto res = std::make_shared<http::response<http::string_body>>(http::status::bad_request, req.version());
        res->set(http::field::connection, "close");
        res->body() = "No supported WebSocket subprotocol was offered.";
        res->prepare_payload();
        http::async_write(beast::get_lowest_layer(ws), *res,
                          [self = shared_from_this(), res](beast::error_code, size_t) { self->finish(); });
        return;
      }
      // The websocket stream has its own timer, so the one on the TCP stream is lifted to keep it
      // from ending an open session.
      beast::get_lowest_layer(ws).expires_never();
      const auto left = deadline - std::chrono::steady_clock::now();
      websocket::stream_base::timeout t{};
      // Whole seconds, rounded up past zero: 7.5 seconds left become 8, and 0.4 become 1. The same
      // limit later bounds the closing handshake.
      t.handshake_timeout = left > std::chrono::steady_clock::duration::zero()
                                ? std::chrono::duration_cast<std::chrono::seconds>(left) + std::chrono::seconds(1)
                                : std::chrono::seconds(1);
      t.idle_timeout = websocket::stream_base::none();
      t.keep_alive_pings = false;
      ws.set_option(t);
      const std::string chosen = subprotocol;
      ws.set_option(websocket::stream_base::decorator([chosen](websocket::response_type& res) {
        if (!chosen.empty()) res.set(http::field::sec_websocket_protocol, chosen);
      }));
      ws.read_message_max(owner->options.inbound_buffer_bytes);
      ws.auto_fragment(false);
      ws.async_accept(req, [self = shared_from_this()](beast::error_code e) { self->on_accept(e); });
    }

    void on_accept(beast::error_code ec) {
      if (ec || owner == nullptr) return finish();
      open = true;
      // A listener of connected may close the server here. read() then returns on gone, which it
      // tests before it uses owner.
      owner->opened(shared_from_this());
      read();
    }

    void read() {
      if (reading || gone || closing || !open) return;
      if (pending_in >= owner->options.max_queued_packets) return;  // resumes when the queue drains
      reading = true;
      ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) { self->on_read(ec); });
    }

    // A message over inbound_buffer_bytes arrives here as an error and ends the session. Packets
    // that come in after a close has begun are dropped uncounted.
    void on_read(beast::error_code ec) {
      reading = false;
      if (owner == nullptr) return;
      if (ec) return finish();
      Packet p;
      p.peer = id;
      p.binary = ws.got_binary();
      p.data = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      if (!closing) {
        ++pending_in;
        owner->inbox.push_back(std::move(p));
      }
      read();
    }

    // Limits both the number of queued messages and their total bytes, including the one being
    // written; filling the byte limit exactly is allowed.
    bool can_take(size_t bytes) const {
      if (!open || closing || gone) return false;
      if (outbox.size() >= owner->options.max_queued_packets) return false;
      return outbox_bytes + bytes <= owner->options.outbound_buffer_bytes;
    }

    bool send(std::shared_ptr<const std::string> data, bool binary = false) {
      if (!data || !can_take(data->size())) return false;
      outbox_bytes += data->size();
      outbox.push_back(std::move(data));
      outbox_binary.push_back(binary);
      write();
      return true;
    }

    // Writes one message at a time, with on_write() calling back for the next. An empty outbox on
    // a closing session is the moment to send the close frame.
    void write() {
      if (writing || gone) return;
      if (outbox.empty()) {
        if (closing) start_close();
        return;
      }
      writing = true;
      // The text or binary mode belongs to the stream, so it is set again for each message.
      ws.binary(outbox_binary.front());
      ws.async_write(net::buffer(*outbox.front()),
                     [self = shared_from_this()](beast::error_code ec, size_t) { self->on_write(ec); });
    }

    void on_write(beast::error_code ec) {
      writing = false;
      if (owner == nullptr) return;
      if (ec) return finish();
      outbox_bytes -= outbox.front()->size();
      outbox.pop_front();
      outbox_binary.pop_front();
      write();
    }

    // Takes no new messages but lets queued ones out. With a write in progress nothing starts
    // here; on_write() reaches start_close() once the outbox is empty.
    void begin_close() {
      if (closing) return;
      closing = true;
      if (!writing) write();
    }

    void start_close() {
      if (close_started || gone) return;
      close_started = true;
      ws.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) { self->finish(); });
    }

    // Runs once, however many handlers fail together. Only a session that had opened and was not
    // being closed from this side is reported as disconnected.
    void finish() {
      if (gone) return;
      gone = true;
      beast::error_code ignored;
      beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(ws).socket().close(ignored);
      if (owner) owner->closed(id, !closing && open);
    }
  };

  WebSocketServer* self = nullptr;
  Options options;
  net::io_context io;
  std::optional<tcp::acceptor> acceptor;
  int port = 0;
  std::string last_error;
  // Incremented before use, so ids begin at 1 and 0 means never opened. close() does not reset it,
  // so ids do not repeat across listen() calls.
  int64_t next_id = 0;
  std::map<int64_t, std::shared_ptr<Session>> sessions;  // open ones
  std::deque<Packet> inbox;
  // Lets close() reach sessions still in the handshake, which the map does not hold. Weak, so that
  // finished sessions can go; accept() sweeps out the expired entries.
  std::vector<std::weak_ptr<Session>> all;  // every session, handshaking ones included

  void accept() {
    tcp_acceptor::accept_each(acceptor, io, [this](tcp::socket socket) {
      auto s = std::make_shared<Session>(this, std::move(socket));
      all.erase(std::remove_if(all.begin(), all.end(), [](const auto& w) { return w.expired(); }), all.end());
      all.push_back(s);
      s->start();
    });
  }

  void opened(const std::shared_ptr<Session>& s) {
    s->id = ++next_id;
    // Stored before the signal, so a listener can already send to the new peer.
    sessions[s->id] = s;
    self->connected.emit(s->id);
  }

  void closed(int64_t id, bool report) {
    if (id == 0) return;  // never opened
    // Removed before the signal, so has_peer() is already false for its listeners.
    sessions.erase(id);
    if (report) self->disconnected.emit(id);
  }
};

WebSocketServer::WebSocketServer() : impl_(std::make_unique<Impl>()) { impl_->self = this; }

WebSocketServer::~WebSocketServer() {
  // A destructor that throws ends the program; close() has nothing left to
  // report once the server is going.
  try {
    close();
  } catch (...) {
  }
}

bool WebSocketServer::listen(const std::string& bind_address, int port, const Options& options) {
  close();
  impl_->options = options;
  const auto endpoint = tcp_acceptor::endpoint_of(bind_address, port);
  if (!endpoint) {
    impl_->last_error = "The WebSocket bind address or port is not valid.";
    return false;
  }
  if (const auto ec = tcp_acceptor::listen(impl_->acceptor, impl_->io, *endpoint)) {
    impl_->last_error = "The WebSocket listener could not start: " + ec.message();
    return false;
  }
  // Asked of the socket because port 0 lets the system pick one.
  impl_->port = impl_->acceptor->local_endpoint().port();
  impl_->accept();
  return true;
}

// Ends everything at once, without close frames or disconnected signals. The acceptor closes first
// so that its handler does not accept again, and owner is cleared before the handlers run so that
// they leave this server alone. The acceptor object goes only after the poll, since its handler
// refers to it.
void WebSocketServer::close() {
  if (!impl_) return;
  beast::error_code ec;
  if (impl_->acceptor) impl_->acceptor->close(ec);
  impl_->sessions.clear();
  for (auto& weak : impl_->all) {
    if (auto s = weak.lock()) {
      s->owner = nullptr;
      s->gone = true;
      beast::get_lowest_layer(s->ws).socket().close(ec);
    }
  }
  impl_->all.clear();
  // Let the cancelled handlers run (they see no owner) so nothing dangles.
  impl_->io.restart();
  impl_->io.poll();
  impl_->acceptor.reset();
  impl_->inbox.clear();
  impl_->port = 0;
}

bool WebSocketServer::is_listening() const { return impl_->acceptor && impl_->acceptor->is_open(); }
int WebSocketServer::port() const { return impl_->port; }
const std::string& WebSocketServer::last_error() const { return impl_->last_error; }

void WebSocketServer::poll(int timeout_ms) {
  if (impl_->io.stopped()) impl_->io.restart();
  if (timeout_ms > 0) {
    impl_->io.run_one_for(std::chrono::milliseconds(timeout_ms));
  }
  impl_->io.poll();
}

// Packets of a peer that has since gone are still handed out. For one still connected, taking a
// packet frees a place and resumes reading if it was paused.
bool WebSocketServer::get_packet(Packet& out) {
  if (impl_->inbox.empty()) return false;
  out = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  auto it = impl_->sessions.find(out.peer);
  if (it != impl_->sessions.end()) {
    if (it->second->pending_in > 0) --it->second->pending_in;
    it->second->read();
  }
  return true;
}

bool WebSocketServer::send(int64_t peer, std::string_view data) {
  auto it = impl_->sessions.find(peer);
  // Tested before the copy is made, so a refused message costs no allocation.
  if (it == impl_->sessions.end() || !it->second->can_take(data.size())) return false;
  return it->second->send(std::make_shared<const std::string>(data));
}

bool WebSocketServer::send_binary(int64_t peer, std::string_view data) {
  auto it = impl_->sessions.find(peer);
  if (it == impl_->sessions.end() || !it->second->can_take(data.size())) return false;
  return it->second->send(std::make_shared<const std::string>(data), true);
}

// Shares one buffer, so the same message can go to many peers without copies; each peer still
// counts its full size. Null data is refused.
bool WebSocketServer::send(int64_t peer, const std::shared_ptr<const std::string>& data) {
  auto it = impl_->sessions.find(peer);
  if (it == impl_->sessions.end()) return false;
  return it->second->send(data);
}

void WebSocketServer::disconnect_peer(int64_t peer) {
  auto it = impl_->sessions.find(peer);
  if (it == impl_->sessions.end()) return;
  // Held here because the map may own the last reference, as when reading is paused and nothing is
  // being written. The peer is gone for callers at once, while its queued messages are still sent;
  // disconnected is not emitted.
  auto s = it->second;
  impl_->sessions.erase(it);
  s->begin_close();
}

bool WebSocketServer::has_peer(int64_t peer) const { return impl_->sessions.count(peer) != 0; }
size_t WebSocketServer::peer_count() const { return impl_->sessions.size(); }

// Empty both for an unknown peer and for one that agreed on no subprotocol.
std::string WebSocketServer::peer_subprotocol(int64_t peer) const {
  auto it = impl_->sessions.find(peer);
  return it == impl_->sessions.end() ? std::string() : it->second->subprotocol;
}

}  // namespace engine
