/*
 * Lets a function return either a plain value or err(...) through one return type: err() wraps an
 * error in an Err, and Result converts that into its own error type E. Callers test ok() before
 * taking the value or the error.
 */
#pragma once
// A value or an error of a closed enumeration, for the engine and the container.
#include <type_traits>
#include <utility>
#include <variant>

namespace kv {

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  // The case is chosen by index, not by type, so value and error stay distinct even if T and E
  // convert into each other.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Asking for the case that is not held throws std::bad_variant_access; operator-> and operator*
  // go through here too.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, E> v_;
};

// Result without a value.
struct Nothing {};

template <class E>
using Status = Result<Nothing, E>;

}  // namespace kv
