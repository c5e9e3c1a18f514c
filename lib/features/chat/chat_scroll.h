// The chat list's scroll controller as the message view's logic sees it. The list is reversed:
// offset 0 is the newest message, the maximum extent the oldest loaded one. The message view
// page implements it on its list widget and puts it into chatScrollControllerProvider; tests
// use a fake. Main loop only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "core/state/provider.h"
#include "core/state/state_holder.h"

namespace core {
class Container;
}

namespace chat {

// A cubic Bezier easing curve from (0, 0) to (1, 1).
struct ScrollCurve {
  double x1, y1, x2, y2;
};
inline constexpr ScrollCurve kEaseInOut{0.42, 0.0, 0.58, 1.0};

class ChatScrollController {
 public:
  virtual ~ChatScrollController() = default;

  // Attached to a list that has laid out, so offset and extent mean something.
  virtual bool hasPosition() const = 0;
  virtual double offset() const = 0;
  virtual double maxScrollExtent() const = 0;
  virtual void jumpTo(double offset) = 0;
  virtual void animateTo(double offset, std::chrono::milliseconds duration, ScrollCurve curve) = 0;
  // Rows by list index (0 the newest).
  virtual void jumpToIndex(std::size_t index) = 0;
  virtual void animateToIndex(std::size_t index, std::chrono::milliseconds duration,
                              ScrollCurve curve) = 0;
  // Runs fn once after the list has laid out its next frame.
  virtual void afterNextFrame(std::function<void()> fn) = 0;
  // Keeps the rows on screen still through the next insertion at the newest end.
  virtual void standBy() = 0;
};

using ChatScrollControllerRef = std::shared_ptr<ChatScrollController>;

// The one controller of the chat list for the whole application; null until a page attaches.
extern const core::Provider<core::StateHolder<ChatScrollControllerRef>>
    chatScrollControllerProvider;

ChatScrollControllerRef chatScrollController(core::Container& container);

}  // namespace chat
