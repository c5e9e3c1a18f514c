#include "features/files/put_controller.h"

#include <vector>

namespace files {

std::uint64_t PutController::addProgressListener(ProgressListener listener) {
  const std::uint64_t id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void PutController::removeProgressListener(std::uint64_t id) { listeners_.erase(id); }

void PutController::reportProgress(double fraction) {
  if (fraction <= last_) return;
  last_ = fraction;
  // A listener may remove listeners while it runs.
  std::vector<ProgressListener> current;
  current.reserve(listeners_.size());
  for (const auto& [id, listener] : listeners_) current.push_back(listener);
  for (const auto& listener : current) listener(fraction);
}

}  // namespace files
