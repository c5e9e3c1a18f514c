// HolderBase: what the Container owns, a state holder or a notifier, and makeHolder(),
// the way to create one.
//
// dispose() ends a holder for good: its listeners hear nothing more, and a notifier
// cancels its requests. makeHolder() returns a shared_ptr whose deleter disposes the
// holder before its destructor runs, so a notifier's tasks and subscriptions end while
// the members they use are still alive.
#pragma once

#include <memory>
#include <utility>

namespace core {

class HolderBase {
 public:
  HolderBase() = default;
  HolderBase(const HolderBase&) = delete;
  HolderBase& operator=(const HolderBase&) = delete;
  virtual ~HolderBase() = default;

  void dispose() {
    if (disposed_) return;
    disposed_ = true;
    disposeImpl();
  }
  bool disposed() const { return disposed_; }

 protected:
  virtual void disposeImpl() = 0;

 private:
  bool disposed_ = false;
};

template <class H, class... Args>
std::shared_ptr<H> makeHolder(Args&&... args) {
  return std::shared_ptr<H>(new H(std::forward<Args>(args)...), [](H* h) {
    h->dispose();
    delete h;
  });
}

}  // namespace core
