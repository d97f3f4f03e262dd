#pragma once
// How the engine says an operation failed: a value, not a flag beside a
// last_error string. A Result<T> holds either the T the operation made or an
// Error (what kind of failure, and one sentence for the player or the log).
// Shaped like std::expected so code reads the same once the standard library
// has it: has_value(), operator bool, value(), error(), value_or().
// Status (Result<void>) is the result of an operation that makes nothing.
//
// Both are [[nodiscard]]: a failure dropped on the floor is how data gets
// lost. A caller that means to ignore one (a best-effort clean-up) says so
// with static_cast<void>.
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

// Kept coarse: callers branch on the kind (a missing file is often fine, a
// file too large never is); the sentence carries the detail.
enum class ErrorKind {
  NotFound,       // no such file or entry
  AlreadyExists,  // the name is taken
  TooLarge,       // over the caller's limit
  WrongType,      // a folder where a file was wanted, or the other way round
  NotSupported,   // this back end cannot do it at all
  Invalid,        // the input or the call itself is wrong
  Io,             // the operating system refused or the device failed
};

struct Error {
  ErrorKind kind = ErrorKind::Io;
  std::string message;  // a whole sentence naming what failed and why
};

// Builds the failure side of any Result or Status.
inline Error fail(ErrorKind kind, std::string message) { return Error{kind, std::move(message)}; }

namespace detail {
// Reading the value of a failure is a programming error, as with
// std::expected; the engine builds without relying on exceptions for
// control flow, so it stops here rather than run on with garbage.
[[noreturn]] inline void bad_result_access() { std::abort(); }
inline const Error& no_error() {
  static const Error none{};
  return none;
}
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_reference_v<T>, "a Result holds a value");
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "a Result's value cannot be an Error");

 public:
  using value_type = T;

  // Like std::expected: a default Result holds a default value.
  Result() requires std::is_default_constructible_v<T> : state_(std::in_place_index<0>) {}
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return checked(); }
  const T& value() const& { return checked(); }
  T&& value() && { return std::move(checked()); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return checked(); }
  T&& operator*() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

  // The failure. On a success (where std::expected leaves it undefined) it is
  // an Error with an empty sentence, so a diagnostic that prints it is safe.
  const Error& error() const { return has_value() ? detail::no_error() : std::get<1>(state_); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return has_value() ? std::move(std::get<0>(state_)) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  T& checked() {
    if (!has_value()) detail::bad_result_access();
    return std::get<0>(state_);
  }
  const T& checked() const {
    if (!has_value()) detail::bad_result_access();
    return std::get<0>(state_);
  }

  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;  // success
  Result(Error error) : error_(std::move(error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  // Checks that the operation succeeded, as std::expected<void>::value does.
  void value() const {
    if (!has_value()) detail::bad_result_access();
  }
  void operator*() const { value(); }

  const Error& error() const { return error_ ? *error_ : detail::no_error(); }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace engine
