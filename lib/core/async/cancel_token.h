// CancelToken: cancellation with a reason text, over a GCancellable.
//
//   core::CancelToken token;                              // owned by a notifier
//   auto body = co_await core::withCancel(api.get(url, token), token);
//   ...
//   token.cancel("页面已关闭");                            // on dispose
//
// An await that is cancelled completes with core::Cancelled holding the reason, in a
// later loop turn. gcancellable() hands the same cancellation to GIO and libsoup calls.
// Copies share one state; CancelToken::none() is a token that is never cancelled.
// Cancel on the main loop: the awaiters it ends live there (GIO may watch the
// GCancellable from any thread).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

typedef struct _GCancellable GCancellable;

namespace core {

// The error a cancelled await completes with; what() is the reason text.
class Cancelled : public std::exception {
 public:
  explicit Cancelled(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return reason_.c_str(); }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

namespace detail {
class CancelState;
}

// Keeps a cancellation callback registered; destroying it unregisters the callback.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  CancelRegistration(CancelRegistration&& other) noexcept
      : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration() { reset(); }
  void reset();

 private:
  std::weak_ptr<detail::CancelState> state_;
  std::uint64_t id_ = 0;
};

class CancelToken {
 public:
  using Callback = std::function<void(const std::string& reason)>;

  CancelToken();  // a fresh, live token
  static CancelToken none() { return CancelToken(nullptr); }

  // The first call wins; later calls and calls on none() do nothing. Thread-safe.
  void cancel(std::string reason = "cancelled") const;
  bool isCancelled() const;
  std::string reason() const;  // empty until cancelled
  void throwIfCancelled() const;

  // For GIO and libsoup; null for none(), which GIO reads as "not cancellable".
  GCancellable* gcancellable() const;

  // Calls fn(reason) when the token is cancelled, on the cancelling thread; at once if it
  // already is. A callback unregistered by an earlier one during cancel() is not called.
  CancelRegistration onCancel(Callback fn) const;

  bool operator==(const CancelToken& other) const { return state_ == other.state_; }

 private:
  explicit CancelToken(std::nullptr_t) {}
  std::shared_ptr<detail::CancelState> state_;
};

}  // namespace core
