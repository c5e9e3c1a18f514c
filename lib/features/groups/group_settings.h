// What the group property dialogs, the advanced settings page and the message-type limits
// save. Every accepted change sets its one field in the chat's ChatInfo and publishes it
// (chat::updateChatInfo): readers show it at once, nothing is loaded again. Edits of the
// whole group (edit-group, edit-bot) go through the chat's edit queue, which builds each
// request from the record as the previous edit left it. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace core {
class Container;
}

namespace chat {
struct ChatInfo;
}

namespace groups {

inline constexpr char kSettingSaved[] = "设置成功";
inline constexpr char kSettingFailed[] = "设置失败，请稍后重试";
inline constexpr char kKeywordTooShort[] = "最少两个字符";
inline constexpr int kShopEntryOff = 0;

// Sets fields of the chat's current record and publishes it.
void changeChatInfo(core::Container& container, const std::string& chatId,
                    const std::function<void(chat::ChatInfo&)>& change);

// An envelope answer: none when the text is not a JSON object (a failed request gives "").
struct SettingAnswer {
  int code = 0;  // 0 when absent or not a whole number
  std::optional<std::string> msg;
  bool ok() const { return code == 1; }
};
std::optional<SettingAnswer> readSettingAnswer(const std::string& body);
// A whole number as a JSON number or its decimal text; none for anything else.
std::optional<std::int64_t> readWholeNumber(const nlohmann::json& value);
// The text at `key` of a record; "" when it is absent or no text.
std::string readRecordText(const nlohmann::json& record, const char* key);

struct AutoDeleteChoice {
  std::string name;
  int value = 0;  // days; 0 never
  bool needVip = false;
};
std::vector<AutoDeleteChoice> initAutoDeleteChoices();
// The index of `days` among the choices, -1 for a period they do not hold.
int autoDeleteChoiceIndex(int days);

// The saves answer true once the change was accepted and published. The JSON ones toast the
// answer's msg on a refusal and nothing when the request failed; they do not toast success
// (the dialogs do, each in its own order).
//
// The introduction: edit-group for a group, edit-bot for a bot, the other properties resent
// from the record (a group without a category sends ""); any other chat sends nothing. A
// refusal shows nothing.
core::Task<bool> saveIntroduction(core::Container& container, std::string chatId,
                                  std::string text);
core::Task<bool> saveAutoDelete(core::Container& container, std::string chatId, int days);
// A keyword of exactly one UTF-16 unit toasts "最少两个字符" and sends nothing.
core::Task<bool> saveGroupKeyword(core::Container& container, std::string chatId,
                                  std::string keyword);
core::Task<bool> saveMyGroupNickname(core::Container& container, std::string chatId,
                                     std::string nickname);

// Message types: `id` is the content-type number as text; selected means allowed.
struct MsgTypeEntry {
  std::string id;
  std::string name;
  bool selected = true;
};
// The offered types in their fixed order, unchecked where `restriction` lists them.
std::vector<MsgTypeEntry> initMsgTypeEntries(const std::string& restriction);
// The unchecked ids in table order, then the numbers of `restriction` that the table does not
// offer (in their order), so a save never lifts a restriction the dialog could not show.
std::string msgTypeLimitText(const std::vector<MsgTypeEntry>& entries,
                             const std::string& restriction);
// Sends `restriction`; accepted: the record's msgTypeLimit := it, published.
core::Task<bool> saveMsgTypeLimit(core::Container& container, std::string groupId,
                                  std::string restriction);

// Advanced settings.
std::string shopEntryLabel(int position);
// The position of a status answer: code 1 and a non-null data.entryPosition, a number or a
// text holding a whole number; none otherwise.
std::optional<int> shopEntryPositionOf(const std::string& body);
// Sends the chosen position unless it is the current one; the new position once accepted
// ("设置成功"), none after a refusal (its msg or "设置失败，请稍后重试") or a failure.
core::Task<std::optional<int>> saveShopEntry(std::string groupId, int current, int chosen);
// "隐藏群成员": the whole group through edit-group, the avatar as held; published only on
// CS_SUCCESS, a refusal toasts the header's message. True when accepted.
core::Task<bool> saveHideMember(core::Container& container, std::string chatId, bool on);
// "禁止群成员上传群云盘": published on code 1; a refusal toasts msg or "设置失败，请稍后重试".
core::Task<bool> saveStopMemberUpload(core::Container& container, std::string chatId, bool on);

}  // namespace groups
