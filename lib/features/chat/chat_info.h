// ChatInfo: what the chat page, the composer and the chat information page know about the
// other side of a chat. One ChatInfoNotifier per chat id (chatInfoProvider); each load
// builds a fresh record, fills it from the user, bot or group answer and publishes it only
// on success, so a failed load leaves the previous record in place. Main loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/completer.h"
#include "core/async/task.h"
#include "core/proto/enums.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace proto {
class Bot;
class Group;
}  // namespace proto

namespace core {
class Container;
}

namespace chat {

struct ChatInfo {
  std::string chatId;
  bool loading = true;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  std::string name;  // the user's nickname, the bot's name or the group's name
  std::string avatarUrl;
  std::int64_t headcount = 0;  // group members or bot users
  std::optional<std::vector<proto::Medal>> medals;
  std::optional<std::string> category;
  std::optional<std::string> registerTimeText;
  std::int64_t categoryId = 0;
  std::string createBy;  // a bot's or group's creator; the peer in a one-to-one chat
  std::optional<std::string> botId;
  std::optional<proto::BotType> botType;
  std::optional<std::int64_t> baId;  // 0: no community board
  std::optional<int> isRecommend;
  std::optional<std::int64_t> gag;  // end of the user's mute in the group, seconds; -1 permanent
  std::optional<int> isGagging;
  std::string msgTypeLimit;  // comma list of the content types the group does not allow
  std::optional<std::string> baName;
  int private_ = 1;  // 1 for a private group or bot (`private` is a keyword)
  int noNotify = 0;
  int blackList = 0;
  std::string introduction;
  int alwaysAgree = 0;
  int isStop = 0;
  int myLevel = 0;  // in a group: 100 owner, 2 administrator, 0 member
  int readHistory = 0;
  int hideMember = 0;
  int blockFriends = 0;
  std::int64_t banId = 0;
  std::int64_t banEndTime = 0;  // seconds; 0 or less: permanent
  std::string banReason;
  int onLineDay = 0;
  int continuousOnLineDay = 0;
  int isVip = 0;
  int delFlag = 0;
  int isSticky = 0;
  std::string remarkName;
  std::string remarkPhone;
  std::string remarkOther;  // JSON array of {key, value}
  std::string masterId;
  std::string myGroupNickname;
  std::string keyword;
  std::string country;
  int autoDeleteMessage = 0;  // days
  int stopMemberUploadGroupFile = 0;
  std::vector<std::string> admins;
  int groupLimit = 0;
  std::vector<proto::TagGroup> tagGroups;
  int isBigModel = 0;
};

// Every field to its default, the chat id last.
void resetChatInfo(ChatInfo& info, const std::string& chatId);

// The record filled from each answer (on a fresh default record; loading false).
ChatInfo chatInfoFromUser(const std::string& chatId, const proto::User2& user);
ChatInfo chatInfoFromBot(const std::string& chatId, const proto::Bot& bot);
ChatInfo chatInfoFromGroup(const std::string& chatId, const proto::Group& group);

class ChatInfoNotifier : public core::Notifier<ChatInfo> {
 public:
  explicit ChatInfoNotifier(std::string chatId);

  const std::string& chatId() const { return chatId_; }

  // A one-to-one chat completes once its information arrived and raises a failed request;
  // groups and bots only start their loads, which report their own failures; other chat
  // types do nothing.
  core::Task<void> loadChatInfo(proto::ChatType chatType);
  // An empty chat id publishes the defaults at once, without a request. A failed request
  // is raised and nothing is published; a refusing answer publishes nothing either.
  core::Task<void> loadUserChatInfo();
  // Started, not awaited: a refusing answer and a failed request change nothing.
  void loadBotChatInfo();
  // The same bot load, for a caller that waits for its outcome (a card that must tell a
  // failure from a load on its way): completes once it is over, whatever it gave.
  core::Task<void> loadBotChatInfoAndWait();
  // Started, not awaited: a refusing answer toasts its message, a failure "网络错误".
  void loadGroupChatInfo();
  // loadChatInfo for pushes into a chat whose record has no name yet: while a load this
  // started is on its way, a call joins it (a one-to-one caller waits for its outcome)
  // instead of sending another request.
  core::Task<void> loadMissingChatInfo(proto::ChatType chatType);

 private:
  core::Task<void> runBotLoad();
  core::Task<void> runGroupLoad();
  core::Task<void> runSharedLoad(proto::ChatType chatType);

  std::string chatId_;
  bool sharedLoadRunning_ = false;
  std::vector<core::Completer<void>> sharedLoadWaiters_;
};

extern const core::FamilyProvider<ChatInfoNotifier> chatInfoProvider;

// Publishes a copy of `info` (for the notifier's chat id) as the chat's new record: the one
// way the pages publish a local change.
void updateChatInfo(ChatInfoNotifier& notifier, const ChatInfo& info);
// A group whose myLevel is 100, or a bot whose creator is the signed-in user.
bool isChatOwner(const ChatInfo& info);
// isChatOwner, or a group administrator (myLevel 2).
bool isChatOwnerOrAdmin(const ChatInfo& info);
// The names the group and bot pages test the open chat by.
inline bool isGroupOwnerOrBotCreator(const ChatInfo& info) { return isChatOwner(info); }
// A group in which the signed-in user is an administrator (myLevel 2); never a bot chat.
bool isGroupAdmin(const ChatInfo& info);
inline bool canManageChat(const ChatInfo& info) { return isChatOwnerOrAdmin(info); }

// Fills the chat information slots of the push hub and the conversation list
// (conversations/chat_slots.h) and adds the reset of the records.
void installChatInfoSlots();

// Local changes of one field of a chat's record, published through updateChatInfo.
void setChatInfoAvatar(core::Container& container, const std::string& chatId,
                       const std::string& avatarUrl);
void setChatInfoName(core::Container& container, const std::string& chatId,
                     const std::string& name);
void setChatInfoNoNotify(core::Container& container, const std::string& chatId, int noNotify);
void setChatInfoSticky(core::Container& container, const std::string& chatId, int isSticky);
void setChatInfoAlwaysAgree(core::Container& container, const std::string& chatId, int value);
void setChatInfoReadHistory(core::Container& container, const std::string& chatId, int value);
void setChatInfoPrivate(core::Container& container, const std::string& chatId, int value);
void setChatInfoRecommend(core::Container& container, const std::string& chatId, int value);
void setChatInfoGroupLimit(core::Container& container, const std::string& chatId, int value);
void setChatInfoBlackList(core::Container& container, const std::string& chatId, int value);
void setChatInfoStop(core::Container& container, const std::string& chatId, int isStop);
void setChatInfoCategory(core::Container& container, const std::string& chatId,
                         const std::string& category, std::int64_t categoryId);
// The group's community board: id 0 and an empty name once the relation ended.
void setChatInfoBoard(core::Container& container, const std::string& chatId, std::int64_t baId,
                      const std::string& baName);

}  // namespace chat
