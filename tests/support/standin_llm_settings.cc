/*
 * Serves LLM bot settings from one state object: the constructor registers three handlers that
 * capture it, and the setters write to it, so a change shows from the next request on. A handler
 * checks its input first, then a scripted refusal, and only then reads or stores settings. A save
 * feeds the later answers and storedSetting, and passes its variables on through the links. The
 * free functions supply demo vendors and a drawn icon.
 */
#include "tests/support/standin_llm_settings.h"

#include <cairo.h>

#include <map>
#include <utility>

#include "tests/support/cairo_png.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kLlmSuccess = 1;
constexpr int kVendorIconPixels = 64;

struct Envelope {
  int code = kLlmSuccess;
  std::string msg = "success";
};

}  // namespace

// Shared by the three handlers and the LlmSettingsStandin that made them.
struct LlmSettingsStandin::State {
  LlmSettingsLinks links;
  nlohmann::json vendors = nlohmann::json::array();
  std::map<std::string, nlohmann::json> settings;
  // Starts at 1 because id 0 tells the client that nothing is stored.
  std::int64_t nextId = 1;
  Envelope vendorsAnswer, refInfoAnswer, saveAnswer;
  std::chrono::milliseconds vendorsDelay{0}, refInfoDelay{0}, saveDelay{0};
};

namespace {

using LlmStatePtr = std::shared_ptr<LlmSettingsStandin::State>;

// A refusal is held back by the same delay as a success, so tests can reorder both.
Reply refused(const Envelope& e, std::chrono::milliseconds delay) {
  return Reply{.body = jsonEnvelope(nullptr, e.code, e.msg), .delay = delay};
}

// Gives "" for a body that is not an object and for a missing or non-text botId; the callers turn
// that into a bad request.
std::string botIdOf(const nlohmann::json& body) {
  return body.is_object() && body.contains("botId") && body["botId"].is_string()
             ? body["botId"].get<std::string>()
             : std::string();
}

}  // namespace

LlmSettingsStandin::LlmSettingsStandin(StandinService& service, LlmSettingsLinks links)
    : state_(std::make_shared<State>()) {
  state_->links = std::move(links);
  LlmStatePtr state = state_;
  service.on("POST", kLlmSettingListEndpoint, [state](const RecordedRequest&) {
    // The scripted msg goes out only with a code other than 1.
    if (state->vendorsAnswer.code != kLlmSuccess) {
      return refused(state->vendorsAnswer, state->vendorsDelay);
    }
    return Reply{.body = jsonEnvelope({{"list", state->vendors}}), .delay = state->vendorsDelay};
  });
  service.on("POST", kLlmRefInfoEndpoint, [state](const RecordedRequest& request) {
    // With exceptions off, unreadable JSON parses to a discarded value, which botIdOf turns into
    // "".
    const std::string botId = botIdOf(nlohmann::json::parse(request.body, nullptr, false));
    if (botId.empty()) return Reply{.status = kBadRequest, .body = ""};
    if (state->refInfoAnswer.code != kLlmSuccess) {
      return refused(state->refInfoAnswer, state->refInfoDelay);
    }
    auto it = state->settings.find(botId);
    nlohmann::json data = it == state->settings.end() ? nlohmann::json{{"id", 0}} : it->second;
    return Reply{.body = jsonEnvelope(data), .delay = state->refInfoDelay};
  });
  service.on("POST", kLlmSaveEndpoint, [state](const RecordedRequest& request) {
    const auto body = nlohmann::ordered_json::parse(request.body, nullptr, false);
    const std::string botId = botIdOf(nlohmann::json::parse(request.body, nullptr, false));
    if (botId.empty()) return Reply{.status = kBadRequest, .body = ""};
    // Returns before anything is stored, so a refused save leaves the settings and the chat's
    // parameters as they were.
    if (state->saveAnswer.code != kLlmSuccess) return refused(state->saveAnswer, state->saveDelay);
    nlohmann::json& stored = state->settings[botId];
    // A bot keeps its id over later saves: if bots A and B save first, they get 1 and 2, and A's
    // next save is still 1.
    const std::int64_t id = stored.is_object() && stored.contains("id")
                                ? stored["id"].get<std::int64_t>()
                                : state->nextId++;
    // Built afresh, not merged: a member that the new body leaves out is gone after the save.
    nlohmann::json data = {{"id", id}};
    for (const auto& [key, value] : body.items()) {
      if (key != "botId") data[key] = value;
    }
    stored = data;
    if (state->links.putLlmParams) {
      // Both links may be empty, and calling an empty std::function throws, hence the two checks.
      const std::string name = state->links.botName ? state->links.botName(botId) : std::string();
      nlohmann::json entry = {{"botId", botId},
                              {"prompt", data.value("prompt", "")},
                              {"botNickname", name},
                              {"paramJson", data.value("paramJson", "[]")}};
      state->links.putLlmParams(botId, nlohmann::json::array({entry}));
    }
    return Reply{.body = jsonEnvelope(nullptr), .delay = state->saveDelay};
  });
}

