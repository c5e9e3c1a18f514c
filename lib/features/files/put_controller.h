// PutController: the handle of one object-store put, carrying its progress listeners and
// its cancel. Main loop only.
//
//   auto controller = std::make_shared<files::PutController>();
//   auto id = controller->addProgressListener([](double sent) { ... });   // 0..1
//   controller->cancel();   // the put fails with core::Cancelled(kPutCancelled)
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "core/async/cancel_token.h"

namespace files {

inline constexpr const char* kPutCancelled = "上传已取消";

class PutController {
 public:
  using ProgressListener = std::function<void(double)>;

  std::uint64_t addProgressListener(ProgressListener listener);
  void removeProgressListener(std::uint64_t id);
  std::size_t progressListenerCount() const { return listeners_.size(); }

  void cancel() { token_.cancel(kPutCancelled); }
  bool isCancelled() const { return token_.isCancelled(); }
  const core::CancelToken& token() const { return token_; }

  // The client's report of the fraction sent; listeners hear each rise.
  void reportProgress(double fraction);

 private:
  core::CancelToken token_;
  std::map<std::uint64_t, ProgressListener> listeners_;
  std::uint64_t nextId_ = 1;
  double last_ = -1;
};

}  // namespace files
