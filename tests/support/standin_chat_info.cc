/*
 * Serves user, bot and group records by id from three maps in one shared state. The constructor
 * builds the three handlers from a single template, infoHandler(), which is told which map to
 * search, how to read the id and how to place the record in the response. The put and set methods
 * write to the same state the handlers read on each request, so a change shows in the next answer
 * without registering anything again.
 */
#include "tests/support/standin_chat_info.h"

#include "tests/support/standin_chat_info_state.h"

#include <array>
#include <map>
#include <utility>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

using InfoStatePtr = std::shared_ptr<ChatInfoStandin::State>;

// Reads the request's id, answers the record or a refusal. `Request` has `header` 1 and the
// id at 2; `fill` puts the record into the response.
template <class Request, class Response, class Records, class IdOf, class Fill>
Handler infoHandler(InfoStatePtr state, InfoKind kind, Records ChatInfoStandin::State::*records,
                    IdOf idOf, proto::StatusCode notFound, std::string notFoundText, Fill fill) {
  // Capturing by value gives the handler its own share of the state, along with copies of the
  // functions and texts.
  return [=](const RecordedRequest& request) {
    Request sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    InfoKindState& k = state->of(kind);
    const std::string id = idOf(sent);
    // The id is noted before the offline and refusal checks, so failed requests count as asked
    // too. A body that does not parse is never noted.
    k.asked.push_back(id);
    // Offline wins over a scripted refusal, and both win over the records.
    if (k.offline) return Reply{.status = kServerError, .body = "", .delay = k.delay};
    Response answer;
    auto* header = answer.mutable_header();
    const auto& all = (*state).*records;
    auto it = all.find(id);
    // A scripted code hides the records of this kind, even for an id that exists.
    if (k.code != proto::CS_SUCCESS) {
      header->set_code(static_cast<proto::StatusCode>(k.code));
      header->set_message(k.message);
    } else if (it == all.end()) {
      header->set_code(notFound);
      header->set_message(notFoundText);
    } else {
      header->set_code(proto::CS_SUCCESS);
      header->set_message("success");
      fill(answer, it->second);
    }
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString(), .delay = k.delay};
  };
}

}  // namespace

ChatInfoStandin::ChatInfoStandin(StandinService& service) : state_(std::make_shared<State>()) {
  service.on("POST", kUserInfoPath,
             infoHandler<proto::UserGetRequest, proto::UserGetResponse>(
                 state_, InfoKind::user, &State::users,
                 [](const proto::UserGetRequest& r) { return r.userid(); },
                 proto::CS_USER_NOT_FOUND, "用户不存在",
                 [](proto::UserGetResponse& a, const proto::User2& u) { *a.mutable_user() = u; }));
  service.on("POST", kBotInfoPath,
             infoHandler<proto::BotInfoRequest, proto::BotInfoResponse>(
                 state_, InfoKind::bot, &State::bots,
                 [](const proto::BotInfoRequest& r) { return r.botid(); }, proto::CS_BOT_NOT_FOUND,
                 "机器人不存在",
                 [](proto::BotInfoResponse& a, const proto::Bot& b) { *a.mutable_bot() = b; }));
  service.on(
      "POST", kGroupInfoPath,
      infoHandler<proto::GroupInfoRequest, proto::GroupInfoResponse>(
          state_, InfoKind::group, &State::groups,
          [](const proto::GroupInfoRequest& r) { return r.groupid(); }, proto::CS_GROUP_NOT_FOUND,
          "群聊不存在",
          [](proto::GroupInfoResponse& a, const proto::Group& g) { *a.mutable_group() = g; }));
}

ChatInfoStandin::~ChatInfoStandin() = default;

void ChatInfoStandin::putUser(const proto::User2& user) { state_->users[user.userid()] = user; }
// Changes whichever maps hold the id. An unknown id is ignored, with no empty record created that
// the handlers would then serve.
void ChatInfoStandin::setNoNotify(const std::string& chatId, int noNotify) {
  if (auto it = state_->users.find(chatId); it != state_->users.end()) {
    it->second.set_nonotify(noNotify);
  }
  if (auto it = state_->groups.find(chatId); it != state_->groups.end()) {
    it->second.set_nonotify(noNotify);
  }
  if (auto it = state_->bots.find(chatId); it != state_->bots.end()) {
    it->second.set_nonotify(noNotify);
  }
}

void ChatInfoStandin::putBot(const proto::Bot& bot) { state_->bots[bot.botid()] = bot; }
// The whole record is replaced, so a mute switch set earlier through setNoNotify() is lost unless
// the new record carries it.
void ChatInfoStandin::putGroup(const proto::Group& group) {
  state_->groups[group.groupid()] = group;
}

void ChatInfoStandin::setRefusal(InfoKind kind, int code, const std::string& message) {
  state_->of(kind).code = code;
  state_->of(kind).message = message;
}

void ChatInfoStandin::setOffline(InfoKind kind, bool offline) {
  state_->of(kind).offline = offline;
}

void ChatInfoStandin::setDelay(InfoKind kind, std::chrono::milliseconds delay) {
  state_->of(kind).delay = delay;
}

std::vector<std::string> ChatInfoStandin::requestedIds(InfoKind kind) const {
  // Returns a copy: later requests don't show in it, so ask again after each step.
  return state_->of(kind).asked;
}

}  // namespace standin
