// TaskScope: tasks owned by an object, ended with it.
//
//   class Page { core::TaskScope tasks_; ... tasks_.spawn(load()); };
//
// spawn() starts a task with nobody awaiting it, like detach(), but the scope keeps it:
// cancelAll() or the scope's destructor destroys every task it still runs, where it is
// suspended, so none of them resumes after its owner is gone. A task that is running
// when that happens (it ended its own owner) is destroyed when it next suspends; code
// after such a call must not touch the owner, as after `delete this`.
// Exceptions that escape a spawned task are logged through appLog.
#pragma once

#include <cstddef>
#include <vector>

#include "core/async/root.h"
#include "core/async/task.h"

namespace core {

class TaskScope {
 public:
  TaskScope() = default;
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;
  ~TaskScope() { cancelAll(); }

  template <class T>
  void spawn(Task<T> task) {
    detail::startRoot(
        std::move(task),
        [](detail::Result<T>&& r) {
          if (r.hasError()) detail::logEscaped(r.error());
        },
        this);
  }

  void cancelAll();
  // Tasks started here that have not ended yet.
  std::size_t size() const { return roots_.size(); }

 private:
  friend void detail::adoptRoot(TaskScope*, const detail::RootRef&);
  friend void detail::forgetRoot(TaskScope*, detail::RootState*);
  void adopt(const detail::RootRef& root);
  void forget(detail::RootState* root);

  std::vector<detail::RootRef> roots_;
};

}  // namespace core
