/*
 * Saves single settings of a chat and converts the small text and JSON formats they use. A plain
 * save sends its request, lets gsAccepted judge the answer and only then calls changeChatInfo, so
 * a refused or failed save has nothing to roll back. The introduction and the hiding of members
 * instead queue an edit whose send and applied callbacks do this work and report through a shared
 * flag. The shop entry touches no record: its caller gets the new position back.
 */
#include "features/groups/group_settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/proto/common.pb.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "core/text/plain_text.h"
#include "features/bots/api.h"
#include "features/chat/chat_edit_queue.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_actions.h"
#include "features/chat/chat_info_api.h"
#include "features/groups/group_settings_api.h"

namespace groups {

namespace {

void gsLogFailure(const char* what, const std::exception& e) {
  core::appLog(std::string("[group settings] ") + what + ": " + e.what());
}

// The answer of a JSON save: true for code 1; a refusal toasts its msg (or `fallback` when
// it has none and one is given); an unreadable answer shows nothing.
bool gsAccepted(const std::string& body, const char* fallback = nullptr) {
  const std::optional<SettingAnswer> answer = readSettingAnswer(body);
  if (!answer) return false;
  if (answer->ok()) return true;
  if (answer->msg && !answer->msg->empty()) {
    app::showToast(*answer->msg);
  } else if (fallback) {
    app::showToast(fallback);
  }
  return false;
}

// The whole text must be one int: "12" gives 12, while "12a" stops early, "99999999999" overflows,
// and "+1", " 1" and "" do not parse, so they all give none.
std::optional<int> gsWholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Splits at commas, trims spaces and drops empty parts: " 1, ,3" gives "1" and "3". Repeated parts
// and parts that are no numbers stay in; the callers deal with them.
std::vector<std::string> gsLimitParts(const std::string& restriction) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= restriction.size()) {
    // Without a further comma find gives npos, which min turns into the text's length. Left as
    // npos, the step to comma + 1 would wrap to 0 and the loop would start over for ever.
    const std::size_t comma = std::min(restriction.find(',', start), restriction.size());
    std::string part = restriction.substr(start, comma - start);
    // For a part of spaces alone both searches give npos: this line then clears it, and the next
    // erases from npos + 1, which is 0, in an already empty string.
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    if (!part.empty()) parts.push_back(std::move(part));
    start = comma + 1;
  }
  return parts;
}

struct GsMsgType {
  const char* id;
  const char* name;
};
// The order here is the order of the dialog's rows and so of the ids a save writes. Numbers left
// out, such as 5, 9 and 12, get no row, and msgTypeLimitText carries them over from the old
// restriction.
constexpr GsMsgType kGsMsgTypes[] = {
    {"1", "文本消息"}, {"2", "图片消息"}, {"3", "MARKDOWN消息"}, {"4", "文件消息"},
    {"6", "帖子消息"}, {"7", "表情消息"}, {"8", "HTML消息"},     {"10", "视频消息"},
    {"11", "语音消息"}, {"13", "语音通话"}, {"14", "A2UI消息"},
};

// Compares the text and not the number, so "01" does not count as the offered "1".
bool gsOffered(const std::string& id) {
  return std::any_of(std::begin(kGsMsgTypes), std::end(kGsMsgTypes),
                     [&](const GsMsgType& t) { return id == t.id; });
}

}  // namespace

// Copies the record at the moment of the call, lets `change` edit the copy and publishes it. Call
// it after the awaited answer, as the saves do: a copy taken before the request would undo
// whatever other fields changed meanwhile.
void changeChatInfo(core::Container& container, const std::string& chatId,
                    const std::function<void(chat::ChatInfo&)>& change) {
  auto notifier = container.get(chat::chatInfoProvider, chatId);
  chat::ChatInfo info = notifier->state();
  change(info);
  chat::updateChatInfo(*notifier, info);
}

std::optional<SettingAnswer> readSettingAnswer(const std::string& body) {
  if (body.empty()) return std::nullopt;
  const nlohmann::json json = core::parseJson(body);
  if (!json.is_object()) return std::nullopt;
  SettingAnswer answer;
  // Only a JSON integer sets the code. {"code":"1"} keeps the default 0, so ok() is false and the
  // answer counts as a refusal.
  if (auto code = json.find("code"); code != json.end() && code->is_number_integer()) {
    answer.code = code->get<int>();
  }
  if (auto msg = json.find("msg"); msg != json.end() && msg->is_string()) {
    answer.msg = msg->get<std::string>();
  }
  return answer;
}

std::vector<AutoDeleteChoice> initAutoDeleteChoices() {
  return {{"一天", 1, false},  {"一周", 7, false}, {"一个月", 30, false}, {"六个月", 180, false},
          {"一年", 365, false}, {"两年", 730, false}, {"永不", 0, true}};
}

// Searches the same list the dialog shows, so the index fits its rows: 30 gives 2, 0 gives 6, 45
// gives -1.
int autoDeleteChoiceIndex(int days) {
  const std::vector<AutoDeleteChoice> choices = initAutoDeleteChoices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].value == days) return static_cast<int>(i);
  }
  return -1;
}

