// HtmlMessageBubble: an HTML message rendered by the kit's HtmlView on the card surface,
// selectable, with the bot buttons under it; a tap on a link opens it, a tap elsewhere does
// nothing. "HTML解析错误." stands in for HTML that cannot be parsed. Its 复制 copies the
// last selection (nothing selected: an empty text, no toast). Main loop only.
#pragma once

#include <string>

#include "features/chat/views/content_bubble.h"

namespace ui {
class HtmlView;
}

namespace chat {

class HtmlMessageBubble : public ContentBubble {
 public:
  HtmlMessageBubble(core::Container& container, core::MessageItem message, nlohmann::json buttons);

  ui::HtmlView* htmlView() const { return html_; }
  // The menu's 复制.
  void copySelection();
  // The stored selection: the last text selected in the bubble.
  std::string storedSelection();

 protected:
  void buildFor(const conversations::ConversationRow& chat) override;
  void forgetChildren() override { html_ = nullptr; }

 private:
  ui::HtmlView* html_ = nullptr;
  std::string selection_;
};

}  // namespace chat
