// Boost.Beast stays inside this file: it compiles slowly.
#include "services/BrowserRoomFront.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string_view>
#include <vector>

#include "engine/net/HeaderTokens.h"
#include "engine/net/TcpAcceptor.h"

namespace tavrik::services {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

using BrowserStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
using RoomStream = websocket::stream<beast::tcp_stream>;

// Server ids are the registry's filtered tokens; anything else names no server.
bool plausible_server_id(std::string_view id) {
  // Tested before the resolver is asked, so the resolver sees only ids of 1 to 96 of these
  // characters. A query string fails here too: "abc?x=1" is refused for its "?" and "=".
  if (id.empty() || id.size() > 96) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
}

// Clamps to between one millisecond and one hour. The negated test also catches NaN, and the upper
// bound keeps a huge value from overflowing the clock's integer ticks in the cast.
std::chrono::steady_clock::duration seconds_of(double s) {
  if (!(s > 0)) s = 0.001;
  if (s > 3600) s = 3600;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// Handlers run only inside poll() and close(), where io is run, so the fields carry no locks and
// those calls must not overlap on two threads.
struct BrowserRoomFront::Impl {
  struct Link;

  Options options;
  std::optional<ssl::context> tls;  // outlives the io_context and every link's stream
  net::io_context io;
  std::optional<tcp::acceptor> acceptor;
  std::string host;
  int port = 0;
  std::string last_error;
  Resolver resolver;
  // Weak, because a link is kept alive by the handlers of its own pending operations; this list
  // only serves to count the links and to end them in close().
  std::vector<std::weak_ptr<Link>> links;
  int64_t refused = 0;

  void accept();
};

// One browser connection and the room connection made for it. Each lane
// holds the messages read from one side that wait to be written to the other.
struct BrowserRoomFront::Impl::Link : std::enable_shared_from_this<Link> {
  struct Message {
    std::string data;
    bool binary = false;
  };
  struct Lane {
    std::deque<Message> queue;
    size_t bytes = 0;
    bool reading = false;       // a read from the lane's source is pending
    bool writing = false;       // a write to the lane's sink is pending
    bool source_ended = false;  // nothing more comes from the source
  };

  // Not owned. The handlers that hold a link are stored in the owner's io, so none of them runs
  // after the owner is gone.
  Impl* owner;
  BrowserStream browser;
  RoomStream room;
  beast::flat_buffer browser_in, room_in;
  std::optional<http::request_parser<http::empty_body>> parser;
  http::request<http::empty_body> request;
  websocket::response_type room_answer;
  Target target;
  Lane to_room, to_browser;
  std::chrono::steady_clock::time_point deadline;
  websocket::close_reason browser_reason, room_reason;  // what each side closed with
  bool open = false;
  bool browser_done = false, room_done = false;
  bool browser_closing = false, room_closing = false;
  bool gone = false;

  Link(Impl* o, tcp::socket socket) : owner(o), browser(std::move(socket), *o->tls), room(o->io) {}

  beast::tcp_stream& lowest(bool browser_side) {
    return browser_side ? beast::get_lowest_layer(browser) : beast::get_lowest_layer(room);
  }
  void close_socket(bool browser_side) {
    beast::error_code ignored;
    lowest(browser_side).socket().close(ignored);
  }

  // ---- opening
  void start() {
    // One fixed point in time for the whole opening, reused for the room side: with 10 seconds
    // allowed and 4 spent on TLS and the request, 6 remain for the rest.
    deadline = std::chrono::steady_clock::now() + seconds_of(owner->options.handshake_timeout_seconds);
    lowest(true).expires_at(deadline);
    browser.next_layer().async_handshake(ssl::stream_base::server,
                                         [self = shared_from_this()](beast::error_code ec) { self->on_tls(ec); });
  }

  void on_tls(beast::error_code ec) {
    // OpenSSL keeps its errors in a queue per thread, shared by all links polled here. An entry
    // left behind could be taken for the failure of another link's next TLS call.
    ERR_clear_error();
    if (gone) return;
    if (ec) return finish();
    parser.emplace();
    parser->header_limit(8192);
    http::async_read(browser.next_layer(), browser_in, *parser,
                     [self = shared_from_this()](beast::error_code e, size_t) { self->on_request(e); });
  }

  void on_request(beast::error_code ec) {
    if (gone) return;
    if (ec) return finish();
    request = parser->release();
    if (!websocket::is_upgrade(request))
      return refuse(http::status::bad_request, "This address takes WebSocket connections only.");
    const std::string_view path(request.target().data(), request.target().size());
    const std::string_view prefix = PATH_PREFIX;
    // The id is all that follows the prefix: "/tavrik/ws/abc" gives "abc". Any other path gives an
    // empty id, which plausible_server_id() rejects, so it ends in the same 404 as an unknown
    // server.
    const std::string_view id =
        path.substr(0, prefix.size()) == prefix ? path.substr(prefix.size()) : std::string_view();
    std::optional<Target> found;
    if (plausible_server_id(id) && owner->resolver) found = owner->resolver(std::string(id));
    if (!found || found->port < 1 || found->port > 65535 || found->subprotocol.empty())
      return refuse(http::status::not_found, UNKNOWN_SERVER);
    target = *found;
    const auto header = request[http::field::sec_websocket_protocol];
    const auto offered = engine::split_header_tokens(std::string_view(header.data(), header.size()));
    // Checked before the room server is contacted, so a browser that does not offer its protocol
    // causes no connection there.
    if (std::find(offered.begin(), offered.end(), target.subprotocol) == offered.end())
      return refuse(http::status::bad_request, NO_SUBPROTOCOL);
    // The room server's own listener, on the loopback address only.
    lowest(false).expires_at(deadline);
    const tcp::endpoint listener(net::ip::address_v4::loopback(), static_cast<unsigned short>(target.port));
    lowest(false).async_connect(listener,
                                [self = shared_from_this()](beast::error_code e) { self->on_room_connect(e); });
  }

  void on_room_connect(beast::error_code ec) {
    if (gone) return;
    if (ec) return refuse(http::status::bad_gateway, UNREACHABLE);
    beast::error_code ignored;
    lowest(false).socket().set_option(tcp::no_delay(true), ignored);
    const std::string proto = target.subprotocol;
    room.set_option(websocket::stream_base::decorator(
        [proto](websocket::request_type& req) { req.set(http::field::sec_websocket_protocol, proto); }));
    // A longer message makes the read fail, which ends that side through side_ended().
    room.read_message_max(owner->options.buffer_bytes);
    room.auto_fragment(false);
    room.async_handshake(room_answer, "127.0.0.1:" + std::to_string(target.port), "/",
                         [self = shared_from_this()](beast::error_code e) { self->on_room_handshake(e); });
  }

  void on_room_handshake(beast::error_code ec) {
    if (gone) return;
    const auto chosen = room_answer[http::field::sec_websocket_protocol];
    // A missing header reads as empty and cannot match, since on_request() let no empty
    // subprotocol through.
    if (ec || std::string_view(chosen.data(), chosen.size()) != target.subprotocol)
      return refuse(http::status::bad_gateway, UNREACHABLE);
    const std::string proto = target.subprotocol;
    browser.set_option(websocket::stream_base::decorator(
        [proto](websocket::response_type& res) { res.set(http::field::sec_websocket_protocol, proto); }));
    browser.read_message_max(owner->options.buffer_bytes);
    browser.auto_fragment(false);
    // The browser's upgrade has been waiting since on_request(). Answering it last is what lets
    // refuse() send a plain HTTP error at the steps before.
    browser.async_accept(request, [self = shared_from_this()](beast::error_code e) { self->on_browser_accept(e); });
  }

  void on_browser_accept(beast::error_code ec) {
    ERR_clear_error();
    if (gone) return;
    if (ec) {
      // The room server saw a connection open: close it as a browser that left.
      browser_done = true;
      // With nothing queued, write_to() sees an ended source and goes straight to close_side(),
      // which sends going_away because the browser left no close reason.
      to_room.source_ended = true;
      close_socket(true);
      return write_to(false);
    }
    open = true;
    // The room protocol keeps its own clocks; only a close handshake is timed.
    websocket::stream_base::timeout t{};
    // In Beast this limit covers the closing handshake as well, so a side that does not answer a
    // close is dropped after 10 seconds.
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    // The opening deadline is still armed on both sockets and would cut a running connection when
    // it passed.
    lowest(true).expires_never();
    lowest(false).expires_never();
    browser.set_option(t);
    room.set_option(t);
    read_from(true);
    read_from(false);
  }

  void refuse(http::status status, const char* message) {
    ++owner->refused;
    close_socket(false);
    // Shared so that the response outlives this call: async_write() only refers to it, and the
    // handler's copy keeps it until the write ends.
    auto res = std::make_shared<http::response<http::string_body>>(status, request.version() ? request.version() : 11);
    res->set(http::field::connection, "close");
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    res->body() = message;
    res->prepare_payload();
    http::async_write(browser.next_layer(), *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (self->gone || ec) return self->finish();
      // Ends TLS properly after the answer; the deadline from start() still bounds the wait for
      // the browser.
      self->browser.next_layer().async_shutdown([self](beast::error_code) {
        ERR_clear_error();
        self->finish();
      });
    });
  }

  void finish() {
    if (gone) return;
    // Set before the sockets close: the cancelled operations still run their handlers, which see
    // gone and do no more work. The link is freed when the last of them lets go of it.
    gone = true;
    browser_done = room_done = true;
    close_socket(true);
    close_socket(false);
  }

  // ---- carrying
  // Reads the next message of one side, unless the lane it feeds is full.
  void read_from(bool browser_side) {
    Lane& lane = browser_side ? to_room : to_browser;
    // Beast allows one pending read per stream, and this is called from several places, so reading
    // guards against a second.
    if (gone || !open || lane.reading || lane.source_ended || (browser_side ? browser_done : room_done)) return;
    // With the default limit, 127 waiting messages allow one more read and 128 stop it. Unread
    // data then holds the sender back through TCP until on_write() frees room and calls here
    // again.
    if (lane.queue.size() >= owner->options.max_queued_packets || lane.bytes >= owner->options.buffer_bytes) return;
    lane.reading = true;
    auto done = [self = shared_from_this(), browser_side](beast::error_code ec, size_t) {
      self->on_read(browser_side, ec);
    };
    if (browser_side) browser.async_read(browser_in, std::move(done));
    else room.async_read(room_in, std::move(done));
  }

  void on_read(bool browser_side, beast::error_code ec) {
    Lane& lane = browser_side ? to_room : to_browser;
    lane.reading = false;
    if (gone) return;
    if (ec) return side_ended(browser_side);
    beast::flat_buffer& in = browser_side ? browser_in : room_in;
    Message m;
    m.binary = browser_side ? browser.got_binary() : room.got_binary();
    m.data = beast::buffers_to_string(in.data());
    // async_read() appends to the buffer, so what was copied must go or the next message would
    // begin with it.
    in.consume(in.size());
    lane.bytes += m.data.size();
    lane.queue.push_back(std::move(m));
    write_to(!browser_side);
    read_from(browser_side);
  }

  // Writes the next waiting message to one side; once its lane's source has
  // ended and nothing waits, closes that side.
  void write_to(bool browser_side) {
    Lane& lane = browser_side ? to_browser : to_room;
    if (gone || lane.writing || (browser_side ? browser_done : room_done)) return;
    if (lane.queue.empty()) {
      // The close waits for an empty queue, so the last messages of an ended source still go out:
      // with two left, the second on_write() finds the queue empty and leads here.
      if (lane.source_ended) close_side(browser_side);
      return;
    }
    lane.writing = true;
    auto done = [self = shared_from_this(), browser_side](beast::error_code ec, size_t) {
      self->on_write(browser_side, ec);
    };
    // Stays at the front while it is written, because the write refers to its bytes. New messages
    // are pushed at the back, which leaves references into a deque valid.
    const Message& m = lane.queue.front();
    if (browser_side) {
      browser.binary(m.binary);
      browser.async_write(net::buffer(m.data), std::move(done));
    } else {
      room.binary(m.binary);
      room.async_write(net::buffer(m.data), std::move(done));
    }
  }

  void on_write(bool browser_side, beast::error_code ec) {
    Lane& lane = browser_side ? to_browser : to_room;
    lane.writing = false;
    if (gone) return;
    if (ec) return side_ended(browser_side);
    lane.bytes -= lane.queue.front().data.size();
    lane.queue.pop_front();
    read_from(!browser_side);  // room again in the lane: its source may be read
    write_to(browser_side);
  }

  // One side is finished (it closed, or its connection broke): what it sent
  // is still delivered, then the other side is closed with its close reason.
  void side_ended(bool browser_side) {
    bool& done = browser_side ? browser_done : room_done;
    // A side can report its end more than once, for example when its read fails and then the write
    // cancelled by close_socket() does too. Only the first report moves things on.
    if (done) return check_done();
    done = true;
    (browser_side ? browser_reason : room_reason) = browser_side ? browser.reason() : room.reason();
    close_socket(browser_side);
    (browser_side ? to_room : to_browser).source_ended = true;
    write_to(!browser_side);
    check_done();
  }

  void close_side(bool browser_side) {
    bool& closing = browser_side ? browser_closing : room_closing;
    if (closing) return;
    closing = true;
    websocket::close_reason reason = browser_side ? room_reason : browser_reason;
    // A side that broke off without a close frame leaves no code to pass on. Otherwise the code
    // travels: a browser closing with 1000 makes the room side close with 1000.
    if (reason.code == websocket::close_code::none) reason = websocket::close_reason(websocket::close_code::going_away);
    auto done = [self = shared_from_this(), browser_side](beast::error_code) {
      ERR_clear_error();
      self->side_ended(browser_side);
    };
    if (browser_side) browser.async_close(reason, std::move(done));
    else room.async_close(reason, std::move(done));
  }

  void check_done() {
    if (browser_done && room_done) finish();
  }
};

void BrowserRoomFront::Impl::accept() {
  engine::tcp_acceptor::accept_each(acceptor, io, [this](tcp::socket socket) {
    auto link = std::make_shared<Link>(this, std::move(socket));
    // Drops the entries of freed links at each new connection, so the list does not grow with
    // every connection made.
    links.erase(std::remove_if(links.begin(), links.end(), [](const auto& w) { return w.expired(); }), links.end());
    links.push_back(link);
    link->start();
  });
}

BrowserRoomFront::BrowserRoomFront() : impl_(std::make_unique<Impl>()) {}

BrowserRoomFront::~BrowserRoomFront() {
  // A destructor that throws ends the program; close() has nothing left to
  // report once the front is going.
  try {
    close();
  } catch (...) {
  }
}

bool BrowserRoomFront::listen(const std::string& host, int port, const std::string& certificate_chain_file,
                              const std::string& private_key_file, const Options& options) {
  // Ends an earlier listener and its links, so a listen that fails leaves the front closed.
  close();
  impl_->options = options;
  const auto endpoint = engine::tcp_acceptor::endpoint_of(host, port);
  if (!endpoint) {
    impl_->last_error = "The browser room front's address or port is not valid.";
    return false;
  }
  if (!impl_->tls) {
    impl_->tls.emplace(ssl::context::tls_server);
    SSL_CTX* ctx = impl_->tls->native_handle();
    // The key check comes last because it compares the key with the certificate loaded before it.
    const bool ok = SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) == 1 &&
                    SSL_CTX_use_certificate_chain_file(ctx, certificate_chain_file.c_str()) == 1 &&
                    SSL_CTX_use_PrivateKey_file(ctx, private_key_file.c_str(), SSL_FILETYPE_PEM) == 1 &&
                    SSL_CTX_check_private_key(ctx) == 1;
    ERR_clear_error();
    if (!ok) {
      // A half-loaded context would be taken for a finished one by the test above on the next
      // listen().
      impl_->tls.reset();
      impl_->last_error = "The TLS certificate or its private key could not be used.";
      return false;
    }
  }
  if (const auto ec = engine::tcp_acceptor::listen(impl_->acceptor, impl_->io, *endpoint)) {
    impl_->last_error = "The browser room front could not listen: " + ec.message();
    return false;
  }
  const auto address = endpoint->address();
  // An IPv6 address needs brackets in a URL: "::1" becomes "[::1]" for endpoint_for().
  impl_->host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
  // Asked of the socket, since port 0 lets the system choose one.
  impl_->port = impl_->acceptor->local_endpoint().port();
  impl_->accept();
  return true;
}

