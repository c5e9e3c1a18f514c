/*
 * Wraps a media widget and, while its message has an upload stream, lays a progress ring and a
 * cancel sign over it. Stream values go to the ring, which redraws itself, and the end of the
 * stream hides both. Tapping the sign cancels through the upload manager, then removes the message
 * from the current chat's list on a later main loop turn.
 */
#include "features/chat/views/upload_overlay.h"

#include <gtkmm/drawingarea.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/conversations/current_chat.h"
#include "features/files/upload_manager.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {
constexpr int kUploadCircleSize = 40;
constexpr double kUploadCircleLine = 3.5;
constexpr int kUploadCloseSize = 16;
constexpr int kUploadCloseMargin = 4;

std::string uploadOverlayCss(const ui::AppPalette&) {
  return ".upload-close { color: white; background-color: rgba(0,0,0,0.45); "
         "border-radius: 8px; font-size: 10px; }\n";
}
}  // namespace

class UploadProgressCircle : public Gtk::DrawingArea {
 public:
  UploadProgressCircle() {
    set_size_request(kUploadCircleSize, kUploadCircleSize);
    set_halign(Gtk::ALIGN_CENTER);
    set_valign(Gtk::ALIGN_CENTER);
  }
  // Clamping keeps the arc between nothing and one full turn, whatever the stream delivers.
  void setValue(double v) {
    value_ = std::clamp(v, 0.0, 1.0);
    queue_draw();
  }
  double value() const { return value_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The line is centred on the radius, so the radius is reduced to keep the stroke inside the
    // widget: 20 - 3.5 = 16.5, with the outer edge at 18.25 of 20.
    const double r = kUploadCircleSize / 2.0 - kUploadCircleLine;
    const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
    cr->set_line_width(kUploadCircleLine);
    cr->arc(cx, cy, r, 0, 2 * M_PI);
    cr->set_source_rgba(0, 0, 0, 0.25);
    cr->stroke();
    const ui::Argb a = ui::palette().accent;
    cr->set_source_rgba(ui::redOf(a), ui::greenOf(a), ui::blueOf(a), 1);
    // Angles start at three o'clock and grow clockwise, so -π/2 starts the arc at the top; 0.25
    // ends it at three o'clock. The earlier stroke cleared the path, so the full ring is not drawn
    // again.
    cr->arc(cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * value_);
    cr->stroke();
    return true;
  }

 private:
  double value_ = 0;
};

UploadOverlay::UploadOverlay(core::Container& container, std::string msgId, Gtk::Widget* media)
    : container_(container), msgId_(std::move(msgId)) {
  add(*media);
  auto stream = files::UploadManager::instance().progressOf(msgId_);
  // Without a stream the media stays bare: circle_ and close_ remain null, which uploading() and
  // shownProgress() rely on.
  if (!stream) return;
  ui::ensureKitCss("chat-upload-overlay", uploadOverlayCss);
  circle_ = Gtk::make_managed<UploadProgressCircle>();
  add_overlay(*circle_);
  // Lets clicks on the ring reach the media below; the close sign keeps its own.
  set_overlay_pass_through(*circle_, true);
  auto* sign = Gtk::make_managed<Gtk::Label>("✕");
  sign->set_size_request(kUploadCloseSize, kUploadCloseSize);
  sign->get_style_context()->add_class("upload-close");
  close_ = Gtk::make_managed<ui::TapArea>([this] { cancel(); }, "取消上传");
  close_->add(*sign);
  close_->set_halign(Gtk::ALIGN_END);
  close_->set_valign(Gtk::ALIGN_START);
  close_->set_margin_top(kUploadCloseMargin);
  close_->set_margin_end(kUploadCloseMargin);
  add_overlay(*close_);
  streamSub_ = stream->listen([this](double v) { circle_->setValue(v); },
                              [this] {
                                // Finished (or cancelled): the overlay goes.
                                if (circle_) circle_->hide();
                                if (close_) close_->hide();
                              });
}

double UploadOverlay::shownProgress() const { return circle_ ? circle_->value() : 0; }

void UploadOverlay::cancel() {
  files::UploadManager::instance().cancelUpload(msgId_);
  const auto chat = conversations::currentChat(container_);
  if (!chat) return;
  // The list drops this bubble's row, so that happens after the tap has been handled.
  Glib::signal_idle().connect_once(
      [&container = container_, chatId = chat->chatId, msgId = msgId_] {
        container.get(messageListProvider, chatId)->removeMessage(msgId);
      });
}

}  // namespace chat
