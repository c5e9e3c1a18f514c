/*
 * Answers the bot console's instruction and menu endpoints by listing, creating, editing, sorting
 * and deleting entries in the lists given to the constructor. A shared wrapper takes each request
 * first: a scripted failure ends it, otherwise the body is parsed and passed to the endpoint's
 * handler, and the endpoint's delay is put on the reply. The handlers work on one state, so a
 * create or sort shows in the next list answer. Ids are looked up across all bots, which is why an
 * edit or delete needs no bot id.
 */
#include "tests/support/standin_bot_instructions.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/proto/bot.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

// Failures and delays are keyed by endpoint path; a stored failure is a complete reply, sent
// unchanged but for the delay.
struct BotConsoleListsStandin::State {
  ComposerListsStandin::BotLists lists;
  std::map<std::string, Reply> failures;
  std::map<std::string, std::chrono::milliseconds> delays;
};

namespace {

using ConsoleStatePtr = std::shared_ptr<BotConsoleListsStandin::State>;
using ConsoleHandler = std::function<Reply(BotConsoleListsStandin::State&, const nlohmann::json&)>;

constexpr int kConsoleRefused = 0;

// A missing key and a value of another type both read as empty, so handlers need no type checks of
// their own.
std::string consoleText(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// None tells a missing number from a sent 0. A number in quotes or with a decimal point, such as
// "5" or 5.0, also counts as missing.
std::optional<std::int64_t> consoleInt(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

Reply consoleSuccess(nlohmann::json data = nullptr) { return Reply{.body = jsonEnvelope(data)}; }

Reply consoleRefusal(const std::string& msg) {
  return Reply{.body = jsonEnvelope(nullptr, kConsoleRefused, msg)};
}

// Every endpoint: the scripted failure, else the handler on the parsed body.
Handler consoleEndpoint(ConsoleStatePtr state, std::string endpoint, ConsoleHandler handle) {
  return [state, endpoint = std::move(endpoint), handle = std::move(handle)](
             const RecordedRequest& request) {
    auto delay = state->delays.find(endpoint);
    auto held = [&](Reply reply) {
      if (delay != state->delays.end()) reply.delay = delay->second;
      return reply;
    };
    auto failure = state->failures.find(endpoint);
    // Checked before parsing, so a scripted failure answers even a malformed body.
    if (failure != state->failures.end()) return held(failure->second);
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    // Bad JSON gets its answer without the endpoint's delay.
    if (body.is_discarded()) return Reply{.status = kBadRequest, .body = ""};
    return held(handle(*state, body));
  };
}

nlohmann::json instructionJson(const proto::Instruction& item, bool hidden) {
  nlohmann::json out = {{"id", item.id()},
                        {"botId", item.botid()},
                        {"name", item.name()},
                        {"desc", item.desc()},
                        {"defaultText", item.defaulttext()},
                        {"hintText", item.hinttext()},
                        {"hidden", hidden ? 1 : 0},
                        {"sort", item.sort()}};
  if (item.has_instructiontype()) out["instructionType"] = item.instructiontype();
  return out;
}

nlohmann::json menuJson(const proto::Menu& item) {
  nlohmann::json out = {{"id", item.id()},       {"botId", item.botid()},
                        {"name", item.name()},   {"param", item.param()},
                        {"sort", item.sort()}};
  if (item.has_menuid()) out["menuId"] = item.menuid();
  if (item.has_menutype()) out["menuType"] = item.menutype();
  if (item.has_menuaction()) out["menuAction"] = item.menuaction();
  return out;
}

// Orders every list holding one of the ids by the sorts sent.
template <class T>
void consoleApplySort(std::map<std::string, std::vector<T>>& lists, const nlohmann::json& entries) {
  // Entries lacking an integer id or sort are skipped, and the last of two with the same id wins.
  std::map<std::int64_t, std::int64_t> sorts;
  for (const auto& e : entries) {
    auto id = consoleInt(e, "id");
    auto sort = consoleInt(e, "sort");
    if (id && sort) sorts[*id] = *sort;
  }
  for (auto& [botId, list] : lists) {
    bool touched = false;
    for (T& item : list) {
      auto it = sorts.find(item.id());
      if (it == sorts.end()) continue;
      item.set_sort(it->second);
      touched = true;
    }
    if (touched) {
      // Items not sent keep their old sort, and equal sorts keep their order. With ids 1, 2, 3
      // sorted 1, 2, 3, sending id 3 as 1 and id 1 as 2 leaves the sorts 2, 2, 1 and the order 3,
      // 1, 2.
      std::stable_sort(list.begin(), list.end(),
                       [](const T& a, const T& b) { return a.sort() < b.sort(); });
    }
  }
}

// The pointer leads into the stored vector, so edits through it stick; use it before that list
// grows, shrinks or is reordered.
template <class T>
T* consoleFindById(std::map<std::string, std::vector<T>>& lists, std::int64_t id) {
  for (auto& [botId, list] : lists) {
    for (T& item : list) {
      if (item.id() == id) return &item;
    }
  }
  return nullptr;
}

template <class T>
bool consoleEraseById(std::map<std::string, std::vector<T>>& lists, std::int64_t id) {
  for (auto& [botId, list] : lists) {
    auto it = std::find_if(list.begin(), list.end(), [id](const T& i) { return i.id() == id; });
    if (it != list.end()) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

template <class T>
std::int64_t consoleNextId(const std::map<std::string, std::vector<T>>& lists) {
  // New ids lie above the largest in use by any bot and start at 1001. With 1005 the largest the
  // next is 1006; if 1005 is deleted first and 1004 is then the largest, 1005 is given out again.
  std::int64_t top = 1000;
  for (const auto& [botId, list] : lists) {
    for (const T& item : list) top = std::max(top, item.id());
  }
  return top + 1;
}

// Replaces the fields whole: a text not sent becomes empty and a type not sent becomes 1, so an
// edit has to carry the values it wants kept. Id, bot id and sort are left to the caller.
void consoleFillInstruction(proto::Instruction& item, const nlohmann::json& body) {
  item.set_name(consoleText(body, "name"));
  item.set_desc(consoleText(body, "desc"));
  item.set_instructiontype(static_cast<int>(consoleInt(body, "type").value_or(1)));
  item.set_defaulttext(consoleText(body, "defaultText"));
  item.set_hinttext(consoleText(body, "hintText"));
}

void consoleFillMenu(proto::Menu& item, const nlohmann::json& body) {
  item.set_name(consoleText(body, "name"));
  item.set_menutype(static_cast<int>(consoleInt(body, "type").value_or(1)));
  item.set_menuaction(static_cast<int>(consoleInt(body, "action").value_or(1)));
  item.set_param(consoleText(body, "param"));
}

Reply consoleListInstructions(BotConsoleListsStandin::State& s, const nlohmann::json& body) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : (*s.lists.instructions)[consoleText(body, "botId")]) {
    list.push_back(instructionJson(item, s.lists.hiddenInstructions->count(item.id()) > 0));
  }
  return consoleSuccess({{"list", std::move(list)}});
}

Reply consoleEditInstruction(BotConsoleListsStandin::State& s, const nlohmann::json& body) {
  const std::int64_t id = consoleInt(body, "id").value_or(0);
  // `delFlag` 1 turns the edit into a delete, and the other fields are ignored.
  if (consoleInt(body, "delFlag").value_or(0) == 1) {
    // Ids can be given out again, so a hidden mark left behind could hide a new instruction.
    s.lists.hiddenInstructions->erase(id);
    return consoleEraseById(*s.lists.instructions, id) ? consoleSuccess() : consoleRefusal("指令不存在");
  }
  proto::Instruction* item = consoleFindById(*s.lists.instructions, id);
  if (!item) return consoleRefusal("指令不存在");
  consoleFillInstruction(*item, body);
  // An edit without `hidden` leaves the mark as it is; a number other than 1 clears it.
  if (auto hidden = consoleInt(body, "hidden")) {
    if (*hidden == 1) {
      s.lists.hiddenInstructions->insert(id);
    } else {
      s.lists.hiddenInstructions->erase(id);
    }
  }
  return consoleSuccess();
}

Reply consoleCreateInstruction(BotConsoleListsStandin::State& s, const nlohmann::json& body) {
  const std::string botId = consoleText(body, "botId");
  if (botId.empty()) return consoleRefusal("缺少机器人ID");
  proto::Instruction item;
  item.set_id(consoleNextId(*s.lists.instructions));
  item.set_botid(botId);
  consoleFillInstruction(item, body);
  auto& list = (*s.lists.instructions)[botId];
  // The new entry goes to the end with one more than the last entry's sort: after sorts 1, 2, 4 it
  // gets 5, and a bot's first entry gets 1.
  item.set_sort(list.empty() ? 1 : list.back().sort() + 1);
  list.push_back(item);
  return consoleSuccess({{"id", item.id()}});
}

Reply consoleListMenus(BotConsoleListsStandin::State& s, const nlohmann::json& body) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : (*s.lists.menus)[consoleText(body, "botId")]) {
    list.push_back(menuJson(item));
  }
  return consoleSuccess({{"list", std::move(list)}});
}

Reply consoleDeleteMenu(BotConsoleListsStandin::State& s, const nlohmann::json& body) {
  return consoleEraseById(*s.lists.menus, consoleInt(body, "id").value_or(0)) ? consoleSuccess()
                                                                       : consoleRefusal("菜单不存在");
}

Reply consoleCreateMenu(BotConsoleListsStandin::State& s, const nlohmann::json& body) {
  const std::string botId = consoleText(body, "botId");
  if (botId.empty()) return consoleRefusal("缺少机器人ID");
  proto::Menu item;
  item.set_id(consoleNextId(*s.lists.menus));
  item.set_botid(botId);
  // The text id follows from the number, as in "m-1001" for id 1001.
  item.set_menuid("m-" + std::to_string(item.id()));
  consoleFillMenu(item, body);
  auto& list = (*s.lists.menus)[botId];
  item.set_sort(list.empty() ? 1 : list.back().sort() + 1);
  list.push_back(item);
  return consoleSuccess({{"id", item.id()}});
}

Reply consoleEditMenu(BotConsoleListsStandin::State& s, const nlohmann::json& body) {
  proto::Menu* item = consoleFindById(*s.lists.menus, consoleInt(body, "id").value_or(0));
  if (!item) return consoleRefusal("菜单不存在");
  // The id, bot id, `menuid` and sort stay as they were.
  consoleFillMenu(*item, body);
  return consoleSuccess();
}

}  // namespace

