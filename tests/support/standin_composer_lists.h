// The stand-in's instruction, menu and LLM-parameter endpoints: v1/instruction/list and
// v1/menu/list (by botId), v1/group/bot-list (the group's bots with their instructions and
// menus) in Protocol Buffers, and the JSON v1/bot/llm/llm-setting-ref-params (by chatId).
// Tests put the lists in, make the list endpoints fail, refuse the parameter request with a
// code, and read the ids asked for. The state lives as long as the handlers, so the object
// may go away first.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"

namespace standin {

class StandinService;

inline constexpr char kInstructionListPath[] = "v1/instruction/list";
inline constexpr char kMenuListPath[] = "v1/menu/list";
inline constexpr char kGroupBotsPath[] = "v1/group/bot-list";
inline constexpr char kLlmRefParamsPath[] = "v1/bot/llm/llm-setting-ref-params";

enum class ListKind { instructions, menus, groupBots, llmParams };

class ComposerListsStandin {
 public:
  explicit ComposerListsStandin(StandinService& service);
  ~ComposerListsStandin();
  ComposerListsStandin(const ComposerListsStandin&) = delete;
  ComposerListsStandin& operator=(const ComposerListsStandin&) = delete;

  // A bot's lists, answered by v1/instruction/list and v1/menu/list; later calls replace.
  void putBotInstructions(const std::string& botId, std::vector<proto::Instruction> list);
  void putBotMenus(const std::string& botId, std::vector<proto::Menu> list);
  // A group's answer of v1/group/bot-list.
  void putGroupBots(const std::string& groupId, std::vector<proto::Bot> bots,
                    std::vector<proto::Instruction> instructions, std::vector<proto::Menu> menus);
  // The `data.list` entries of a chat's parameter answer (none: an empty list).
  void putLlmParams(const std::string& chatId, nlohmann::json list);
  // While set, the three list endpoints answer 500 with an empty body.
  void setOffline(bool offline);
  // The three list endpoints hold their answers this long.
  void setDelay(std::chrono::milliseconds delay);
  // The parameter answers carry this envelope code (1: success, with the list).
  void setLlmParamsCode(int code);

  // Puts a chat's parameter entries as putLlmParams does, also after this object is gone
  // (the LLM settings save stores what it got through it).
  using LlmParamsWriter = std::function<void(const std::string& chatId, nlohmann::json list)>;
  LlmParamsWriter llmParamsWriter() const;

  // The ids asked for (botId, groupId or chatId), oldest first.
  std::vector<std::string> requestedIds(ListKind kind) const;

  // The per-bot lists themselves, which the bot console's JSON endpoints edit in place, and
  // the instructions hidden from v1/instruction/list. `keep` holds them alive.
  struct BotLists {
    std::map<std::string, std::vector<proto::Instruction>>* instructions = nullptr;
    std::map<std::string, std::vector<proto::Menu>>* menus = nullptr;
    std::set<std::int64_t>* hiddenInstructions = nullptr;
    std::shared_ptr<void> keep;
  };
  BotLists botLists() const;

  // The groups' lists that v1/group/bot-list answers, which the group bot and instruction
  // endpoints edit in place. `keep` holds them alive.
  struct GroupLists {
    std::vector<proto::Bot> bots;
    std::vector<proto::Instruction> instructions;
    std::vector<proto::Menu> menus;
  };
  struct GroupListsRef {
    std::map<std::string, GroupLists>* groups = nullptr;
    std::shared_ptr<void> keep;
  };
  GroupListsRef groupLists() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The writer of the lists made last on `service`; one that does nothing when there are none.
ComposerListsStandin::LlmParamsWriter composerListsLlmWriter(const StandinService& service);

// The bot lists of the lists made last on `service`; fresh empty ones when there are none.
ComposerListsStandin::BotLists composerBotLists(const StandinService& service);

// The group lists of the lists made last on `service`; fresh empty ones when there are none.
ComposerListsStandin::GroupListsRef composerGroupLists(const StandinService& service);

// Adds a bot (and its own instructions and menus) to a group's answer of the lists made
// last on `service`, unless the group has it already; nothing when there are none.
void addComposerGroupBot(const StandinService& service, const std::string& groupId,
                         const proto::Bot& bot);

// The demo service's lists: instructions and menus for some demo bots and groups, and LLM
// parameters for the code assistant bot and the product group.
void installComposerListsDemo(StandinService& service);

}  // namespace standin
