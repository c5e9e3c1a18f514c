#include "features/conversations/sticky_item.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/log/log.h"
#include "core/text/json_text.h"

namespace conversations {

namespace {

StickyItem stickyFromJson(const nlohmann::json& entry) {
  StickyItem item;
  item.id = entry.at("id").get<std::int64_t>();
  const int type = entry.at("chatType").get<int>();
  if (proto::ChatType_IsValid(type)) item.chatType = static_cast<proto::ChatType>(type);
  item.chatId = entry.at("chatId").get<std::string>();
  item.avatarUrl = entry.at("avatarUrl").get<std::string>();
  item.certificationLevel = entry.at("certificationLevel").get<int>();
  return item;
}

}  // namespace

std::optional<std::vector<StickyItem>> parseStickyList(const std::string& body, bool& codeOk) {
  codeOk = false;
  try {
    const nlohmann::json answer = core::parseJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) != 1) return std::nullopt;
    codeOk = true;
    std::vector<StickyItem> items;
    for (const auto& entry : answer.at("data").at("sticky")) items.push_back(stickyFromJson(entry));
    return items;
  } catch (const std::exception& e) {
    codeOk = true;  // not a refusal: the answer could not be read
    core::appLog(std::string("sticky list: ") + e.what());
  }
  return std::nullopt;
}

}  // namespace conversations
