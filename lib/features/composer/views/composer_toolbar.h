// ComposerToolbar: the row of buttons between the message list and the text field of the
// open chat. Which buttons it shows follows the chat's type and the content types the chat
// lets the user send; it follows the chat's information record itself, so a changed
// restriction or level rebuilds it. "表情" opens the expression panel in a popover and
// stays highlighted while it is open; "Markdown 模式" is highlighted while typed sends are
// Markdown, for every chat. Empty while no chat is open. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace Gtk {
class Popover;
}

namespace ui {
class ComposerToolbarButton;
}

namespace composer {

inline constexpr int kToolbarHeight = 36;
inline constexpr int kExpressionPopoverWidth = 420;
inline constexpr int kExpressionPopoverHeight = 360;

inline constexpr char kToolbarExpression[] = "表情";
inline constexpr char kToolbarImage[] = "图片";
inline constexpr char kToolbarVideo[] = "视频";
inline constexpr char kToolbarFile[] = "文件";
inline constexpr char kToolbarVoiceCall[] = "语音通话";
inline constexpr char kToolbarGroupVoiceCall[] = "群语音通话";
inline constexpr char kToolbarVideoCall[] = "视频通话";
inline constexpr char kToolbarHistory[] = "聊天记录";
inline constexpr char kToolbarMarkdown[] = "Markdown 模式";
// The name of a separator in toolbarLayout().
inline constexpr char kToolbarSeparator[] = "|";

// Which buttons a chat shows.
struct ToolbarButtons {
  bool expression = false;
  bool image = false;
  bool video = false;
  bool file = false;
  bool voiceCall = false;
  bool groupVoiceCall = false;
  bool videoCall = false;
  bool markdown = false;
};

ToolbarButtons toolbarButtonsFor(core::Container& container, const std::string& chatId,
                                 proto::ChatType chatType);
// The row, left to right: button labels and kToolbarSeparator.
std::vector<std::string> toolbarLayout(const ToolbarButtons& shown);

class ComposerToolbar : public Gtk::Box {
 public:
  explicit ComposerToolbar(core::Container& container);
  ~ComposerToolbar() override;

  // The row as shown: labels and kToolbarSeparator.
  const std::vector<std::string>& elements() const { return elements_; }
  // The button with `label`, null when it is not shown.
  ui::ComposerToolbarButton* button(const std::string& label) const;
  bool emojiPanelOpen() const { return emojiPanelOpen_; }
  // The open expression popover, null when closed.
  Gtk::Popover* expressionPopover() const { return popover_.get(); }

  void openExpressionPanel();
  void closeExpressionPanel();

 private:
  void bindChat();
  void rebuild();
  void tap(const std::string& label);
  void onPopoverClosed();

  core::Container& container_;
  std::string chatId_;
  std::vector<std::string> elements_;
  std::vector<std::pair<std::string, ui::ComposerToolbarButton*>> buttons_;
  bool emojiPanelOpen_ = false;
  // Not managed: it stays a valid object until dropped, whatever happens to its anchor.
  std::shared_ptr<Gtk::Popover> popover_;
  sigc::connection popoverClosed_;
  core::Subscription chatSub_;
  core::Subscription infoSub_;
  core::Subscription modeSub_;
};

}  // namespace composer
