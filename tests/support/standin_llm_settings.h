// The stand-in's LLM bot settings (JSON): the vendor list (v1/bot/llm/llm-setting-list), a
// bot's stored settings (v1/bot/llm/llm-setting-ref-info, by botId; {"id": 0} when nothing
// is stored) and the save (v1/bot/llm/llm-save), which stores what it gets, answers the
// stored settings from then on and puts the saved variables into the chat's parameter
// answer (v1/bot/llm/llm-setting-ref-params) through the writer given. Tests script refused
// answers and hold either load answer back to reverse their order. The state lives as long
// as the handlers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace standin {

class StandinService;

inline constexpr char kLlmSettingListEndpoint[] = "v1/bot/llm/llm-setting-list";
inline constexpr char kLlmRefInfoEndpoint[] = "v1/bot/llm/llm-setting-ref-info";
inline constexpr char kLlmSaveEndpoint[] = "v1/bot/llm/llm-save";

struct LlmSettingsLinks {
  // Puts a chat's parameter entries (ComposerListsStandin::llmParamsWriter); may be empty.
  std::function<void(const std::string& chatId, nlohmann::json list)> putLlmParams = {};
  // The name shown on the chat's parameter chips, by bot id.
  std::function<std::string(const std::string& botId)> botName = {};
};

class LlmSettingsStandin {
 public:
  explicit LlmSettingsStandin(StandinService& service, LlmSettingsLinks links = {});

  // data.list of the vendor answer, as it is.
  void setVendors(nlohmann::json list);
  // A bot's stored `data` (the setting's members with a non-zero id).
  void putSetting(const std::string& botId, nlohmann::json data);
  nlohmann::json storedSetting(const std::string& botId) const;
  // Envelope codes and messages (1: success).
  void answerVendors(int code, const std::string& msg);
  void answerRefInfo(int code, const std::string& msg);
  void answerSave(int code, const std::string& msg);
  // How long the vendor list, the stored settings and the save are held back.
  void setDelays(std::chrono::milliseconds vendors, std::chrono::milliseconds refInfo,
                 std::chrono::milliseconds save = std::chrono::milliseconds(0));

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo's vendors: with and without icons, models missing, "null" or listed, and one
// naming a parameter twice. `iconUrl` is the picture of the vendors that have one.
nlohmann::json demoLlmVendors(const std::string& iconUrl);
// Serves the custom vendor's icon (model-other.png) under the image base `cdnImagePath`
// ("cdn/image/").
void serveCustomVendorIcon(StandinService& service, const std::string& cdnImagePath);

}  // namespace standin
