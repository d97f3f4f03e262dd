// The WebSocket client of the browser build, on the page's own WebSocket
// (emscripten/websocket.h). The browser does the TLS, so "wss://" URLs are
// taken beside "ws://". Socket events arrive from the browser between frames;
// they are queued here and `opened` / `closed` are emitted from poll(), the
// same point in the frame as the desktop client emits them.
#include <emscripten/websocket.h>

#include <cstring>
#include <deque>
#include <map>

#include "engine/core/Clock.h"
#include "engine/net/WebSocketClient.h"

namespace engine {

namespace {

// Callbacks carry a registry number, never a pointer: an answer that arrives
// after its client was destroyed finds nothing and is dropped.
std::map<int, WebSocketClient::Impl*>& registry() {
  // Built on first use, so the map exists before the first connect() adds to it.
  static std::map<int, WebSocketClient::Impl*> live;
  return live;
}
// Each connect() takes a new number, even on the same client, so a late event of the earlier
// connection cannot reach the Impl that replaced it.
int next_registry_id = 1;

double now_seconds() { return double(system_clock().monotonic_us()) / 1e6; }

}  // namespace

// The state of one connection attempt; connect() makes a new one each time. The socket callbacks
// only set the flags and fill the queues here. Changes of state and the signals come from
// connect(), poll() and close(), so a handler does not run inside a browser callback.
struct WebSocketClient::Impl : WebSocketClient::Core {
  WebSocketClient* self = nullptr;
  Options options;
  int id = 0;
  EMSCRIPTEN_WEBSOCKET_T socket = 0;
  std::deque<std::string> backlog;  // arrived while the inbox was full
  // The sum of the message sizes in backlog; each push and pop there must adjust it.
  size_t backlog_bytes = 0;
  double started = 0;
  bool open_arrived = false;
  bool close_arrived = false;
  std::string close_error;

  // Leaving the registry makes find() answer null for events still on their way. No `closed` is
  // emitted from here.
  ~Impl() {
    registry().erase(id);
    release();
  }

  // Ready states 0 and 1 are connecting and open; at 2 and 3 the socket is already closing or
  // closed and needs no close call. Zeroing the handle makes a second call do nothing.
  void release() {
    if (socket > 0) {
      unsigned short ready = 0;
      if (emscripten_websocket_get_ready_state(socket, &ready) == EMSCRIPTEN_RESULT_SUCCESS && ready < 2)
        emscripten_websocket_close(socket, 1000, "");
      emscripten_websocket_delete(socket);
      socket = 0;
    }
  }

  // The one way to Closed after a connection has started. The first error is kept, and an empty
  // reason leaves last_error empty. The state is set before the signal, so a handler sees Closed
  // and a nested call returns at once. The inbox and backlog stay, so get_packet() can still drain
  // them.
  void fail(const std::string& why) {
    if (state == State::Closed) return;
    if (last_error.empty()) last_error = why;
    release();
    state = State::Closed;
    self->closed.emit();
  }

  // Moves the oldest held messages into the inbox as room appears, which keeps the order of
  // arrival.
  void refill() {
    while (!backlog.empty() && inbox.size() < options.max_queued_packets) {
      backlog_bytes -= backlog.front().size();
      inbox.push_back(std::move(backlog.front()));
      backlog.pop_front();
    }
  }

  // The user pointer is the registry number cast to a pointer, so it is only cast back and never
  // dereferenced.
  static Impl* find(void* user) {
    auto it = registry().find(int(reinterpret_cast<intptr_t>(user)));
    return it == registry().end() ? nullptr : it->second;
  }

  static EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    if (Impl* d = find(user)) d->open_arrived = true;
    return EM_TRUE;
  }

