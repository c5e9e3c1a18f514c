/*
 * Answers two POST endpoints from memory: a paged list of boards, kept per integer `typ`, and a
 * post move that is passed on to a callback. Both go through one shared wrapper that checks the
 * body, applies the code and delay set for the path, and builds the code/msg/data envelope. The
 * handlers hold the State itself, not the object, so later setter calls change the next answers
 * and the handlers outlive the object.
 */
#include "tests/support/standin_community_boards.h"

#include <map>

#include "tests/support/standin_service.h"

namespace standin {

struct BoardListStandin::State {
  std::map<int, std::vector<nlohmann::json>> boards;
  std::map<std::string, std::pair<int, std::string>> codes;
  std::map<std::string, std::chrono::milliseconds> delays;
  bool omitList = false;
  std::function<void(std::int64_t, std::int64_t)> onMove;

  std::chrono::milliseconds delayOf(const std::string& path) const {
    auto it = delays.find(path);
    return it == delays.end() ? std::chrono::milliseconds(0) : it->second;
  }
};

namespace {

constexpr int kBoardListDefaultSize = 20;

// A missing key and a value of another type both give the fallback: "2" as a string or 2.0 is not
// an integer here.
std::int64_t boardListIntOf(const nlohmann::json& body, const char* key, std::int64_t fallback) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// `data` runs only when the path has no code or code 1, so a refused request never reaches it and
// has no side effects.
Handler boardListHandler(std::shared_ptr<BoardListStandin::State> state, std::string path,
                         std::function<nlohmann::json(const nlohmann::json&)> data) {
  return [state, path, data](const RecordedRequest& request) {
    // With exceptions off, bad JSON yields a discarded value, which is not an object and so gets
    // the 400, without the delay.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = 400, .body = ""};
    const auto delay = state->delayOf(path);
    if (auto it = state->codes.find(path); it != state->codes.end() && it->second.first != 1) {
      const nlohmann::json doc = {
          {"code", it->second.first}, {"msg", it->second.second}, {"data", nullptr}};
      return Reply{.body = doc.dump(), .delay = delay};
    }
    const nlohmann::json doc = {{"code", 1}, {"msg", "success"}, {"data", data(body)}};
    return Reply{.body = doc.dump(), .delay = delay};
  };
}

}  // namespace

BoardListStandin::BoardListStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  auto state = state_;
  service.on("POST", kCommunityFollowingBoardsPath,
             boardListHandler(state, kCommunityFollowingBoardsPath, [state](const nlohmann::json& body) {
               const int typ = static_cast<int>(boardListIntOf(body, "typ", 0));
               const auto size = boardListIntOf(body, "size", kBoardListDefaultSize);
               const auto page = boardListIntOf(body, "page", 1);
               nlohmann::json list = nlohmann::json::array();
               // An unknown `typ` gets an empty list created here, so it answers an empty page
               // rather than an error.
               const auto& all = state->boards[typ];
               // Pages count from 1. With 45 boards and size 20, page 3 covers indexes 40 to 44;
               // page 0 would start at -20, so `i >= 0` ends the loop at once and the list stays
               // empty.
               for (std::int64_t i = (page - 1) * size; i >= 0 && i < page * size &&
                                                        i < static_cast<std::int64_t>(all.size());
                    ++i)
                 list.push_back(all[static_cast<std::size_t>(i)]);
               // The answer is still a success, but its data has no `ba` key at all, unlike an
               // empty page.
               if (state->omitList) return nlohmann::json::object();
               return nlohmann::json{{"ba", list}};
             }));
  service.on("POST", kCommunityPostMovePath,
             boardListHandler(state, kCommunityPostMovePath, [state](const nlohmann::json& body) {
               // Without a callback the move still succeeds; ids missing from the body arrive as
               // 0.
               if (state->onMove)
                 state->onMove(boardListIntOf(body, "id", 0), boardListIntOf(body, "baId", 0));
               return nlohmann::json::object();
             }));
}

BoardListStandin::~BoardListStandin() = default;

void BoardListStandin::setBoards(int typ, std::vector<nlohmann::json> boards) {
  state_->boards[typ] = std::move(boards);
}

void BoardListStandin::setCode(const std::string& path, int code, const std::string& msg) {
  state_->codes[path] = {code, msg};
}

void BoardListStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

void BoardListStandin::setOmitList(bool omit) { state_->omitList = omit; }

void BoardListStandin::setOnMove(std::function<void(std::int64_t, std::int64_t)> onMove) {
  state_->onMove = std::move(onMove);
}

// Values follow the index: firstId 100 and count 3 give ids 100 to 102, memberNum 10 to 12 and
// postNum 0, 1000, 2000.
std::vector<nlohmann::json> generatedBoardMaps(std::int64_t firstId, int count,
                                               const std::string& createBy) {
  std::vector<nlohmann::json> out;
  for (int i = 0; i < count; ++i) {
    const std::int64_t id = firstId + i;
    out.push_back({{"id", id},
                   {"name", "板块 " + std::to_string(id)},
                   {"avatar", ""},
                   {"createBy", createBy},
                   {"isAdmin", 0},
                   {"memberNum", 10 + i},
                   {"postNum", i * 1000},
                   {"groupNum", 0},
                   {"visibleRange", 0},
                   {"publishAuthority", 0}});
  }
  return out;
}

// Every later board shifts by one, so the last board of a full page moves to the top of the next.
void BoardListStandin::prependBoard(int typ, nlohmann::json board) {
  auto& list = state_->boards[typ];
  list.insert(list.begin(), std::move(board));
}

// A board may sit in several `typ` lists, so each copy is merged; an unknown id changes nothing.
void BoardListStandin::updateBoard(std::int64_t id, const nlohmann::json& fields) {
  for (auto& [typ, list] : state_->boards) {
    for (auto& board : list) {
      if (board.value("id", std::int64_t{0}) == id) board.update(fields);
    }
  }
}

void BoardListStandin::removeBoard(std::int64_t id) {
  for (auto& [typ, list] : state_->boards) {
    std::erase_if(list, [id](const nlohmann::json& b) { return b.value("id", std::int64_t{0}) == id; });
  }
}

// Both handles share one State, so a change through either shows in the same answers.
std::shared_ptr<BoardListStandin> BoardListStandin::sharedHandle() const {
  return std::shared_ptr<BoardListStandin>(new BoardListStandin(state_));
}

}  // namespace standin
