#include "core/async/task_scope.h"

#include <algorithm>

namespace core {

void TaskScope::adopt(const detail::RootRef& root) {
  root->scope = this;
  roots_.push_back(root);
}

void TaskScope::forget(detail::RootState* root) {
  auto it = std::find_if(roots_.begin(), roots_.end(),
                         [root](const detail::RootRef& r) { return r.get() == root; });
  if (it != roots_.end()) roots_.erase(it);
}

void TaskScope::cancelAll() {
  // Taken out first: destroying one task may spawn or end others in this scope.
  std::vector<detail::RootRef> roots;
  roots.swap(roots_);
  for (auto& root : roots) {
    root->scope = nullptr;
    detail::abandonRoot(root);
  }
}

}  // namespace core
