#include "ui/share/share_text.h"

#include <nlohmann/json.hpp>

#include "core/text/json_text.h"

namespace ui {

std::string buildShareText(const std::string& name, const std::string& chatId, ShareChatType type,
                           const ShareLink& link) {
  const bool group = type == ShareChatType::group;
  std::string text = group ? "访问链接加入栎桥群聊" : "访问链接使用栎桥机器人";
  text += "【" + name + "】\n";
  text += link.shareUrl + "share?key=" + link.key + "&ts=" + link.ts;
  text += " \n";
  text += std::string(group ? "群" : "机器人") + "ID: " + chatId;
  return text;
}

std::string homepageAddress(const std::string& webSiteOrigin, const std::string& chatId,
                            ShareChatType type, const std::string& userId) {
  std::string base = webSiteOrigin;
  if (base.empty() || base.back() != '/') base += "/";
  return base + (type == ShareChatType::group ? "group/homepage/" : "bot/homepage/") + chatId +
         "?userId=" + userId;
}

namespace {

// A text field; ts may come as a number and is used as it comes.
std::optional<std::string> field(const nlohmann::json& data, const char* key, bool numberOk) {
  auto it = data.find(key);
  if (it == data.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (numberOk && it->is_number()) return it->dump();
  return std::nullopt;
}

}  // namespace

ShareAnswer readShareAnswer(const std::string& body, const std::string& name,
                            const std::string& chatId, ShareChatType type) {
  ShareAnswer answer;
  const nlohmann::json root = core::parseJson(body);
  if (root.is_discarded() || !root.is_object()) return answer;
  auto data = root.find("data");
  if (data == root.end() || !data->is_object()) return answer;
  const auto imageKey = field(*data, "imageKey", false);
  if (!imageKey) return answer;
  answer.loaded = !imageKey->empty();
  ShareLink link;
  const auto shareUrl = field(*data, "shareUrl", false);
  if (!shareUrl) return answer;
  const auto key = field(*data, "key", false);
  if (!key) return answer;
  const auto ts = field(*data, "ts", true);
  if (!ts) return answer;
  link.shareUrl = *shareUrl;
  link.key = *key;
  link.ts = *ts;
  link.imageKey = *imageKey;
  answer.text = buildShareText(name, chatId, type, link);
  return answer;
}

}  // namespace ui
