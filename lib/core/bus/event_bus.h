// EventBus: the in-process publish-subscribe channel between parts that do not know
// each other. One process-wide instance, eventBus(), made at first use.
//
//   core::fireEvent(core::AppEvent{core::AppEvent::kLogout});
//   core::fireEvent(std::string(core::kEventPostCreate));     // a plain text event
//   sub_ = core::eventBus().on<core::AppEvent>([this](const core::AppEvent& e) { ... });
//   sub_ = core::eventBus().on<core::BusRecord>(...);         // every record
//
// Delivery rules:
// - fireEvent() never runs a subscriber itself: records are delivered in a later turn of
//   the main loop, in firing order. Firing never fails; with no subscriber it is lost.
// - A record goes to the subscribers that exist when it is fired, and not to one that
//   cancels (resets its Subscription) before the record reaches it.
// - on<T>() receives exactly the records fired as T; on<BusRecord>() receives all of
//   them. Texts are their own type: on<std::string>() gets only plain text events and an
//   AppEvent subscriber never sees them. Records are immutable and not stored.
// - Subscribers of one record are called in the order they subscribed; an exception
//   thrown by one is logged and the others still get the record.
// Fire and subscribe on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "core/state/subscription.h"

namespace core {

// Any record on the bus: the most general record type.
class BusRecord {
 public:
  template <class T>
  static BusRecord of(T value) {
    return BusRecord(std::make_shared<const T>(std::move(value)), typeid(T));
  }
  std::type_index type() const { return type_; }
  template <class T>
  bool is() const {
    return type_ == std::type_index(typeid(T));
  }
  // The record as T, or null when it is another type.
  template <class T>
  const T* as() const {
    return is<T>() ? static_cast<const T*>(value_.get()) : nullptr;
  }

 private:
  BusRecord(std::shared_ptr<const void> value, std::type_index type)
      : value_(std::move(value)), type_(type) {}
  std::shared_ptr<const void> value_;
  std::type_index type_;
};

namespace detail {
class BusState;
}

class EventBus {
 public:
  EventBus();
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  template <class T>
  void fireEvent(T record) {
    using R = std::decay_t<T>;
    if constexpr (std::is_same_v<R, BusRecord>) {
      fire(std::move(record));
    } else {
      fire(BusRecord::of<R>(std::move(record)));
    }
  }
  void fireEvent(const char* text) { fireEvent(std::string(text)); }
  void fireEvent(std::string_view text) { fireEvent(std::string(text)); }

  template <class T, class F>
  Subscription on(F&& handler) {
    static_assert(!std::is_pointer_v<T>, "texts are fired and received as std::string");
    if constexpr (std::is_same_v<T, BusRecord>) {
      return subscribe(std::nullopt,
                       std::function<void(const BusRecord&)>(std::forward<F>(handler)));
    } else {
      return subscribe(std::type_index(typeid(T)),
                       [fn = std::function<void(const T&)>(std::forward<F>(handler))](
                           const BusRecord& r) { fn(*r.as<T>()); });
    }
  }

  std::size_t subscriberCount() const;

 private:
  void fire(BusRecord record);
  Subscription subscribe(std::optional<std::type_index> type,
                         std::function<void(const BusRecord&)> fn);

  std::shared_ptr<detail::BusState> state_;
};

// The process-wide bus.
EventBus& eventBus();

template <class T>
void fireEvent(T record) {
  eventBus().fireEvent(std::move(record));
}
inline void fireEvent(const char* text) { eventBus().fireEvent(text); }

}  // namespace core
