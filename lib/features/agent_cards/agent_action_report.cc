/*
 * Posts one card action to the server and traces the outcome. The shared onSurfaceSubmit reads the
 * message and calls back for each action; reportAgentAction adds the current chat and starts the
 * request, and a detached coroutine waits for the answer. Failures end as trace lines and do not
 * reach the caller that pressed the button.
 */
#include "features/agent_cards/agent_action_report.h"

#include <exception>
#include <utility>
#include <stdexcept>

#include "core/api/api_client.h"
#include "features/conversations/current_chat.h"
#include "core/text/json_text.h"

namespace agent_cards {

namespace {

constexpr int kReportSuccessCode = 1;

// The text form of a field of the action, "" when it is missing.
std::string reportFieldText(const nlohmann::ordered_json& action, const char* key) {
  auto it = action.find(key);
  if (it == action.end() || it->is_null()) return "";
  // A string is returned without quotes, other values as their JSON: 7 gives "7" and true gives
  // "true".
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

void onSurfaceSubmit(const SubmitMessage& message, const ReportTarget& target) {
  // Capturing target by reference holds because the reporter is called before onSurfaceSubmit
  // returns, not kept for later.
  onSurfaceSubmit(message, [&target](const nlohmann::ordered_json& action,
                                     const std::string& interaction) {
    reportAgentAction(action, interaction, target);
  });
}

void reportAgentAction(const nlohmann::ordered_json& action, const std::string& interaction,
                       const ReportTarget& target) {
  conversations::ConversationRow chat;
  // Without a container chat keeps its default state and the check below ends the report.
  if (target.container) chat = conversations::currentChat(*target.container);
  if (!chat) {
    printTraceLine("无法获取当前会话信息");
    return;
  }
  auto context = action.find("context");
  nlohmann::ordered_json formContext =
      context != action.end() && context->is_object() ? *context : nlohmann::ordered_json();
  // The arguments are passed by value, so the request does not depend on the action, the chat or
  // the target once this method has returned.
  auto task = a2uiFormReportApi(reportFieldText(action, "name"), chat->chatId,
                                static_cast<int>(chat->chatType), std::move(formContext),
                                interaction, target.msgId, target.senderId,
                                reportFieldText(action, "sourceComponentId"));
  // The task comes in as a parameter and not as a capture: parameters live in the coroutine's
  // frame, while captures would die with the temporary lambda.
  [](core::Task<std::string> call) -> core::Task<void> {
    const std::string body = co_await std::move(call);
    try {
      const auto answer = core::parseJson(body);
      // Thrown to reach the catch below, so an unreadable answer is traced like other failures.
      if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
      if (core::answerCode(answer) == kReportSuccessCode) {
        printTraceLine("A2UI 表单上报成功: " + answer.value("data", nlohmann::json()).dump());
      } else {
        const auto msg = answer.value("msg", nlohmann::json());
        printTraceLine("A2UI 表单上报失败: " + (msg.is_string() ? msg.get<std::string>() : msg.dump()));
      }
    } catch (const std::exception& e) {
      printTraceLine(std::string("A2UI 表单上报失败: ") + e.what());
    }
  }(std::move(task)).detach();
}

core::Task<std::string> a2uiFormReportApi(std::string actionName, std::string chatId,
                                          int chatType, nlohmann::ordered_json formContext,
                                          std::string interactionJson, std::string msgId,
                                          std::string senderId, std::string sourceComponentId) {
  nlohmann::ordered_json body;
  body["msgId"] = std::move(msgId);
  body["chatType"] = chatType;
  body["chatId"] = std::move(chatId);
  body["senderId"] = std::move(senderId);
  body["actionName"] = std::move(actionName);
  body["sourceComponentId"] = std::move(sourceComponentId);
  // A context that is not an object is sent as null, so the key is present in each request.
  body["formContext"] = formContext.is_object() ? std::move(formContext) : nlohmann::ordered_json();
  body["interactionJson"] = std::move(interactionJson);
  std::string answer;
  try {
    answer = co_await core::ApiClient::instance().json().postJson(kFormReportPath, std::move(body));
  } catch (const std::exception& e) {
    printTraceLine(e.what());
    answer.clear();
  }
  co_return answer;
}

}  // namespace agent_cards
