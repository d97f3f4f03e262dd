#pragma once
// An ENet host (reliable UDP) for a server or a client, serviced from the main
// loop. poll() moves what the network brings into a bounded queue: connects
// and disconnects are reported through the two signals during the poll,
// packets wait until get_packet() reads them. Packet size and the data one
// peer may keep waiting are bounded, so a stranger cannot make the host
// buffer much before the caller has looked at its first packet.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Signal.h"

// ENet's own struct tags, declared here so the header needs no enet.h.
struct _ENetHost;  // NOLINT(bugprone-reserved-identifier): the library's name
struct _ENetPeer;  // NOLINT(bugprone-reserved-identifier): the library's name

namespace engine {

class EnetHost {
 public:
  struct Options {
    size_t max_packet_bytes = 262144;
    // Bytes one peer may have buffered inside ENet (fragments included).
    size_t max_waiting_data = 262144 + 65536;
    // Packets (and bytes) held in this host's own queue before reading pauses.
    size_t max_queued_packets = 4096;
    size_t max_queued_bytes = size_t{16} * 1024 * 1024;
    int channels = 1;
  };

  struct Packet {
    int64_t peer = 0;
    std::string data;
    int channel = 0;
  };

  EnetHost();
  ~EnetHost();
  EnetHost(const EnetHost&) = delete;
  EnetHost& operator=(const EnetHost&) = delete;

  // Listens on bind_address:port ("0.0.0.0" for every interface).
  bool create_server(const std::string& bind_address, int port, int max_peers, const Options& options);
  bool create_server(const std::string& bind_address, int port, int max_peers) {
    return create_server(bind_address, port, max_peers, Options{});
  }
  // A client host with one outgoing peer slot (or more).
  bool create_client(int max_peers, const Options& options);
  bool create_client(int max_peers = 1) { return create_client(max_peers, Options{}); }
  // Starts a connection; its peer number, or -1. `connected` fires when it opens.
  int64_t connect_to(const std::string& host, int port);

  void close();
  bool is_open() const { return host_ != nullptr; }
  int port() const { return port_; }
  const std::string& last_error() const { return last_error_; }

  // Services the network, waiting at most timeout_ms for the first event.
  void poll(int timeout_ms = 0);
  // The next received packet; false when none waits.
  bool get_packet(Packet& out);
  size_t queued_packets() const { return queue_.size(); }

  // Queues a reliable packet on channel 0. False when the peer is unknown or
  // ENet refuses it (too large, peer not connected).
  bool send(int64_t peer, std::string_view data);
  // Queues a packet on one channel: reliable, or unreliable and sequenced (a
  // late one is dropped by the receiver's ENet).
  bool send_on(int64_t peer, int channel, std::string_view data, bool reliable);
  // Queues one reliable packet for several peers: ENet shares the one packet
  // among them by reference count instead of copying it for each. `refused`
  // receives the indices into `peers` of those that did not take it.
  void send_to_each(const std::vector<int64_t>& peers, std::string_view data, std::vector<size_t>& refused);
  // Sends what is queued now instead of at the next poll.
  void flush();
  // Disconnects gracefully (after queued packets); no `disconnected` signal
  // follows for a peer closed this way.
  void disconnect_peer(int64_t peer);
  bool has_peer(int64_t peer) const { return peers_.count(peer) != 0; }
  size_t peer_count() const { return peers_.size(); }

  Signal<int64_t> connected;
  Signal<int64_t> disconnected;

 private:
  bool create(const void* address, int max_peers, const Options& options);
  void handle_event(void* event);

  _ENetHost* host_ = nullptr;
  Options options_;
  int port_ = 0;
  std::string last_error_;
  int64_t next_peer_ = 0;
  std::map<int64_t, _ENetPeer*> peers_;
  std::deque<Packet> queue_;
  size_t queued_bytes_ = 0;
};

}  // namespace engine
