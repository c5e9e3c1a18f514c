// The stand-in's chat-history search, v1/search/chat-search, over hits given per chat (or
// read from a source at each request): the word matches the hit's content as typed (an
// empty word matches every hit), the type filter ("all" or a content type number as text)
// its type; hits go newest first by `time`, those below the request's `time` cursor, `size`
// a page (30 at most). A chat may be set to repeat hits of the page before at the start of
// each later page, as the service sometimes does. Answers can be held back, or sent
// without data.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kChatSearchPath[] = "v1/search/chat-search";

// One hit as the service lists it.
nlohmann::json chatSearchHit(const std::string& id, std::int64_t sequence, int type,
                             const std::string& content, std::int64_t timeMillis,
                             const std::string& name = "李明",
                             const std::string& avatarUrl = "");

class ChatSearchStandin {
 public:
  using Source = std::function<std::vector<nlohmann::json>(const std::string& chatId)>;

  explicit ChatSearchStandin(StandinService& service);

  // The chat's hits, in any order.
  void setHits(const std::string& chatId, std::vector<nlohmann::json> hits);
  // Asked at each request instead of the hits set (the demo's live histories).
  void setSource(Source source);
  // Each page after the first starts with `count` hits of the page before it.
  void setRepeat(const std::string& chatId, int count);
  // Every answer waits this long.
  void setDelay(std::chrono::milliseconds delay);
  // While set, answers carry {"code":1,"msg":"success"} without data.
  void setAnswerWithoutData(bool without);
  // While set, answers data.list as null.
  void setNullList(bool null);

  // The request bodies that arrived, keys in the order sent.
  std::vector<nlohmann::ordered_json> requests() const;

  struct State;

 private:
  StandinService& service_;
  std::shared_ptr<State> state_;
};

}  // namespace standin
