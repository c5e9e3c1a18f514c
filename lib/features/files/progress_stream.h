// ProgressStream: a broadcast stream of upload progress values (0..1) with asynchronous
// delivery: values added now reach the listeners in a later loop turn, in order, and a
// close reaches them after the values added before it. Main loop only.
//
//   auto stream = files::UploadManager::instance().progressFor(msgId);
//   core::Subscription sub = stream->listen([](double p) { bubble.show(p); }, [] { done(); });
#pragma once

#include <functional>
#include <memory>

#include "core/state/listener_list.h"
#include "core/state/subscription.h"

namespace files {

class ProgressStream : public std::enable_shared_from_this<ProgressStream> {
 public:
  static std::shared_ptr<ProgressStream> create();

  core::Subscription listen(std::function<void(double)> onValue, std::function<void()> onDone = {});
  // Ignored once the stream is closed.
  void add(double value);
  void close();
  bool isClosed() const { return closed_; }
  std::size_t listenerCount() const { return listeners_->size(); }

 private:
  ProgressStream() = default;
  struct Event {
    double value = 0;
    bool done = false;
  };
  void post(Event event);

  std::shared_ptr<core::detail::ListenerList<Event>> listeners_ =
      std::make_shared<core::detail::ListenerList<Event>>();
  bool closed_ = false;
};

}  // namespace files
