// Internal: the listeners of one holder, safe against changes during a notification.
//
// A listener may, while being called, remove itself or others, add listeners (they hear
// only later values), set a new value (the ongoing round then stops: everyone hears the
// newer value from the nested round, and nobody hears the older one after it), or dispose
// the holder (the round stops; the value stays alive until the round ends). A listener
// that throws is logged through appLog and the others are still called.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/state/subscription.h"

namespace core::detail {

template <class T>
class ListenerList final : public Disconnectable,
                           public std::enable_shared_from_this<ListenerList<T>> {
 public:
  using Listener = std::function<void(const T&)>;

  Subscription add(Listener fn) {
    if (closed_) return {};
    const std::uint64_t id = nextId_++;
    slots_.push_back(std::make_unique<Slot>(Slot{id, std::move(fn), true}));
    return Subscription(this->weak_from_this(), id);
  }

  void disconnect(std::uint64_t id) override {
    for (auto& slot : slots_) {
      if (slot->id == id && slot->active) {
        slot->active = false;
        break;
      }
    }
    compact();
  }

  void notify(std::shared_ptr<const T> value) {
    auto self = this->shared_from_this();  // a listener may drop the holder, and with it us
    const std::uint64_t round = ++round_;
    ++depth_;
    const std::size_t n = slots_.size();
    for (std::size_t i = 0; i < n && !closed_ && round_ == round; ++i) {
      Slot& slot = *slots_[i];  // slots are not freed while depth_ > 0
      if (slot.active) call(slot, *value);
    }
    --depth_;
    compact();
  }

  void close() {
    closed_ = true;
    for (auto& slot : slots_) slot->active = false;
    compact();
  }

  std::size_t size() const {
    std::size_t n = 0;
    for (const auto& slot : slots_) n += slot->active ? 1 : 0;
    return n;
  }

 private:
  struct Slot {
    std::uint64_t id;
    Listener fn;
    bool active;
  };

  static void call(Slot& slot, const T& value) {
    try {
      slot.fn(value);
    } catch (const std::exception& e) {
      appLog(std::string("[state] listener threw: ") + e.what());
    } catch (...) {
      appLog("[state] listener threw an unknown exception");
    }
  }

  void compact() {
    if (depth_ > 0) return;
    std::erase_if(slots_, [](const std::unique_ptr<Slot>& s) { return !s->active; });
  }

  std::vector<std::unique_ptr<Slot>> slots_;
  std::uint64_t nextId_ = 1;
  std::uint64_t round_ = 0;
  int depth_ = 0;
  bool closed_ = false;
};

}  // namespace core::detail
