/*
 * Runs one ENet host, as a server or a client, and gives its peers numbers that callers can keep.
 * Both kinds of host are opened by create(); from then on poll() drives ENet, and handle_event()
 * turns what arrives into signals or into queued packets for get_packet(). peers_ leads from a
 * number to ENet's peer, and the peer's user data leads back to the number, so the two must be
 * changed together. Numbers start at 1 and go on counting after close(), so an old number never
 * names a new peer, and 0 means a peer without one.
 */
#include "engine/net/EnetHost.h"

#include <enet/enet.h>

#include <cstdint>
#include <mutex>

namespace engine {

namespace {

// The library is initialised once for all hosts in the process; a failure is remembered and not
// tried again.
bool enet_ready() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

int64_t peer_number(ENetPeer* peer) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(peer->data)); }

}  // namespace

EnetHost::EnetHost() = default;

EnetHost::~EnetHost() { close(); }

bool EnetHost::create(const void* address, int max_peers, const Options& options) {
  // The old host, its peers and its unread packets are gone even if opening the new one fails.
  close();
  if (!enet_ready()) {
    last_error_ = "ENet could not initialise.";
    return false;
  }
  options_ = options;
  if (max_peers < 1) max_peers = 1;
  // 4095 is the most peers ENet's protocol can number.
  if (max_peers > 4095) max_peers = 4095;
  const int channels = options.channels < 1 ? 1 : options.channels;
  host_ = enet_host_create(static_cast<const ENetAddress*>(address), static_cast<size_t>(max_peers),
                           static_cast<size_t>(channels), 0, 0);
  if (!host_) {
    last_error_ = "The ENet host could not be created (is the port in use?).";
    return false;
  }
  // enet_host_create() fills in ENet's own limits, so ours can only be set afterwards.
  host_->maximumPacketSize = options.max_packet_bytes;
  host_->maximumWaitingData = options.max_waiting_data;
  port_ = host_->address.port;
  return true;
}

bool EnetHost::create_server(const std::string& bind_address, int port, int max_peers, const Options& options) {
  if (port < 0 || port > 65535) {
    last_error_ = "The port is out of range.";
    return false;
  }
  // create() checks this too, but parsing the address is already a call into ENet.
  if (!enet_ready()) {
    last_error_ = "ENet could not initialise.";
    return false;
  }
  ENetAddress address{};
  if (enet_address_set_host_ip(&address, bind_address.c_str()) != 0) {
    last_error_ = "The bind address is not valid.";
    return false;
  }
  address.port = static_cast<enet_uint16>(port);
  if (!create(&address, max_peers, options)) return false;
  if (port == 0) {
    // enet keeps the requested port; ask the socket which one it got.
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) == 0) port_ = bound.port;
  }
  return true;
}

bool EnetHost::create_client(int max_peers, const Options& options) { return create(nullptr, max_peers, options); }

int64_t EnetHost::connect_to(const std::string& host, int port) {
  if (!host_) return -1;
  ENetAddress address{};
  if (enet_address_set_host(&address, host.c_str()) != 0) {
    last_error_ = "The host name could not be resolved.";
    return -1;
  }
  address.port = static_cast<enet_uint16>(port);
  // Asks for as many channels as the host was created with.
  ENetPeer* peer = enet_host_connect(host_, &address, host_->channelLimit, 0);
  if (!peer) {
    last_error_ = "No free peer slot for the connection.";
    return -1;
  }
  // The number is given out before the connection is open, so has_peer() is already true while
  // send() still refuses. If the attempt fails, ENet's disconnect event finds the number and
  // `disconnected` reports it.
  const int64_t id = ++next_peer_;
  // ENet's per-peer user data is a pointer: it carries the peer's number and is never dereferenced.
  peer->data = reinterpret_cast<void*>(static_cast<intptr_t>(id));  // NOLINT(performance-no-int-to-ptr)
  peers_[id] = peer;
  return id;
}

void EnetHost::close() {
  if (host_) {
    // Peers are told at once, since no later poll can do it; `disconnected` is not emitted for
    // them.
    for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
  }
  host_ = nullptr;
  peers_.clear();
  queue_.clear();
  queued_bytes_ = 0;
  port_ = 0;
}

