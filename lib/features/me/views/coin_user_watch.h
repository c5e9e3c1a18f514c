// How the coin pages follow the signed-in user's record (userInfoProvider): the callback
// gets the record while one is there (also while a refresh runs), and null while the
// first load runs or after a load failed. Made by the page; nothing fires after it goes.
#pragma once

#include <functional>

#include "core/async/task_scope.h"
#include "core/proto/user.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace me {

class CoinUserWatch {
 public:
  CoinUserWatch(core::Container& container, std::function<void(const proto::User*)> onChange);
  // The record shown now, or null.
  const proto::User* user() const;

 private:
  core::Container& container_;
  std::function<void(const proto::User*)> onChange_;
  core::Subscription subscription_;
  core::TaskScope tasks_;
};

}  // namespace me
