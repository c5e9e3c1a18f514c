// MarkdownMessageBubble: a Markdown message drawn with the app's Markdown configuration on
// the card surface, selectable, with the bot buttons under it and the quote below. It
// builds its own right-click menu: 复制, 复制全部, 引用, 转发, 多选, then 编辑 on the user's
// own message, 撤回 on an own message or in a group where the user's level is above 0, and
// 删除, which deletes at once. Main loop only.
#pragma once

#include <string>
#include <vector>

#include "features/chat/views/content_bubble.h"

namespace app {
struct ContextMenuItem;
}

namespace ui {
class MarkdownBody;
}

namespace chat {

inline constexpr char kCopyAllEntry[] = "复制全部";
inline constexpr char kQuoteEntry[] = "引用";
inline constexpr char kForwardEntry[] = "转发";
inline constexpr char kMultiSelectEntry[] = "多选";
inline constexpr char kEditEntry[] = "编辑";
inline constexpr char kRecallEntry[] = "撤回";
inline constexpr char kDeleteEntry[] = "删除";

// The menu titles for a message of the given side in a chat where the user has `userLevel`.
std::vector<std::string> markdownMenuTitles(bool own, bool group, int userLevel);

class MarkdownMessageBubble : public ContentBubble {
 public:
  MarkdownMessageBubble(core::Container& container, core::MessageItem message,
                        nlohmann::json buttons);

  ui::MarkdownBody* body() const { return body_; }
  // The entry titles the menu shows now.
  std::vector<std::string> menuTitles() const;
  // Runs a chosen entry.
  void onMarkdownMenuItem(const app::ContextMenuItem& item);
  std::string storedSelection();

 protected:
  void buildFor(const conversations::ConversationRow& chat) override;
  void forgetChildren() override { body_ = nullptr; }

 private:
  ui::MarkdownBody* body_ = nullptr;
  std::string selection_;
  bool group_ = false;
};

}  // namespace chat
