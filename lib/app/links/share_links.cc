// Share links of the service: a signed key resolved by the service, or a chat type and id.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/links/add_card.h"
#include "app/links/link_opener.h"
#include "app/links/link_parse.h"
#include "app/links/link_rules.h"
#include "app/root/navigator.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/models/shared_requests.h"
#include "core/text/json_text.h"

namespace app {

namespace {

// Both JSON text and integers are accepted, so a chat_type of 2 and "2" give the same text.
// Another kind, such as null, throws; resolveShareKey() catches that and logs it.
std::string textOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  throw std::runtime_error("share info: not a text or integer: " + core::dumpJson(value));
}

}  // namespace

void showAddCard(proto::ChatType type, const std::string& chatId) {
  Navigator* nav = navigator();
  Gtk::Window* window = nav ? nav->window() : nullptr;
  const ShellSlots& slots = shellSlots();
  // With no window yet, or no page function in the slot, the request is dropped silently.
  if (!window || !slots.addFriendInfoPage) return;
  slots.addFriendInfoPage(type, chatId, window);
}

// A target of neither kind opens nothing.
void openShareLinkUri(const std::string& uri) {
  const ShareLink target = parseShareLink(uri);
  if (target.kind == ShareLink::Kind::key) {
    resolveShareKey(target.key, target.ts).detach();
  } else if (target.kind == ShareLink::Kind::card) {
    openChatByTypeCode(target.chatTypeCode, target.chatId);
  }
}

// The arguments are taken by value because openShareLinkUri() detaches the task: references into
// its local target would dangle once the co_await suspends.
core::Task<void> resolveShareKey(std::string key, std::string ts) {
  showLoading();
  try {
    const std::string body = co_await core::getShareInfo(std::move(key), std::move(ts));
    closeLoading();
    const nlohmann::json doc = core::parseJson(body);
    if (doc.is_discarded()) throw std::runtime_error("the share answer is not JSON");
    // Code 1 with both fields present opens the card. Another code shows the toast, while a
    // missing field makes at() throw and ends in the log alone.
    if (core::answerCode(doc) == 1) {
      const nlohmann::json& share = doc.at("data").at("share");
      openChatByTypeCode(textOf(share.at("chat_type")), textOf(share.at("chat_id")));
    } else {
      showToast("分享链接有误");
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("resolveShareKey failed: ") + e.what());
    closeLoading();
  }
}

void openChatByTypeCode(const std::string& chatTypeCode, const std::string& chatId) {
  showAddCard(chatTypeFromCode(chatTypeCode), chatId);
}

}  // namespace app
