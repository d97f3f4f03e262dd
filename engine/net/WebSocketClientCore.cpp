// The WebSocket client's accessors, the same over either back end's
// connection (Boost.Beast on the desktop, the page's WebSocket in the browser).
#include "engine/net/WebSocketClient.h"

namespace engine {

WebSocketClient::State WebSocketClient::state() const { return core() ? core()->state : State::Closed; }

const std::string& WebSocketClient::last_error() const {
  static const std::string none;
  return core() ? core()->last_error : none;
}

std::string WebSocketClient::subprotocol() const { return core() ? core()->subprotocol : std::string(); }

size_t WebSocketClient::queued_packets() const { return core() ? core()->inbox.size() : 0; }

bool WebSocketClient::send_binary(std::string_view data) { return send(data, true); }

}  // namespace engine
