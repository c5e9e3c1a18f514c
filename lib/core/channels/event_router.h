// The events of one plugin method, handed to the listeners of the object each names: a
// connection, a data channel, a room. `keysOf` reads the names an event is for (one event
// may reach several objects). Main loop only; header-only, for the channel clients that
// link core_state.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/platform_channel.h"
#include "core/state/listener_list.h"

namespace core {

class EventRouter {
 public:
  using KeysOf = std::function<std::vector<std::string>(const engine::Value&)>;

  EventRouter(std::string channel, std::string method, KeysOf keysOf)
      : keysOf_(std::move(keysOf)),
        events_(std::move(channel), std::move(method),
                [this](const engine::Value& e) { dispatch(e); }) {}

  Subscription listen(const std::string& key, std::function<void(const engine::Value&)> fn) {
    events_.attach(platformMessenger());
    auto& list = lists_[key];
    if (!list) list = std::make_shared<detail::ListenerList<engine::Value>>();
    return list->add(std::move(fn));
  }
  void forget(const std::string& key) { lists_.erase(key); }

 private:
  void dispatch(const engine::Value& event) {
    auto shared = std::make_shared<const engine::Value>(event);
    for (const std::string& key : keysOf_(event)) {
      auto it = lists_.find(key);
      if (it == lists_.end()) continue;
      auto list = it->second;  // a listener may forget the key meanwhile
      list->notify(shared);
    }
  }

  KeysOf keysOf_;
  PlatformEventHandler events_;
  std::map<std::string, std::shared_ptr<detail::ListenerList<engine::Value>>> lists_;
};

}  // namespace core
