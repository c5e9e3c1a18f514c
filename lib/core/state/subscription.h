// Subscription: the RAII handle of a listener on a holder or the event bus.
//
//   core::Subscription sub_ = holder->listen([this](const Tab& t) { show(t); });
//
// Destroying it (or reset()) removes the listener. Either side may go first: a
// subscription whose source is gone does nothing, and a source never calls a listener
// whose subscription was reset, even in the middle of a notification.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace core {

namespace detail {
class Disconnectable {
 public:
  virtual ~Disconnectable() = default;
  virtual void disconnect(std::uint64_t id) = 0;
};
}  // namespace detail

class Subscription {
 public:
  Subscription() = default;
  Subscription(std::weak_ptr<detail::Disconnectable> source, std::uint64_t id)
      : source_(std::move(source)), id_(id) {}
  Subscription(Subscription&& other) noexcept
      : source_(std::move(other.source_)), id_(std::exchange(other.id_, 0)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      source_ = std::move(other.source_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  void reset() {
    if (id_ == 0) return;
    if (auto source = source_.lock()) source->disconnect(id_);
    source_.reset();
    id_ = 0;
  }
  // True while attached to a source that still exists.
  bool active() const { return id_ != 0 && !source_.expired(); }

 private:
  std::weak_ptr<detail::Disconnectable> source_;
  std::uint64_t id_ = 0;
};

}  // namespace core
