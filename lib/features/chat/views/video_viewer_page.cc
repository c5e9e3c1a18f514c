/*
 * Plays one video in a full-window page whose widgets are all built up front and then switched by
 * the controller's state. The constructor registers showState as the change callback and starts
 * initialise, which plays the video once loading succeeds. showState picks between spinner, error
 * and player, and starts a timer at the first ready state. From then on tick reads the position
 * asynchronously and moves the slider and time. Asynchronous work shares alive_ with the page, so
 * a resumed step can tell that the page has been destroyed.
 */
#include "features/chat/views/video_viewer_page.h"

#include <glibmm/main.h>
#include <gtkmm/aspectframe.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/spinner.h>

#include "app/menus/context_menu_region.h"
#include "core/channels/video_player.h"
#include "core/log/log.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/image_viewer.h"
#include "ui/images/video_view.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

constexpr int kViewerSpinnerSize = 40;
constexpr int kViewerCloseMargin = 16;
constexpr auto kViewerTick = std::chrono::milliseconds(250);
constexpr int kViewerMillisPerSecond = 1000;

std::string viewerCss(const ui::AppPalette&) {
  return R"(
.video-viewer-error { color: white; font-size: 16px; }
button.video-viewer-close { border-radius: 20px; min-width: 40px; min-height: 40px; padding: 0;
  background-image: none; background-color: rgba(255,255,255,0.16); color: white; border: none; }
.video-viewer-controls { padding: 8px 16px; background-color: rgba(0,0,0,0.5); }
.video-viewer-controls button { background-image: none; background-color: transparent;
  color: white; border: none; }
.video-viewer-controls label { color: white; font-feature-settings: "tnum"; }
)";
}

// Part seconds are dropped, so 61500 ms is formatted as 61 seconds; a negative time counts as 0.
std::string viewerTime(std::int64_t ms) {
  return formatVideoDuration(ms < 0 ? 0 : ms / kViewerMillisPerSecond);
}

}  // namespace

VideoViewerPage::VideoViewerPage(std::shared_ptr<core::VideoController> controller,
                                 std::function<void()> onSave, std::function<void()> close)
    : controller_(std::move(controller)), onSave_(std::move(onSave)) {
  ui::ensureKitCss("chat-video-viewer", viewerCss);
  get_style_context()->add_class("video-viewer");
  set_can_focus(true);

  auto* region = Gtk::make_managed<app::ContextMenuRegion>();
  region->setItems({app::ContextMenuItem::entry(kVideoSaveEntry, [this] { save(); })});
  auto* stage = Gtk::make_managed<Gtk::Overlay>();
  stage->set_hexpand(true);
  stage->set_vexpand(true);
  // An empty box serves as the overlay's base child, so the video, spinner, error and controls can
  // all be layers that come and go without changing what they lie on.
  auto* ground = Gtk::make_managed<Gtk::Box>();
  stage->add(*ground);
  view_ = Gtk::make_managed<ui::VideoView>();
  view_->set_hexpand(true);
  view_->set_vexpand(true);
  // Keeps the constructor's final show_all from revealing the view before showState finds the
  // video ready. The error label and the controls are held back in the same way.
  view_->set_no_show_all(true);
  stage->add_overlay(*view_);
  spinner_ = Gtk::make_managed<Gtk::Spinner>();
  spinner_->set_size_request(kViewerSpinnerSize, kViewerSpinnerSize);
  spinner_->set_halign(Gtk::ALIGN_CENTER);
  spinner_->set_valign(Gtk::ALIGN_CENTER);
  spinner_->start();
  stage->add_overlay(*spinner_);
  error_ = Gtk::make_managed<Gtk::Label>(kVideoLoadFailed);
  error_->get_style_context()->add_class("video-viewer-error");
  error_->set_halign(Gtk::ALIGN_CENTER);
  error_->set_valign(Gtk::ALIGN_CENTER);
  error_->set_no_show_all(true);
  stage->add_overlay(*error_);

  auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  controls->get_style_context()->add_class("video-viewer-controls");
  controls->set_valign(Gtk::ALIGN_END);
  controls->set_no_show_all(true);
  playPause_ = Gtk::make_managed<Gtk::Button>("▶");
  playPause_->set_tooltip_text("播放");
  playPause_->signal_clicked().connect([this] { togglePlay(); });
  slider_ = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  slider_->set_draw_value(false);
  slider_->set_range(0, 1);
  slider_->set_hexpand(true);
  // change_value is emitted for user input only, so the set_value calls in tick do not cause
  // seeks. The slider works in milliseconds, and returning false lets GTK move the handle as
  // usual.
  slider_->signal_change_value().connect([this](Gtk::ScrollType, double value) {
    controller_->seekTo(static_cast<std::int64_t>(value));
    return false;
  });
  time_ = Gtk::make_managed<Gtk::Label>("0:00 / 0:00");
  controls->pack_start(*playPause_, Gtk::PACK_SHRINK);
  controls->pack_start(*slider_, Gtk::PACK_EXPAND_WIDGET);
  controls->pack_start(*time_, Gtk::PACK_SHRINK);
  // show_all skips a widget marked no_show_all together with its children, so the children are
  // shown here; later only the box itself needs to be switched.
  controls->show_all_children();
  stage->add_overlay(*controls);
  region->add(*stage);
  add(*region);

  close_ = Gtk::make_managed<Gtk::Button>("✕");
  close_->set_tooltip_text("关闭");
  close_->get_style_context()->add_class("video-viewer-close");
  close_->set_halign(Gtk::ALIGN_END);
  close_->set_valign(Gtk::ALIGN_START);
  close_->set_margin_top(kViewerCloseMargin);
  close_->set_margin_end(kViewerCloseMargin);
  close_->signal_clicked().connect([close = std::move(close)] {
    if (close) close();
  });
  add_overlay(*close_);
  // Registered before initialise starts, so state changes during loading already reach the page.
  controller_->setOnChange([this] { showState(); });
  show_all();
  initialise().detach();
}

