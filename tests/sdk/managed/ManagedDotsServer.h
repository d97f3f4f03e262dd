/*
 * Runs one dots game for native and browser players, with a string key for each connection and a
 * numeric id for the same player in the game. A hello from either transport goes to the managed
 * authority, whose accepted or rejected signal comes back by key and leads to a join or a delayed
 * close. Input, events and pings are passed on only for keys the authority reports as admitted.
 * attach() has to come before any hello or input arrives, since those handlers use the authority
 * directly. process() must run each frame to poll ENet and carry out the delayed closes.
 */
#pragma once
// The dots game as a game's own authority on managed hosting: an ENet
// listener speaking the realtime messages and the WebSocket gateway for
// browser players, both its own, with every hello verified through the
// managed authority. Connections are keyed "enet:<peer>" and "web:<peer>".
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "sdk/orvane_managed_authority.h"
#include "sdk/orvane_realtime_protocol.h"
#include "sdk/orvane_realtime_transport.h"
#include "sdk/orvane_websocket_gateway.h"
#include "tests/sdk/realtime/DotsGame.h"

namespace managed_test {

using engine::Json;

class ManagedDotsServer : public engine::Node, public OrvaneManagedGameServer {
 public:
  // Splits one id space in two: browser peer 7 becomes 1000007 in the game, and any id from WEB up
  // is sent through the gateway after subtracting WEB again.
  static constexpr int64_t WEB = 1000000;  // game ids of browser peers
  // A refused connection stays up this long so that the refusal can reach the client before the
  // close.
  static constexpr int64_t REFUSAL_CLOSE_MS = 150;

  std::string server_id = "managed-srv";
  std::string protocol;
  OrvaneManagedAuthority* managed = nullptr;
  dots::DotsGame game;
  OrvaneRealtimeTransport enet;
  OrvaneWebSocketGateway* gateway = nullptr;
  bool fail_start = false;
  bool close_refused = true;  // false: a refused connection stays open
  int start_calls = 0;
  std::vector<std::pair<std::string, std::string>> refusals;  // key, sentence
  const engine::Clock* clock = nullptr;

  ManagedDotsServer() : engine::Node("ManagedDots") {
    game.send_snapshot = [this](int64_t id, const Json& s) { send(id, RealtimeMessage::client_snapshot, s); };
    game.send_delta = [this](int64_t id, const Json& s) { send(id, RealtimeMessage::client_delta, s); };
    game.send_event = [this](int64_t id, const Json& e) { send(id, RealtimeMessage::client_reliable_event, e); };
    enet.received.connect([this](int64_t peer, RealtimeMessage m, std::string_view text) { on_enet(peer, m, text); });
    enet.disconnected.connect([this](int64_t peer) { gone(key_of(peer)); });
  }
  ~ManagedDotsServer() override { enet.close(); }

  // Wires the managed node's verdicts to the connections.
  void attach(OrvaneManagedAuthority* m) {
    managed = m;
    managed->accepted.connect(this, [this](const std::string& key, const Json& claims, const Json&) {
      // The admission result goes out before the join, so whatever the game sends on joining
      // follows it.
      deliver_result(key, OrvaneRealtimeProtocol::admission_accepted(claims, server_id, protocol));
      game.join(id_of(key));
    });
    managed->rejected.connect(this, [this](const std::string& key, const std::string& sentence) {
      refusals.emplace_back(key, sentence);
      deliver_result(key, OrvaneRealtimeProtocol::admission_refused(sentence));
      if (!close_refused) return;
      game.leave(id_of(key));
      // The player leaves the game now but the connection closes later: refused at 1000 ms, it is
      // closed by the first process() at 1150 ms or after.
      closes_[key] = now_ms() + REFUSAL_CLOSE_MS;
    });
  }

  bool start_server(int native_port, int web_port, const std::string& bind_address) override {
    ++start_calls;
    if (fail_start) return false;
    if (!enet.create_server("127.0.0.1", native_port, 64)) return false;
    // The gateway exists only from here on, which is why the sending and closing code tests it for
    // null.
    gateway = emplace_child<OrvaneWebSocketGateway>();
    gateway->configure(Json{{"subprotocol", "dots-web"}});
    if (gateway->start(web_port, bind_address) != OrvaneError::Ok) {
      // Both listeners must be up for a start to succeed, so the native one is closed again when
      // the gateway fails.
      enet.close();
      return false;
    }
    gateway->admission_requested.connect(
        this, [this](int64_t p, const Json& hello) { hello_from("web:" + std::to_string(p), hello); });
    gateway->input_received.connect(this, [this](int64_t p, const Json& in) {
      if (managed->is_admitted("web:" + std::to_string(p))) game.input(WEB + p, in);
    });
    gateway->ping_received.connect(this, [this](int64_t p, const Json& ping) {
      if (managed->is_admitted("web:" + std::to_string(p))) gateway->send_pong(p, ping);
    });
    gateway->peer_closed.connect(this, [this](int64_t p) { gone("web:" + std::to_string(p)); });
    return true;
  }

