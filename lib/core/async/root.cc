#include "core/async/root.h"

#include <string>
#include <utility>

#include "core/async/cancel_token.h"
#include "core/async/task_scope.h"
#include "core/log/log.h"

namespace core::detail {

namespace {

thread_local RootState* tCurrentRoot = nullptr;

void destroyFrame(RootState& root) {
  if (auto frame = std::exchange(root.frame, {})) frame.destroy();
  if (TaskScope* scope = std::exchange(root.scope, nullptr)) forgetRoot(scope, &root);
}

}  // namespace

RootRef currentRoot() { return tCurrentRoot ? tCurrentRoot->shared_from_this() : nullptr; }

void runRoot(const RootRef& rootRef, std::coroutine_handle<> h) {
  if (!rootRef) {
    h.resume();
    return;
  }
  RootRef root = rootRef;  // the chain may drop the last other reference while it runs
  if (!root->frame || root->abandoned) return;
  RootState* previous = std::exchange(tCurrentRoot, root.get());
  ++root->depth;
  h.resume();
  --root->depth;
  tCurrentRoot = previous;
  if (root->depth == 0 && (root->finished || root->abandoned)) destroyFrame(*root);
}

void abandonRoot(const RootRef& rootRef) {
  if (!rootRef || !rootRef->frame) return;
  RootRef root = rootRef;
  root->abandoned = true;
  if (root->depth == 0) destroyFrame(*root);
}

void adoptRoot(TaskScope* scope, const RootRef& root) { scope->adopt(root); }
void forgetRoot(TaskScope* scope, RootState* root) { scope->forget(root); }

void logEscaped(std::exception_ptr e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const Cancelled& c) {
    appLog("[task] cancelled: " + c.reason());
  } catch (const std::exception& ex) {
    appLog(std::string("[task] uncaught exception: ") + ex.what());
  } catch (...) {
    appLog("[task] uncaught exception of unknown type");
  }
}

void Resumer::resumeNow() {
  if (auto h = std::exchange(handle_, {})) runRoot(root_, h);
}

void Resumer::resumeLater(std::shared_ptr<Resumer> self) {
  postToMain([self = std::move(self)] { self->resumeNow(); });
}

}  // namespace core::detail
