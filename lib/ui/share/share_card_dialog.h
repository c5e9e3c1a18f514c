// ShareCardDialog: the share dialog of a group or bot chat. It asks the service for a share
// link, shows an editable share text to copy, and (when the answer has a picture key) the
// picture card, which can be saved as a PNG into the downloads folder or shared into
// conversations through the forward dialog.
//
//   ui::showShareCardDialog(anyWidgetInWindow, {.name = "Dev", .chatId = "123",
//                                               .avatarUrl = url, .chatType =
//                                               ShareChatType::group});
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task_scope.h"
#include "ui/share/share_text.h"

namespace Gtk {
class Button;
class TextView;
}  // namespace Gtk

namespace ui {

class DialogRoute;
class ShareCard;

inline constexpr int kShareDialogWidth = 720;
inline constexpr int kShareDialogHeight = 460;
inline constexpr double kShareCaptureScale = 8;

struct ShareCardParams {
  std::string name{};
  std::string chatId{};
  std::string avatarUrl{};
  ShareChatType chatType = ShareChatType::group;
};

class ShareCardDialog : public Gtk::Box {
 public:
  ShareCardDialog(ShareCardParams params, std::function<void()> close);

  // Opening: the loading indicator, the request, then the answer. Started by the
  // constructor; exposed so tests can await it.
  core::Task<void> load();

  bool loaded() const { return loaded_; }
  std::string shareText() const;
  void setShareText(const std::string& text);
  std::vector<std::string> buttonLabels() const;
  ShareCard* card() const { return card_; }

  // The buttons' actions.
  void close();
  core::Task<void> copyShareText();
  core::Task<void> downloadImage();
  core::Task<void> shareToApp();

 private:
  void buildLayout();
  void showButtons();
  Gtk::Button* pill(const std::string& label, bool filled, int width, std::function<void()> action);

  ShareCardParams params_;
  std::function<void()> close_;
  bool loaded_ = false;
  Gtk::TextView* text_ = nullptr;
  Gtk::Box* cardSlot_ = nullptr;
  Gtk::Box* buttons_ = nullptr;
  ShareCard* card_ = nullptr;
  core::TaskScope tasks_;
};

std::shared_ptr<DialogRoute> showShareCardDialog(Gtk::Widget& context, ShareCardParams params);

}  // namespace ui
