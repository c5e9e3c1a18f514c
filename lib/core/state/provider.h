// Provider<H> and FamilyProvider<H, K>: the names and factories of the holders in a
// Container. Define each once, at namespace scope, next to the feature that owns it:
//
//   inline const auto selectTabProvider = core::stateProvider("selectTabProvider", Tab::home);
//   inline const core::Provider<ConversationListNotifier> conversationListProvider{
//       "conversationListProvider",
//       [](core::Container& c) { return core::makeHolder<ConversationListNotifier>(c); }};
//   inline const core::FamilyProvider<ChatInfoNotifier> chatInfoProvider{
//       "chatInfoProvider", [](core::Container& c, const std::string& chatId) {
//         return core::makeHolder<ChatInfoNotifier>(c, chatId);
//       }};
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/state/holder.h"
#include "core/state/state_holder.h"

namespace core {

class Container;

template <class H>
class Provider {
 public:
  using Factory = std::function<std::shared_ptr<H>(Container&)>;
  Provider(std::string name, Factory factory)
      : name_(std::move(name)), factory_(std::move(factory)) {}
  const std::string& name() const { return name_; }
  std::shared_ptr<H> create(Container& c) const { return factory_(c); }

 private:
  std::string name_;
  Factory factory_;
};

template <class H, class K = std::string>
class FamilyProvider {
 public:
  using Factory = std::function<std::shared_ptr<H>(Container&, const K&)>;
  FamilyProvider(std::string name, Factory factory)
      : name_(std::move(name)), factory_(std::move(factory)) {}
  const std::string& name() const { return name_; }
  std::shared_ptr<H> create(Container& c, const K& key) const { return factory_(c, key); }

 private:
  std::string name_;
  Factory factory_;
};

// A provider of a StateHolder<T> that starts at `initial`.
template <class T>
Provider<StateHolder<T>> stateProvider(std::string name, T initial) {
  return Provider<StateHolder<T>>(
      std::move(name), [initial](Container&) { return makeHolder<StateHolder<T>>(initial); });
}

}  // namespace core