void EnetHost::handle_event(void* raw) {
  auto& event = *static_cast<ENetEvent*>(raw);
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: {
      // A connection begun by connect_to() already carries its number and keeps it.
      int64_t id = peer_number(event.peer);
      if (id == 0) {  // an incoming connection
        id = ++next_peer_;
        event.peer->data =
            reinterpret_cast<void*>(static_cast<intptr_t>(id));  // NOLINT(performance-no-int-to-ptr): as in connect()
      }
      peers_[id] = event.peer;
      connected.emit(id);
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT: {
      const int64_t id = peer_number(event.peer);
      // ENet reuses its peer slots. A number left here would make the next incoming connection in
      // this slot pass for the old peer.
      event.peer->data = nullptr;
      if (peers_.erase(id) != 0) disconnected.emit(id);
      break;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      const int64_t id = peer_number(event.peer);
      // After disconnect_peer() the number is 0, so packets that still come in from that peer are
      // dropped.
      if (id != 0 && peers_.count(id)) {
        Packet p{id, std::string(reinterpret_cast<const char*>(event.packet->data), event.packet->dataLength),
                 static_cast<int>(event.channelID)};
        queued_bytes_ += p.data.size();
        queue_.push_back(std::move(p));
      }
      // The bytes have been copied, and a received packet is ours to free whether it was queued or
      // not.
      enet_packet_destroy(event.packet);
      break;
    }
    default:
      break;
  }
}

void EnetHost::poll(int timeout_ms) {
  if (!host_) return;
  // The limits are tested before a packet is read, not after, so the byte limit can be passed by
  // the size of one last packet.
  auto queue_full = [this] {
    return queue_.size() >= options_.max_queued_packets || queued_bytes_ >= options_.max_queued_bytes;
  };
  if (queue_full()) {
    // Reading pauses (ENet keeps, and bounds, the rest); what we send still goes.
    enet_host_flush(host_);
    return;
  }
  ENetEvent event;
  // Only this first call may wait; the loop then takes what is already there. A negative timeout
  // counts as 0.
  int rc = enet_host_service(host_, &event, timeout_ms < 0 ? 0u : static_cast<enet_uint32>(timeout_ms));
  while (rc > 0) {
    handle_event(&event);
    // A signal handler may have called close(), which leaves host_ null.
    if (!host_ || queue_full()) break;
    rc = enet_host_check_events(host_, &event);
  }
  if (host_) enet_host_flush(host_);
}

bool EnetHost::get_packet(Packet& out) {
  if (queue_.empty()) return false;
  out = std::move(queue_.front());
  queue_.pop_front();
  // The size is taken from `out`, since the queue entry has been moved from and removed.
  queued_bytes_ -= out.data.size();
  return true;
}

bool EnetHost::send(int64_t peer, std::string_view data) { return send_on(peer, 0, data, true); }

bool EnetHost::send_on(int64_t peer, int channel, std::string_view data, bool reliable) {
  auto it = peers_.find(peer);
  if (!host_ || it == peers_.end()) return false;
  if (channel < 0 || static_cast<size_t>(channel) >= it->second->channelCount) return false;
  if (data.size() > options_.max_packet_bytes) return false;
  if (it->second->state != ENET_PEER_STATE_CONNECTED) return false;
  // The unreliable flag also covers packets too large for one datagram, which ENet would otherwise
  // send as reliable fragments.
  ENetPacket* packet = enet_packet_create(data.data(), data.size(),
                                          reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
  if (!packet) return false;
  // Once accepted, the packet belongs to ENet; if refused, it must be freed here.
  if (enet_peer_send(it->second, static_cast<enet_uint8>(channel), packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void EnetHost::send_to_each(const std::vector<int64_t>& peers, std::string_view data, std::vector<size_t>& refused) {
  refused.clear();
  ENetPacket* packet = nullptr;
  for (size_t i = 0; i < peers.size(); ++i) {
    auto it = peers_.find(peers[i]);
    if (!host_ || it == peers_.end() || data.size() > options_.max_packet_bytes ||
        it->second->state != ENET_PEER_STATE_CONNECTED) {
      refused.push_back(i);
      continue;
    }
    // Created for the first peer that can take it, so a list of unreachable peers costs no packet.
    if (!packet) packet = enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE);
    // A refused send leaves the packet's reference count as it was.
    if (!packet || enet_peer_send(it->second, 0, packet) != 0) refused.push_back(i);
  }
  // Nobody took it: it is still ours to free.
  if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void EnetHost::flush() {
  if (host_) enet_host_flush(host_);
}

void EnetHost::disconnect_peer(int64_t peer) {
  auto it = peers_.find(peer);
  if (it == peers_.end()) return;
  it->second->data = nullptr;  // its disconnect event is not reported
  enet_peer_disconnect_later(it->second, 0);
  peers_.erase(it);
}

}  // namespace engine
