// The sender card: a press on a message's avatar opens a small card at the pointer with the
// sender's avatar, name (the remark first), VIP badge, id, introduction and, for users, the
// online statistics, registration time, IP region, medals and the boards the user created.
// Its action icon opens the chat with a contact or asks to add the sender; its avatar opens
// the picture full size; a board chip opens that board. A press around it closes it.
// The card waits for its own load: a failed one reads kSenderCardFailed. Main loop only.
//
//   chat::showSenderCard(container, avatar, rootX, rootY, message);
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/user.pb.h"
#include "core/state/subscription.h"
#include "features/chat/user_boards.h"

namespace core {
class Container;
}

namespace Gtk {
class Label;
}

namespace ui {
class DialogRoute;
class TapArea;
}  // namespace ui

namespace chat {

inline constexpr int kSenderCardWidth = 320;
inline constexpr char kSenderCardFailed[] = "加载失败，请稍后重试";
inline constexpr char kSenderCardStopped[] = "（已停用）";
inline constexpr char kSenderCardBoardsLabel[] = "Ta的板块：";
inline constexpr char kSenderCardApplied[] = "申请成功";
inline constexpr char kSenderCardChatName[] = "发消息";
inline constexpr char kSenderCardAddName[] = "添加";

// What the card takes from the composer, which the chat feature does not link: closing its
// two candidate pop-ups and dropping its chosen instruction. Filled by the composer's
// install; empty slots do nothing.
struct SenderCardSlots {
  std::function<void(core::Container&)> clearMentionCandidates;
  std::function<void(core::Container&)> clearInstructionCandidates;
  std::function<void(core::Container&)> resetSelectedInstruction;
};
SenderCardSlots& senderCardSlots();

void clearMentionCandidates(core::Container& container);
void clearInstructionCandidates(core::Container& container);

// The chips of the medals (red) and of the boards (accent; a tap runs onTap with the id).
Gtk::Widget* buildMedalChips(const std::vector<proto::Medal>& medals);
Gtk::Widget* buildBoardChips(const std::vector<CreatedBoard>& boards,
                             std::function<void(std::int64_t boardId)> onTap);

struct ChatInfo;

// The parts the user's own profile card shares with this card: its style classes, a
// selectable one-line text, the loading blocks, and the rows of a user's online days,
// consecutive days, registration time and IP region.
void ensureSenderCardCss();
Gtk::Label* senderCardText(const std::string& text, const char* cssClass);
void packSenderCardSkeleton(Gtk::Box& card);
Gtk::Widget* buildUserStatRows(const ChatInfo& info);

class SenderCard : public Gtk::Box {
 public:
  // `contact`: the address book held the sender when the card opened.
  SenderCard(core::Container& container, std::string senderId, proto::SenderType senderType,
             bool contact, std::function<void()> close);
  ~SenderCard() override;

  bool userSender() const { return senderType_ == proto::SENDER_TYPE_USER; }
  bool skeleton() const { return skeleton_; }
  bool failed() const { return failed_; }
  // The action icon, null when the card shows none (skeleton, failure, system senders).
  ui::TapArea* actionIcon() const { return action_; }
  ui::TapArea* avatar() const { return avatar_; }
  // The action icon's tap: opens the chat with a contact, else asks to add the sender.
  void onSenderCardAction();
  void onSenderCardAvatarTap();
  void openBoard(std::int64_t boardId);
  int builds() const { return builds_; }

 private:
  void rebuild();
  void startLoad();

  core::Container& container_;
  std::string senderId_;
  proto::SenderType senderType_;
  bool contact_;
  std::function<void()> close_;
  bool skeleton_ = true;
  bool failed_ = false;
  int builds_ = 0;
  ui::TapArea* action_ = nullptr;
  ui::TapArea* avatar_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  core::Subscription infoSub_;
  core::Subscription boardsSub_;
};

// Opens the card of `message`'s sender with the pointer at (rootX, rootY) of the root
// window: to the pointer's right for a received message, to its left for an own one.
void showSenderCard(core::Container& container, Gtk::Widget& context, double rootX, double rootY,
                    const core::MessageItem& message);
// Removes the open card, when there is one.
void closeSenderCard();
// The open card's layer, or null.
std::shared_ptr<ui::DialogRoute> senderCardEntry();

// Fills the rows' sender card slot. Called by the chat feature's install.
void installSenderCard();

}  // namespace chat
