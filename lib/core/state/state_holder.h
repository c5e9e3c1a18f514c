// StateHolder<T>: a value with listeners, for shared state such as the selected tab.
//
//   auto tab = container.get(selectTabProvider);     // std::shared_ptr<StateHolder<Tab>>
//   core::Subscription sub = tab->listen([](const Tab& t) { ... });
//   tab->set(Tab::contact);                          // listeners run now, in order
//
// set() with a value equal to the current one (for types with ==) notifies nobody.
// Listeners get a reference that stays valid for the whole call, even if the holder is
// disposed or destroyed during it. Main loop only.
#pragma once

#include <concepts>
#include <functional>
#include <memory>

#include "core/state/holder.h"
#include "core/state/listener_list.h"
#include "core/state/subscription.h"

namespace core {

template <class T>
class StateHolder : public HolderBase {
 public:
  explicit StateHolder(T initial = T{}) : value_(std::make_shared<const T>(std::move(initial))) {}
  ~StateHolder() override { dispose(); }

  const T& get() const { return *value_; }

  void set(T value) {
    if (disposed()) return;
    if constexpr (std::equality_comparable<T>) {
      if (*value_ == value) return;
    }
    value_ = std::make_shared<const T>(std::move(value));
    listeners_->notify(value_);
  }

  template <class F>
  void update(F&& fn) {
    set(std::forward<F>(fn)(get()));
  }

  Subscription listen(std::function<void(const T&)> fn) { return listeners_->add(std::move(fn)); }
  std::size_t listenerCount() const { return listeners_->size(); }

 protected:
  void disposeImpl() override { listeners_->close(); }

 private:
  std::shared_ptr<const T> value_;
  std::shared_ptr<detail::ListenerList<T>> listeners_ = std::make_shared<detail::ListenerList<T>>();
};

}  // namespace core
