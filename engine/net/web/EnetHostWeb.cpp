// ENet in the browser build: a page cannot open UDP sockets, so every host
// fails to open with a sentence (the room session uses its WebSocket
// transport there instead).
#include "engine/net/EnetHost.h"

namespace engine {

namespace {
constexpr const char* UNAVAILABLE = "ENet is not available in the browser build; rooms connect over WebSocket.";
}

EnetHost::EnetHost() = default;
EnetHost::~EnetHost() { close(); }

bool EnetHost::create_server(const std::string&, int, int, const Options&) {
  last_error_ = UNAVAILABLE;
  return false;
}

bool EnetHost::create_client(int, const Options&) {
  last_error_ = UNAVAILABLE;
  return false;
}

bool EnetHost::create(const void*, int, const Options&) {
  last_error_ = UNAVAILABLE;
  return false;
}

int64_t EnetHost::connect_to(const std::string&, int) {
  last_error_ = UNAVAILABLE;
  return -1;
}

void EnetHost::close() {
  next_peer_ = 0;
  peers_.clear();
  queue_.clear();
  queued_bytes_ = 0;
  host_ = nullptr;
}

void EnetHost::poll(int) {}
void EnetHost::handle_event(void*) {}

bool EnetHost::get_packet(Packet& out) {
  if (queue_.empty()) return false;
  out = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

bool EnetHost::send(int64_t, std::string_view) { return false; }
bool EnetHost::send_on(int64_t, int, std::string_view, bool) { return false; }

void EnetHost::send_to_each(const std::vector<int64_t>& peers, std::string_view, std::vector<size_t>& refused) {
  refused.clear();
  for (size_t i = 0; i < peers.size(); ++i) refused.push_back(i);
}

void EnetHost::flush() {}
void EnetHost::disconnect_peer(int64_t) {}

}  // namespace engine
