// FloatingCallWindow: a minimised one-to-one call, a 100 by 160 box in an overlay entry
// above every page that shows the other side's video (or avatar). It can be dragged within
// the window, reopens InCallPage on a tap and ends with the call. Main loop only.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "features/calls/in_call_page.h"

namespace calls {

inline constexpr int kFloatingWidth = 100;
inline constexpr int kFloatingHeight = 160;
inline constexpr int kFloatingStartOffset = 20;

// Distances of the box from the right and the top edge of the application window.
struct FloatingOffset {
  double right = kFloatingStartOffset;
  double top = kFloatingStartOffset;
  bool operator==(const FloatingOffset&) const = default;
};

// The position after a drag movement (dx, dy) in a window `width` by `height`: the box
// follows the pointer and stays inside the window.
FloatingOffset clampFloatingOffset(int width, int height, FloatingOffset current, double dx,
                                   double dy);

class FloatingCall;

class FloatingCallWindow : public Gtk::EventBox {
 public:
  explicit FloatingCallWindow(InCallArgs args);
  ~FloatingCallWindow() override;

  FloatingCall& call() { return *call_; }
  const FloatingOffset& offset() const { return offset_; }
  // One drag movement, as the pointer reports it.
  void dragBy(double dx, double dy);
  void rebuild();

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;

 private:
  void place();

  std::shared_ptr<FloatingCall> call_;
  FloatingOffset offset_;
  std::unique_ptr<Gtk::Box> content_;
  bool pressed_ = false;
  bool dragged_ = false;
  double lastX_ = 0;
  double lastY_ = 0;
};

class FloatingCall : public std::enable_shared_from_this<FloatingCall> {
 public:
  explicit FloatingCall(InCallArgs args) : args_(std::move(args)) {}
  const InCallArgs& args() const { return args_; }
  void open(FloatingCallWindow& window);
  void close();
  // The tap: the window goes and InCallPage opens again.
  void restoreInCallPage();
  void onFloatingCallEvent(const proto::LiveMessage& message);

 private:
  void endHere(const char* toast);

  InCallArgs args_;
  PeerSessionManager* manager_ = nullptr;
  FloatingCallWindow* window_ = nullptr;
  core::Subscription liveSub_;
};

// The window of a minimised call: made, inserted into the overlay and stored in the
// manager's floatingWindowEntry.
void showFloatingCallWindow(InCallArgs args);

}  // namespace calls