  static EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    Impl* d = find(user);
    if (!d || d->close_arrived || d->state == State::Closed) return EM_TRUE;
    // A text message carries its terminating NUL in numBytes.
    uint32_t n = e->numBytes;
    // For example, the text "hi" arrives with numBytes 3 and a last byte of 0, and n becomes 2.
    // Binary data keeps a final zero byte.
    if (e->isText && n > 0 && e->data[n - 1] == 0) --n;
    if (n > d->options.inbound_buffer_bytes) {
      d->close_arrived = true;
      d->close_error = "The WebSocket message is larger than the inbound buffer.";
      return EM_TRUE;
    }
    std::string message(reinterpret_cast<const char*>(e->data), n);
    // The backlog must be empty too: otherwise a new message could overtake older ones that still
    // wait there.
    if (d->inbox.size() < d->options.max_queued_packets && d->backlog.empty()) {
      d->inbox.push_back(std::move(message));
    } else if (d->backlog_bytes + message.size() > d->options.inbound_buffer_bytes) {
      // The browser cannot be told to stop reading: a reader that falls this
      // far behind loses the connection rather than memory without bound.
      d->close_arrived = true;
      d->close_error = "The WebSocket connection fell behind its inbound buffer.";
    } else {
      d->backlog_bytes += message.size();
      d->backlog.push_back(std::move(message));
    }
    return EM_TRUE;
  }

  // Only notes a reason; the close event that the browser sends after an error is what sets
  // close_arrived.
  static EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    if (Impl* d = find(user)) {
      if (d->close_error.empty())
        d->close_error =
            d->state == State::Connecting ? "The WebSocket connection failed." : "The WebSocket connection closed.";
    }
    return EM_TRUE;
  }

  static EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    if (Impl* d = find(user)) {
      d->close_arrived = true;
      // An earlier, more exact reason is kept. A clean close with code 1000, or one this side
      // asked for, counts as no error and leaves the text empty.
      if (d->close_error.empty() && d->state != State::Closing && !(e->wasClean && e->code == 1000))
        d->close_error =
            d->state == State::Connecting ? "The WebSocket connection failed." : "The WebSocket connection closed.";
    }
    return EM_TRUE;
  }
};

WebSocketClient::WebSocketClient() = default;

WebSocketClient::~WebSocketClient() = default;

// True means only that the attempt has started; the outcome comes later through poll(). Replacing
// impl_ drops the former connection without a `closed` signal, unless a running poll() still holds
// it.
bool WebSocketClient::connect(const std::string& url, const Options& options) {
  impl_ = std::make_shared<Impl>();
  impl_->self = this;
  impl_->options = options;
  impl_->id = next_registry_id++;
  registry()[impl_->id] = impl_.get();
  const bool plain = url.rfind("ws://", 0) == 0;
  const bool secure = url.rfind("wss://", 0) == 0;
  if (!plain && !secure) {
    impl_->last_error = "Only ws:// and wss:// URLs are supported by this client.";
    return false;
  }
  const std::string rest = url.substr(plain ? 5 : 6);
  const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.front() == ':') {
    impl_->last_error = "The WebSocket URL names no host.";
    return false;
  }
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      impl_->last_error = "The WebSocket URL holds white space or control characters.";
      return false;
    }
  }
  // The page takes a comma-separated list of protocols, while poll() compares the server's choice
  // with this one name, so a list is refused here.
  if (options.subprotocol.find_first_of(", \t") != std::string::npos) {
    impl_->last_error = "The WebSocket subprotocol is not a single token.";
    return false;
  }
  if (!emscripten_websocket_is_supported()) {
    impl_->last_error = "This browser has no WebSocket support.";
    return false;
  }
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = options.subprotocol.empty() ? nullptr : options.subprotocol.c_str();
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) {
    impl_->last_error = "The WebSocket connection could not start.";
    return false;
  }
  impl_->socket = socket;
  void* user = reinterpret_cast<void*>(intptr_t(impl_->id));
  // The callbacks can be set after the socket is made because the browser delivers events only
  // once this code has returned to it.
  emscripten_websocket_set_onopen_callback(socket, user, &Impl::on_open);
  emscripten_websocket_set_onmessage_callback(socket, user, &Impl::on_message);
  emscripten_websocket_set_onerror_callback(socket, user, &Impl::on_error);
  emscripten_websocket_set_onclose_callback(socket, user, &Impl::on_close);
  impl_->state = State::Connecting;
  impl_->started = now_seconds();
  return true;
}