BotConsoleListsStandin::BotConsoleListsStandin(StandinService& service,
                                               ComposerListsStandin::BotLists lists)
    : state_(std::make_shared<State>()) {
  state_->lists = std::move(lists);
  auto serve = [&](const char* endpoint, ConsoleHandler handle) {
    // Each handler gets its own share of the state, while `serve` captures by reference and is
    // used only inside the constructor.
    service.on("POST", endpoint, consoleEndpoint(state_, endpoint, std::move(handle)));
  };
  serve(kInstructionWebListEndpoint, consoleListInstructions);
  serve(kInstructionSortEndpoint, [](State& s, const nlohmann::json& body) {
    consoleApplySort(*s.lists.instructions, body);
    return consoleSuccess();
  });
  serve(kInstructionEditEndpoint, consoleEditInstruction);
  serve(kInstructionCreateEndpoint, consoleCreateInstruction);
  serve(kMenuWebListEndpoint, consoleListMenus);
  serve(kMenuSortEndpoint, [](State& s, const nlohmann::json& body) {
    consoleApplySort(*s.lists.menus, body);
    return consoleSuccess();
  });
  serve(kMenuDeleteEndpoint, consoleDeleteMenu);
  serve(kMenuCreateEndpoint, consoleCreateMenu);
  serve(kMenuEditEndpoint, consoleEditMenu);
}

void BotConsoleListsStandin::failWithCode(const std::string& endpoint, int code,
                                          const std::string& msg) {
  nlohmann::json answer = {{"code", code}};
  // An empty msg leaves the key out, so a test can give the client an answer with a code alone.
  if (!msg.empty()) answer["msg"] = msg;
  state_->failures[endpoint] = Reply{.body = answer.dump()};
}

void BotConsoleListsStandin::failWithBody(const std::string& endpoint, int status,
                                          const std::string& body) {
  // Overwrites an earlier failure of the same endpoint, whichever of the two calls set it.
  state_->failures[endpoint] = Reply{.status = status, .contentType = "text/plain", .body = body};
}

void BotConsoleListsStandin::clearFailures() { state_->failures.clear(); }

void BotConsoleListsStandin::setDelay(const std::string& endpoint,
                                      std::chrono::milliseconds delay) {
  // The delay also holds back scripted failures, and `clearFailures` does not end it.
  state_->delays[endpoint] = delay;
}

}  // namespace standin
