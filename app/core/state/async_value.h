// The state of something loaded asynchronously: still loading, loaded with a value, or failed.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/core/errors/app_exception.h"

namespace volmera {

template <typename T>
class AsyncValue {
 public:
  static AsyncValue loading() { return AsyncValue(); }
  // Loading again while the value of the last load stays readable (a reload).
  static AsyncValue loading(T previous) {
    AsyncValue result = data(std::move(previous));
    result.reloading_ = true;
    return result;
  }
  static AsyncValue data(T value) {
    AsyncValue result;
    result.value_.emplace(std::move(value));
    return result;
  }
  static AsyncValue error(std::exception_ptr error) {
    AsyncValue result;
    result.error_ = error ? std::move(error) : std::make_exception_ptr(std::runtime_error("null"));
    return result;
  }
  static AsyncValue error(const std::string& message) {
    return error(std::make_exception_ptr(std::runtime_error(message)));
  }

  bool isLoading() const { return reloading_ || (!value_ && !error_); }
  bool hasValue() const { return value_.has_value(); }
  bool hasError() const { return error_ != nullptr; }

  // The value (while reloading, the previous one); throws std::logic_error when there is none.
  const T& value() const {
    if (!value_) throw std::logic_error("AsyncValue holds no value");
    return *value_;
  }
  const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
  const std::exception_ptr& error() const { return error_; }
  // The error's text form (what() of the exception); empty when there is no error.
  std::string errorMessage() const { return error_ ? describeError(error_) : std::string(); }

  // Calls the one of the three that matches (a reload counts as its previous value); all three
  // return the same type.
  template <typename OnData, typename OnError, typename OnLoading>
  decltype(auto) when(OnData&& onData, OnError&& onError, OnLoading&& onLoading) const {
    if (value_) return onData(*value_);
    if (error_) return onError(error_);
    return onLoading();
  }

 private:
  AsyncValue() = default;
  std::optional<T> value_;
  std::exception_ptr error_;
  bool reloading_ = false;
};

}  // namespace volmera
