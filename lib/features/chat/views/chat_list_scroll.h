// LazyListScrollController: the chat list's ChatScrollController on a bottom-up ui::LazyList
// (offset 0 the newest message). Animations run on the list's frame clock; scroll listeners
// are told once per main-loop turn after the offset moved (not when only the extent did),
// when the list's offsets are those of its last layout. Once the list goes, detach() leaves a
// controller without a position that does nothing. Main loop only.
#pragma once

#include <sigc++/connection.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "features/chat/chat_scroll.h"

namespace Gtk {
class ScrolledWindow;
}

namespace ui {
class LazyList;
}

namespace chat {

class LazyListScrollController : public ChatScrollController,
                                 public std::enable_shared_from_this<LazyListScrollController> {
 public:
  // `rowCount`: the rows of the list's model (for estimating where a row not built lies).
  LazyListScrollController(ui::LazyList& list, Gtk::ScrolledWindow& scroller,
                           std::function<int()> rowCount);
  ~LazyListScrollController() override;
  LazyListScrollController(const LazyListScrollController&) = delete;
  LazyListScrollController& operator=(const LazyListScrollController&) = delete;

  // The list is going: nothing is touched after this.
  void detach();
  // The model told the list of a change that its next layout applies.
  void noteListChanged() { changePending_ = true; }
  // Runs `listener` after every change of the scroll position.
  void addScrollListener(std::function<void()> listener);

  bool hasPosition() const override;
  double offset() const override;
  double maxScrollExtent() const override;
  void jumpTo(double offset) override;
  void animateTo(double offset, std::chrono::milliseconds duration, ScrollCurve curve) override;
  void jumpToIndex(std::size_t index) override;
  void animateToIndex(std::size_t index, std::chrono::milliseconds duration,
                      ScrollCurve curve) override;
  void afterNextFrame(std::function<void()> fn) override;
  // Ignored while a change told to the list waits for its layout: the rows of the last
  // layout would be looked up among the changed ones, and that change keeps the rows on
  // screen still by itself.
  void standBy() override;

 private:
  struct Animation {
    double from = 0, to = 0;
    std::chrono::milliseconds duration{0};
    ScrollCurve curve{};
    std::int64_t startUs = -1;         // frame time of the first tick
    std::optional<std::size_t> index;  // a row to settle on at the end
  };

  void startAnimation(Animation animation);
  void stopAnimation();
  bool tick(std::int64_t frameTimeUs);
  void scheduleNotify();
  void runFrameCallbacks();
  double estimatedRowOffset(std::size_t index) const;

  ui::LazyList* list_;
  Gtk::ScrolledWindow* scroller_;
  std::function<int()> rowCount_;
  bool changePending_ = false;
  double notifiedOffset_ = 0;
  std::vector<std::function<void()>> listeners_;
  std::vector<std::function<void()>> frameCallbacks_;
  Animation animation_;
  unsigned tickId_ = 0;
  unsigned notifyId_ = 0;
  unsigned frameIdleId_ = 0;
  unsigned long afterPaintId_ = 0;
  void* frameClock_ = nullptr;
  sigc::connection valueChanged_;
  sigc::connection allocated_;
};

}  // namespace chat
