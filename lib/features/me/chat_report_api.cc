/*
 * Posts a chat report and hands back the answer body, turning a std::exception into a log line and
 * an empty text.
 */
#include "features/me/chat_report_api.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/log/log.h"

namespace me {

core::Task<std::string> createChatReport(std::string chatId, proto::ChatType chatType,
                                         std::string chatName, std::string content,
                                         std::string url, std::string reason) {
  nlohmann::ordered_json body;
  body["chatId"] = std::move(chatId);
  // The enum is cast so that its number is sent.
  body["chatType"] = static_cast<int>(chatType);
  body["chatName"] = std::move(chatName);
  body["content"] = std::move(content);
  body["url"] = std::move(url);
  body["reason"] = std::move(reason);
  try {
    auto request = core::ApiClient::instance().json().postJson(kChatReportPath, std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    core::appLog(std::string("举报提交失败: ") + e.what());
  }
  // Reached after a logged failure; the caller cannot tell this from an answer with an empty body.
  co_return std::string();
}

}  // namespace me
