// Listeners<Args...>: a list of callbacks behind core::Subscription handles. A callback
// removed during a call is not called after that; one added hears only later calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/state/subscription.h"

namespace a2ui {

template <class... Args>
class Listeners {
 public:
  using Fn = std::function<void(const Args&...)>;

  core::Subscription add(Fn fn) {
    const std::uint64_t id = core_->next++;
    core_->fns.emplace(id, std::make_shared<Fn>(std::move(fn)));
    return core::Subscription(core_, id);
  }
  void notify(const Args&... args) {
    auto keep = core_;
    std::vector<std::uint64_t> ids;
    ids.reserve(keep->fns.size());
    for (const auto& entry : keep->fns) ids.push_back(entry.first);
    for (std::uint64_t id : ids) {
      auto it = keep->fns.find(id);
      if (it == keep->fns.end()) continue;
      auto fn = it->second;
      (*fn)(args...);
    }
  }
  bool empty() const { return core_->fns.empty(); }
  std::size_t size() const { return core_->fns.size(); }

 private:
  struct Core : core::detail::Disconnectable {
    std::map<std::uint64_t, std::shared_ptr<Fn>> fns;
    std::uint64_t next = 1;
    void disconnect(std::uint64_t id) override { fns.erase(id); }
  };
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace a2ui
