// The bubble of a file message: a coloured badge with the file's type, the name, the size
// or the download state, one round action, and the bars of a running download and of the
// user's own upload. A tap downloads the file (or opens it when this device has it) and,
// while it downloads, stops the download. Main loop only.
//
//   Gtk::Widget* w = chat::buildFileMessageBubble(container, message);
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/models/message_item.h"
#include "core/state/subscription.h"
#include "features/chat/views/file_type.h"
#include "ui/theme/palette.h"

namespace core {
class Container;
}

namespace Gtk {
class Label;
}

namespace ui {
class TapArea;
}

namespace chat {

inline constexpr int kFileBubbleWidth = 280;
inline constexpr char kFileSizeUnknown[] = "获取文件大小中";
inline constexpr char kFileDownloaded[] = "已下载";
inline constexpr char kUploadCancelledToast[] = "已取消上传";

// The 44 x 44 badge with the label in the type colour on a 12 % tint of it.
Gtk::Widget* buildFileTypeBadge(const std::string& label, ui::Argb color);

enum class FileAction { cancelUpload, openSign, downloadSign, cancelDownload };
// The first that holds: uploading, not downloading (downloaded: the open sign, else the
// download sign), downloading.
FileAction fileActionOf(bool uploading, bool downloaded, bool downloading);
// The 32 x 32 round action; the two cancel kinds run their callback on a tap.
Gtk::Widget* buildFileActionButton(bool uploading, bool downloaded, bool downloading,
                                   std::function<void()> onCancelDownload,
                                   std::function<void()> onCancelUpload);

// The cancel of an uploading file: stops the upload, removes the message from the open
// chat's list and toasts "已取消上传".
void cancelFileUpload(core::Container& container, const std::string& msgId);

class FileMessageBubble : public Gtk::Box {
 public:
  FileMessageBubble(core::Container& container, core::MessageItem message);

  // The tap on the bubble.
  void tap();
  bool downloading() const { return downloading_; }
  bool uploading() const { return uploading_; }
  FileAction action() const { return action_; }
  std::string statusText() const;
  double downloadFraction() const { return downloadFraction_; }
  // The upload bar's value, or a negative number while it shows no bar.
  double uploadBarValue() const { return uploadBar_; }
  ui::TapArea* actionTap() const { return actionTap_; }

 private:
  void rebuild();
  void watchUpload();

  core::Container& container_;
  core::MessageItem message_;
  bool own_ = false;
  bool downloading_ = false;
  bool uploading_ = false;
  double downloadFraction_ = 0;
  double uploadValue_ = -1;
  double uploadBar_ = -1;
  FileAction action_ = FileAction::downloadSign;
  std::string shownState_;
  Gtk::Label* status_ = nullptr;
  Gtk::Label* percent_ = nullptr;
  ui::TapArea* actionTap_ = nullptr;
  Gtk::Box* card_ = nullptr;
  core::Subscription chatSub_;
  core::Subscription progressSub_;
  core::Subscription uploadSub_;
};

// buildFileMessageBubble: the bubble in the message menu, or an empty box while no chat is
// open.
Gtk::Widget* buildFileMessageBubble(core::Container& container, const core::MessageItem& message);

}  // namespace chat
