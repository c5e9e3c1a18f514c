/*
 * Serves board administration: creating, editing, managing and deleting boards, listing followers
 * and changing their level. The endpoints share adminHandler(), which deals with scripted answers
 * first and runs the endpoint's own function only when none applies. Followers are either stored
 * records or generated from a number when needed, so a board can have very many without holding
 * them. Board changes are not kept here but handed to the onChange callback, while follower levels
 * are kept in the State.
 */
#include "tests/support/standin_board_admin.h"

#include <cstdlib>
#include <map>

#include "tests/support/standin_service.h"

namespace standin {

struct BoardAdminStandin::State {
  struct Board {
    // Given in full by putFollowers(); they are listed and searched before the generated ones.
    std::vector<nlohmann::json> followers;
    // How many followers are generated. They are numbered from 1, and only this count and their
    // changed levels are stored.
    int generated = 0;
    std::map<std::string, int> levels;  // generated followers whose level changed
  };
  // The handlers look boards up with operator[], so an unknown board id becomes an empty board
  // instead of an error.
  std::map<std::int64_t, Board> boards;
  std::map<std::string, std::pair<int, std::string>> codes;
  std::map<std::string, std::string> bodies;
  std::map<std::string, std::chrono::milliseconds> delays;
  // Handed out and then raised by each create that succeeds: 9001, then 9002.
  std::int64_t nextBoardId = 9001;
  std::function<void(const std::string&, const nlohmann::json&, const RecordedRequest&)> onChange;

