// A message's avatar. In group chats it carries the avatar menu ("@Ta", then "聊天" for a
// sender in the address book, else "添加机器人" for one of the group's bots or "添加好友"
// where the group lets members add each other); it stays empty until the address book has
// loaded, and follows the address book and the group's bots as they change. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace app {
class ContextMenuRegion;
}

namespace chat {

inline constexpr char kMentionItem[] = "@Ta";
inline constexpr char kChatItem[] = "聊天";
inline constexpr char kAddFriendItem[] = "添加好友";
inline constexpr char kAddBotItem[] = "添加机器人";
inline constexpr char kApplySentToast[] = "申请成功";
inline constexpr int kAvatarSize = 36;
inline constexpr int kRecalledAvatarSize = 20;

// The open chat as the avatar needs it.
struct AvatarChat {
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  int blockFriends = 0;
};

// The sender the avatar belongs to.
struct AvatarSender {
  std::string avatarUrl;
  std::string senderId;
  std::string shownName;
};

// The menu titles for a group sender, in order.
std::vector<std::string> avatarMenuTitles(bool isGroupBot, bool inAddressBook, int blockFriends);

class MessageAvatar : public Gtk::Box {
 public:
  // `chat` null: no open chat (an empty box of the size).
  MessageAvatar(core::Container& container, const AvatarChat* chat, AvatarSender sender, int size);
  ~MessageAvatar() override;

  // Shows another sender of the same chat (a recycled row): the picture's address and the
  // menu follow it.
  void setSender(AvatarSender sender);
  const AvatarSender& sender() const { return sender_; }
  // Follows another open chat of the same type (a row kept across a chat switch); false
  // when the type differs or the avatar was made without a chat, and it must be built again.
  bool setChat(const AvatarChat& chat);

  // The picture, or null while none is shown.
  Gtk::Widget* picture() const { return picture_; }
  // The menu region around the picture in groups, or null.
  app::ContextMenuRegion* menuRegion() const { return region_; }

 private:
  void rebuild();
  std::vector<std::string> menuTitles() const;
  void setMenu(const std::vector<std::string>& titles);

  core::Container& container_;
  AvatarChat chat_;
  AvatarSender sender_;
  int size_;
  Gtk::Widget* picture_ = nullptr;
  app::ContextMenuRegion* region_ = nullptr;
  core::Subscription bookSub_;
  core::Subscription botsSub_;
};

// A managed MessageAvatar.
Gtk::Widget* buildMessageAvatar(core::Container& container, const AvatarChat* chat,
                                const AvatarSender& sender, int size);

// Runs the avatar menu entry `title` for the sender in the open chat.
void onAvatarMenuSelected(core::Container& container, const AvatarChat& chat,
                          const AvatarSender& sender, const std::string& title);

// The friend request's answer: code 1 toasts "申请成功", anything else its msg text.
void showApplyResult(const std::string& responseText);

}  // namespace chat
