#include "app/shell/shell_requests.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "app/nav/nav_state.h"
#include "app/startup/package_info.h"
#include "core/api/api_client.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"

namespace app {

namespace {

using nlohmann::json;

constexpr char kCheckVersionPath[] = "v1/check/check-version";
constexpr char kGrayStatusPath[] = "v1/misc/gray-status";
constexpr char kGetCallingPath[] = "v1/live/get-calling";
constexpr int kSuccessCode = 1;

// The answer's object, moved out rather than copied: copies of parsed values recurse.
json parseObject(const std::string& body) {
  json parsed = core::parseJson(body);
  if (!parsed.is_object()) return json::object();
  return parsed;
}

const json* field(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text(const json& object, const char* key) {
  const json* v = field(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool isOne(const json* v) { return v && v->is_number_integer() && v->get<std::int64_t>() == 1; }

// A device without an id still asks for updates.
core::Task<std::string> deviceIdOrEmpty() {
  try {
    auto id = core::getDeviceId();
    co_return co_await std::move(id);
  } catch (const std::exception&) {
    co_return std::string();
  }
}

}  // namespace

core::Task<void> checkForUpdate() {
  auto info = readPackageInfo();
  const PackageInfo package = co_await std::move(info);
  nlohmann::ordered_json packageInfo;
  packageInfo["appName"] = package.appName;
  packageInfo["packageName"] = package.packageName;
  packageInfo["version"] = package.version;
  packageInfo["buildNumber"] = package.buildNumber;
  auto id = deviceIdOrEmpty();
  const std::string deviceId = co_await std::move(id);
  nlohmann::ordered_json body;
  body["packageInfo"] = core::dumpJson(packageInfo);
  body["platform"] = core::platformName;
  body["deviceinfo"] = "";
  body["deviceId"] = deviceId;
  std::string answer;
  try {
    std::string path = kCheckVersionPath;
    auto post = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
    answer = co_await std::move(post);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  const json parsed = parseObject(answer);
  const json* data = field(parsed, "data");
  if (!data || !isOne(field(*data, "update"))) co_return;
  if (auto& dialog = shellSlots().showNewVersionDialog) {
    dialog(text(*data, "latestVersion"), text(*data, "latestDesc"));
  }
}

core::Task<void> fetchGrayStatus(core::Container& container) {
  auto gray = container.get(grayModeProvider);
  std::string answer;
  try {
    std::string path = kGrayStatusPath;
    auto get = core::ApiClient::instance().json().getJson(std::move(path));
    answer = co_await std::move(get);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  const json parsed = parseObject(answer);
  const json* data = field(parsed, "data");
  if (data && isOne(field(*data, "status"))) gray->set(true);
}

core::Task<std::string> liveGetCallingApi() {
  try {
    std::string path = kGetCallingPath;
    std::string none;
    auto post = core::ApiClient::instance().json().post(std::move(path), std::move(none));
    const core::HttpResponse response = co_await std::move(post);
    co_return response.body;
  } catch (...) {
    core::logApiError(std::current_exception());
    co_return std::string();
  }
}

std::optional<CallInvite> parsePendingCall(const std::string& body) {
  const json parsed = parseObject(body);
  const json* code = field(parsed, "code");
  if (!code || !code->is_number_integer() || code->get<std::int64_t>() != kSuccessCode) {
    return std::nullopt;
  }
  const json* data = field(parsed, "data");
  const json* message = data ? field(*data, "message") : nullptr;
  if (!message || !message->is_object()) return std::nullopt;
  CallInvite invite;
  invite.msgId = text(*message, "msgId");
  if (invite.msgId.empty()) return std::nullopt;
  invite.senderAvatar = text(*data, "senderAvatar");
  invite.senderNickname = text(*data, "senderNickname");
  const json* chatType = field(*data, "chatType");
  const json content = core::parseJson(text(*message, "content"));
  if (!content.is_object()) return std::nullopt;
  const json* ids = field(content, "liveInviteUserIds");
  if (!ids || !ids->is_array()) return std::nullopt;
  for (const json& id : *ids) {
    if (id.is_string()) invite.inviteUserIds.push_back(id.get<std::string>());
    if (id.is_number_integer()) invite.inviteUserIds.push_back(std::to_string(id.get<long>()));
  }
  // How long the call has rung plays no part: the caller's side decides when it gives up.
  const json* contentType = field(*message, "contentType");
  if (!contentType || !contentType->is_number_integer() || !chatType ||
      !chatType->is_number_integer()) {
    return std::nullopt;
  }
  const int contentNumber = contentType->get<int>();
  const int chatNumber = chatType->get<int>();
  if (!proto::ContentType_IsValid(contentNumber) || !proto::ChatType_IsValid(chatNumber)) {
    return std::nullopt;
  }
  invite.contentType = static_cast<proto::ContentType>(contentNumber);
  invite.chatType = static_cast<proto::ChatType>(chatNumber);
  invite.senderId = text(*message, "senderId");
  invite.chatId = text(*message, "chatId");
  // The incoming page decodes the offer once: a text is already that, an object is encoded
  // here; encoding a text again would hide the offer inside a string.
  if (const json* form = field(content, "formJson")) {
    if (form->is_string()) invite.formJson = form->get<std::string>();
    if (form->is_object()) invite.formJson = core::dumpJson(*form);
  }
  return invite;
}

}  // namespace app
