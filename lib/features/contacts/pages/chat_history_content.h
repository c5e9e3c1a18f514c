// What a chat-history hit shows under its sender line, by the hit's `type`: files as text,
// pictures and stickers, forms, videos, voices, posts, HTML and Markdown through the
// message view's own renderers; anything else, and a structured `content` that is not the
// JSON its type needs, as plain selectable text. A hit comes from the service, so its media
// load over http(s) only: an address that is no web address is treated as empty and a tap
// on it opens nothing. Main loop only.
//
//   Gtk::Widget* body = contacts::buildChatHistoryContent(container, hit, chatId, voiceId);
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace contacts {

inline constexpr int kHistoryImageHeight = 100;
inline constexpr int kHistoryImageMaxWidth = 200;
inline constexpr int kHistoryMediaMaxWidth = 240;
inline constexpr int kHistoryFormLabelWidth = 100;
inline constexpr char kHistoryFilePrefix[] = "[文件]";
inline constexpr char kHistoryVoicePrefix[] = "chat_record_temp";

// `key` on a CDN base; "" unless the joined address is a web address.
std::string historyMediaUrl(const std::string& base, const std::string& key);

// The content widget (managed) of `hit` in the chat `chatId`; `voiceId` names its voice
// player when it is a voice.
Gtk::Widget* buildChatHistoryContent(core::Container& container, const nlohmann::json& hit,
                                     const std::string& chatId, const std::string& voiceId);

}  // namespace contacts
