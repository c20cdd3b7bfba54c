#pragma once

// Failures travel as values that carry a finished, human-readable text. A caller that adds
// context wraps the cause's text: Error::Wrap("convert failed", cause) gives
// "convert failed: <cause>".

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace reelcraft {

struct Error {
  std::string message;
  // What the failing tool said at length (the tail of its standard error), for a tooltip or
  // the log; usually empty. Wrap keeps only the message.
  std::string detail = {};

  static Error Wrap(std::string_view context, const Error& cause) {
    return Error{std::string(context) + ": " + cause.message};
  }
};

// A value or an error.
template <typename T>
class Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Expected(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success or an error, for operations without a result value.
class Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  static Status Ok() { return {}; }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace reelcraft
