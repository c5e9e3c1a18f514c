// The outcome of an asynchronous operation: nothing yet, a value, or an exception.
// Internal building block of Task, Completer and the race helpers.
#pragma once

#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>

namespace core::detail {

template <class T>
class Result {
 public:
  bool ready() const { return v_.index() != 0; }
  bool hasError() const { return v_.index() == 2; }
  std::exception_ptr error() const { return hasError() ? std::get<2>(v_) : nullptr; }

  template <class U>
  void setValue(U&& value) {
    v_.template emplace<1>(std::forward<U>(value));
  }
  void setError(std::exception_ptr e) { v_.template emplace<2>(std::move(e)); }

  // Moves the value out, or rethrows the stored exception.
  T take() {
    if (hasError()) std::rethrow_exception(std::get<2>(v_));
    if (v_.index() != 1) throw std::logic_error("result taken before it was ready");
    return std::move(std::get<1>(v_));
  }

 private:
  std::variant<std::monostate, T, std::exception_ptr> v_;
};

template <>
class Result<void> {
 public:
  bool ready() const { return ready_; }
  bool hasError() const { return error_ != nullptr; }
  std::exception_ptr error() const { return error_; }

  void setValue() { ready_ = true; }
  void setError(std::exception_ptr e) {
    ready_ = true;
    error_ = std::move(e);
  }
  void take() {
    if (error_) std::rethrow_exception(error_);
    if (!ready_) throw std::logic_error("result taken before it was ready");
  }

 private:
  bool ready_ = false;
  std::exception_ptr error_;
};

template <class T>
Result<T> errorResult(std::exception_ptr e) {
  Result<T> r;
  r.setError(std::move(e));
  return r;
}

}  // namespace core::detail
