// The stand-in's clearing of an LLM bot chat's context (v1/bot/llm/clean-content, JSON):
// it records the botId of each request and answers {"code": 1, "msg": "success"} unless a
// test scripts another code and msg, a body that is not JSON, or an HTTP 500. The state
// lives as long as the handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kCleanLlmContentEndpoint[] = "v1/bot/llm/clean-content";

class LlmContextStandin {
 public:
  explicit LlmContextStandin(StandinService& service);

  // The answer's code and msg (1: success again).
  void answerWith(int code, const std::string& msg);
  // The body as it is, e.g. "" or text that is not JSON.
  void answerRaw(const std::string& body);
  // While set, answers 500 with an empty body.
  void failHttp(bool failing);
  // The botId of every request, in order ("" when absent).
  std::vector<std::string> cleared() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