void LlmSettingsStandin::setVendors(nlohmann::json list) { state_->vendors = std::move(list); }

// Replaces the bot's whole entry; a later save reuses the id given here.
void LlmSettingsStandin::putSetting(const std::string& botId, nlohmann::json data) {
  state_->settings[botId] = std::move(data);
}

// Gives a null value for an unknown bot, where the endpoint answers {"id": 0}.
nlohmann::json LlmSettingsStandin::storedSetting(const std::string& botId) const {
  auto it = state_->settings.find(botId);
  return it == state_->settings.end() ? nlohmann::json() : it->second;
}

// Holds until it is set again; code 1 brings the list back.
void LlmSettingsStandin::answerVendors(int code, const std::string& msg) {
  state_->vendorsAnswer = {code, msg};
}
void LlmSettingsStandin::answerRefInfo(int code, const std::string& msg) {
  state_->refInfoAnswer = {code, msg};
}
void LlmSettingsStandin::answerSave(int code, const std::string& msg) {
  state_->saveAnswer = {code, msg};
}

void LlmSettingsStandin::setDelays(std::chrono::milliseconds vendors,
                                   std::chrono::milliseconds refInfo,
                                   std::chrono::milliseconds save) {
  state_->vendorsDelay = vendors;
  state_->refInfoDelay = refInfo;
  state_->saveDelay = save;
}

// params is JSON text inside a string, and the second vendor's subItems is the text "null", not a
// JSON null. The third vendor has a variable called prompt, the same name as a member of the saved
// settings.
nlohmann::json demoLlmVendors(const std::string& iconUrl) {
  return nlohmann::json::array(
      {{{"id", 1},
        {"name", "通义千问"},
        {"params", R"([{"name":"API Key","type":"input"}])"},
        {"parentId", 0},
        {"icon", iconUrl},
        {"subItems", nlohmann::json::array({{{"name", "qwen-max"}, {"tag", "旗舰"}},
                                            {{"name", "qwen-plus"}, {"tag", "均衡"}},
                                            {{"name", "qwen-turbo"}}})}},
       {{"id", 2},
        {"name", "深度求索"},
        {"params",
         R"([{"name":"API Key","type":"input"},{"name":"Secret","type":"input"},{"name":"API Key","type":"input"}])"},
        {"parentId", 0},
        {"icon", ""},
        {"subItems", "null"}},
       {{"id", 3},
        {"name", "智谱清言"},
        {"params", R"([{"name":"API Key","type":"input"},{"name":"prompt","type":"input"}])"},
        {"parentId", 0},
        {"icon", iconUrl}}});
}

// The path is joined without a separator, so cdnImagePath has to end in a slash.
void serveCustomVendorIcon(StandinService& service, const std::string& cdnImagePath) {
  service.on("GET", cdnImagePath + "model-other.png", [](const RecordedRequest&) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kVendorIconPixels, kVendorIconPixels);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.49, 0.36, 0.96);
    // A disc of radius 32 around (32, 32) touches all four edges of the 64-pixel image; the
    // corners stay transparent.
    cairo_arc(cr, kVendorIconPixels / 2.0, kVendorIconPixels / 2.0, kVendorIconPixels / 2.0, 0,
              6.2832);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 6);
    // cairo_fill has cleared the circle from the path, so only this peak, symmetric about x = 32,
    // is stroked.
    cairo_move_to(cr, 18, 46);
    cairo_line_to(cr, 32, 16);
    cairo_line_to(cr, 46, 46);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // The pixels belong to the surface, so it is encoded before it is destroyed.
    std::string png = pngOfSurface(surface);
    cairo_surface_destroy(surface);
    return Reply{.contentType = "image/png", .body = std::move(png)};
  });
}

}  // namespace standin
