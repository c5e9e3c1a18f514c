// Adding a user, a group or a bot by its ID (for a group also its passphrase): the
// lookups, the target information the card shows, its result rows and what an answer to
// the application does. No widgets here; the dialog and the card call these.
//
//   AddTargetLookup found = co_await contacts::lookupAddTarget(proto::CT_GROUP, "8848");
//   if (found.refused) app::showToast(found.message);
//   else for (auto& row : contacts::buildAddTargetResults(found.info)) ...
//
// The target information is a JSON object with the keys nickname, avatar_url, id, desc,
// always_agree (groups only) and, when the text was one group's ID and another's
// passphrase, the same five with "_keyword" for the passphrase group.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace core {
class Container;
}

namespace proto {
class BotInfoResponse;
class GroupInfoAddFriendResponse;
}  // namespace proto

namespace contacts {

using AddTargetInfo = nlohmann::json;

inline constexpr char kJoinedGroupMessage[] = "已成功进入群聊";
inline constexpr char kAlreadyAddedMessage[] = "对方已添加过您，添加成功";
inline constexpr char kRequestSent[] = "请求已发送";
inline constexpr char kBotAdded[] = "添加成功";

// POST v1/group/info-add-friend {groupId: text}: the group of that ID and the group of that
// passphrase. Failures reach the caller.
core::Task<proto::GroupInfoAddFriendResponse> getGroupAddInfo(std::string text);
// POST v1/bot/add-friend-bot-info {botId}. Failures reach the caller.
core::Task<proto::BotInfoResponse> getBotAddInfo(std::string botId);

struct AddTargetLookup {
  bool refused = false;  // the service said no: show `message`
  std::string message;
  AddTargetInfo info = AddTargetInfo::object();  // empty: nothing matched
};

// Looks `text` up as the kind says, unchanged (an empty text too). A failed request or an
// unreadable answer is raised.
core::Task<AddTargetLookup> lookupAddTarget(proto::ChatType kind, std::string text);

struct AddTargetResult {
  std::string nickname;
  std::string avatarUrl;
  std::string id;
  std::string desc;
  std::int64_t alwaysAgree = 0;
  bool isKeyword = false;
  bool operator==(const AddTargetResult&) const = default;
};

// The ID match, then the passphrase match when there is one.
std::vector<AddTargetResult> buildAddTargetResults(const AddTargetInfo& info);

enum class AddTargetView { empty, single, list };
AddTargetView addTargetViewOf(const AddTargetInfo& info);

// The id the single view acts on: the found target's id; the card id only while the
// information has none. A group found by its passphrase is applied to by its id.
std::string singleTargetId(const std::string& cardId, const AddTargetInfo& info);

// Text and number values of `info` ("" and 0 when absent or of another type).
std::string infoText(const AddTargetInfo& info, const char* key);
std::int64_t infoNumber(const AddTargetInfo& info, const char* key);

// True when the address book as now held has an entry of `id`; false while it holds none.
// Starts no reload.
bool isTargetInAddressBook(core::Container& container, const std::string& id);

// The single view's remark field shows for users and groups anyone may not join at once,
// and only while the target is not in the address book.
bool singleViewShowsRemark(proto::ChatType kind, const AddTargetInfo& info, bool inAddressBook);

// What the card does with the application's answer text.
struct AddTargetApplyOutcome {
  bool closeCard = false;
  std::string toast;       // "" for none
  std::string openChatId;  // "" for none; else the home tab and that chat
};
// `answer` unreadable: nothing at all. `alwaysAgree`: that of the target applied to.
AddTargetApplyOutcome addTargetApplyOutcome(proto::ChatType kind, std::int64_t alwaysAgree,
                                            const std::string& id, const std::string& answer);
// The open-group flag of the target `id` of the card: the passphrase group's own flag for
// its row, else the ID match's.
std::int64_t targetAlwaysAgree(const AddTargetInfo& info, const std::string& id);

// What a tap on a header search result that is not in the address book does with the answer.
struct SearchApplyOutcome {
  std::string toast;
  bool toastAfterOpen = false;  // the toast follows the chat's opening
  bool reloadAddressBook = false;
  bool refreshConversations = false;
  std::string openChatId;
};
SearchApplyOutcome searchApplyOutcome(proto::ChatType kind, std::int64_t alwaysAgree,
                                      const std::string& id, const std::string& answer);

}  // namespace contacts
