/*
 * Serves three protobuf list endpoints and one JSON parameter endpoint from lists that tests put
 * in and that holders of a handle can edit in place. The handlers, the object and its handles
 * share one State by shared pointer. A handler parses the body, records the id asked for, applies
 * a set failure, and only then builds its answer, so failed requests are recorded while unreadable
 * ones are not. A registry remembers the state made last for each service, and through it the free
 * functions reach the lists without having the object.
 */
#include "tests/support/standin_composer_lists.h"

#include <array>
#include <map>
#include <utility>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kSuccessCode = 1;

using GroupLists = ComposerListsStandin::GroupLists;

}  // namespace

struct ComposerListsStandin::State {
  std::map<std::string, std::vector<proto::Instruction>> instructions;
  std::map<std::string, std::vector<proto::Menu>> menus;
  std::map<std::string, GroupLists> groups;
  std::map<std::string, nlohmann::json> llmParams;
  // Left out of the instruction endpoint's answers alone; a group's answer still carries them.
  std::set<std::int64_t> hiddenInstructions;
  bool offline = false;
  std::chrono::milliseconds delay{0};
  int llmCode = kSuccessCode;
  // One list per ListKind value, indexed by its number, so a further kind needs a larger array.
  std::array<std::vector<std::string>, 4> asked;

  std::vector<std::string>& askedOf(ListKind kind) { return asked[static_cast<std::size_t>(kind)]; }
};

namespace {

using ListsStatePtr = std::shared_ptr<ComposerListsStandin::State>;

template <class T>
void copyInto(const std::vector<T>& from, google::protobuf::RepeatedPtrField<T>* to) {
  for (const T& item : from) *to->Add() = item;
}

Reply protobufReply(const ListsStatePtr& state, const google::protobuf::MessageLite& answer) {
  return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString(), .delay = state->delay};
}

// The delay applies here too, so a failure arrives as late as a normal answer would.
Reply failure(const ListsStatePtr& state) {
  return Reply{.status = kServerError, .body = "", .delay = state->delay};
}

Handler instructionHandler(ListsStatePtr state) {
  return [state](const RecordedRequest& request) {
    proto::InstructionListRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    state->askedOf(ListKind::instructions).push_back(sent.botid());
    if (state->offline) return failure(state);
    proto::InstructionListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    // For an unknown bot [] creates an empty list, so the answer is a success with no
    // instructions.
    for (const proto::Instruction& item : state->instructions[sent.botid()]) {
      if (!state->hiddenInstructions.count(item.id())) *answer.add_instructions() = item;
    }
    return protobufReply(state, answer);
  };
}

Handler menuHandler(ListsStatePtr state) {
  return [state](const RecordedRequest& request) {
    proto::MenuListRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    state->askedOf(ListKind::menus).push_back(sent.botid());
    if (state->offline) return failure(state);
    proto::MenuListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    copyInto(state->menus[sent.botid()], answer.mutable_menus());
    return protobufReply(state, answer);
  };
}

// Answers from the group's own copies, not from the per-bot lists, so putBotInstructions and
// putBotMenus do not change a group's answer.
Handler groupHandler(ListsStatePtr state) {
  return [state](const RecordedRequest& request) {
    proto::GroupInfoRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    state->askedOf(ListKind::groupBots).push_back(sent.groupid());
    if (state->offline) return failure(state);
    proto::GroupBotResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    const GroupLists& lists = state->groups[sent.groupid()];
    copyInto(lists.bots, answer.mutable_bot());
    copyInto(lists.instructions, answer.mutable_instruction());
    copyInto(lists.menus, answer.mutable_menu());
    return protobufReply(state, answer);
  };
}

Handler llmHandler(ListsStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    // The order matters: reading a missing key of a const JSON object through [] is undefined, so
    // contains has to come before it.
    if (!sent.is_object() || !sent.contains("chatId") || !sent["chatId"].is_string()) {
      return Reply{.status = kBadRequest, .body = ""};
    }
    const std::string chatId = sent["chatId"];
    state->askedOf(ListKind::llmParams).push_back(chatId);
    if (state->llmCode != kSuccessCode) {
      return Reply{.body = jsonEnvelope(nullptr, state->llmCode, "获取失败")};
    }
    // find is used because [] would store a null for an unknown chat, and the list would go out as
    // null in place of an empty array.
    auto it = state->llmParams.find(chatId);
    nlohmann::json list = it == state->llmParams.end() ? nlohmann::json::array() : it->second;
    return Reply{.body = jsonEnvelope({{"list", std::move(list)}})};
  };
}

}  // namespace

namespace {

// Keyed by the service's address. The weak pointers let a state die with its handlers and handles;
// its entry stays behind and lock then gives null, which the functions below check for.
std::map<const StandinService*, std::weak_ptr<ComposerListsStandin::State>>& lastListsOf() {
  static std::map<const StandinService*, std::weak_ptr<ComposerListsStandin::State>> lists;
  return lists;
}

}  // namespace

