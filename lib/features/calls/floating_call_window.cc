/*
 * Keeps a minimised call going in a small box that can be dragged or tapped. The widget shares a
 * call object, which it opens on construction and closes on destruction. Opening binds the session
 * manager's stream callbacks and the live-message subscription; an arriving stream is put on its
 * renderer and the widget is rebuilt. The callbacks own the call object, not the widget, so they
 * check its window pointer, null once closed, before they touch the widget. A tap hands the call's
 * arguments to a new InCallPage; a hang-up or failure message ends the call.
 */
#include "features/calls/floating_call_window.h"

#include <algorithm>
#include <utility>

#include "app/root/navigator.h"
#include "app/root/overlay_entries.h"
#include "app/toast/toast.h"
#include "core/bus/event_bus.h"
#include "core/push/push_records.h"
#include "core/rtc/rtc.h"
#include "features/calls/call_control_button.h"
#include "features/calls/screen_awake.h"
#include "ui/avatar/avatar.h"
#include "ui/images/video_view.h"

namespace calls {
namespace {

constexpr int kFloatingAvatarSize = 50;
// Movement below this is still a tap.
constexpr double kTapSlop = 4;

}  // namespace

FloatingOffset clampFloatingOffset(int width, int height, FloatingOffset current, double dx,
                                   double dy) {
  FloatingOffset next;
  // Moving right shrinks the distance from the right edge, hence the minus. In a 400 by 600
  // window, right 20 and dx -300 give 320, cut to 400 - 100 = 300; top 20 and dy 500 give 520, cut
  // to 600 - 160 = 440.
  const double right = current.right - dx;
  next.right = right > 0 ? std::min<double>(right, width - kFloatingWidth) : 0;
  const double top = current.top + dy;
  if (top >= height - kFloatingHeight) {
    next.top = height - kFloatingHeight;
  } else {
    next.top = top > 0 ? top : 0;
  }
  return next;
}

// --- the window --------------------------------------------------------------------------

FloatingCallWindow::FloatingCallWindow(InCallArgs args)
    : call_(std::make_shared<FloatingCall>(std::move(args))) {
  ensureCallStyles();
  get_style_context()->add_class("floating-call");
  set_size_request(kFloatingWidth, kFloatingHeight);
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_START);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  set_tooltip_text("通话");
  place();
  call_->open(*this);
  rebuild();
  show_all();
}

FloatingCallWindow::~FloatingCallWindow() {
  call_->close();
  if (content_) Gtk::Bin::remove();
}

// offset_ keeps the fractions that the integer margins drop, so small movements add up: three
// drags of 0.4 to the right from 20 give margins 19, 19 and 18.
void FloatingCallWindow::place() {
  set_margin_end(static_cast<int>(offset_.right));
  set_margin_top(static_cast<int>(offset_.top));
}

void FloatingCallWindow::rebuild() {
  const InCallArgs& a = call_->args();
  // An unmanaged holder around the managed picture, so it goes as one piece.
  auto content = std::make_unique<Gtk::Box>();
  if (a.isVideo) {
    content->pack_start(*callVideo(a.remoteRenderer, false), true, true);
  } else {
    auto* avatar = ui::buildAvatar(a.peerAvatarUrl, kFloatingAvatarSize);
    avatar->set_halign(Gtk::ALIGN_CENTER);
    avatar->set_valign(Gtk::ALIGN_CENTER);
    content->pack_start(*avatar, true, true);
  }
  if (content_) {
    Gtk::Bin::remove();
    app::releaseLater(std::move(content_));
  }
  content_ = std::move(content);
  add(*content_);
  content_->show_all();
}

void FloatingCallWindow::dragBy(double dx, double dy) {
  Gtk::Widget* area = get_parent() ? get_parent() : this;
  offset_ = clampFloatingOffset(area->get_allocated_width(), area->get_allocated_height(),
                                offset_, dx, dy);
  place();
}

bool FloatingCallWindow::on_button_press_event(GdkEventButton* event) {
  pressed_ = true;
  dragged_ = false;
  // Root coordinates, because the box moves under the pointer and coordinates relative to it would
  // shift with each step.
  lastX_ = event->x_root;
  lastY_ = event->y_root;
  return true;
}

