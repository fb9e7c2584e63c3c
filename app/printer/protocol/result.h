#pragma once
// The outcome of reading a message from bytes or text: the message, or the reason it could not be read.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kv::protocol {

template <typename T>
class Result {
 public:
  static Result success(T value) { return Result(std::move(value), {}); }
  static Result failure(std::string error) { return Result(std::nullopt, std::move(error)); }

  bool ok() const { return m_value.has_value(); }
  explicit operator bool() const { return ok(); }
  // Empty on success.
  const std::string& error() const { return m_error; }

  const T& value() const& { return checked(); }
  T& value() & { return checked(); }
  T&& value() && { return std::move(checked()); }

 private:
  Result(std::optional<T> value, std::string error) : m_value(std::move(value)), m_error(std::move(error)) {}
  T& checked() const {
    if (!m_value) throw std::logic_error("no value in a failed result: " + m_error);
    return const_cast<T&>(*m_value);
  }

  std::optional<T> m_value;
  std::string m_error;
};

}  // namespace kv::protocol