  void process(double) override {
    enet.poll();
    const int64_t now = now_ms();
    for (auto it = closes_.begin(); it != closes_.end();) {
      if (it->second > now) {
        ++it;
        continue;
      }
      // The key is copied and the entry erased before close(), because close() goes on to gone(),
      // which erases from this same map. Erasing first leaves the iterator on the next entry,
      // untouched by that.
      const std::string key = it->first;
      it = closes_.erase(it);
      close(key);
    }
  }

  void close(const std::string& key) {
    const int64_t id = id_of(key);
    if (id >= WEB) {
      if (gateway) gateway->disconnect_peer(id - WEB);
    } else {
      enet.disconnect_peer(id);
    }
    gone(key);  // a close from this side draws no transport notice
  }

 private:
  int64_t now_ms() const { return (clock ? *clock : engine::system_clock()).monotonic_ms(); }
  static std::string key_of(int64_t enet_peer) { return "enet:" + std::to_string(enet_peer); }
  // Turns "enet:3" into 3 and "web:12" into 1000012. A character that is not a digit gives 0, and
  // so does a further digit once the number has passed WEB, which stops long input before it can
  // overflow.
  static int64_t id_of(const std::string& key) {
    const bool web = key.rfind("web:", 0) == 0;
    int64_t n = 0;
    for (char c : key.substr(web ? 4 : 5)) {
      if (c < '0' || c > '9' || n > WEB) return 0;
      n = n * 10 + (c - '0');
    }
    return web ? WEB + n : n;
  }

  void hello_from(const std::string& key, const Json& hello) {
    // A connection waiting for its close gets no second try at admission.
    if (closes_.count(key)) return;
    managed->verify(key, hello);
  }

  // Shared end for closes from either side. Dropping the pending close matters because keys are
  // built from peer numbers: a later connection with the same number must not inherit the old
  // deadline.
  void gone(const std::string& key) {
    closes_.erase(key);
    game.leave(id_of(key));
    if (managed) managed->forget(key);
  }

  void deliver_result(const std::string& key, const Json& result) {
    const int64_t id = id_of(key);
    if (id >= WEB) {
      if (gateway) gateway->send_admission_result(id - WEB, result);
    } else {
      enet.send(id, RealtimeMessage::client_admission_result, result);
    }
  }

  void send(int64_t id, RealtimeMessage m, const Json& payload) {
    if (id >= WEB) {
      if (!gateway) return;
      if (m == RealtimeMessage::client_snapshot) gateway->send_snapshot(id - WEB, payload);
      else if (m == RealtimeMessage::client_delta) gateway->send_delta(id - WEB, payload);
      else gateway->send_reliable_event(id - WEB, payload);
    } else {
      enet.send(id, m, payload);
    }
  }

  void on_enet(int64_t peer, RealtimeMessage m, std::string_view text) {
    const std::string key = key_of(peer);
    // The size is checked before parsing, so an oversized packet costs no parse and gets no
    // answer.
    if (text.size() > static_cast<size_t>(OrvaneRealtimeProtocol::DEFAULT_MAX_PACKET_BYTES)) return;
    auto payload = OrvaneRealtimeProtocol::parse_payload(text);
    if (!payload) return;
    switch (m) {
      case RealtimeMessage::server_admission:
        hello_from(key, *payload);
        return;
      case RealtimeMessage::server_input:
        // Admission is looked up again for every message, so a key the authority has dropped loses
        // its access at once.
        if (managed->is_admitted(key)) game.input(peer, *payload);
        return;
      case RealtimeMessage::server_reliable_event:
        if (managed->is_admitted(key)) game.event(peer, *payload);
        return;
      case RealtimeMessage::server_ping:
        if (managed->is_admitted(key)) enet.send(peer, RealtimeMessage::client_pong, *payload);
        return;
      default:
        return;
    }
  }

  std::map<std::string, int64_t> closes_;  // key -> clock ms of its close
};

}  // namespace managed_test
