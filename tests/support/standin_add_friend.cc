/*
 * Answers two protobuf lookups from lists held in a State that the handlers share with the object.
 * The constructor registers both handlers, and each captures its own copy of the shared pointer,
 * so it can go on answering after the object is destroyed. The setters only write to that State,
 * so a change shows from the next request on and needs no new registration.
 */
#include "tests/support/standin_add_friend.h"

#include <utility>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct AddFriendStandin::State {
  std::vector<FindableGroup> groups;
  std::vector<FindableBot> bots;
  int groupRefusalCode = 1;
  std::string groupRefusalMessage;
  std::vector<std::string> groupTexts;
};

namespace {

// Writes all five fields, so filling the same message twice leaves nothing of the first group
// behind.
void fillGroup(proto::Group& out, const FindableGroup& group) {
  out.set_groupid(group.id);
  out.set_name(group.name);
  out.set_avatarurl(group.avatarUrl);
  out.set_introduction(group.introduction);
  out.set_alwaysagree(group.alwaysAgree);
}

}  // namespace

AddFriendStandin::AddFriendStandin(StandinService& service) : state_(std::make_shared<State>()) {
  service.on("POST", kGroupAddInfoPath, [state = state_](const RecordedRequest& request) {
    proto::GroupInfoRequest asked;
    if (!asked.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    // Noted before the refusal check, so groupTexts() also holds lookups that were refused. A body
    // that does not parse is not noted.
    state->groupTexts.push_back(asked.groupid());
    proto::GroupInfoAddFriendResponse answer;
    if (state->groupRefusalCode != proto::CS_SUCCESS) {
      answer.mutable_header()->set_code(static_cast<proto::StatusCode>(state->groupRefusalCode));
      answer.mutable_header()->set_message(state->groupRefusalMessage);
      return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
    }
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    // No early exit: one text can be the id of one group and the passphrase of another, and then
    // both parts are filled. If two groups share an id, the later one wins.
    for (const FindableGroup& group : state->groups) {
      if (group.id == asked.groupid()) fillGroup(*answer.mutable_group(), group);
      // Without the empty check, an empty text would match each group that has no passphrase.
      if (!group.passphrase.empty() && group.passphrase == asked.groupid()) {
        fillGroup(*answer.mutable_keywordgroup(), group);
      }
    }
    // A part that matched nothing is there with an empty id, as the service sends it.
    answer.mutable_group();
    answer.mutable_keywordgroup();
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
  });
  service.on("POST", kBotAddInfoPath, [state = state_](const RecordedRequest& request) {
    proto::BotInfoRequest asked;
    if (!asked.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    proto::BotInfoResponse answer;
    // The first bot with the id answers at once; falling out of the loop means that none matched,
    // which includes an empty list.
    for (const FindableBot& bot : state->bots) {
      if (bot.id != asked.botid()) continue;
      answer.mutable_header()->set_code(proto::CS_SUCCESS);
      proto::Bot* out = answer.mutable_bot();
      out->set_botid(bot.id);
      out->set_botname(bot.name);
      out->set_botavatar(bot.avatarUrl);
      out->set_botdescription(bot.description);
      return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
    }
    answer.mutable_header()->set_code(proto::CS_BOT_NOT_FOUND);
    answer.mutable_header()->set_message(kBotNotFound);
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
  });
}

AddFriendStandin::~AddFriendStandin() = default;

void AddFriendStandin::setGroups(std::vector<FindableGroup> groups) {
  state_->groups = std::move(groups);
}

void AddFriendStandin::setBots(std::vector<FindableBot> bots) { state_->bots = std::move(bots); }

void AddFriendStandin::setGroupRefusal(int code, const std::string& message) {
  state_->groupRefusalCode = code;
  state_->groupRefusalMessage = message;
}

std::vector<std::string> AddFriendStandin::groupTexts() const { return state_->groupTexts; }

}  // namespace standin