ComposerListsStandin::ComposerListsStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  service.on("POST", kInstructionListPath, instructionHandler(state_));
  service.on("POST", kMenuListPath, menuHandler(state_));
  service.on("POST", kGroupBotsPath, groupHandler(state_));
  service.on("POST", kLlmRefParamsPath, llmHandler(state_));
  // Later lists for the same service take over this entry, while handles given out before keep
  // their old state.
  lastListsOf()[&service] = state_;
}

ComposerListsStandin::~ComposerListsStandin() = default;

ComposerListsStandin::LlmParamsWriter ComposerListsStandin::llmParamsWriter() const {
  return [state = state_](const std::string& chatId, nlohmann::json list) {
    state->llmParams[chatId] = std::move(list);
  };
}

// The lookup happens once, here. The writer then keeps that state alive and goes on writing to it,
// even when newer lists are made for the service.
ComposerListsStandin::LlmParamsWriter composerListsLlmWriter(const StandinService& service) {
  auto it = lastListsOf().find(&service);
  std::shared_ptr<ComposerListsStandin::State> state =
      it == lastListsOf().end() ? nullptr : it->second.lock();
  return [state](const std::string& chatId, nlohmann::json list) {
    if (state) state->llmParams[chatId] = std::move(list);
  };
}

namespace {

// The raw pointers lead into state, so they are valid while keep or another owner holds it. A
// caller who stores one of them has to store keep with it.
ComposerListsStandin::BotLists botListsOf(std::shared_ptr<ComposerListsStandin::State> state) {
  return {&state->instructions, &state->menus, &state->hiddenInstructions, state};
}

}  // namespace

ComposerListsStandin::BotLists ComposerListsStandin::botLists() const { return botListsOf(state_); }

ComposerListsStandin::BotLists composerBotLists(const StandinService& service) {
  auto it = lastListsOf().find(&service);
  std::shared_ptr<ComposerListsStandin::State> state =
      it == lastListsOf().end() ? nullptr : it->second.lock();
  // The fallback state belongs to no handler: edits through it work but show up in no answer, and
  // it goes away with the last copy of keep.
  return botListsOf(state ? state : std::make_shared<ComposerListsStandin::State>());
}

ComposerListsStandin::GroupListsRef ComposerListsStandin::groupLists() const {
  return {&state_->groups, state_};
}

ComposerListsStandin::GroupListsRef composerGroupLists(const StandinService& service) {
  auto it = lastListsOf().find(&service);
  std::shared_ptr<ComposerListsStandin::State> state =
      it == lastListsOf().end() ? nullptr : it->second.lock();
  if (!state) state = std::make_shared<ComposerListsStandin::State>();
  return {&state->groups, state};
}

// Copies the bot's instructions and menus as they are now, so later edits of the bot's lists do
// not reach the group.
void addComposerGroupBot(const StandinService& service, const std::string& groupId,
                         const proto::Bot& bot) {
  auto it = lastListsOf().find(&service);
  std::shared_ptr<ComposerListsStandin::State> state =
      it == lastListsOf().end() ? nullptr : it->second.lock();
  if (!state) return;
  GroupLists& lists = state->groups[groupId];
  // Leaving before anything is appended keeps a second call from doubling the bot's instructions
  // and menus.
  for (const auto& held : lists.bots) {
    if (held.botid() == bot.botid()) return;
  }
  lists.bots.push_back(bot);
  for (const auto& i : state->instructions[bot.botid()]) lists.instructions.push_back(i);
  for (const auto& m : state->menus[bot.botid()]) lists.menus.push_back(m);
}

void ComposerListsStandin::putBotInstructions(const std::string& botId,
                                              std::vector<proto::Instruction> list) {
  state_->instructions[botId] = std::move(list);
}

void ComposerListsStandin::putBotMenus(const std::string& botId, std::vector<proto::Menu> list) {
  state_->menus[botId] = std::move(list);
}

// Replaces the whole group, including bots that addComposerGroupBot put there.
void ComposerListsStandin::putGroupBots(const std::string& groupId, std::vector<proto::Bot> bots,
                                        std::vector<proto::Instruction> instructions,
                                        std::vector<proto::Menu> menus) {
  state_->groups[groupId] = {std::move(bots), std::move(instructions), std::move(menus)};
}

void ComposerListsStandin::putLlmParams(const std::string& chatId, nlohmann::json list) {
  state_->llmParams[chatId] = std::move(list);
}

void ComposerListsStandin::setOffline(bool offline) { state_->offline = offline; }

void ComposerListsStandin::setDelay(std::chrono::milliseconds delay) { state_->delay = delay; }

void ComposerListsStandin::setLlmParamsCode(int code) { state_->llmCode = code; }

std::vector<std::string> ComposerListsStandin::requestedIds(ListKind kind) const {
  return state_->askedOf(kind);
}

}  // namespace standin
