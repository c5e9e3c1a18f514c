/*
 * Answers the bot list request from a per-group map that tests fill, and records the group ids
 * asked for. The handler reaches the state through a weak pointer, so once the object is gone it
 * answers 500, just as it does while offline.
 */
#include "tests/support/standin_group_bots.h"

#include <map>

#include "core/proto/group.pb.h"
#include "tests/support/standin_service.h"

namespace standin {

struct GroupBotsStandin::State {
  std::map<std::string, std::vector<GroupBotEntry>> bots;
  std::vector<std::string> asked;
  bool offline = false;
};

GroupBotsStandin::GroupBotsStandin(StandinService& service) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  service.on("POST", kGroupBotListPath, [weak](const RecordedRequest& request) {
    auto state = weak.lock();
    // Returns before the group id is recorded, so askedGroups() lists only requests that were
    // served.
    if (!state || state->offline) return Reply{.status = 500, .body = ""};
    proto::GroupInfoRequest asked;
    asked.ParseFromString(request.body);
    state->asked.push_back(asked.groupid());
    proto::GroupBotResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    // operator[] adds an empty entry for an unknown group, which is then answered as success with
    // no bots.
    for (const GroupBotEntry& entry : state->bots[asked.groupid()]) {
      proto::Bot* bot = answer.add_bot();
      bot->set_botid(entry.botId);
      bot->set_botname(entry.botName);
    }
    return Reply{.contentType = "application/x-protobuf", .body = answer.SerializeAsString()};
  });
}

GroupBotsStandin::~GroupBotsStandin() = default;

void GroupBotsStandin::setBots(const std::string& groupId, std::vector<GroupBotEntry> bots) {
  state_->bots[groupId] = std::move(bots);
}

void GroupBotsStandin::setOffline(bool offline) { state_->offline = offline; }

std::vector<std::string> GroupBotsStandin::askedGroups() const { return state_->asked; }

}  // namespace standin