core::Task<bool> saveIntroduction(core::Container& container, std::string chatId,
                                  std::string text) {
  const proto::ChatType type = container.get(chat::chatInfoProvider, chatId)->state().chatType;
  if (type != proto::CT_GROUP && type != proto::CT_BOT) co_return false;
  // Shared: the queue may apply the answer after this call's frame has gone.
  auto accepted = std::make_shared<bool>(false);
  // The callbacks hold a pointer to the container and may run after this coroutine has ended, so
  // the container must outlive the queued edit.
  core::Container* c = &container;
  chat::ChatEdit edit;
  // Runs when the queue reaches this edit, with the record as it is then. Both branches resend the
  // other properties from `latest`, because the request replaces them all; values read when the
  // dialog opened could undo an earlier edit in the queue.
  edit.send = [chatId, text](const chat::ChatInfo& latest)
      -> core::Task<proto::common::ThinResponse> {
    if (latest.chatType == proto::CT_BOT) {
      return bots::editBot(chatId, latest.name, text, latest.avatarUrl, latest.private_,
                           latest.alwaysAgree, latest.groupLimit);
    }
    chat::GroupEdit request = chat::groupEditOf(latest);
    request.introduction = text;
    return chat::editGroup(std::move(request));
  };
  // Applied by the queue even when the dialog that asked has gone.
  edit.applied = [c, chatId, text, accepted](const proto::common::ThinResponse& answer) {
    // A refusal leaves the record and the flag as they were, so the awaiting caller gets false.
    if (answer.header().code() != proto::CS_SUCCESS) return;
    changeChatInfo(*c, chatId, [&](chat::ChatInfo& info) { info.introduction = text; });
    *accepted = true;
  };
  try {
    auto queued = chat::queueChatEdit(container, chatId, std::move(edit));
    co_await std::move(queued);
  } catch (const std::exception& e) {
    gsLogFailure("introduction", e);
    co_return false;
  }
  // Completion of the queued task does not mean acceptance; only `applied` sets the flag, after it
  // has published the new text.
  co_return *accepted;
}

core::Task<bool> saveAutoDelete(core::Container& container, std::string chatId, int days) {
  // chatId is copied into the request, not moved, since it is needed again after the await to find
  // the record.
  auto call = editAutoDeleteMessage(chatId, days);
  const std::string body = co_await std::move(call);
  if (!gsAccepted(body)) co_return false;
  changeChatInfo(container, chatId, [days](chat::ChatInfo& info) { info.autoDeleteMessage = days; });
  co_return true;
}

core::Task<bool> saveGroupKeyword(core::Container& container, std::string chatId,
                                  std::string keyword) {
  // Counts UTF-16 units, not bytes: one Chinese character is 1 unit though 3 bytes in UTF-8 and is
  // turned away, while an emoji made of a surrogate pair counts 2 and passes. An empty keyword has
  // length 0 and is sent.
  if (core::utf16Length(keyword) == 1) {
    app::showToast(kKeywordTooShort);
    co_return false;
  }
  auto call = editGroupKeyword(chatId, keyword);
  const std::string body = co_await std::move(call);
  if (!gsAccepted(body)) co_return false;
  changeChatInfo(container, chatId, [&keyword](chat::ChatInfo& info) { info.keyword = keyword; });
  co_return true;
}

core::Task<bool> saveMyGroupNickname(core::Container& container, std::string chatId,
                                     std::string nickname) {
  auto call = editMyGroupNickname(chatId, nickname);
  const std::string body = co_await std::move(call);
  if (!gsAccepted(body)) co_return false;
  changeChatInfo(container, chatId,
                 [&nickname](chat::ChatInfo& info) { info.myGroupNickname = nickname; });
  co_return true;
}

// Gives a row for every offered type whatever the restriction holds: "2, 5" unchecks the row of
// type 2 only, as 5 has no row.
std::vector<MsgTypeEntry> initMsgTypeEntries(const std::string& restriction) {
  const std::vector<std::string> parts = gsLimitParts(restriction);
  std::vector<MsgTypeEntry> entries;
  for (const GsMsgType& t : kGsMsgTypes) {
    const bool limited = std::find(parts.begin(), parts.end(), t.id) != parts.end();
    entries.push_back({t.id, t.name, !limited});
  }
  return entries;
}

// The counterpart of initMsgTypeEntries. With only type 3 unchecked and an old restriction of
// "2,5,x", the result is "3,5": 2 has been allowed again, 5 has no row and is kept, x is no number
// and is dropped. With nothing restricted it is "".
std::string msgTypeLimitText(const std::vector<MsgTypeEntry>& entries,
                             const std::string& restriction) {
  std::vector<std::string> ids;
  for (const MsgTypeEntry& e : entries) {
    if (!e.selected) ids.push_back(e.id);
  }
  for (const std::string& part : gsLimitParts(restriction)) {
    // Offered ids are skipped because the entries have already decided them; adding them here
    // would restrict a type the user has just allowed.
    if (!gsWholeNumber(part) || gsOffered(part)) continue;
    if (std::find(ids.begin(), ids.end(), part) == ids.end()) ids.push_back(part);
  }
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ",") + id;
  return text;
}

