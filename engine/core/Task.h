#pragma once
// Coroutine tasks on the game's one thread.
// - Task<T> is lazy: it runs when awaited (`T v = co_await other_task();`) or
//   when started by a TaskGroup, which runs it at once up to its first wait.
// - Destroying a Task destroys its coroutine frame, and with it every task it
//   is awaiting: that is cancellation. Awaitables unregister themselves when
//   destroyed, so a cancelled task is never resumed.
// - A node owns a TaskGroup: freeing the node cancels its tasks, so nothing
//   resumes into a freed object.
// - An exception escaping a task is rethrown into the task awaiting it; a
//   started (top-level) task logs it as an error.
#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace engine {

template <class T = void>
class Task;

namespace detail {

void log_task_failure(std::exception_ptr error);

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  bool detached = false;  // started by a TaskGroup: nobody awaits it

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      PromiseBase& p = h.promise();
      if (p.continuation) return p.continuation;
      if (p.detached && p.error) log_task_failure(p.error);
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return bool(h_); }
  bool done() const { return h_ && h_.done(); }
  // True when the finished task ended with an exception.
  bool failed() const { return done() && h_.promise().error != nullptr; }
  // Cancels: destroys the coroutine frame (and the tasks it awaits).
  void reset() {
    if (h_) std::exchange(h_, {}).destroy();
  }

  struct Awaiter {
    Handle h;
    bool await_ready() const noexcept { return !h || h.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
      h.promise().continuation = awaiting;
      return h;
    }
    T await_resume() {
      if (!h) throw std::logic_error("awaited an empty Task");
      return h.promise().take();
    }
  };
  Awaiter operator co_await() & noexcept { return Awaiter{h_}; }
  Awaiter operator co_await() && noexcept { return Awaiter{h_}; }

  // For TaskGroup: run a top-level task up to its first wait.
  Handle handle() const { return h_; }

 private:
  Handle h_;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Owns top-level tasks. Destroying the group (or cancel_all) cancels them.
// Never cancel a group from inside one of its own running tasks: free the
// owner with queue_free instead, which cancels at the end of the frame.
class TaskGroup {
 public:
  TaskGroup() = default;
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup() { cancel_all(); }

  // Runs the task now up to its first wait; keeps it while it waits.
  void start(Task<void> task) {
    if (!task.valid() || task.done()) return;
    auto h = task.handle();
    h.promise().detached = true;
    tasks_.push_back(std::move(task));
    h.resume();
    purge();
  }
  void cancel_all() {
    while (!tasks_.empty()) {
      std::vector<Task<void>> doomed;
      doomed.swap(tasks_);
      doomed.clear();  // frame destructors may start new tasks: loop
    }
  }
  // Tasks still waiting.
  size_t active_count() const {
    size_t n = 0;
    for (const auto& t : tasks_) n += t.done() ? 0 : 1;
    return n;
  }

 private:
  void purge() {
    std::erase_if(tasks_, [](const Task<void>& t) { return t.done(); });
  }
  std::vector<Task<void>> tasks_;
};

}  // namespace engine
