// Notifier<S>: screen or shared logic that publishes an immutable state record S.
//
//   struct ChatInfoState { bool loading = true; std::string name; };
//   class ChatInfoNotifier : public core::Notifier<ChatInfoState> {
//    public:
//     ChatInfoNotifier() : Notifier(ChatInfoState{}, "chat info disposed") { spawn(load()); }
//    private:
//     core::Task<void> load() {
//       auto body = co_await api::chatInfo(token());
//       setState({.loading = false, .name = parseName(body)});
//     }
//   };
//
// setState() replaces the record and calls the listeners at once, in the order they
// subscribed (see listener_list.h for changes made during a call). dispose() - run by the
// Container when it discards the holder, or by makeHolder's deleter - calls onDispose(),
// destroys the tasks started with spawn(), cancels token() and every token passed to
// own() with the dispose reason, drops the subscriptions passed to own(), and silences
// the listeners. After that setState() and spawn() do nothing. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/holder.h"
#include "core/state/listener_list.h"
#include "core/state/subscription.h"

namespace core {

template <class S>
class Notifier : public HolderBase {
 public:
  explicit Notifier(S initial, std::string disposeReason = "disposed")
      : state_(std::make_shared<const S>(std::move(initial))),
        disposeReason_(std::move(disposeReason)) {}
  ~Notifier() override { dispose(); }

  const S& state() const { return *state_; }

  void setState(S next) {
    if (disposed()) return;
    state_ = std::make_shared<const S>(std::move(next));
    listeners_->notify(state_);
  }

  Subscription listen(std::function<void(const S&)> fn) { return listeners_->add(std::move(fn)); }
  std::size_t listenerCount() const { return listeners_->size(); }

  // Drops every subscription kept with own(); the notifier stays usable.
  void cancelSubscriptions() { subscriptions_.clear(); }

 protected:
  // Cancelled with the dispose reason when the notifier is disposed.
  const CancelToken& token() const { return token_; }
  // Starts a task that ends with the notifier.
  template <class T>
  void spawn(Task<T> task) {
    if (!disposed()) tasks_.spawn(std::move(task));
  }
  // Keeps a token (cancelled on dispose) or a subscription (dropped on dispose).
  void own(CancelToken token) {
    if (disposed()) {
      token.cancel(disposeReason_);
      return;
    }
    std::erase_if(tokens_, [](const CancelToken& t) { return t.isCancelled(); });
    tokens_.push_back(std::move(token));
  }
  void own(Subscription subscription) {
    if (!disposed()) subscriptions_.push_back(std::move(subscription));
  }
  // Cleanup of the subclass; runs first in dispose(), with everything still in place.
  virtual void onDispose() {}

  void disposeImpl() override {
    onDispose();
    tasks_.cancelAll();
    token_.cancel(disposeReason_);
    for (auto& t : tokens_) t.cancel(disposeReason_);
    tokens_.clear();
    subscriptions_.clear();
    listeners_->close();
  }

 private:
  std::shared_ptr<const S> state_;
  std::shared_ptr<detail::ListenerList<S>> listeners_ = std::make_shared<detail::ListenerList<S>>();
  std::string disposeReason_;
  CancelToken token_;
  std::vector<CancelToken> tokens_;
  std::vector<Subscription> subscriptions_;
  TaskScope tasks_;
};

}  // namespace core