void BrowserRoomFront::close() {
  if (!impl_) return;
  beast::error_code ec;
  if (impl_->acceptor) impl_->acceptor->close(ec);
  for (auto& weak : impl_->links) {
    if (auto link = weak.lock()) link->finish();
  }
  impl_->links.clear();
  // Let the cancelled handlers run (they find their link gone) so nothing dangles.
  impl_->io.restart();
  impl_->io.poll();
  impl_->acceptor.reset();
  impl_->port = 0;
}

bool BrowserRoomFront::listening() const { return impl_->acceptor && impl_->acceptor->is_open(); }
int BrowserRoomFront::port() const { return impl_->port; }
const std::string& BrowserRoomFront::last_error() const { return impl_->last_error; }
void BrowserRoomFront::set_resolver(Resolver resolver) { impl_->resolver = std::move(resolver); }

std::string BrowserRoomFront::endpoint_for(const std::string& server_id) const {
  return "wss://" + impl_->host + ":" + std::to_string(impl_->port) + PATH_PREFIX + server_id;
}

void BrowserRoomFront::poll(int timeout_ms) {
  // An io_context that ran out of work stays stopped and would run nothing until restarted.
  if (impl_->io.stopped()) impl_->io.restart();
  // Waits for one handler at most; the poll() after it runs whatever else is ready without
  // waiting.
  if (timeout_ms > 0) impl_->io.run_one_for(std::chrono::milliseconds(timeout_ms));
  impl_->io.poll();
}

size_t BrowserRoomFront::connection_count() const {
  size_t n = 0;
  for (const auto& weak : impl_->links) {
    // A finished link can live on until its cancelled handlers have run, so gone is tested as well
    // as the pointer.
    if (auto link = weak.lock()) n += link->gone ? 0 : 1;
  }
  return n;
}

size_t BrowserRoomFront::bridged_count() const {
  size_t n = 0;
  for (const auto& weak : impl_->links) {
    // open stays set after the end, hence the test of gone. A link still delivering the last
    // messages of one side counts.
    if (auto link = weak.lock()) n += (!link->gone && link->open) ? 1 : 0;
  }
  return n;
}

int64_t BrowserRoomFront::refused() const { return impl_->refused; }

}  // namespace tavrik::services