// The flag is cleared first so that suspended coroutines leave the page alone when they resume.
// The callback must be removed too: the controller is shared and may outlive the page, whose this
// pointer the callback holds.
VideoViewerPage::~VideoViewerPage() {
  *alive_ = false;
  ticker_.disconnect();
  controller_->setOnChange(nullptr);
}

core::Task<void> VideoViewerPage::initialise() {
  // Both shared pointers are copied into the coroutine frame, so the flag and the controller
  // survive the wait even if the page is closed meanwhile.
  std::shared_ptr<bool> alive = alive_;
  std::shared_ptr<core::VideoController> controller = controller_;
  try {
    auto init = controller->initialize();
    co_await std::move(init);
  } catch (const std::exception& e) {
    core::appLog(std::string("[video] 视频加载失败: ") + e.what());
  }
  // No member may be touched before this check, since the page may have been destroyed during the
  // wait.
  if (!*alive) co_return;
  // Cleared after success and failure alike, and before showState, which does not count the video
  // as ready while it is set.
  initialising_ = false;
  showState();
  if (!failed()) controller_->play();
}

bool VideoViewerPage::loading() const {
  return initialising_ && !controller_->state().failed;
}
bool VideoViewerPage::failed() const { return controller_->state().failed; }

// Safe to call repeatedly: it derives all visibility from the current state. Ready needs an
// initialised controller, no failure and a finished initialise; until then the view and controls
// stay hidden and the rest is skipped.
void VideoViewerPage::showState() {
  const core::VideoState& s = controller_->state();
  spinner_->set_visible(loading() || (!s.failed && !s.initialized));
  error_->set_visible(s.failed);
  const bool ready = s.initialized && !s.failed && !initialising_;
  view_->set_visible(ready);
  if (auto* controls = static_cast<Gtk::Widget*>(playPause_->get_parent())) controls->set_visible(ready);
  if (!ready) return;
  if (view_->textureId() != controller_->textureId()) view_->setTexture(controller_->textureId());
  // An unknown duration of 0 leaves the earlier range in place, as a slider needs a range that is
  // not empty.
  if (s.durationMs > 0) slider_->set_range(0, static_cast<double>(s.durationMs));
  playPause_->set_label(s.playing ? "⏸" : "▶");
  playPause_->set_tooltip_text(s.playing ? "暂停" : "播放");
  // The connection check keeps later state changes from adding more timers. The timer runs on
  // through pauses, where tick does nothing, until the destructor disconnects it.
  if (!ticker_.connected()) {
    ticker_ = Glib::signal_timeout().connect([this] { return tick(); }, kViewerTick.count());
  }
}

// seeking_ marks a position read in flight. If a read takes 600 ms, the 250 ms and 500 ms ticks
// after it are skipped instead of piling up reads.
bool VideoViewerPage::tick() {
  if (!controller_->state().playing || seeking_) return true;
  seeking_ = true;
  // The page and flag are passed as parameters because they are copied into the coroutine frame.
  // Captures would live in the temporary lambda, which is gone before the coroutine resumes.
  [](VideoViewerPage* self, std::shared_ptr<bool> alive) -> core::Task<void> {
    std::int64_t at = -1;
    try {
      auto pos = self->controller_->position();
      at = co_await std::move(pos);
    } catch (...) {
    }
    if (!*alive) co_return;
    self->seeking_ = false;
    // -1 is left over when the read threw; slider and time then keep their last values and the
    // next tick tries again.
    if (at < 0) co_return;
    self->slider_->set_value(static_cast<double>(at));
    self->time_->set_text(viewerTime(at) + " / " +
                          viewerTime(self->controller_->state().durationMs));
  }(this, alive_)
                                                              .detach();
  return true;
}

void VideoViewerPage::togglePlay() {
  if (controller_->state().playing) {
    controller_->pause();
  } else {
    // A finished video is rewound first, so that play starts it over instead of resuming at its
    // end.
    if (controller_->state().completed) controller_->seekTo(0);
    controller_->play();
  }
}

void VideoViewerPage::save() {
  if (onSave_) onSave_();
}

std::shared_ptr<ui::DialogRoute> openVideoViewerPage(Gtk::Widget& context,
                                                     std::shared_ptr<core::VideoController> controller,
                                                     std::function<void()> onSave) {
  ui::ModalOptions options;
  options.fullWindow = true;
  options.barrierColor = ui::kViewerBackdrop;
  // The builder refers to this function's parameters and moves from them, so it can run only once
  // and only before this function returns.
  return ui::pushDialog(
      context,
      [&](ui::DialogRoute& route) -> Gtk::Widget* {
        auto* page = Gtk::make_managed<VideoViewerPage>(std::move(controller), std::move(onSave),
                                                        ui::popWith(route));
        // Focus is requested when the page is mapped; it can accept it because the constructor
        // called set_can_focus.
        page->signal_map().connect([page] { page->grab_focus(); });
        return page;
      },
      options);
}

}  // namespace chat
