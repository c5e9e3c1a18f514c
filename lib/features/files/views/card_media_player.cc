#include "features/files/views/card_media_player.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>

#include "core/async/task.h"
#include "core/channels/video_player.h"
#include "core/log/log.h"
#include "features/agent_cards/views/a2ui_media.h"
#include "features/files/video_download.h"
#include "ui/images/video_view.h"

namespace files {

namespace {

constexpr int kCardVideoWidth = 320;
constexpr int kCardVideoHeight = 180;
constexpr int kCardPlayerSpacing = 6;
constexpr char kCardPlayIcon[] = "media-playback-start-symbolic";
constexpr char kCardPauseIcon[] = "media-playback-pause-symbolic";
constexpr char kCardVideoFailed[] = "视频加载失败";
constexpr char kCardAudioFailed[] = "音频加载失败";

class CardMediaPlayer : public Gtk::Box {
 public:
  explicit CardMediaPlayer(const agent_cards::CardMedia& media)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kCardPlayerSpacing), media_(media) {
    get_style_context()->add_class("a2ui-media-player");
    if (!media_.audio) {
      view_ = Gtk::make_managed<ui::VideoView>();
      view_->set_size_request(kCardVideoWidth, kCardVideoHeight);
      pack_start(*view_, false, false);
    }
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCardPlayerSpacing);
    button_.set_image_from_icon_name(kCardPlayIcon, Gtk::ICON_SIZE_BUTTON);
    button_.set_relief(Gtk::RELIEF_NONE);
    button_.set_tooltip_text(media_.audio ? "播放音频" : "播放视频");
    button_.signal_clicked().connect([this] { toggle(); });
    row->pack_start(button_, false, false);
    if (!media_.description.empty()) {
      auto* text = Gtk::make_managed<Gtk::Label>(media_.description);
      text->set_xalign(0);
      text->set_line_wrap(true);
      row->pack_start(*text, true, true);
    }
    status_.set_xalign(0);
    status_.get_style_context()->add_class("dim-label");
    row->pack_start(status_, false, false);
    pack_start(*row, false, false);
    show_all();
    status_.hide();
  }

  ~CardMediaPlayer() override {
    *alive_ = false;
    if (controller_) controller_->setOnChange(nullptr);
  }

 private:
  void toggle() {
    if (!controller_) {
      start().detach();
      return;
    }
    const core::VideoState& s = controller_->state();
    if (!s.initialized || s.failed) return;
    if (s.playing) {
      controller_->pause();
    } else {
      if (s.completed) controller_->seekTo(0);
      controller_->play();
    }
  }

  core::Task<void> start() {
    std::shared_ptr<bool> alive = alive_;
    controller_ = createVideoController(media_.url);
    controller_->setOnChange([this] { showState(); });
    button_.set_sensitive(false);
    std::shared_ptr<core::VideoController> controller = controller_;
    try {
      co_await controller->initialize();
    } catch (...) {
      core::appLog("card media: " + core::describeError(std::current_exception()));
    }
    if (!*alive) co_return;
    button_.set_sensitive(true);
    if (view_) view_->setTexture(controller->textureId());
    if (!controller->state().failed) controller->play();
    showState();
  }

  void showState() {
    const core::VideoState& s = controller_->state();
    button_.set_image_from_icon_name(s.playing ? kCardPauseIcon : kCardPlayIcon,
                                     Gtk::ICON_SIZE_BUTTON);
    if (s.failed) {
      status_.set_text(media_.audio ? kCardAudioFailed : kCardVideoFailed);
      status_.show();
      button_.set_sensitive(false);
    }
  }

  agent_cards::CardMedia media_;
  ui::VideoView* view_ = nullptr;
  Gtk::Button button_;
  Gtk::Label status_;
  std::shared_ptr<core::VideoController> controller_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

Gtk::Widget* buildCardMediaPlayer(const agent_cards::CardMedia& media) {
  if (!agent_cards::cardMediaUrlAllowed(media.url)) return nullptr;
  return Gtk::make_managed<CardMediaPlayer>(media);
}

}  // namespace files
