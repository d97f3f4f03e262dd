// A page cannot listen for connections: in the browser build the WebSocket
// server never opens and says why.
#include "engine/net/WebSocketServer.h"

namespace engine {

// Holds just the text that last_error() returns by reference, so that it lives as long as the
// server.
struct WebSocketServer::Impl {
  std::string last_error;
};

WebSocketServer::WebSocketServer() : impl_(std::make_unique<Impl>()) {}
WebSocketServer::~WebSocketServer() = default;

// Ignores its arguments and fails each time; the sentence is first set here, so last_error() is
// empty before the first call.
bool WebSocketServer::listen(const std::string&, int, const Options&) {
  impl_->last_error = "A WebSocket server cannot run in the browser build.";
  return false;
}

void WebSocketServer::close() {}
bool WebSocketServer::is_listening() const { return false; }
int WebSocketServer::port() const { return 0; }
const std::string& WebSocketServer::last_error() const { return impl_->last_error; }
void WebSocketServer::poll(int) {}
// Leaves the caller's packet untouched. As no connection can exist, the calls below answer as for
// an unknown peer, and neither `connected` nor `disconnected` is emitted.
bool WebSocketServer::get_packet(Packet&) { return false; }
bool WebSocketServer::send(int64_t, std::string_view) { return false; }
bool WebSocketServer::send_binary(int64_t, std::string_view) { return false; }
bool WebSocketServer::send(int64_t, const std::shared_ptr<const std::string>&) { return false; }
void WebSocketServer::disconnect_peer(int64_t) {}
bool WebSocketServer::has_peer(int64_t) const { return false; }
size_t WebSocketServer::peer_count() const { return 0; }
std::string WebSocketServer::peer_subprotocol(int64_t) const { return {}; }

}  // namespace engine