  std::chrono::milliseconds delayOf(const std::string& path) const {
    auto it = delays.find(path);
    return it == delays.end() ? std::chrono::milliseconds(0) : it->second;
  }
};

namespace {

using AdminStatePtr = std::shared_ptr<BoardAdminStandin::State>;

constexpr int kAdminDefaultPageSize = 20;
constexpr int kAdminGeneratedIdBase = 2000000;

// Only a JSON integer counts; a number sent as text, such as "5", gives the fallback.
std::int64_t adminIntOf(const nlohmann::json& body, const char* key, std::int64_t fallback) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

std::string adminTextOf(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Builds the same record for the same n each time, apart from a changed level. For n = 3 the id is
// "2000003" and the level is 0, unless levels holds an entry under that id.
nlohmann::json generatedFollower(const BoardAdminStandin::State::Board& board, int n) {
  const std::string id = std::to_string(kAdminGeneratedIdBase + n);
  auto level = board.levels.find(id);
  return {{"userId", id},
          {"nickname", "成员 " + std::to_string(n)},
          {"avatarUrl", ""},
          {"userLevel", level == board.levels.end() ? 0 : level->second}};
}

// Finds the text anywhere in the nickname or the id, with case respected; an empty text matches
// everyone.
bool followerMatches(const nlohmann::json& follower, const std::string& name) {
  if (name.empty()) return true;
  return adminTextOf(follower, "nickname").find(name) != std::string::npos ||
         adminTextOf(follower, "userId").find(name) != std::string::npos;
}

// One page of the board's followers that match `name`, generated ones made as reached.
nlohmann::json followerPage(const BoardAdminStandin::State::Board& board, const std::string& name,
                            std::int64_t page, std::int64_t size) {
  nlohmann::json out = nlohmann::json::array();
  // Besides refusing senseless pages, this keeps size at 1 or more, which take() needs: with size
  // 0 it would stop at the first match.
  if (page < 1 || size < 1) return out;
  const std::int64_t skip = (page - 1) * size;
  std::int64_t seen = 0;
  // Returns false once the page is full, which ends the walk. Only matches are counted, so pages
  // are cut from the filtered list: page 2 of size 20 passes over the first 20 matches and
  // collects the next 20.
  const auto take = [&](const nlohmann::json& follower) {
    if (!followerMatches(follower, name)) return true;
    if (seen++ >= skip) out.push_back(follower);
    return static_cast<std::int64_t>(out.size()) < size;
  };
  for (const auto& follower : board.followers) {
    if (!take(follower)) return out;
  }
  for (int n = 1; n <= board.generated; ++n) {
    if (!take(generatedFollower(board, n))) return out;
  }
  return out;
}

// A stored follower is changed in place. For a generated one only the new level is noted, and
// generatedFollower() reads it back when it builds the record.
bool setFollowerLevel(BoardAdminStandin::State::Board& board, const std::string& userId,
                      int level) {
  for (auto& follower : board.followers) {
    if (adminTextOf(follower, "userId") == userId) {
      follower["userLevel"] = level;
      return true;
    }
  }
  // Text that is not a number reads as 0 and gives a negative n, which the range check rejects.
  const std::int64_t n = std::atoll(userId.c_str()) - kAdminGeneratedIdBase;
  // Comparing the text again rejects ids such as "2000003x", which atoll reads as 2000003. A level
  // stored under such a key would never be found by generatedFollower().
  if (n >= 1 && n <= board.generated && std::to_string(kAdminGeneratedIdBase + n) == userId) {
    board.levels[userId] = level;
    return true;
  }
  return false;
}

// Order of precedence: a body that is not a JSON object gets 400 without delay, then a scripted
// body, then a scripted code, then the real answer. As data runs only in the last case, a scripted
// answer changes no state and does not call onChange.
Handler adminHandler(
    AdminStatePtr state, std::string path,
    std::function<nlohmann::json(const nlohmann::json&, const RecordedRequest&)> data) {
  return [state, path, data](const RecordedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = 400, .body = ""};
    const auto delay = state->delayOf(path);
    // Sent exactly as set, so tests can also answer with text that is not valid JSON.
    if (auto it = state->bodies.find(path); it != state->bodies.end())
      return Reply{.body = it->second, .delay = delay};
    // Code 1 falls through to the normal answer, so setCode(path, 1, ...) ends a scripted refusal.
    if (auto it = state->codes.find(path); it != state->codes.end() && it->second.first != 1) {
      const nlohmann::json doc = {
          {"code", it->second.first}, {"msg", it->second.second}, {"data", nullptr}};
      return Reply{.body = doc.dump(), .delay = delay};
    }
    const nlohmann::json doc = {{"code", 1}, {"msg", "success"}, {"data", data(body, request)}};
    return Reply{.body = doc.dump(), .delay = delay};
  };
}

}  // namespace

BoardAdminStandin::BoardAdminStandin(StandinService& service) : state_(std::make_shared<State>()) {
  auto state = state_;
  // Keeps the path as a bare pointer, so it must be given strings that outlive the handler, such
  // as the path constants.
  const auto reported = [state](const char* path) {
    return [state, path](const nlohmann::json& body, const RecordedRequest& request) {
      if (state->onChange) state->onChange(path, body, request);
      return nlohmann::json::object();
    };
  };
  service.on("POST", kCommunityBoardCreatePath,
             adminHandler(state, kCommunityBoardCreatePath,
                          [state](const nlohmann::json& body, const RecordedRequest& request) {
                            // The callback gets the whole request body with the new id added,
                            // while the client is sent only the id.
                            nlohmann::json made = body;
                            made["id"] = state->nextBoardId++;
                            if (state->onChange)
                              state->onChange(kCommunityBoardCreatePath, made, request);
                            return nlohmann::json{{"id", made["id"]}};
                          }));
  // These three change nothing in the State; their effect is whatever onChange does with the body.
  for (const char* path :
       {kCommunityBoardEditPath, kCommunityBoardManagePath, kCommunityBoardDeletePath}) {
    service.on("POST", path, adminHandler(state, path, reported(path)));
  }
  service.on("POST", kCommunityFollowerListPath,
             adminHandler(state, kCommunityFollowerListPath,
                          [state](const nlohmann::json& body, const RecordedRequest&) {
                            // A request without page or size gets the first 20 followers.
                            const State::Board& board = state->boards[adminIntOf(body, "id", 0)];
                            return nlohmann::json{
                                {"followers",
                                 followerPage(board, adminTextOf(body, "memberName"),
                                              adminIntOf(body, "page", 1),
                                              adminIntOf(body, "size", kAdminDefaultPageSize))}};
                          }));
  service.on("POST", kCommunityMemberLevelPath,
             adminHandler(state, kCommunityMemberLevelPath,
                          [state](const nlohmann::json& body, const RecordedRequest&) {
                            // This endpoint names the board baId, whereas the follower list calls
                            // it id.
                            setFollowerLevel(state->boards[adminIntOf(body, "baId", 0)],
                                             adminTextOf(body, "userId"),
                                             static_cast<int>(adminIntOf(body, "userLevel", 0)));
                            return nlohmann::json::object();
                          }));
}

BoardAdminStandin::~BoardAdminStandin() = default;

// Replaces only the stored followers; the generated ones and their changed levels stay.
void BoardAdminStandin::putFollowers(std::int64_t boardId, std::vector<nlohmann::json> followers) {
  state_->boards[boardId].followers = std::move(followers);
}

// Adds to the earlier count, so the numbering goes on: 30 and then 20 give the ids 2000001 to
// 2000050.
void BoardAdminStandin::addGeneratedFollowers(std::int64_t boardId, int count) {
  state_->boards[boardId].generated += count;
}

// Gives a copy, or JSON null for an unknown board or follower. It uses find() so that asking does
// not create a board.
nlohmann::json BoardAdminStandin::follower(std::int64_t boardId, const std::string& userId) const {
  auto board = state_->boards.find(boardId);
  if (board == state_->boards.end()) return nullptr;
  for (const auto& f : board->second.followers) {
    if (adminTextOf(f, "userId") == userId) return f;
  }
  const std::int64_t n = std::atoll(userId.c_str()) - kAdminGeneratedIdBase;
  if (n >= 1 && n <= board->second.generated)
    return generatedFollower(board->second, static_cast<int>(n));
  return nullptr;
}

void BoardAdminStandin::setCode(const std::string& path, int code, const std::string& msg) {
  state_->codes[path] = {code, msg};
}

void BoardAdminStandin::setBody(const std::string& path, std::optional<std::string> body) {
  if (body) {
    state_->bodies[path] = *body;
  } else {
    state_->bodies.erase(path);
  }
}

void BoardAdminStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

void BoardAdminStandin::setNextBoardId(std::int64_t id) { state_->nextBoardId = id; }

// Runs inside the handler, before the answer is returned, for create, edit, manage and delete;
// level changes are not reported.
void BoardAdminStandin::setOnChange(
    std::function<void(const std::string&, const nlohmann::json&, const RecordedRequest&)>
        onChange) {
  state_->onChange = std::move(onChange);
}

}  // namespace standin
