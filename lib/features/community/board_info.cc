/*
 * Turns the service's answer about a board into a BoardInfo and publishes it through notifiers.
 * loadBoardInfo starts from a default record, has fillBoardInfo check the answer and copy it in,
 * and sets the state only when that reports success. The current board's notifier loads nothing
 * itself: it takes a record that was filled elsewhere. A value of the wrong type throws, so a
 * state is replaced by a complete record or not at all.
 */
#include "features/community/board_info.h"

#include <stdexcept>
#include <utility>

#include "core/text/json_text.h"
#include "features/community/api.h"

namespace community {

namespace {

constexpr int kBoardAnswerSuccess = 1;

[[noreturn]] void badBoardValue(const char* key, const char* expected) {
  throw std::runtime_error(std::string("board answer: ") + key + " is not " + expected);
}

// A missing key gives the same null as a key sent as null, so one type check in the caller covers
// both. The null is static because a reference to it is returned.
const nlohmann::json& boardValue(const nlohmann::json& ba, const char* key) {
  static const nlohmann::json missing;
  auto it = ba.find(key);
  return it == ba.end() ? missing : *it;
}

std::int64_t boardInt(const nlohmann::json& ba, const char* key) {
  const nlohmann::json& v = boardValue(ba, key);
  if (!v.is_number_integer()) badBoardValue(key, "an integer");
  return v.get<std::int64_t>();
}

std::string boardText(const nlohmann::json& ba, const char* key) {
  const nlohmann::json& v = boardValue(ba, key);
  if (!v.is_string()) badBoardValue(key, "a text");
  return v.get<std::string>();
}

std::shared_ptr<const nlohmann::json> sharedJson(nlohmann::json value) {
  return std::make_shared<const nlohmann::json>(std::move(value));
}

}  // namespace

BoardInfo initBoardInfo(std::int64_t id) {
  BoardInfo info;
  // Both pointers get empty JSON rather than staying null, so a reader of this record can
  // dereference them.
  info.baCreater = sharedJson(nlohmann::json::object());
  info.baMangers = sharedJson(nlohmann::json::array());
  info.id = id;
  return info;
}

bool fillBoardInfo(const std::string& answer, BoardInfo& fresh) {
  const nlohmann::json doc = core::parseJson(answer);
  if (!doc.is_object()) throw std::runtime_error("board answer is not a JSON envelope");
  auto code = doc.find("code");
  // A code that is missing, or sent as the text "1", counts as a refusal and gives false rather
  // than a throw.
  if (code == doc.end() || !code->is_number_integer() || code->get<int>() != kBoardAnswerSuccess)
    return false;
  auto data = doc.find("data");
  if (data == doc.end() || !data->is_object()) badBoardValue("data", "a map");
  auto ba = data->find("ba");
  if (ba == data->end() || !ba->is_object()) badBoardValue("ba", "a map");
  // The filling works on a copy: if memberNum arrives as the text "12", boardInt throws after the
  // name was already read, and fresh is still untouched.
  BoardInfo filled = fresh;
  filled.name = boardText(*ba, "name");
  filled.avatar = boardText(*ba, "avatar");
  filled.lastActive = boardInt(*ba, "lastActive");
  filled.memberNum = boardInt(*ba, "memberNum");
  filled.postNum = boardInt(*ba, "postNum");
  filled.groupNum = boardInt(*ba, "groupNum");
  filled.isFollowed = boardText(*ba, "isFollowed");
  filled.needCoin = boardInt(*ba, "needCoin");
  filled.visibleRange = boardInt(*ba, "visibleRange");
  filled.publishAuthority = boardInt(*ba, "publishAuthority");
  filled.createBy = boardText(*ba, "createBy");
  // The cards are looked up beside ba in data, not inside it.
  const nlohmann::json& creator = boardValue(*data, "baCreater");
  if (!creator.is_null()) {
    if (!creator.is_object()) badBoardValue("baCreater", "a map");
    filled.baCreater = sharedJson(creator);
  }
  const nlohmann::json& managers = boardValue(*data, "baMangers");
  if (!managers.is_null()) {
    if (!managers.is_array()) badBoardValue("baMangers", "a list");
    filled.baMangers = sharedJson(managers);
  }
  fresh = std::move(filled);
  return true;
}

BoardInfoNotifier::BoardInfoNotifier(std::int64_t boardId)
    : Notifier(initBoardInfo(boardId), "board info disposed") {}

core::Task<void> BoardInfoNotifier::loadBoardInfo() {
  // Begins from defaults, not from the current state, so a manager list absent from the new answer
  // does not leave the old one standing.
  BoardInfo fresh = initBoardInfo(state().id);
  auto request = getBoardInfo(fresh.id);
  std::string answer = co_await std::move(request);
  if (fillBoardInfo(answer, fresh)) setState(std::move(fresh));
}

CurrentBoardNotifier::CurrentBoardNotifier()
    : Notifier(initBoardInfo(0), "current board disposed") {}

void CurrentBoardNotifier::setCurrentBoard(const BoardInfo& board) { setState(board); }

}  // namespace community