// An open connection waits in Closing until the close event arrives, and poll() then emits
// `closed`. One that is still connecting ends at once, so `closed` is emitted inside this call.
void WebSocketClient::close() {
  if (!impl_) return;
  if (impl_->state == State::Open) {
    impl_->state = State::Closing;
    if (impl_->socket > 0) emscripten_websocket_close(impl_->socket, 1000, "");
  } else if (impl_->state == State::Connecting) {
    impl_->fail("");
  }
}

const WebSocketClient::Core* WebSocketClient::core() const { return impl_.get(); }

void WebSocketClient::poll(int) {
  if (!impl_) return;
  auto keep = impl_;  // a signal handler may connect again or drop this client
  Impl& d = *keep;
  // When the close event came before this poll, `opened` is skipped and the end of the function
  // reports the failure.
  if (d.state == State::Connecting && d.open_arrived && !d.close_arrived) {
    d.open_arrived = false;
    int length = 0;
    if (emscripten_websocket_get_protocol_length(d.socket, &length) == EMSCRIPTEN_RESULT_SUCCESS && length > 0) {
      // The buffer can include the terminating NUL, so the name is rebuilt from c_str(), which
      // stops there; otherwise the comparison below would fail.
      std::string chosen(size_t(length), '\0');
      if (emscripten_websocket_get_protocol(d.socket, chosen.data(), length) == EMSCRIPTEN_RESULT_SUCCESS)
        d.subprotocol = std::string(chosen.c_str());
    }
    // With no subprotocol asked for, whatever the server answered is accepted.
    if (!d.options.subprotocol.empty() && d.subprotocol != d.options.subprotocol) {
      d.fail("The server did not agree on the WebSocket subprotocol.");
      return;
    }
    d.state = State::Open;
    d.self->opened.emit();
    // A count of 1 means that only `keep` still holds this connection: the handler connected again
    // or dropped the client. The handler may also have called close(), which changes the state.
    if (keep.use_count() == 1 || d.state != State::Open) return;
  }
  if (d.state == State::Connecting) {
    // Zero or a negative setting means 10 seconds, not an endless wait.
    const double limit = d.options.handshake_timeout_seconds > 0 ? d.options.handshake_timeout_seconds : 10.0;
    if (now_seconds() - d.started > limit) {
      d.fail("The WebSocket handshake timed out.");
      return;
    }
  }
  if (d.close_arrived && d.state != State::Closed) {
    // Messages that arrived before the close are still handed out.
    d.fail(d.close_error);
  }
}

// Looks at the inbox and not at the state, so messages can be read after the connection closed.
// Each one taken makes room for one from the backlog.
bool WebSocketClient::get_packet(std::string& out) {
  if (!impl_ || impl_->inbox.empty()) return false;
  out = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  impl_->refill();
  return true;
}

bool WebSocketClient::send(std::string_view data, bool binary) {
  if (!impl_ || impl_->state != State::Open || impl_->socket <= 0) return false;
  unsigned long long buffered = 0;
  if (emscripten_websocket_get_buffered_amount(impl_->socket, &buffered) != EMSCRIPTEN_RESULT_SUCCESS) return false;
  // Counts what the browser has not sent yet. With a limit of 1000 and 800 bytes waiting, 200 more
  // are taken and 201 are refused.
  if (buffered + data.size() > impl_->options.outbound_buffer_bytes) return false;
  EMSCRIPTEN_RESULT result;
  if (binary) {
    std::string copy(data);
    result = emscripten_websocket_send_binary(impl_->socket, copy.data(), uint32_t(copy.size()));
  } else {
    // The page's text send reads a NUL-terminated string.
    if (data.find('\0') != std::string_view::npos) return false;
    // A string_view need not end in a NUL, so the copy supplies it.
    const std::string text(data);
    result = emscripten_websocket_send_utf8_text(impl_->socket, text.c_str());
  }
  return result == EMSCRIPTEN_RESULT_SUCCESS;
}

}  // namespace engine
