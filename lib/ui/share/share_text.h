// The words of the share card dialog: the share text, the homepage address in the QR code,
// and the reading of the share-link answer.
#pragma once

#include <optional>
#include <string>

namespace ui {

// The shared chat's type, with the service's numeric values.
enum class ShareChatType { group = 2, bot = 3 };

struct ShareLink {
  std::string shareUrl;  // base of share links, ends with "/"
  std::string key;
  std::string ts;  // the time stamp as it came (a number or a text)
  std::string imageKey;
};

// "访问链接加入栎桥群聊【Dev】\n<shareUrl>share?key=<key>&ts=<ts> \n群ID: 123" (the bot
// wording for bots).
std::string buildShareText(const std::string& name, const std::string& chatId, ShareChatType type,
                           const ShareLink& link);

// <web site>/group/homepage/<chatId>?userId=<user> (bot/homepage/ for a bot).
std::string homepageAddress(const std::string& webSiteOrigin, const std::string& chatId,
                            ShareChatType type, const std::string& userId);

// What the dialog takes from the answer body, read in the dialog's order: the data object,
// imageKey (loaded), then shareUrl, key and ts (the text). A failed read stops there.
struct ShareAnswer {
  bool loaded = false;              // imageKey was read and is not empty
  std::optional<std::string> text;  // the share text, when every part was read
};
ShareAnswer readShareAnswer(const std::string& body, const std::string& name,
                            const std::string& chatId, ShareChatType type);

}  // namespace ui
