/*
 * Checks how a signal delivers values and how its connections end: by hand, by scope, or when the
 * receiver or the emitter dies. Receivers are bare lambdas, tracked objects or members of them,
 * and the harder cases change the connection list from inside a running emission. The tests read
 * the result through connection handles, the connection count and counters that the receivers
 * fill.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/core/Signal.h"

using namespace engine;

namespace {

// Tracked through its Object base, so it needs no token of its own.
struct Receiver : Object {
  std::vector<int> got;
  void on_value(int v) { got.push_back(v); }
};

// Not an Object: it is tracked by the token that lifetime() hands out, which dies with the struct.
struct PlainReceiver {
  LifetimeToken token;
  int calls = 0;
  const LifetimeToken& lifetime() const { return token; }
  void on_value(int) { ++calls; }
};

}  // namespace

TEST(Signal, CallsInConnectionOrderAndDisconnects) {
  Signal<int> s;
  std::vector<std::string> order;
  Connection a = s.connect([&](int v) { order.push_back("a" + std::to_string(v)); });
  s.connect([&](int v) { order.push_back("b" + std::to_string(v)); });
  s.emit(1);
  a.disconnect();
  a.disconnect();  // twice is harmless
  s.emit(2);
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_FALSE(a.connected());
  EXPECT_EQ(s.connection_count(), 1u);
}

TEST(Signal, ConnectionEndsWithEitherEnd) {
  auto emitter = std::make_unique<Signal<int>>();
  auto object = std::make_unique<Receiver>();
  auto plain = std::make_unique<PlainReceiver>();
  Connection to_object = emitter->connect(object.get(), &Receiver::on_value);
  Connection to_plain = emitter->connect(plain.get(), &PlainReceiver::on_value);
  // The lambda below captures a raw pointer on purpose. A captured shared_ptr would keep the int
  // alive, and shared.reset() would then not end the connection.
  auto shared = std::make_shared<int>(0);
  Connection to_shared =
      emitter->connect(Tracker::of(std::weak_ptr<void>(shared)), [p = shared.get()](int v) { *p += v; });
  emitter->emit(5);
  EXPECT_EQ(object->got, std::vector<int>{5});
  EXPECT_EQ(plain->calls, 1);
  EXPECT_EQ(*shared, 5);

  object.reset();
  plain.reset();
  shared.reset();
  EXPECT_FALSE(to_object.connected());
  EXPECT_FALSE(to_plain.connected());
  EXPECT_FALSE(to_shared.connected());
  EXPECT_EQ(emitter->connection_count(), 0u);
  emitter->emit(6);  // nothing to call, nothing dangling

  Connection c = emitter->connect([](int) {});
  emitter.reset();
  EXPECT_FALSE(c.connected());
  c.disconnect();  // after the emitter is gone
}

TEST(Signal, ReceiverFreesItselfDuringEmit) {
  Signal<int> s;
  auto first = std::make_unique<Receiver>();
  // Taken before connecting, since both tracked connections must name the same receiver.
  Receiver* raw = first.get();
  int later_calls = 0;
  s.connect(raw, [&](int) { first.reset(); });  // frees itself
  s.connect(raw, [&](int) { ++later_calls; });  // same receiver: must not run now
  s.connect([&](int) { ++later_calls; });       // untracked: still runs
  s.emit(1);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(later_calls, 1);
  // Three connections less the two tracked to the freed receiver leaves the untracked one.
  EXPECT_EQ(s.connection_count(), 1u);
}

TEST(Signal, EmitterFreedDuringEmitStopsSafely) {
  auto s = std::make_unique<Signal<std::string>>();
  int after = 0;
  s->connect([&](const std::string& v) {
    EXPECT_EQ(v, "x");
    s.reset();  // the emitter dies mid-emission
    // Read again after the reset: the argument must outlive the signal that is passing it on.
    EXPECT_EQ(v, "x");
  });
  s->connect([&](const std::string&) { ++after; });
  s->emit("x");
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(after, 0);  // its connections were cut with it
}

TEST(Signal, ConnectAndDisconnectDuringEmit) {
  Signal<> s;
  int added_calls = 0, victim_calls = 0, rounds = 0;
  // Declared before the first lambda, which captures it by reference, and filled in only after
  // that lambda is connected.
  Connection victim;
  s.connect([&] {
    ++rounds;
    s.connect([&] { ++added_calls; });  // not called in this emission
    victim.disconnect();                // later receiver cut mid-emission
  });
  victim = s.connect([&] { ++victim_calls; });
  s.emit();
  EXPECT_EQ(added_calls, 0);
  EXPECT_EQ(victim_calls, 0);
  // This round adds another receiver, but only the one from the first round is called, so
  // added_calls is 1 and not 2.
  s.emit();
  EXPECT_EQ(rounds, 2);
  EXPECT_EQ(added_calls, 1);  // the one added in the first emission
}

TEST(Signal, NestedEmissionAndScopedConnection) {
  Signal<int> s;
  std::vector<int> seen;
  {
    ScopedConnection scoped = s.connect([&](int v) {
      seen.push_back(v);
      // The value is stored before the nested emit, so emit(2) records 2, then 1, then 0, where
      // the recursion stops.
      if (v > 0) s.emit(v - 1);
    });
    s.emit(2);
  }
  // The scope has closed and cut the connection, so 9 must not show up in seen.
  s.emit(9);
  EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
  EXPECT_FALSE(s.has_connections());
}

TEST(Signal, NodeReceiverEndsWhenQueuedNodeIsDestroyed) {
  Signal<> s;
  auto parent = std::make_unique<Node>("parent");
  Node* child = parent->emplace_child<Node>("child");
  int calls = 0;
  s.connect(child, [&] { ++calls; });
  child->queue_free();
  s.emit();  // still valid until its end of frame
  EXPECT_EQ(calls, 1);
  // The nodes are in no scene tree, so no frame end comes to free them; the test drains the queue
  // by hand.
  Node::flush_orphan_frees();
  s.emit();
  EXPECT_EQ(calls, 1);
}

TEST(Signal, ReferenceArgumentsConstMembersAndThrowingReceivers) {
  struct Reader : Object {
    mutable size_t seen = 0;
    void read(const std::string& s) const { seen += s.size(); }
  };
  Signal<const std::string&> s;
  Reader r;
  s.connect(&r, &Reader::read);
  s.connect([](const std::string& v) {
    if (v == "bad") throw std::runtime_error("receiver failed");
  });
  s.emit(std::string("abc"));
  EXPECT_THROW(s.emit("bad"), std::runtime_error);
  // The signal still works and still tidies up after the throw.
  Connection c = s.connect([](const std::string&) {});
  c.disconnect();
  s.emit("de");
  // Reader is connected first, so it has already counted "bad" when the second receiver throws: 3
  // + 3 + 2 = 8.
  EXPECT_EQ(r.seen, 3u + 3u + 2u);
  EXPECT_EQ(s.connection_count(), 2u);
}
