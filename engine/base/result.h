/*
 * Carries either a value or an error back to the caller, who must test ok() before reading one of
 * them.
 */
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace eng {

// Errors are values at every boundary; the message names the file, node or request at fault.
struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  // Both constructors are implicit, so a function can return a plain value or an Error directly.
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Throws std::bad_variant_access when the result holds an error; error() does the same when it
  // holds a value.
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Unlike the general template, this may be read on success and then gives an empty message.
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace eng
