// VideoViewerPage: the full-window player of one video. It initialises its controller at
// once; while that runs a spinner is centred, a failure shows "视频加载失败", and then the
// video plays centred at its own proportions with a play/pause button, a position slider
// and the time. A round close button (tooltip "关闭") in the top-right corner closes it; a
// right click offers "保存". Closing releases the controller. Main loop only.
//
//   chat::openVideoViewerPage(widget, files::createVideoController(url), [=] { save(url); });
#pragma once

#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Button;
class Label;
class Scale;
class Spinner;
}  // namespace Gtk

namespace core {
class VideoController;
}

namespace ui {
class DialogRoute;
class VideoView;
}  // namespace ui

namespace chat {

inline constexpr char kVideoLoadFailed[] = "视频加载失败";
inline constexpr char kVideoSaveEntry[] = "保存";

class VideoViewerPage : public Gtk::Overlay {
 public:
  VideoViewerPage(std::shared_ptr<core::VideoController> controller, std::function<void()> onSave,
                  std::function<void()> close);
  ~VideoViewerPage() override;

  core::VideoController& controller() { return *controller_; }
  bool loading() const;
  bool failed() const;
  ui::VideoView* videoView() const { return view_; }
  Gtk::Button* closeButton() const { return close_; }
  Gtk::Button* playButton() const { return playPause_; }
  void save();
  void togglePlay();

 private:
  core::Task<void> initialise();
  void showState();
  bool tick();

  std::shared_ptr<core::VideoController> controller_;
  std::function<void()> onSave_;
  Gtk::Spinner* spinner_ = nullptr;
  Gtk::Label* error_ = nullptr;
  ui::VideoView* view_ = nullptr;
  Gtk::Button* close_ = nullptr;
  Gtk::Button* playPause_ = nullptr;
  Gtk::Scale* slider_ = nullptr;
  Gtk::Label* time_ = nullptr;
  bool initialising_ = true;
  bool seeking_ = false;
  sigc::connection ticker_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Pushes the page over the window of `context`.
std::shared_ptr<ui::DialogRoute> openVideoViewerPage(Gtk::Widget& context,
                                                     std::shared_ptr<core::VideoController> controller,
                                                     std::function<void()> onSave);

}  // namespace chat