bool FloatingCallWindow::on_motion_notify_event(GdkEventMotion* event) {
  if (!pressed_) return false;
  const double dx = event->x_root - lastX_;
  const double dy = event->y_root - lastY_;
  // The last position stays at the press until one axis reaches 4, so slow movement adds up: 3 is
  // still a tap, 5 starts a drag by the full 5.
  if (!dragged_ && std::abs(dx) < kTapSlop && std::abs(dy) < kTapSlop) return true;
  dragged_ = true;
  lastX_ = event->x_root;
  lastY_ = event->y_root;
  dragBy(dx, dy);
  return true;
}

bool FloatingCallWindow::on_button_release_event(GdkEventButton*) {
  const bool tap = pressed_ && !dragged_;
  pressed_ = false;
  if (tap) call_->restoreInCallPage();
  return true;
}

// --- the call ----------------------------------------------------------------------------

void FloatingCall::open(FloatingCallWindow& window) {
  window_ = &window;
  manager_ = &PeerSessionManager::instance();
  auto self = shared_from_this();
  auto show = [self](const RendererPtr& renderer, const StreamPtr& stream) {
    if (renderer && stream) {
      auto tracks = stream->tracksOf(kMediaVideo);
      renderer->setSource(tracks.empty() ? nullptr : tracks.front()).detach();
    }
    if (self->window_) self->window_->rebuild();
  };
  // onCallStateChange is not bound here: the binding made by InCall stays, so a failed connection
  // still reaches InCall::reportCallFailed while minimised.
  manager_->onLocalStream = [self, show](StreamPtr s) { show(self->args_.localRenderer, s); };
  manager_->onAddRemoteStream = [self, show](SessionPtr, StreamPtr s) {
    show(self->args_.remoteRenderer, s);
  };
  manager_->onRemoveRemoteStream = [self](SessionPtr, StreamPtr) {
    if (self->args_.remoteRenderer) self->args_.remoteRenderer->setSource(nullptr).detach();
    if (self->window_) self->window_->rebuild();
  };
  keepScreenAwake();
  liveSub_ = core::eventBus().on<core::LiveMessage>(
      [weak = weak_from_this()](const core::LiveMessage& m) {
        if (auto call = weak.lock()) call->onFloatingCallEvent(m);
      });
}

void FloatingCall::close() {
  // Both the ending steps and the destructor call this; the guard lets the screen sleep just once
  // per open.
  if (!window_) return;
  window_ = nullptr;
  allowScreenSleep();
  liveSub_.reset();
}

void FloatingCall::restoreInCallPage() {
  if (!window_) return;
  // The callbacks bound in open still own this object when the entry goes, so args_ can be read
  // below. The new page binds its own callbacks, so use no member after the push.
  app::removeOverlayEntry(manager_->floatingWindowEntry);
  close();
  if (auto* nav = app::navigator()) nav->push(std::make_unique<InCallPage>(args_));
}

void FloatingCall::endHere(const char* toast) {
  app::showToast(toast);
  disposeCallRenderers(args_.localRenderer, args_.remoteRenderer);
  // Closes this call's session alone, and only while the manager still lists it.
  if (args_.session && manager_->sessions.count(args_.session->sessionId)) {
    manager_->closeSessionById(args_.session->sessionId);
  }
  app::removeOverlayEntry(manager_->floatingWindowEntry);
  close();
}

void FloatingCall::onFloatingCallEvent(const proto::LiveMessage& message) {
  if (message.typ() == kLiveHangUp) {
    endHere(kHungUpToast);
  } else if (message.typ() == kLiveFailed) {
    // The in-call page's subscription is gone while minimised: the failure ends the call here.
    endHere(kConnectFailedToast);
  }
}

void showFloatingCallWindow(InCallArgs args) {
  auto& manager = PeerSessionManager::instance();
  manager.floatingWindowEntry =
      app::insertOverlayEntry(std::make_unique<FloatingCallWindow>(std::move(args)));
}

}  // namespace calls