core::Task<bool> saveMsgTypeLimit(core::Container& container, std::string groupId,
                                  std::string restriction) {
  auto call = setMsgTypeLimit(groupId, restriction);
  const std::string body = co_await std::move(call);
  if (!gsAccepted(body)) co_return false;
  // The change runs before changeChatInfo returns and `restriction` lives in this coroutine's
  // frame, so capturing it by reference is enough.
  changeChatInfo(container, groupId,
                 [&restriction](chat::ChatInfo& info) { info.msgTypeLimit = restriction; });
  co_return true;
}

std::string shopEntryLabel(int position) {
  switch (position) {
    case 1:
      return "功能面板";
    case 2:
      return "悬浮";
    // Any position other than 1 and 2 reads as off, unknown numbers included.
    default:
      return "关";
  }
}

// Takes the position in three spellings: 2, 2.0 and "2" all give 2. 2.5, true and the text "2.0"
// give none.
std::optional<int> shopEntryPositionOf(const std::string& body) {
  if (body.empty()) return std::nullopt;
  const nlohmann::json json = core::parseJson(body);
  if (!json.is_object()) return std::nullopt;
  auto code = json.find("code");
  if (code == json.end() || !code->is_number_integer() || code->get<int>() != 1) {
    return std::nullopt;
  }
  auto data = json.find("data");
  if (data == json.end() || !data->is_object()) return std::nullopt;
  auto position = data->find("entryPosition");
  if (position == data->end() || position->is_null()) return std::nullopt;
  if (position->is_number_integer()) {
    const std::int64_t value = position->get<std::int64_t>();
    // Checked before narrowing: 4294967298 cast straight to int would come out as 2, a valid
    // position.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(value);
  }
  if (position->is_number_float()) {
    // A whole number written as 2.0; anything else holds no position.
    const double value = position->get<double>();
    // The range test must come first, because converting a double outside int's range is
    // undefined. The second test then rejects fractions: 2.5 becomes 2, which differs from 2.5.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) ||
        value != static_cast<double>(static_cast<int>(value))) {
      return std::nullopt;
    }
    return static_cast<int>(value);
  }
  if (position->is_string()) return gsWholeNumber(position->get<std::string>());
  return std::nullopt;
}

// None stands for unchanged, refused and failed alike, so the caller simply keeps the position it
// shows.
core::Task<std::optional<int>> saveShopEntry(std::string groupId, int current, int chosen) {
  if (chosen == current) co_return std::nullopt;
  auto call = editShopEntry(groupId, chosen);
  const std::string body = co_await std::move(call);
  if (!gsAccepted(body, kSettingFailed)) co_return std::nullopt;
  app::showToast(kSettingSaved);
  co_return chosen;
}

core::Task<bool> saveHideMember(core::Container& container, std::string chatId, bool on) {
  const int value = on ? 1 : 0;
  // Shared: the queue may apply the answer after this call's frame has gone.
  auto accepted = std::make_shared<bool>(false);
  core::Container* c = &container;
  chat::ChatEdit edit;
  edit.send = [value](const chat::ChatInfo& latest) -> core::Task<proto::common::ThinResponse> {
    // The avatar as held: edit-group rewrites it with whatever is sent.
    chat::GroupEdit request = chat::groupEditOf(latest);
    request.hideMember = value;
    return chat::editGroup(std::move(request));
  };
  edit.applied = [c, chatId, value, accepted](const proto::common::ThinResponse& answer) {
    // The toast is raised here and not after the await, so a refusal is shown even when the page
    // that asked has gone.
    if (answer.header().code() != proto::CS_SUCCESS) {
      const std::string& message = answer.header().message();
      app::showToast(message.empty() ? kSettingFailed : message);
      return;
    }
    changeChatInfo(*c, chatId, [value](chat::ChatInfo& info) { info.hideMember = value; });
    *accepted = true;
  };
  try {
    auto queued = chat::queueChatEdit(container, chatId, std::move(edit));
    co_await std::move(queued);
  } catch (const std::exception& e) {
    // An exception from the queue is logged without a toast; the caller only sees false.
    gsLogFailure("hide members", e);
    co_return false;
  }
  co_return *accepted;
}

core::Task<bool> saveStopMemberUpload(core::Container& container, std::string chatId, bool on) {
  const int value = on ? 1 : 0;
  // Sends this one flag and no other property, so it needs neither the current record nor the edit
  // queue.
  auto call = editStopMemberUpload(chatId, value);
  const std::string body = co_await std::move(call);
  if (!gsAccepted(body, kSettingFailed)) co_return false;
  changeChatInfo(container, chatId,
                 [value](chat::ChatInfo& info) { info.stopMemberUploadGroupFile = value; });
  co_return true;
}

// Works like gsWholeNumber but in 64 bits, so "9999999999" is read here and overflows there. A
// JSON 5.0 is no integer and gives none, as do "5.0" and "".
std::optional<std::int64_t> readWholeNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return n;
}

// A number at the key also gives "": nothing is converted to text.
std::string readRecordText(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace groups
