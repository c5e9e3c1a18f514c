#include "features/files/progress_stream.h"

#include "core/async/main_context.h"

namespace files {

std::shared_ptr<ProgressStream> ProgressStream::create() {
  return std::shared_ptr<ProgressStream>(new ProgressStream());
}

core::Subscription ProgressStream::listen(std::function<void(double)> onValue,
                                          std::function<void()> onDone) {
  return listeners_->add(
      [onValue = std::move(onValue), onDone = std::move(onDone)](const Event& e) {
        if (!e.done) {
          if (onValue) onValue(e.value);
        } else if (onDone) {
          onDone();
        }
      });
}

void ProgressStream::add(double value) {
  if (!closed_) post(Event{value, false});
}

void ProgressStream::close() {
  if (closed_) return;
  closed_ = true;
  post(Event{0, true});
}

void ProgressStream::post(Event event) {
  // The listeners, not the stream: a stream dropped by its manager still delivers what
  // it was given to the listeners that still hold a subscription.
  auto listeners = listeners_;
  core::postToMain([listeners, event] {
    listeners->notify(std::make_shared<const Event>(event));
    if (event.done) listeners->close();
  });
}

}  // namespace files
