#pragma once
// Signals: an emitter calls its connected receivers in connection order.
// - connect returns a Connection handle; disconnecting twice, or after either
//   end is gone, is harmless.
// - A connection made with a receiver (an Object, a LifetimeToken or a
//   weak_ptr) ends when the receiver is freed.
// - Emission survives receivers and the emitter being freed while it runs;
//   receivers connected during an emission are first called by the next one,
//   receivers disconnected during an emission are not called after that.
// - A signal can be awaited from a Task: `auto value = co_await signal;`
//   resumes at the next emission with its arguments (nothing, one value, or a
//   tuple for several).
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

namespace detail {
struct SlotBase {
  bool connected = true;
  Tracker receiver;
  bool live() const { return connected && receiver.alive(); }
};
}  // namespace detail

// Handle of one connection. Copyable; does not keep the connection alive.
class Connection {
 public:
  Connection() = default;
  explicit Connection(std::weak_ptr<detail::SlotBase> slot) : slot_(std::move(slot)) {}
  void disconnect() {
    if (auto s = slot_.lock()) s->connected = false;
    slot_.reset();
  }
  bool connected() const {
    auto s = slot_.lock();
    return s && s->live();
  }

 private:
  std::weak_ptr<detail::SlotBase> slot_;
};

// Disconnects when it goes out of scope.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  ScopedConnection(Connection c) : c_(std::move(c)) {}  // NOLINT: implicit on purpose
  ScopedConnection(ScopedConnection&& o) noexcept : c_(std::exchange(o.c_, {})) {}
  ScopedConnection& operator=(ScopedConnection&& o) noexcept {
    if (this != &o) {
      c_.disconnect();
      c_ = std::exchange(o.c_, {});
    }
    return *this;
  }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ~ScopedConnection() { c_.disconnect(); }
  void disconnect() { c_.disconnect(); }
  bool connected() const { return c_.connected(); }
  Connection release() { return std::exchange(c_, {}); }

 private:
  Connection c_;
};

template <class... Args>
class Signal {
 public:
  using Function = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() { disconnect_all(); }

  Connection connect(Function fn) { return add(std::move(fn), Tracker{}); }
  // The connection ends when `receiver` is freed.
  Connection connect(Tracker receiver, Function fn) { return add(std::move(fn), std::move(receiver)); }
  Connection connect(const Object* receiver, Function fn) { return add(std::move(fn), Tracker::of(receiver)); }
  Connection connect(const LifetimeToken& receiver, Function fn) { return add(std::move(fn), Tracker::of(receiver)); }
  // A member function of an Object (or of any class with `lifetime()` returning a LifetimeToken).
  template <class T>
  Connection connect(T* receiver, void (T::*method)(Args...)) {
    return add([receiver, method](Args... args) { (receiver->*method)(args...); }, tracker_for(receiver));
  }
  template <class T>
  Connection connect(const T* receiver, void (T::*method)(Args...) const) {
    return add([receiver, method](Args... args) { (receiver->*method)(args...); }, tracker_for(receiver));
  }

  void emit(Args... args) {
    if (!state_) return;
    std::shared_ptr<State> st = state_;  // keeps the list alive if the emitter is freed by a receiver
    const size_t count = st->slots.size();
    // Keeps the count right if a receiver throws.
    struct Depth {
      State& s;
      explicit Depth(State& st) : s(st) { ++s.emitting; }
      ~Depth() { --s.emitting; }
    };
    {
      Depth depth(*st);
      for (size_t i = 0; i < count && !st->closed; ++i) {
        std::shared_ptr<Slot> slot = st->slots[i];
        if (!slot->connected) continue;
        if (!slot->receiver.alive()) {
          slot->connected = false;
          continue;
        }
        slot->fn(args...);
      }
    }
    if (st->emitting == 0 && !st->closed) st->purge();
  }
  void operator()(Args... args) { emit(std::forward<Args>(args)...); }

  // Live connections (receivers still alive, not disconnected).
  size_t connection_count() const {
    if (!state_) return 0;
    size_t n = 0;
    for (const auto& s : state_->slots) n += s->live() ? 1 : 0;
    return n;
  }
  bool has_connections() const { return connection_count() > 0; }

  void disconnect_all() {
    if (!state_) return;
    state_->closed = true;
    for (auto& s : state_->slots) s->connected = false;
    state_.reset();
  }

  // Awaiting a signal (see the top of this file).
  class Awaiter {
   public:
    using Values = std::tuple<std::decay_t<Args>...>;
    explicit Awaiter(Signal& signal) : signal_(&signal) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    ~Awaiter() { connection_.disconnect(); }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      // mutable: the handle's resume() is not const in every standard library.
      connection_ = signal_->connect([this, handle](Args... args) mutable {
        // One shot: cut first so a nested emission cannot resume twice. After
        // resume() this awaiter may be gone; touch nothing of it.
        connection_.disconnect();
        values_.emplace(args...);
        handle.resume();
      });
    }
    auto await_resume() {
      if constexpr (sizeof...(Args) == 0) {
        return;
      } else if constexpr (sizeof...(Args) == 1) {
        return std::get<0>(std::move(*values_));
      } else {
        return std::move(*values_);
      }
    }

   private:
    Signal* signal_;
    Connection connection_;
    std::optional<Values> values_;
  };
  Awaiter operator co_await() { return Awaiter(*this); }

 private:
  struct Slot : detail::SlotBase {
    Function fn;
  };
  struct State {
    std::vector<std::shared_ptr<Slot>> slots;
    int emitting = 0;
    bool closed = false;
    size_t purge_at = 8;
    void purge() {
      std::erase_if(slots, [](const std::shared_ptr<Slot>& s) { return !s->live(); });
      purge_at = slots.size() * 2 < 8 ? 8 : slots.size() * 2;
    }
  };

  template <class T>
  static Tracker tracker_for(const T* receiver) {
    if constexpr (std::is_base_of_v<Object, T>) {
      return Tracker::of(static_cast<const Object*>(receiver));
    } else {
      return Tracker::of(receiver->lifetime());
    }
  }

  // receiver is moved into the slot; the check misses a move into a member of a dependent type.
  // NOLINTNEXTLINE(performance-unnecessary-value-param)
  Connection add(Function fn, Tracker receiver) {
    if (!state_) state_ = std::make_shared<State>();
    if (state_->emitting == 0 && state_->slots.size() >= state_->purge_at) state_->purge();
    auto slot = std::make_shared<Slot>();
    slot->fn = std::move(fn);
    slot->receiver = std::move(receiver);
    state_->slots.push_back(slot);
    return Connection(std::weak_ptr<detail::SlotBase>(slot));
  }

  std::shared_ptr<State> state_;
};

}  // namespace engine
