/*
 * Finds the user, group or bot behind an id or passphrase, and turns the service's answers into
 * plain values for the card and the search to act on. lookupAddTarget sends the request that fits
 * the kind and flattens the typed answer into one JSON object. The view, row, id and flag
 * functions all read that same object through infoText and infoNumber, so absent or oddly typed
 * values have one meaning throughout. After an application, the two outcome functions parse the
 * answer text and return what to show, open or refresh, without doing it themselves. Nothing here
 * keeps state between calls.
 */
#include "features/contacts/pages/add_target.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/api/api_client.h"
#include "core/models/shared_requests.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/contacts/address_book_holders.h"

namespace contacts {

namespace {

constexpr char kGroupAddInfoPath[] = "v1/group/info-add-friend";
constexpr char kBotAddInfoPath[] = "v1/bot/add-friend-bot-info";

// The suffix goes on each key, so two groups fit in one flat object: "" writes "id", "_keyword"
// writes "id_keyword".
AddTargetInfo groupInfoOf(const proto::Group& group, const std::string& suffix) {
  AddTargetInfo info = AddTargetInfo::object();
  info["nickname" + suffix] = group.name();
  info["avatar_url" + suffix] = group.avatarurl();
  info["id" + suffix] = group.groupid();
  info["desc" + suffix] = group.introduction();
  info["always_agree" + suffix] = group.alwaysagree();
  return info;
}

// The answer's integer code; none for an answer that is not a JSON object with one.
std::optional<std::int64_t> answerCode(const nlohmann::json& doc) {
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("code");
  if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Called only after answerCode has found a code, so `doc` is an object here. A missing or
// non-string msg becomes "", which the outcomes carry on as no toast.
std::string answerMessage(const nlohmann::json& doc) {
  auto it = doc.find("msg");
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A number counts as text, because infoText converts it: an id of 0 reads as "0" and passes.
bool hasText(const AddTargetInfo& info, const char* key) { return !infoText(info, key).empty(); }

}  // namespace

core::Task<proto::GroupInfoAddFriendResponse> getGroupAddInfo(std::string text) {
  proto::GroupInfoRequest request;
  request.set_groupid(std::move(text));
  return core::ApiClient::instance().protobuf().postMessage<proto::GroupInfoAddFriendResponse>(
      kGroupAddInfoPath, std::move(request));
}

core::Task<proto::BotInfoResponse> getBotAddInfo(std::string botId) {
  proto::BotInfoRequest request;
  request.set_botid(std::move(botId));
  return core::ApiClient::instance().protobuf().postMessage<proto::BotInfoResponse>(
      kBotAddInfoPath, std::move(request));
}

core::Task<AddTargetLookup> lookupAddTarget(proto::ChatType kind, std::string text) {
  AddTargetLookup out;
  if (kind == proto::CT_GROUP) {
    auto request = getGroupAddInfo(text);
    proto::GroupInfoAddFriendResponse answer = co_await std::move(request);
    // A refusal arrives as a normal answer with another header code. It returns with `info` still
    // an empty object, so callers have to test `refused` before taking the empty object for
    // "nothing matched".
    if (answer.header().code() != proto::CS_SUCCESS) {
      out.refused = true;
      out.message = answer.header().message();
      co_return out;
    }
    // An unset protobuf submessage reads as a default instance, so an empty group id is how a
    // missing match shows.
    const bool byId = !answer.group().groupid().empty();
    const bool byPassphrase = !answer.keywordgroup().groupid().empty();
    if (byId) {
      out.info = groupInfoOf(answer.group(), "");
      // Written even when no group has the text as passphrase: the empty id tells.
      out.info.update(groupInfoOf(answer.keywordgroup(), "_keyword"));
    } else if (byPassphrase) {
      // A match by passphrase alone goes under the plain keys. The card then sees one ordinary
      // target, and singleTargetId returns the group's real id instead of the passphrase that was
      // typed.
      out.info = groupInfoOf(answer.keywordgroup(), "");
    }
    co_return out;
  }
  if (kind == proto::CT_BOT) {
    auto request = getBotAddInfo(text);
    proto::BotInfoResponse answer = co_await std::move(request);
    if (answer.header().code() != proto::CS_SUCCESS) {
      out.refused = true;
      out.message = answer.header().message();
      co_return out;
    }
    // There is no check for an empty id as there is for groups: a successful answer always gives
    // an object with four keys, so the view is single, and a blank id makes singleTargetId fall
    // back to the card id.
    const proto::Bot& bot = answer.bot();
    out.info = {{"nickname", bot.botname()},
                {"avatar_url", bot.botavatar()},
                {"id", bot.botid()},
                {"desc", bot.botdescription()}};
    co_return out;
  }
  // Every kind other than group and bot ends up here and is looked up as a user.
  auto request = core::getUser(text);
  proto::UserGetResponse answer = co_await std::move(request);
  if (answer.header().code() != proto::CS_SUCCESS) {
    out.refused = true;
    out.message = answer.header().message();
    co_return out;
  }
  const proto::User2& user = answer.user();
  out.info = {{"nickname", user.nickname()},
              {"avatar_url", user.avatarurl()},
              {"id", user.userid()},
              {"desc", user.attr().introduction()}};
  co_return out;
}

std::string infoText(const AddTargetInfo& info, const char* key) {
  if (!info.is_object()) return {};
  auto it = info.find(key);
  if (it == info.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // Integers become decimal text, so an id held as the number 8848 equals the string "8848".
  // Floats, booleans and null give "".
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

std::int64_t infoNumber(const AddTargetInfo& info, const char* key) {
  if (!info.is_object()) return 0;
  auto it = info.find(key);
  // Text is not parsed: a flag held as the string "1" reads as 0.
  if (it == info.end() || !it->is_number_integer()) return 0;
  return it->get<std::int64_t>();
}

std::vector<AddTargetResult> buildAddTargetResults(const AddTargetInfo& info) {
  std::vector<AddTargetResult> rows;
  if (!info.is_object() || info.empty()) return rows;
  rows.push_back({infoText(info, "nickname"), infoText(info, "avatar_url"), infoText(info, "id"),
                  infoText(info, "desc"), infoNumber(info, "always_agree"), false});
  if (hasText(info, "id_keyword")) {
    // Blank fields of the passphrase group are filled one by one from the ID match: with
    // desc_keyword "" and desc "Chess" the row shows "Chess". The id is never borrowed, since it
    // decides which group is applied to.
    auto either = [&](const char* keyword, const char* plain) {
      return hasText(info, keyword) ? infoText(info, keyword) : infoText(info, plain);
    };
    // The key's presence decides, not its value: always_agree_keyword 0 stays 0 even when
    // always_agree is 1. Only a missing key borrows the other flag.
    const bool ownFlag = info.contains("always_agree_keyword");
    rows.push_back(
        {either("nickname_keyword", "nickname"), either("avatar_url_keyword", "avatar_url"),
         infoText(info, "id_keyword"), either("desc_keyword", "desc"),
         ownFlag ? infoNumber(info, "always_agree_keyword") : infoNumber(info, "always_agree"),
         true});
  }
  return rows;
}

AddTargetView addTargetViewOf(const AddTargetInfo& info) {
  if (!info.is_object() || info.empty()) return AddTargetView::empty;
  // The same test adds the second row in buildAddTargetResults, so the list view always has two
  // rows to show. Keep the two in step.
  if (hasText(info, "id_keyword")) return AddTargetView::list;
  return AddTargetView::single;
}

std::string singleTargetId(const std::string& cardId, const AddTargetInfo& info) {
  const std::string found = infoText(info, "id");
  return found.empty() ? cardId : found;
}

bool isTargetInAddressBook(core::Container& container, const std::string& id) {
  auto holder = container.get(addressBookProvider);
  const auto& value = holder->state().value;
  if (!value) return false;
  return std::any_of(value->begin(), value->end(),
                     [&](const proto::AddressBookInfo& entry) { return entry.id() == id; });
}

bool singleViewShowsRemark(proto::ChatType kind, const AddTargetInfo& info, bool inAddressBook) {
  // User information has no always_agree key and reads as 0, so users pass the middle test and
  // only the address book can hide their field.
  return kind != proto::CT_BOT && infoNumber(info, "always_agree") != 1 && !inAddressBook;
}

std::int64_t targetAlwaysAgree(const AddTargetInfo& info, const std::string& id) {
  const std::string keywordId = infoText(info, "id_keyword");
  // With id "5" and id_keyword "7", asking for "7" reads the passphrase group's flag and "5" the
  // plain one. If both ids are equal, the passphrase flag wins.
  if (!keywordId.empty() && keywordId == id && info.contains("always_agree_keyword")) {
    return infoNumber(info, "always_agree_keyword");
  }
  return infoNumber(info, "always_agree");
}

AddTargetApplyOutcome addTargetApplyOutcome(proto::ChatType kind, std::int64_t alwaysAgree,
                                            const std::string& id, const std::string& answer) {
  AddTargetApplyOutcome out;
  const nlohmann::json doc = core::parseJson(answer);
  const std::optional<std::int64_t> code = answerCode(doc);
  // Without a readable code the default outcome goes back: the card stays open and no toast shows.
  if (!code) return out;
  const std::string msg = answerMessage(doc);
  // Only code 1 means accepted. Any other code passes the service's own message on and leaves the
  // card open for another try.
  if (*code != 1) {
    out.toast = msg;
    return out;
  }
  out.closeCard = true;
  if (kind == proto::CT_GROUP) {
    // Both conditions must hold before the chat opens. The message is compared exactly, so an open
    // group answering with other wording is reported as a request sent, and no chat opens.
    if (alwaysAgree == 1 && msg == kJoinedGroupMessage) {
      out.toast = kJoinedGroupMessage;
      out.openChatId = id;
    } else {
      out.toast = kRequestSent;
    }
  } else if (kind == proto::CT_BOT) {
    out.toast = kBotAdded;
    out.openChatId = id;
  } else {
    out.toast = kRequestSent;
  }
  return out;
}

// Reads the answer by the same rules as addTargetApplyOutcome, but has no card to close. Instead
// it reports which lists to refresh, and a user can lead straight to a chat as well.
SearchApplyOutcome searchApplyOutcome(proto::ChatType kind, std::int64_t alwaysAgree,
                                      const std::string& id, const std::string& answer) {
  SearchApplyOutcome out;
  const nlohmann::json doc = core::parseJson(answer);
  const std::optional<std::int64_t> code = answerCode(doc);
  if (!code) return out;
  const std::string msg = answerMessage(doc);
  if (*code != 1) {
    out.toast = msg;
    return out;
  }
  switch (kind) {
    case proto::CT_GROUP:
      if (alwaysAgree == 1 && msg == kJoinedGroupMessage) {
        out.toast = kJoinedGroupMessage;
        out.reloadAddressBook = out.refreshConversations = true;
        out.openChatId = id;
      } else {
        out.toast = kRequestSent;
      }
      break;
    case proto::CT_BOT:
      out.toast = kBotAdded;
      out.reloadAddressBook = out.refreshConversations = true;
      out.openChatId = id;
      break;
    case proto::CT_P2P:
      // The other side had already added this user, so no approval is pending and the chat can
      // open at once. Any other message means the request still waits for an answer.
      if (msg == kAlreadyAddedMessage) {
        out.refreshConversations = true;
        out.openChatId = id;
        out.toast = msg;
        out.toastAfterOpen = true;
      } else {
        out.toast = kRequestSent;
      }
      break;
    // An accepted answer for any further kind gives an empty outcome, whereas
    // addTargetApplyOutcome reports a request sent for it.
    default:
      break;
  }
  return out;
}

}  // namespace contacts
